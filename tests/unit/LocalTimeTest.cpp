// SPDX-License-Identifier: MIT
// The local time and UTC offset nrflash-cli stamps its JSON events and the
// station's CSV rows with, in zones east and west of UTC and in UTC itself.
#include "cli/LocalTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "tests/support/Environment.h"

namespace nrflash::cli {
namespace {

void ResetZone() {
#ifdef _WIN32
  _tzset();
#else
  tzset();
#endif
}

// Sets TZ for the test's life and puts the old value back after it.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    test::SetEnv("TZ", zone);
    ResetZone();
  }
  ~ZoneScope() {
    if (old_) test::SetEnv("TZ", old_->c_str());
    else test::UnsetEnv("TZ");
    ResetZone();
  }

 private:
  std::optional<std::string> old_;
};

std::tm UtcOf(std::time_t t) {
  std::tm out{};
#ifdef _WIN32
  gmtime_s(&out, &t);
#else
  gmtime_r(&t, &out);
#endif
  return out;
}

TEST(LocalTime, OffsetAndFieldsFollowTheZone) {
  // Fixed zones without summer time, written the way both the C library
  // of Linux and the one of Windows read TZ: the hours to add to the
  // local time to get UTC.
  struct Case {
    const char* zone;
    long offset;
  } const cases[] = {
    {"UTC0", 0},
    {"IST-5:30", 5 * 3600 + 30 * 60},
    {"EST5", -5 * 3600},
    {"CST-8", 8 * 3600},
  };
  // 2026-12-15 21:52:03 UTC, and a moment where the local date differs from UTC's.
  const std::time_t moments[] = {1797371523, 1797371523 - 22 * 3600};
  for (const Case& c : cases) {
    ZoneScope zone(c.zone);
    for (std::time_t when : moments) {
      SCOPED_TRACE(std::string(c.zone) + " at " + std::to_string(static_cast<long long>(when)));
      const LocalTime local = LocalTimeOf(when);
      EXPECT_EQ(local.utcOffsetSeconds, c.offset);
      // The local fields are those of UTC moved by the offset.
      const std::tm shifted = UtcOf(when + c.offset);
      EXPECT_EQ(local.tm.tm_year, shifted.tm_year);
      EXPECT_EQ(local.tm.tm_mon, shifted.tm_mon);
      EXPECT_EQ(local.tm.tm_mday, shifted.tm_mday);
      EXPECT_EQ(local.tm.tm_hour, shifted.tm_hour);
      EXPECT_EQ(local.tm.tm_min, shifted.tm_min);
      EXPECT_EQ(local.tm.tm_sec, shifted.tm_sec);
    }
  }
}

}  // namespace
}  // namespace nrflash::cli
