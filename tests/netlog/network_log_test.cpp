// The request log's model, its filter and its HAR file, driven by plain
// events as the engine raises them.
#include <gtest/gtest.h>

#include <json-glib/json-glib.h>

#include "netlog/har_writer.h"
#include "netlog/network_log.h"
#include "netlog/network_log_filter.h"
#include "tests/netlog/har_check.h"
#include "tests/netlog/request_events.h"
#include "tests/support/test_files.h"

namespace {

// Returns the addresses in row order, so one comparison with an expected list checks both which
// rows remain and how they are ordered.
std::vector<std::string> Urls(const TNetworkLog& aLog) {
  std::vector<std::string> urls;
  for (const auto& e : aLog.Entries()) urls.push_back(e->Url);
  return urls;
}

}  // namespace

// --- the model ------------------------------------------------------------------

TEST(NetworkLogModel, ARequestGrowsThroughItsEventsAndEachRedirectHopIsItsOwnRow) {
  TNetworkLog log;
  int added = 0, changed = 0;
  log.OnAdded.connect([&](const TNetworkLogEntryPtr&) { ++added; });
  // Two requests with one answer and one end each make the four changes expected below. The start
  // counts only as an addition, and the end of request 99 must not raise the count to five.
  log.OnChanged.connect([&](const TNetworkLogEntryPtr&) { ++changed; });
  log.Start(StartedEvent(1, "http://h:8/r1"));
  log.Respond(AnswerEvent(1, 302, ""));
  // A redirect hop ends like any other request, except that its end event names the next address.
  // The follow-up arrives under its own id with its own start, so the log keeps two rows and the
  // first holds on to its 302 and the target.
  auto hop = EndEvent(1);
  hop.RedirectUrl = "http://h:8/i.png";
  log.Finish(hop);
  log.Start(StartedEvent(2, "http://h:8/i.png"));
  log.Respond(AnswerEvent(2, 200, "image/png"));
  log.Finish(EndEvent(2, TRequestOutcome::Completed, 73));
  // A late event for a request the log never saw changes nothing.
  log.Finish(EndEvent(99));

  ASSERT_EQ(log.Count(), 2u);
  EXPECT_EQ(added, 2);
  EXPECT_EQ(changed, 4);
  const auto& first = *log.At(0);
  EXPECT_EQ(first.Number, 1u);
  EXPECT_EQ(first.StatusLabel(), "302");
  EXPECT_EQ(first.RedirectUrl, "http://h:8/i.png");
  const auto& second = *log.At(1);
  EXPECT_EQ(second.Number, 2u);
  EXPECT_EQ(second.Host(), "h:8");
  EXPECT_EQ(second.Path(), "/i.png");
  EXPECT_EQ(second.MimeType, "image/png");
  EXPECT_EQ(second.BodySize, 73);
  // The times come from the helper events' defaults. The HAR test below splits the same 500 ms
  // into 250 of waiting and 250 of receiving.
  EXPECT_DOUBLE_EQ(second.TimeMs(), 500.0);
}

TEST(NetworkLogModel, StatusColumnNamesWhyNoAnswerCame) {
  struct TCase {
    std::optional<TRequestOutcome> Outcome;
    int Status;
    std::string Message, Label;
  };
  // With no outcome yet, the label is the status once there is one, and empty while the status is
  // 0. A completed request shows its status even when that is an error such as 404. The other
  // outcomes have words of their own, and a failure adds its message after a colon.
  const TCase cases[] = {
      {std::nullopt, 0, "", ""},
      {std::nullopt, 200, "", "200"},
      {TRequestOutcome::Completed, 404, "", "404"},
      {TRequestOutcome::Blocked, 0, "", "blocked"},
      {TRequestOutcome::ContentFiltered, 0, "", "blocked by content filter"},
      {TRequestOutcome::Failed, 0, "Connection refused", "failed: Connection refused"},
      {TRequestOutcome::Cancelled, 0, "", "cancelled"},
      {TRequestOutcome::CertificateError, 0, "", "certificate error"},
  };
  for (const auto& c : cases) {
    TNetworkLogEntry e;
    e.Outcome = c.Outcome;
    e.Status = c.Status;
    e.Message = c.Message;
    EXPECT_EQ(e.StatusLabel(), c.Label) << c.Label;
  }
}

