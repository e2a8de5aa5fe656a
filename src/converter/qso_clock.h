#pragma once
#include "converter/qso_record.h"
#include "converter/utc.h"

#include <optional>

namespace kestra {

// The UTC date and time of each QSO of one log, read in file order.
class QsoClock {
public:
  QsoClock(int firstYear, std::optional<int> fixedOffsetMinutes)
      : years_(firstYear), zone_(fixedOffsetMinutes) {}
  UtcStamp utcOf(const QsoRecord &record);
  // QSOs whose stamp was not on the calendar (damaged records).
  std::uint64_t offCalendar() const { return offCalendar_; }

private:
  YearCounter years_;
  ZoneOffsets zone_;
  std::uint64_t offCalendar_ = 0;
};

} // namespace kestra
