#pragma once
#include <cstddef>
#include <string>

namespace vexa {

// What the log store shows on the screen while it works on its files.

// openLogFile's line at column 2, row 8 of the console.
void showOpenMessage(bool existed);
// loadLog's line while the records are read.
void showLoadingMessage();
// The bytes set aside from a torn last record, and where they went; waits
// for a key so the operator sees it.
void showTornTailMessage(std::size_t bytes, const std::string &sideFile);
// The "Saving..." pop-up (cursor hidden while it is open).
void openSavingWindow();
void closeSavingWindow();
// The error window of a failed periodic copy: write-protected for err
// EROFS, EACCES or EPERM, a disk error otherwise; waits for a key.
void showCopyError(int err);

} // namespace vexa
