#pragma once
#include "converter/qso_record.h"
#include "converter/utc.h"

#include <climits>
#include <cstdint>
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
  int localYear_ = 0, localMonth_ = -1, localDay_ = -1;
  std::int64_t localDays_ = 0;
  bool onCalendar_ = false;
  std::int64_t utcDays_ = INT64_MIN;
  CivilDate utcDate_;
};

} // namespace kestra
