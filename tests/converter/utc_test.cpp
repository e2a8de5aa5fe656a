/*
 * Checks the conversion of logged local times to UTC and the guessing of the year, which the
 * records do not hold. A typed date and time becomes a count of minutes through localMinutes, the
 * zone offset is subtracted, and stampOf turns the result back into a date. ZoneOffsets supplies a
 * fixed offset or the machine's, and the latter depends on TZ, which ZoneGuard sets for the whole
 * process.
 */
#include "converter/utc.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace kestra {
namespace {

std::string text(const UtcStamp &s) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d%02d", s.date.year, s.date.month,
                s.date.day, s.hour, s.minute);
  return buffer;
}

// A zone for the duration of one test, put back afterwards.
class ZoneGuard {
public:
  explicit ZoneGuard(const char *tz) {
    // The value is copied before setenv runs, because the pointer from getenv may no longer be
    // valid afterwards.
    if (const char *old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ZoneGuard() {
    if (saved_)
      ::setenv("TZ", saved_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

private:
  // Empty when TZ was not set at all, which is not the same as set to an empty string; the
  // destructor unsets it in that case.
  std::optional<std::string> saved_;
};

TEST(Utc, LocalStampToUtc) {
  struct Case {
    const char *what;
    int year, month, day, time, offset;
    const char *utc;
  } cases[] = {
      {"same day in Japan", 2026, 5, 3, 2100, 540, "2026-05-03 1200"},
      {"back over midnight", 2026, 5, 3, 800, 540, "2026-05-02 2300"},
      {"back over a month end", 2026, 5, 1, 859, 540, "2026-04-30 2359"},
      {"back over the end of February of a leap year", 2028, 3, 1, 30, 540, "2028-02-29 1530"},
      {"back over the year end", 2026, 1, 1, 815, 540, "2025-12-31 2315"},
      {"exactly the offset", 2026, 1, 1, 900, 540, "2026-01-01 0000"},
      {"negative offset: forward over midnight", 2026, 5, 3, 2100, -300, "2026-05-04 0200"},
      {"negative offset: forward over a month end", 2026, 4, 30, 2330, -300, "2026-05-01 0430"},
      {"negative offset: forward over the year end", 2025, 12, 31, 2000, -330, "2026-01-01 0130"},
      {"zero offset", 2026, 7, 14, 1234, 0, "2026-07-14 1234"},
      {"typed 24:00 is the next day", 2026, 5, 3, 2400, 0, "2026-05-04 0000"},
      {"typed minute 60 is the next hour", 2026, 5, 3, 1260, 0, "2026-05-03 1300"},
      {"31 April of a damaged record counts on", 2026, 4, 31, 1000, 0, "2026-05-01 1000"},
      {"month 0 of a damaged record", 2026, 0, 15, 1000, 0, "2025-12-15 1000"},
  };
  for (const auto &c : cases) {
    // The time is a clock reading such as 859, not minutes. That is 539 minutes into 1 May; less
    // 540 it is one minute before midnight, so 2359 on 30 April.
    const std::int64_t local = localMinutes(c.year, c.month, c.day, c.time);
    EXPECT_EQ(text(stampOf(local - c.offset)), c.utc) << c.what;
  }
}

TEST(Utc, CalendarDates) {
  EXPECT_TRUE(isCalendarDate(2028, 2, 29));
  EXPECT_FALSE(isCalendarDate(2026, 2, 29));
  EXPECT_FALSE(isCalendarDate(2100, 2, 29));
  EXPECT_TRUE(isCalendarDate(2000, 2, 29));
  EXPECT_FALSE(isCalendarDate(2026, 4, 31));
  EXPECT_FALSE(isCalendarDate(2026, 13, 1));
  EXPECT_FALSE(isCalendarDate(2026, 1, 0));
  // Steps of 997 days land on changing months and days, on both sides of day 0, and each must
  // survive the trip to a date and back.
  for (std::int64_t d = -800000; d <= 800000; d += 997) {
    const CivilDate c = civilFromDays(d);
    ASSERT_EQ(daysFromCivil(c.year, c.month, c.day), d);
  }
}

TEST(Utc, MachineZoneAtEachDate) {
  {
    // POSIX zone strings count hours west of Greenwich, so JST-9 lies nine hours east, or +540
    // minutes.
    ZoneGuard japan("JST-9");
    ZoneOffsets zone(std::nullopt);
    EXPECT_EQ(zone.offsetAt(localMinutes(2026, 5, 3, 2100)), 540);
  }
  {
    // Eastern time: summer time from the second Sunday of March at 02:00.
    ZoneGuard eastern("EST5EDT,M3.2.0,M11.1.0");
    ZoneOffsets zone(std::nullopt);
    // On the day of the change 01:30 is still winter time and 03:30 is already summer time, so the
    // offset must be looked up per QSO.
    EXPECT_EQ(zone.offsetAt(localMinutes(2026, 3, 8, 130)), -300);
    EXPECT_EQ(zone.offsetAt(localMinutes(2026, 3, 8, 330)), -240);
    EXPECT_EQ(zone.offsetAt(localMinutes(2026, 7, 1, 1200)), -240);
    EXPECT_EQ(zone.offsetAt(localMinutes(2026, 12, 1, 1200)), -300);
  }
  ZoneGuard japan("JST-9");
  ZoneOffsets fixed(-330);
  EXPECT_EQ(fixed.offsetAt(localMinutes(2026, 5, 3, 2100)), -330);
}

TEST(Utc, YearAlongTheLog) {
  struct Case {
    const char *what;
    std::vector<int> months, years;
  } cases[] = {
      {"one contest", {5, 5, 5}, {2026, 2026, 2026}},
      {"across New Year", {12, 12, 1, 1}, {2026, 2026, 2027, 2027}},
      {"a December QSO inserted after January ones", {1, 12, 1}, {2026, 2025, 2026}},
      {"May to December stays in the year", {5, 12}, {2026, 2026}},
      {"a damaged month changes nothing", {12, 0, 1}, {2026, 2026, 2027}},
  };
  for (const auto &c : cases) {
    // The counter remembers the previous month, so each case needs its own. A damaged month must
    // not replace that memory: in 12, 0, 1 the January still follows December and moves to 2027.
    YearCounter years(2026);
    std::vector<int> got;
    for (int m : c.months) got.push_back(years.yearOf(m));
    EXPECT_EQ(got, c.years) << c.what;
  }
}

TEST(Utc, DefaultYearFromTheLogFilesLastChange) {
  ZoneGuard japan("JST-9");
  // Noon keeps the stamp away from the day's edges, and -1 lets mktime decide about summer time.
  // It reads TZ, so the guard has to come first.
  auto at = [](int y, int m, int d) {
    struct tm t {};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return std::mktime(&t);
  };
  // The result is the latest year that puts the first QSO no more than a day after the file's last
  // change.
  EXPECT_EQ(defaultFirstYear(at(2026, 5, 4), 5, 3), 2026);
  EXPECT_EQ(defaultFirstYear(at(2026, 5, 3), 5, 4), 2026) << "a day's slack";
  EXPECT_EQ(defaultFirstYear(at(2027, 1, 2), 12, 31), 2026) << "a December log written in January";
  EXPECT_EQ(defaultFirstYear(at(2027, 1, 2), 1, 1), 2027);
  EXPECT_EQ(defaultFirstYear(at(2029, 1, 5), 2, 29), 2028) << "29 February of the year before";
  EXPECT_EQ(defaultFirstYear(at(2026, 5, 4), 0, 0), 2026) << "a damaged first record";
}

} // namespace
} // namespace kestra
