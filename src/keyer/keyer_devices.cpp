#include "keyer/keyer.h"

namespace vexa {

namespace {
KeyerDevices devices;
}

KeyerDevices &keyerDevices() { return devices; }
void resetKeyerDevices() { devices = KeyerDevices{}; }
std::string openKeyerDevices() { return {}; }
void closeKeyerDevices() {}
std::string keyerPriorityText() { return "keyer: not running"; }
void keyingLinesOffNow() {}

} // namespace vexa
