#pragma once
#include <cstdint>
#include <ctime>
#include <optional>

namespace kestra {

// A QSO record holds month, day and the local time (hour x 100 + minute), no
// year and no zone. These turn it into a UTC date and time.

struct CivilDate {
  int year = 0;
  int month = 0; // 1..12
  int day = 0;   // 1..31
};

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(int year, int month, int day);
CivilDate civilFromDays(std::int64_t days);

// True when month and day name a day of that year.
bool isCalendarDate(int year, int month, int day);

// Minutes since 1970-01-01 00:00 of a record's local stamp, read as a wall
// clock. A stamp that is not on the calendar (a damaged record: month 0 or
// 13, day 0 or 31 April, minute 60) is counted on from the start of its
// month and hour, so 24:00 is the next day's 00:00 and 31 April is 1 May.
std::int64_t localMinutes(int year, int month, int day, int time);

struct UtcStamp {
  CivilDate date;
  int hour = 0;
  int minute = 0;
};
UtcStamp stampOf(std::int64_t minutes);

// The offset of local time from UTC in minutes (+540 for Japan): fixed, or
// the machine's own zone (TZ) at each QSO's date and time.
class ZoneOffsets {
public:
  explicit ZoneOffsets(std::optional<int> fixedMinutes) : fixed_(fixedMinutes) {}
  int offsetAt(std::int64_t localMinutes);

private:
  std::optional<int> fixed_;
  // Zones change their offset on the hour, so one answer serves an hour.
  std::int64_t cachedHour_ = INT64_MIN;
  int cachedOffset_ = 0;
};

// The year of each QSO in file order. The log's first QSO is in firstYear;
// from there a QSO in January or February right after one in November or
// December is in the next year (a log across New Year), and one in November
// or December right after one in January or February in the year before
// (an earlier QSO inserted by the log editor).
class YearCounter {
public:
  explicit YearCounter(int firstYear) : year_(firstYear) {}
  int yearOf(int month);

private:
  int year_;
  int lastMonth_ = 0;
};

// The year of the log's first QSO when --year does not give it: the year of
// the log file's last change in the machine's zone, or the year before when
// the first QSO's date would come more than a day after that change (a
// December log converted in January).
int defaultFirstYear(std::time_t modified, int firstMonth, int firstDay);

} // namespace kestra
