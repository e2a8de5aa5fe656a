/*
 * Dates are worked out as plain counts of days or minutes from 1970, so crossing a midnight, month
 * or year is ordinary addition. defaultFirstYear suggests the year YearCounter starts from, and
 * yearOf then has to see the records in file order because it compares each month with the last
 * valid one. localMinutes gives the wall-clock count; subtracting offsetAt's answer for it gives
 * UTC minutes, which stampOf splits into date and time.
 */
#include "converter/utc.h"

namespace kestra {
namespace {

// Rounds down where C++ division rounds toward zero: -1 / 12 gives -1, not 0, so remainders taken
// from it stay non-negative for a positive b.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

} // namespace

std::int64_t daysFromCivil(int year, int month, int day) {
  // The days-from-civil algorithm over 400-year eras (March-based years).
  const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
  const std::int64_t era = floorDiv(y, 400);
  const std::int64_t yoe = y - era * 400;
  // March counts as month 0 and February as 11, so a leap day falls at the year's end and shifts
  // no other month.
  const std::int64_t mp = (month + 9) % 12;
  const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = floorDiv(z, 146097);
  const std::int64_t doe = z - era * 146097;
  // Leap days are taken out before dividing by 365. On an era's last day, 146096, this gives
  // 145999 / 365 = 399; without the final term it would reach 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  CivilDate d;
  d.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  d.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  d.year = static_cast<int>(yoe + era * 400 + (d.month <= 2 ? 1 : 0));
  return d;
}

bool isCalendarDate(int year, int month, int day) {
  static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  const int length = lengths[month - 1] + (month == 2 && leap(year) ? 1 : 0);
  return day <= length;
}

std::int64_t localMinutes(int year, int month, int day, int time) {
  // Months outside 1..12 move the year; the day and the time count on.
  const std::int64_t monthIndex = static_cast<std::int64_t>(month) - 1;
  // Month 0 has index -1 and becomes December of the year before; month 13 becomes January of the
  // next.
  const std::int64_t y = year + floorDiv(monthIndex, 12);
  const int m = static_cast<int>(monthIndex - floorDiv(monthIndex, 12) * 12) + 1;
  const std::int64_t days = daysFromCivil(static_cast<int>(y), m, 1) + day - 1;
  return days * 1440 + (time / 100) * 60 + time % 100;
}

UtcStamp stampOf(std::int64_t minutes) {
  const std::int64_t days = floorDiv(minutes, 1440);
  const std::int64_t inDay = minutes - days * 1440;
  UtcStamp s;
  s.date = civilFromDays(days);
  s.hour = static_cast<int>(inDay / 60);
  s.minute = static_cast<int>(inDay % 60);
  return s;
}

int ZoneOffsets::offsetAt(std::int64_t local) {
  if (fixed_) return *fixed_;
  const std::int64_t hour = floorDiv(local, 60);
  if (hour == cachedHour_) return cachedOffset_;
  const UtcStamp wall = stampOf(hour * 60);
  struct tm tm {};
  tm.tm_year = wall.date.year - 1900;
  tm.tm_mon = wall.date.month - 1;
  tm.tm_mday = wall.date.day;
  tm.tm_hour = wall.hour;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  int offset = 0;
  // The wall clock counted as if it were UTC, less the real UTC time: 09:00 on 1970-01-01 in Japan
  // gives 540 - 0. A failed mktime leaves 0, which is cached too.
  if (t != static_cast<std::time_t>(-1)) offset = static_cast<int>(hour * 60 - t / 60);
  cachedHour_ = hour;
  cachedOffset_ = offset;
  return offset;
}

int YearCounter::yearOf(int month) {
  // A month out of range leaves lastMonth_ alone, so 12, 0, 1 still moves to the next year.
  if (month >= 1 && month <= 12) {
    if (lastMonth_ >= 11 && month <= 2)
      ++year_;
    else if (lastMonth_ != 0 && lastMonth_ <= 2 && month >= 11)
      --year_;
    lastMonth_ = month;
  }
  return year_;
}

int defaultFirstYear(std::time_t modified, int firstMonth, int firstDay) {
  struct tm local {};
  if (::localtime_r(&modified, &local) == nullptr) return 1970;
  const int year = local.tm_year + 1900;
  // An impossible date cannot be compared, so the year of the change stands.
  if (!isCalendarDate(year, firstMonth, firstDay) &&
      !(firstMonth == 2 && firstDay == 29)) // 29 February of a leap year before
    return year;
  const std::int64_t changed = daysFromCivil(year, local.tm_mon + 1, local.tm_mday);
  const std::int64_t first = daysFromCivil(year, firstMonth, firstDay);
  return first > changed + 1 ? year - 1 : year;
}

} // namespace kestra
