#pragma once
#include <string>
#include <vector>

#include "log/record.h"
#include "platform/keycode.h"

namespace vexa {

// Where the entry form meets the other subsystems. Each function is the
// form's one call into a neighbour, so the form reads as the steps it
// takes. The CW message layer (answer and confirmation messages, call
// correction), the paddle decoder, the check panels and the station link
// are separate pieces of work; until they are built their calls here do
// nothing and say so.

// Log store.
std::vector<QsoRecord> lastStoredRecords(int n);

// Side tools: the operator name (20 bytes, Shift-JIS) and a memo text.
std::string operatorNameOf(int operatorNumber);
std::string memoTextOf(int memoNumber);

// Contest rules.
bool isValidExchangeOf(const QsoRecord &r);
bool findDupeOf(const QsoRecord &r);
bool workedOtherBandNow();
void showDupeOf(const QsoRecord &r);
void fillExchangeFrom(QsoRecord &r);
void showMultipliersLeftFor(const QsoRecord &r);

// CW and voice messages.
void drawFunctionKeyLabelsFor(const QsoRecord &r);
void startTabAnswer(const QsoRecord &r, bool dupe);
void recompileAnswer(const QsoRecord &r, bool dupe);
void recompileTabMessage(const QsoRecord &r);
void sendFixedMessage(int n, const QsoRecord &r);
void correctCallInKeyer(const QsoRecord &r);
void sendQrl();
// True while the keyer still has the call of a message to send.
bool keyerHoldsCall();
bool keyerSending();
// A CQ loop that typing may interrupt is stopped by a call character.
void stopInterruptibleCq();

// Paddle characters for the call field.
bool paddleCharacter(KeyCode &key);
void clearPaddleCharacter();
void discardPaddleCharacter();

// Check panels that follow the call as it is typed.
void updateCheckPanels(const QsoRecord &r);
void reopenCheckPanels(QsoRecord &r);

// Station link: one received command line per key-wait turn; the serial
// port opened at start-up and its handlers removed at exit.
void processLinkLine();
void openSerialLink();
void restoreSerialLink();

// Windows and tools of the command keys.
void checkNumberFor(const QsoRecord &r);
void showInfoWindow();
void showMultiMapWindow();
void editMemoOf(QsoRecord &r);
void chooseOperatorFor(QsoRecord &r);

// Totals, rate and score (start-up, commit and exit).
void clearAllTotals();
void rebuildAllTotals();
void countQsoOf(const QsoRecord &r);
void resetRateRing();
void recordRateNow();
void drawDataWindowFrame();
void drawScoreTableNow();

// Start-up loads.
void loadSuperCheck();
void loadOperators();
void ensureMemo();

} // namespace vexa
