#include "converter/qso_clock.h"

namespace kestra {

UtcStamp QsoClock::utcOf(const QsoRecord &r) {
  const int year = years_.yearOf(r.month);
  // QSOs come in runs of one day: the calendar sums are made once a day.
  if (year != localYear_ || r.month != localMonth_ || r.day != localDay_) {
    localYear_ = year;
    localMonth_ = r.month;
    localDay_ = r.day;
    localDays_ = localMinutes(year, r.month, r.day, 0) / 1440;
    onCalendar_ = isCalendarDate(year, r.month, r.day);
  }
  // The clock gives 0000..2359; a time typed by hand may have hour 24 or
  // minute 60, which count on into the next hour or day.
  const bool typedTime = r.time / 100 <= 24 && r.time % 100 <= 60;
  if (!onCalendar_ || !typedTime) ++offCalendar_;
  const std::int64_t local = localDays_ * 1440 + (r.time / 100) * 60 + r.time % 100;
  const std::int64_t utc = local - zone_.offsetAt(local);
  std::int64_t days = utc / 1440;
  if (utc % 1440 < 0) --days;
  if (days != utcDays_) {
    utcDays_ = days;
    utcDate_ = civilFromDays(days);
  }
  const auto inDay = static_cast<int>(utc - days * 1440);
  return UtcStamp{utcDate_, inDay / 60, inDay % 60};
}

} // namespace kestra