TEST(NetworkLogModel, ANavigationStartsTheListAfreshUnlessKeptAcross) {
  TNetworkLog log;
  log.Start(StartedEvent(1, "http://a/", true));
  log.Start(StartedEvent(2, "http://a/s.css"));
  // The third argument marks a navigation. This one empties the list of requests 1 and 2 before
  // adding its own row, because KeepAcrossNavigations is still off.
  log.Start(StartedEvent(3, "http://b/", true));
  EXPECT_EQ(Urls(log), std::vector<std::string>{"http://b/"});
  // Number counts rows since the list was last emptied and is not the event's id: request 3 gets
  // number 1 here.
  EXPECT_EQ(log.At(0)->Number, 1u);
  // The earlier page's request still in flight no longer lands anywhere.
  log.Finish(EndEvent(2));
  // Emptying the list must also forget the ids of its requests. If id 2 could still be looked up,
  // its end might land on a row that belongs to another request.
  EXPECT_FALSE(log.At(0)->Finished());

  log.KeepAcrossNavigations = true;
  log.Start(StartedEvent(4, "http://c/", true));
  EXPECT_EQ(Urls(log), (std::vector<std::string>{"http://b/", "http://c/"}));
  // Dropped counts rows lost to the cap, so the two rows that the navigation cleared away are not
  // part of it.
  EXPECT_EQ(log.Dropped(), 0u);
}

TEST(NetworkLogModel, TheCapDropsTheOldestAndCountsThemUntilCleared) {
  TNetworkLog log(3);
  std::size_t removed = 0;
  // The signal passes how many rows left from the front, and the sum does not depend on whether
  // they go one by one or together. With room for three rows, starting 4 pushes out 1 and starting
  // 5 pushes out 2, which makes 2.
  log.OnRemovedFront.connect([&](std::size_t aCount) { removed += aCount; });
  for (std::uint64_t id = 1; id <= 5; ++id) log.Start(StartedEvent(id, "http://h/" + std::to_string(id)));
  EXPECT_EQ(Urls(log), (std::vector<std::string>{"http://h/3", "http://h/4", "http://h/5"}));
  EXPECT_EQ(log.Dropped(), 2u);
  EXPECT_EQ(removed, 2u);
  // A dropped request's end is ignored; a kept one still updates.
  log.Finish(EndEvent(1));
  // Request 4 was the fourth row and is now at index 1, since two rows before it have gone.
  // Finding a row by its id has to allow for that shift, or the end would mark the wrong request.
  log.Finish(EndEvent(4));
  EXPECT_TRUE(log.At(1)->Finished());

  log.Clear();
  EXPECT_EQ(log.Count(), 0u);
  EXPECT_EQ(log.Dropped(), 0u);
  // Clearing announces its rows through the same signal: the 2 dropped earlier plus the 3 still
  // listed make 5. A listener that mirrors the list therefore needs no separate case for a clear,
  // while the Dropped count goes back to 0.
  EXPECT_EQ(removed, 5u);
  log.Start(StartedEvent(6, "http://h/6"));
  EXPECT_EQ(log.At(0)->Number, 1u);
}

TEST(NetworkLogModel, BodiesAreCappedEachAndTogetherAndFreedWithTheirRows) {
  // The log holds at most two rows and 10 bytes of bodies in all. The first body takes 8, so the
  // second, also 8, would bring the total to 16. It is left out whole, not cut to the 2 bytes that
  // remain, and its row gets a note saying so.
  TNetworkLog log(2, 10);
  log.SetKeepBodies(true);
  log.Start(StartedEvent(1, "http://h/1"));
  log.Respond(AnswerEvent(1, 200, "image/png"));
  log.Finish(EndEvent(1, TRequestOutcome::Completed, 8, "12345678"));
  log.Start(StartedEvent(2, "http://h/2"));
  log.Respond(AnswerEvent(2, 200, "image/png"));
  log.Finish(EndEvent(2, TRequestOutcome::Completed, 8, "abcdefgh"));
  EXPECT_EQ(*log.At(0)->Body, "12345678");
  EXPECT_EQ(log.At(1)->Body, nullptr);
  EXPECT_NE(log.At(1)->BodyNote.find("not kept"), std::string::npos);
  EXPECT_EQ(log.BodyBytes(), 8u);

  // The first row goes with the cap; its bytes make room again.
  log.Start(StartedEvent(3, "http://h/3"));
  log.Respond(AnswerEvent(3, 200, "image/png"));
  log.Finish(EndEvent(3, TRequestOutcome::Completed, 6, "ABCDEF"));
  // Starting request 3 pushed out row 1 and released its 8 bytes before this body arrived, so 6
  // bytes fit under the limit of 10. Request 3 is now at index 1, behind request 2, which still
  // has no body.
  EXPECT_EQ(*log.At(1)->Body, "ABCDEF");
  EXPECT_EQ(log.BodyBytes(), 6u);
}

