#pragma once
#include <functional>
#include <string>

#include "log/record.h"

// CW messages: the macros of a message expanded for the QSO being entered,
// the function-key and answer messages started on the keyer, the call
// correction while a message with the call goes out, and the CQ loops.
// Main thread only; every change to the keyer's state is made under its
// lock. The screen side (the function-key row) is in keyer_windows.h.

namespace vexa {
inline constexpr std::size_t expandedMax = 255;

struct Expansion {
  std::string text;
  // 1-based position of the call field in the compiled message (the speed
  // prefix not counted); 0 when the message holds no call field.
  int callFieldStart = 0;
};

// The macros of a message for a QSO, each replaced in turn: "$W" power in
// watts with cut numbers, "$P" power letter, "$S" nothing, "$R" 5NN, "$Q"
// and "$V" the area text with cut numbers, "$M" own call, "$O" the
// operator's text, "$C" the other station's call as a 10-character field
// padded with the keyer's skip code. With PTT control the text is put in
// the PTT brackets (after a speed prefix, so the prefix still works).
Expansion expandMacros(const std::string &text, const QsoRecord &record);
// The same for keyboard sending, where the PTT is already on and the text
// goes into the type-ahead ring: no PTT brackets, and the call without its
// padding (a skip code in the ring would jump to a place of no meaning).
Expansion expandMacrosForTyping(const std::string &text, const QsoRecord &record);

// f1..f8 when voice is not in use: message n of the current set.
void sendMessage(int n, const QsoRecord &record);
// Messages of set 1 whatever the set: 2 after TAB, 8 after TAB on a dupe,
// 3 on a commit with a valid exchange, 4 when it is not valid.
void sendFixedMessage(int n, const QsoRecord &record);
// SHIFT+CTRL+L in the call field.
void sendQrl();
// Any text through the macros and started on the keyer (message 2 after
// TAB in the exchange field and the like use sendFixedMessage).
void sendExpanded(const std::string &text, const QsoRecord &record);

// TAB in the call field: set-1 message 8 for a dupe, else 2.
void startTabAnswer(const QsoRecord &record, bool dupe);
// The pending TAB answer between keys of the call field: message 8 (dupe)
// or 2 compiled again into slot 0 for the record as it is now, without
// moving the keyer. Only while slot 0 still holds that answer: a message,
// a stop or the paddle that came after it is never written over.
void recompileAnswer(const QsoRecord &record, bool dupe);
// Before a † key opens a window or starts other output: when the TAB
// answer is pending and still being sent, it is compiled again with the
// dupe search's answer for the record as it is now.
void recompileTabMessage(const QsoRecord &record, bool tabPending,
                         const std::function<bool(const QsoRecord &)> &findDupe);

// After each key in the call field: while the keyer still has the call of
// a message to send, the call field of slot 0 is rewritten from the record.
// Only blocks the keyer has not begun are written, so a character already
// on the air is never changed halfway.
void correctCall(const QsoRecord &record);
// True while the keyer still has the call of a message to send.
bool keyerHoldsCall();

// f: message set 1 <-> 2 (the voice set when voice is in use for the
// record's mode, else the CW set). The caller redraws the function-key row.
void switchMessageSet(const QsoRecord &record);
// Voice is in use for a QSO: the voice player is there and the mode is not
// CW.
bool voiceInUse(const QsoRecord &record);
// The 7-character label of function key n (1..8) as row 25 shows it.
std::string functionKeyLabel(int n, const QsoRecord &record);

// z and CTRL+Z: the CQ loop for the record's mode. In CW, message 1 of set
// 1 with the loop wait and repeat; in a phone mode without the voice
// player, a trigger-line pulse for an external voice keyer with the voice
// loop interval; with the voice player, its CQ loop. interruptible: a call
// character typed in the call field stops the loop (CTRL+Z).
void startCqLoop(const QsoRecord &record, bool interruptible);
// The voice CQ loop's keyer side (message 0 played, waited for, repeated).
void startVoiceCqLoop(const QsoRecord &record);
// A call character typed in the call field: stops a CQ loop started with
// CTRL+Z (keying lines off, side tone off, type-ahead cleared). True when
// one was stopped; the caller clears its TAB-pending state then.
bool stopInterruptibleCq();

// State of this module back to its start (tests).
void resetCwMessages();

} // namespace vexa
