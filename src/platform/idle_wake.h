#pragma once

namespace vexa {

// Ends the main thread's idle wait early. The idle wait of the terminal
// front end sleeps until a key comes or a frame is due; another thread that
// has something for the main thread (the serial reader with received bytes)
// calls wakeIdleWait so it is handled now, not a frame later. Safe from any
// thread.
void wakeIdleWait();

// The descriptor the idle wait polls beside the terminal: readable after a
// wake until clearIdleWake. -1 when none could be made (waits then simply
// run to their time-out).
int idleWakeFd();
void clearIdleWake();

} // namespace vexa
