// The developer's log: one domain at debug level, the line taken as it is.
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "common/debug_log.h"

namespace {

// Puts Keep in place of GLib's log writer, sends a few lines through QuilletDebugOutput and
// compares the domain, priority and message that arrive in gRecords.
struct TRecord {
  std::string Domain, Priority, Message;
};
std::vector<TRecord> gRecords;

GLogWriterOutput Keep(GLogLevelFlags, const GLogField* aFields, gsize aCount, gpointer) {
  TRecord record;
  for (gsize i = 0; i < aCount; ++i) {
    const std::string key = aFields[i].key;
    // A negative length marks a string that ends with a zero byte; otherwise the value is exactly
    // that many bytes and may have no terminator.
    const std::string value = aFields[i].length < 0 ? static_cast<const char*>(aFields[i].value)
                                                    : std::string(static_cast<const char*>(aFields[i].value),
                                                                  static_cast<std::size_t>(aFields[i].length));
    if (key == "GLIB_DOMAIN") record.Domain = value;
    if (key == "PRIORITY") record.Priority = value;
    if (key == "MESSAGE") record.Message = value;
  }
  gRecords.push_back(record);
  return G_LOG_WRITER_HANDLED;
}

TEST(DebugLog, WritesTheLineVerbatimInTheQuilletDomainAtDebugLevel) {
  // GLib lets a program set its writer only once, and it stays for the rest of the run, so no
  // other test in the same binary may set one.
  g_log_set_writer_func(Keep, nullptr, nullptr);
  // The second line would be garbled if it were used as a printf format, and the empty one must
  // still give a record.
  const std::vector<std::string> lines = {"Print job: the printer takes no PDF", "100% done %s %n", ""};
  for (const auto& line : lines) QuilletDebugOutput(line);
  ASSERT_EQ(gRecords.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(gRecords[i].Domain, "Quillet");
    EXPECT_EQ(gRecords[i].Priority, "7") << "syslog's debug priority";
    EXPECT_EQ(gRecords[i].Message, lines[i]) << "a line is never a format";
  }
}

}  // namespace
