#include "converter/qso_clock.h"

namespace kestra {

UtcStamp QsoClock::utcOf(const QsoRecord &r) {
  const int year = years_.yearOf(r.month);
  // The clock gives 0000..2359; a time typed by hand may have hour 24 or
  // minute 60, which count on into the next hour or day.
  const bool typedTime = r.time / 100 <= 24 && r.time % 100 <= 60;
  if (!isCalendarDate(year, r.month, r.day) || !typedTime) ++offCalendar_;
  const std::int64_t local = localMinutes(year, r.month, r.day, r.time);
  return stampOf(local - zone_.offsetAt(local));
}

} // namespace kestra
