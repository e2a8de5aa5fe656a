#pragma once

namespace vexa {

// The key test: for each key pressed, its KeyCode, its PC-98 name and what
// it does in the entry form, until ESC is pressed twice in a row. Draws
// through the screen layer on the installed platform.
void runKeyTest();

// `vexa --keys`: the key test on the real terminal. Returns the exit code.
int keyTestProgram();

} // namespace vexa