TEST(NetworkLogModel, WithoutBodiesOnlyTheStartOfTextIsKeptForALook) {
  TNetworkLog log;
  // Longer than the preview limit by 500 bytes, so that a body stored whole would show up as a
  // wrong size below.
  const std::string html(TNetworkLog::PreviewBytes + 500, 'x');
  log.Start(StartedEvent(1, "http://h/"));
  log.Respond(AnswerEvent(1, 200, "text/html"));
  log.Finish(EndEvent(1, TRequestOutcome::Completed, static_cast<std::int64_t>(html.size()), html));
  log.Start(StartedEvent(2, "http://h/i.png"));
  log.Respond(AnswerEvent(2, 200, "image/png"));
  log.Finish(EndEvent(2, TRequestOutcome::Completed, 3, "PNG"));
  ASSERT_NE(log.At(0)->Body, nullptr);
  EXPECT_EQ(log.At(0)->Body->size(), TNetworkLog::PreviewBytes);
  EXPECT_TRUE(log.At(0)->BodyIsPreview);
  EXPECT_EQ(log.At(1)->Body, nullptr);
}

// --- the filter -------------------------------------------------------------------

TEST(NetworkLogFilter, MatchesASubstringOfTheAddressIgnoringCase) {
  struct TCase {
    const char* Text;
    bool Match;
  };
  // Blank text matches every row, and spaces around the text are trimmed before the search. Case
  // is ignored on both sides: "?q=Ab" finds "?q=ab". The last two must fail, because "image/png"
  // is only the entry's type and the address begins with http, not https.
  const TCase cases[] = {
      {"", true},          {"   ", true},        {"127.0.0.1", true}, {"STYLE.CSS", true},
      {"  style ", true},  {"?q=Ab", true},      {"image/png", false}, {"https", false},
  };
  TNetworkLogEntry entry;
  entry.Url = "http://127.0.0.1:8080/style.css?q=ab";
  entry.MimeType = "image/png";
  for (const auto& c : cases) {
    TNetworkLogFilter filter;
    filter.SetText(c.Text);
    EXPECT_EQ(filter.Matches(entry), c.Match) << "'" << c.Text << "'";
  }
}

// --- the HAR file ---------------------------------------------------------------------

namespace {

// Fills a log with four requests whose order the tests rely on: index 0 is a page with credentials
// in its headers, 1 a binary image, 2 a failure without an answer, and 3 a POST still under way.
// Bodies are kept in the log, so whether they reach the file depends on the writer's options
// alone.
class HarWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log.SetKeepBodies(true);
    auto page = StartedEvent(1, "http://127.0.0.1:8/page?x=1&y=two", true);
    page.RequestHeaders = {{"Cookie", "sid=SECRET1"}, {"Accept", "text/html"}};
    Log.Start(page);
    // The header names come in mixed case because HTTP header names ignore case, and hiding
    // credentials has to do the same. X-Kept is the counterpart that must come through unchanged.
    Log.Respond(AnswerEvent(1, 200, "text/html",
                       {{"set-cookie", "sid=SECRET2"}, {"AUTHORIZATION", "Basic SECRET3"},
                        {"Proxy-Authorization", "Basic SECRET4"}, {"X-Kept", "visible"}}));
    Log.Finish(EndEvent(1, TRequestOutcome::Completed, 12, "<p>héllo</p>"));
    Log.Start(StartedEvent(2, "http://127.0.0.1:8/i.png"));
    Log.Respond(AnswerEvent(2, 200, "image/png"));
    // The first byte, 0x89, cannot begin a UTF-8 character, so this body cannot be written as a
    // JSON string and forces the base64 path.
    Log.Finish(EndEvent(2, TRequestOutcome::Completed, 4, std::string("\x89PNG", 4)));
    Log.Start(StartedEvent(3, "http://127.0.0.1:9/x.png"));
    auto failed = EndEvent(3, TRequestOutcome::Failed);
    failed.Message = "Connection refused";
    Log.Finish(failed);
    Log.Start(StartedEvent(4, "http://127.0.0.1:8/api", false, "POST"));
  }

  // The returned object is borrowed from the parser's tree: callers must not free it, and it is
  // valid only while the parser lives and has loaded nothing else.
  static JsonObject* EntryAt(JsonParser* aParser, guint aIndex) {
    JsonObject* log = json_object_get_object_member(json_node_get_object(json_parser_get_root(aParser)), "log");
    return json_array_get_object_element(json_object_get_array_member(log, "entries"), aIndex);
  }

  TNetworkLog Log;
};

}  // namespace

