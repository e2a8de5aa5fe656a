#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexa {

// A 16-bit word stored little-endian whatever the host, so a record's bytes
// are the file's bytes. Reads and writes like a plain std::uint16_t.
struct Le16 {
  std::uint8_t lo = 0;
  std::uint8_t hi = 0;

  constexpr operator std::uint16_t() const { return static_cast<std::uint16_t>(lo | (hi << 8)); }
  constexpr Le16 &operator=(std::uint16_t v) {
    lo = static_cast<std::uint8_t>(v & 0xFF);
    hi = static_cast<std::uint8_t>(v >> 8);
    return *this;
  }
};
static_assert(sizeof(Le16) == 2 && alignof(Le16) == 1);

constexpr std::size_t qsoRecordSize = 54;
constexpr std::size_t callFieldSize = 10;
constexpr std::size_t exchangeFieldSize = 30;

// One QSO, exactly as the binary log file holds it: 54 bytes, no padding.
// Text fields are space padded; their value ends at the first space.
// Value-initialise (QsoRecord r{}) for all zeros, or use blankRecord().
struct QsoRecord {
  std::uint8_t month;                           // 1..12
  std::uint8_t day;                             // 1..31
  Le16 time;                                    // hour * 100 + minute
  std::array<char, callFieldSize> call;         // space padded
  std::uint8_t report;                          // 11..59
  std::array<char, exchangeFieldSize> exchange; // space padded; "#" first = #-marked
  std::uint8_t band;                            // BandIndex 0..12
  std::uint8_t mode;                            // modeSsb .. modeAm
  std::uint8_t power;                           // powerP .. powerH, or powerNone
  std::uint8_t newMultiplier;                   // 1 = first of its number on its band
  std::uint8_t spare;                           // written as 1
  Le16 memoNumber;                              // 1-based memo record, 0 = none
  std::uint8_t operatorNumber;                  // index into the operator list
  std::uint8_t cqMark;                          // 1 = made while calling CQ
};

static_assert(sizeof(QsoRecord) == qsoRecordSize);
static_assert(alignof(QsoRecord) == 1);
static_assert(offsetof(QsoRecord, month) == 0);
static_assert(offsetof(QsoRecord, day) == 1);
static_assert(offsetof(QsoRecord, time) == 2);
static_assert(offsetof(QsoRecord, call) == 4);
static_assert(offsetof(QsoRecord, report) == 14);
static_assert(offsetof(QsoRecord, exchange) == 15);
static_assert(offsetof(QsoRecord, band) == 45);
static_assert(offsetof(QsoRecord, mode) == 46);
static_assert(offsetof(QsoRecord, power) == 47);
static_assert(offsetof(QsoRecord, newMultiplier) == 48);
static_assert(offsetof(QsoRecord, spare) == 49);
static_assert(offsetof(QsoRecord, memoNumber) == 50);
static_assert(offsetof(QsoRecord, operatorNumber) == 52);
static_assert(offsetof(QsoRecord, cqMark) == 53);

using RecordBytes = std::array<std::uint8_t, qsoRecordSize>;

// The record's 54 file bytes, and a record from them.
RecordBytes recordToBytes(const QsoRecord &r);
QsoRecord recordFromBytes(const std::uint8_t *bytes);

// All fields 0, call and exchange all spaces.
QsoRecord blankRecord();

// Set a text field: the text cut to the field's width, the rest spaces.
void setCall(QsoRecord &r, std::string_view text);
void setExchange(QsoRecord &r, std::string_view text);

// Mode codes.
constexpr std::uint8_t modeSsb = 0;
constexpr std::uint8_t modeCw = 1;
constexpr std::uint8_t modeFm = 2;
constexpr std::uint8_t modeAm = 3;

// Sent power codes; powerNone when no power is configured for the band.
constexpr std::uint8_t powerP = 0;
constexpr std::uint8_t powerL = 1;
constexpr std::uint8_t powerM = 2;
constexpr std::uint8_t powerH = 3;
constexpr std::uint8_t powerNone = 9;

// The power letter of a code; '?' for any code outside 0..3.
char powerLetter(std::uint8_t power);

// BandIndex: 0..12, labels in MHz. The logger enables bands 1 to 6.
using BandIndex = std::uint8_t;
constexpr int bandCount = 13;
constexpr BandIndex firstLoggerBand = 1;
constexpr BandIndex lastLoggerBand = 6;
constexpr std::array<const char *, bandCount> bandLabels = {
    "1.9", "3.5", "7", "14", "21", "28", "50", "144", "430", "1200", "2400", "5600", "10G"};

// A ShortString of at most 10 bytes kept inline (no heap), so a stored QSO
// stays small. Compares with any string_view.
struct CallString {
  std::uint8_t length = 0;
  std::array<char, callFieldSize> text{};

  CallString() = default;
  explicit CallString(std::string_view s) { assign(s); }
  void assign(std::string_view s);
  std::size_t size() const { return length; }
  bool empty() const { return length == 0; }
  std::string_view view() const { return {text.data(), length}; }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const { return view(); }
  friend bool operator==(const CallString &a, const CallString &b) { return a.view() == b.view(); }
  friend bool operator==(const CallString &a, std::string_view b) { return a.view() == b; }
};
static_assert(sizeof(CallString) == 11);

// One stored QSO in the in-memory list. fullCall and dupeKey are derived
// from the record when the node is made or its record replaced; they are
// never edited by themselves (a changed call goes through the log store's
// replaceAt, which keeps its index). next is nullptr for the last node.
struct LogNode {
  QsoRecord record;
  CallString fullCall; // callWord(record)
  CallString dupeKey;  // dupeKeyOf(fullCall)
  // The log store's index link (in what would be padding): the next node
  // of the same index bucket in list order. Only the log store touches it.
  std::uint32_t indexNext = 0;
  LogNode *next = nullptr;
};
// The index link costs no room: a stored QSO stays 88 bytes.
static_assert(sizeof(LogNode) <= 88);

// The call field up to its first space, at most 10 characters.
std::string callWord(const QsoRecord &r);

// The call word with a portable suffix cut: when its first "/" stands at
// position 5 or later (1-based) the word is cut from the "/" on; otherwise
// it is returned unchanged (KH0/QQ1ABC stays whole).
std::string dupeKeyOf(std::string_view callWord);

// A node for the record with both derived strings; next is nullptr.
LogNode makeNode(const QsoRecord &r);

// Blank the call and exchange, memo number 0; everything else carries over
// to the next QSO.
void clearEntry(QsoRecord &r);

} // namespace vexa
