// Everything a test run logs, for tests that search a whole run's output for
// secrets: every structured GLib log record of this process at every level
// (G_MESSAGES_DEBUG=all), and stderr, which WebKit's processes inherit when
// they start. Register it once per test binary with
// ::testing::AddGlobalTestEnvironment(new TLogCapture).
#pragma once
#include <string>

#include <gtest/gtest.h>

class TLogCapture : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
  // The GLib records and stderr so far.
  static std::string Everything();
};