TEST_F(HarWriterTest, TheFileIsValidHarWithEveryRequestInOrder) {
  TScratchFolder folder("quillet-har");
  SaveHar(folder / "log.har", Log.Entries(), {});
  std::string why;
  EXPECT_TRUE(HarPassesValidator(folder / "log.har", why)) << why;

  g_autoptr(JsonParser) parser = json_parser_new();
  ASSERT_TRUE(json_parser_load_from_data(parser, ReadFile(folder / "log.har").c_str(), -1, nullptr));
  JsonObject* log = json_object_get_object_member(json_node_get_object(json_parser_get_root(parser)), "log");
  EXPECT_STREQ(json_object_get_string_member(log, "version"), "1.2");
  ASSERT_EQ(json_array_get_length(json_object_get_array_member(log, "entries")), 4u);

  JsonObject* page = EntryAt(parser, 0);
  EXPECT_STREQ(json_object_get_string_member(page, "startedDateTime"), "2025-12-16T04:40:00.123Z");
  JsonObject* request = json_object_get_object_member(page, "request");
  EXPECT_STREQ(json_object_get_string_member(request, "url"), "http://127.0.0.1:8/page?x=1&y=two");
  JsonArray* query = json_object_get_array_member(request, "queryString");
  ASSERT_EQ(json_array_get_length(query), 2u);
  EXPECT_STREQ(json_object_get_string_member(json_array_get_object_element(query, 1), "value"), "two");
  JsonObject* timings = json_object_get_object_member(page, "timings");
  // In HAR, -1 marks a phase that does not apply or is not known. Such phases stay out of the
  // total, so the entry's time is 250 of wait plus 250 of receive, 500 ms.
  EXPECT_EQ(json_object_get_int_member(timings, "dns"), -1);
  EXPECT_DOUBLE_EQ(json_object_get_double_member(timings, "wait"), 250.0);
  EXPECT_DOUBLE_EQ(json_object_get_double_member(timings, "receive"), 250.0);
  EXPECT_DOUBLE_EQ(json_object_get_double_member(page, "time"), 500.0);

  EXPECT_STREQ(json_object_get_string_member(EntryAt(parser, 2), "comment"), "failed: Connection refused");
  JsonObject* post = json_object_get_object_member(EntryAt(parser, 3), "request");
  EXPECT_STREQ(json_object_get_string_member(post, "method"), "POST");
  // The POST has neither an answer nor an end, yet it must still give a valid entry. Its body size
  // is unknown, which HAR writes as -1 and not as 0.
  EXPECT_EQ(json_object_get_int_member(post, "bodySize"), -1);
}

TEST_F(HarWriterTest, CredentialValuesAreReplacedUnlessAskedFor) {
  const std::string redacted = BuildHar(Log.Entries(), {});
  for (const char* secret : {"SECRET1", "SECRET2", "SECRET3", "SECRET4"})
    EXPECT_EQ(redacted.find(secret), std::string::npos) << secret;
  // These two checks make sure that only the values were replaced: an ordinary header keeps its
  // value, and the marker stands where a secret was. A writer that left out the headers altogether
  // would pass the loop above but fail here.
  EXPECT_NE(redacted.find("visible"), std::string::npos);
  EXPECT_NE(redacted.find(HarRedacted), std::string::npos);

  // Designated initializers must follow the order in which the options are declared, so bodies
  // come before credentials.
  const std::string full = BuildHar(Log.Entries(), {.IncludeBodies = false, .IncludeCredentials = true});
  for (const char* secret : {"SECRET1", "SECRET2", "SECRET3", "SECRET4"})
    EXPECT_NE(full.find(secret), std::string::npos) << secret;
}

