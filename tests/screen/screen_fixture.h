#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/encoding.h"
#include "platform/headless.h"
#include "screen/cells.h"

namespace vexa {

// Every screen test runs on a fresh screen and a headless platform.
class ScreenTest : public ::testing::Test {
protected:
  void SetUp() override { resetScreen(); }
  void TearDown() override { resetScreen(); }

  static std::string sj(const char *utf8) { return utf8ToSjis(utf8); }

  HeadlessPlatform hp;
  ScopedPlatform installed{hp};
};

} // namespace vexa
