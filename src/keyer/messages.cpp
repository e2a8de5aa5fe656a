/*
 * Keeps one settings object and hands it out by reference, so edits are shared.
 */
#include "keyer/messages.h"

namespace vexa {

namespace {
MessageSettings settings;
} // namespace

MessageSettings &messageSettings() { return settings; }

void resetMessageSettings() { settings = MessageSettings{}; }

} // namespace vexa