TEST_F(HarWriterTest, BodiesGoInOnlyWhenAskedTextAsTextBinaryAsBase64) {
  EXPECT_EQ(BuildHar(Log.Entries(), {}).find("héllo"), std::string::npos);

  g_autoptr(JsonParser) parser = json_parser_new();
  ASSERT_TRUE(json_parser_load_from_data(parser, BuildHar(Log.Entries(), {.IncludeBodies = true}).c_str(), -1, nullptr));
  JsonObject* html = json_object_get_object_member(json_object_get_object_member(EntryAt(parser, 0), "response"), "content");
  EXPECT_STREQ(json_object_get_string_member(html, "text"), "<p>héllo</p>");
  // A missing encoding tells a HAR reader to take the text as it stands. Writing one here would
  // make readers decode plain HTML.
  EXPECT_FALSE(json_object_has_member(html, "encoding"));
  JsonObject* png = json_object_get_object_member(json_object_get_object_member(EntryAt(parser, 1), "response"), "content");
  EXPECT_STREQ(json_object_get_string_member(png, "encoding"), "base64");
  // The decoded bytes are binary, so their length comes from the decoder and not from a
  // terminating zero. The buffer belongs to this test and g_autofree releases it.
  gsize length = 0;
  g_autofree guchar* bytes = g_base64_decode(json_object_get_string_member(png, "text"), &length);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), length), std::string("\x89PNG", 4));
}

TEST(HarWriter, ACutBodySaysSoInItsComment) {
  TNetworkLog log;
  log.SetKeepBodies(true);
  const std::string big(TNetworkLog::BodyCap + 10, 'a');
  log.Start(StartedEvent(1, "http://h/big.txt"));
  log.Respond(AnswerEvent(1, 200, "text/plain"));
  log.Finish(EndEvent(1, TRequestOutcome::Completed, static_cast<std::int64_t>(big.size()), big));
  g_autoptr(JsonParser) parser = json_parser_new();
  ASSERT_TRUE(json_parser_load_from_data(parser, BuildHar(log.Entries(), {.IncludeBodies = true}).c_str(), -1, nullptr));
  JsonObject* root = json_node_get_object(json_parser_get_root(parser));
  JsonObject* entry = json_array_get_object_element(
      json_object_get_array_member(json_object_get_object_member(root, "log"), "entries"), 0);
  JsonObject* content = json_object_get_object_member(json_object_get_object_member(entry, "response"), "content");
  // The size still reports the full body, ten bytes over the cap, while the text stops at the cap.
  // The comment explains the difference, and the entry repeats it word for word.
  EXPECT_EQ(json_object_get_int_member(content, "size"), static_cast<gint64>(big.size()));
  EXPECT_EQ(std::string(json_object_get_string_member(content, "text")).size(), TNetworkLog::BodyCap);
  EXPECT_NE(std::string(json_object_get_string_member(content, "comment")).find("cut"), std::string::npos);
  EXPECT_STREQ(json_object_get_string_member(entry, "comment"), json_object_get_string_member(content, "comment"));
}

TEST(HarWriter, AFailedSaveLeavesNothingBehind) {
  TScratchFolder folder("quillet-har");
  // A folder stands where the file should go: the rename over it fails.
  ASSERT_EQ(g_mkdir(std::string(folder / "taken.har").c_str(), 0700), 0);
  TNetworkLog log;
  log.Start(StartedEvent(1, "http://h/"));
  EXPECT_THROW(SaveHar(folder / "taken.har", log.Entries(), {}), std::runtime_error);
  EXPECT_TRUE(g_file_test(std::string(folder / "taken.har").c_str(), G_FILE_TEST_IS_DIR));
  // The listing must hold nothing but the folder made above, so a partly written file left beside
  // the target after the failed rename would show up here.
  EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"taken.har"});
}
