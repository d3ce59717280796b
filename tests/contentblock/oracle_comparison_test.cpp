// EasyList and EasyPrivacy through the whole chain (translation, the
// engine's compiler, the engine's blocking) against an independent
// filter-matching library run by node: for a corpus of 2,000 real addresses
// of mixed types, the requests that reach the server must be those the
// library allows. Every disagreement is written out with the library's
// filter, for the report.
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <json-glib/json-glib.h>
#include <gtest/gtest.h>

#include "contentblock/filter_translation.h"
#include "engine/webkit/contentblock/filter_store.h"
#include "engine/webkit/glib/temp_folder.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_server.h"

namespace {

// Runs one corpus of addresses past two judges and compares the verdicts address by address. A
// node script writes its verdicts to a JSON file, which ReadOracle turns into TEntry records.
// CorpusPage then makes one page that asks for all of those addresses, and a web view loads it
// with the compiled filter attached. The view's proxy is the local test server, so each request
// that survives the filter is recorded there. An address missing from that record counts as
// blocked by the engine.
constexpr const char* kListFolder =
    "/usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/uBlock0@raymondhill.net/assets/"
    "thirdparties/easylist/";
// The script gets this same address as an argument, so both sides judge the requests as coming
// from one page. The host need not resolve, because the view reaches it through the proxy.
constexpr const char* kPageUrl = "http://news.example/corpus.html";

struct TEntry {
  std::string Url, Type, Filter;
  bool Blocked = false;
};

// A file that cannot be read gives an empty string, the same as an empty file. The length is
// passed on, so a zero byte in the text does not cut it short.
std::string ReadFile(const std::string& aPath) {
  g_autofree gchar* text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(aPath.c_str(), &text, &length, nullptr)) return {};
  return std::string(text, length);
}

// A missing or malformed file gives an empty list, which the caller's check on the corpus size
// then turns into a failure.
std::vector<TEntry> ReadOracle(const std::string& aPath) {
  std::vector<TEntry> entries;
  g_autoptr(JsonParser) parser = json_parser_new();
  if (!json_parser_load_from_file(parser, aPath.c_str(), nullptr)) return entries;
  JsonArray* array = json_node_get_array(json_parser_get_root(parser));
  for (guint i = 0; i < json_array_get_length(array); ++i) {
    JsonObject* item = json_array_get_object_element(array, i);
    // The values follow the field order of TEntry: Url, Type, Filter, Blocked. The comparison with
    // FALSE makes a real bool of the gboolean, an int that the braces would refuse to narrow.
    entries.push_back({json_object_get_string_member(item, "url"), json_object_get_string_member(item, "type"),
                       json_object_get_string_member(item, "filter"),
                       json_object_get_boolean_member(item, "blocked") != FALSE});
  }
  return entries;
}

// One element per address, of the kind its type says; the title says when
// every load and fetch has ended, blocked or not.
std::string CorpusPage(const std::vector<TEntry>& aEntries) {
  // The page is gathered in three parts, because stylesheet links belong in the head, the other
  // elements in the body and the fetches inside one script.
  std::string page = "<!DOCTYPE html><html><head><title>loading</title>";
  std::string body, fetches;
  for (const TEntry& e : aEntries) {
    // A type not named here is asked for as an image.
    if (e.Type == "script")
      body += "<script async src=\"" + e.Url + "\"></script>\n";
    else if (e.Type == "stylesheet")
      page += "<link rel=\"stylesheet\" href=\"" + e.Url + "\">\n";
    else if (e.Type == "sub_frame")
      body += "<iframe src=\"" + e.Url + "\"></iframe>\n";
    else if (e.Type == "xmlhttprequest")
      fetches += "fetch(\"" + e.Url + "\").catch(() => 0),\n";
    else
      body += "<img src=\"" + e.Url + "\">\n";
  }
  // The load event waits for the elements but not for fetches, hence the second wait on the array.
  // Each fetch catches its own failure, so a blocked one still settles and cannot keep the title
  // from changing.
  page += "</head><body>" + body + "<script>\nconst fetches = [" + fetches +
          "];\nwindow.addEventListener('load', () => Promise.allSettled(fetches).then(() => "
          "{ document.title = 'done'; }));\n</script></body></html>";
  return page;
}

TEST(FilterOracle, TheEngineBlocksWhatAnIndependentMatcherBlocks) {
  const std::string oracleDir = QUILLET_ORACLE_DIR;
  const std::vector<std::string> lists = {std::string(kListFolder) + "easylist.txt",
                                          std::string(kListFolder) + "easyprivacy.txt"};
  for (const std::string& list : lists)
    ASSERT_TRUE(g_file_test(list.c_str(), G_FILE_TEST_IS_REGULAR)) << list << ": scripts/deps.sh installs it";
  ASSERT_TRUE(g_file_test((oracleDir + "/node_modules/@ghostery/adblocker").c_str(), G_FILE_TEST_IS_DIR))
      << "the oracle is missing: scripts/deps.sh installs it from npm";

  TTempFolder scratch;
  ASSERT_TRUE(scratch.Make("quillet-oracle-XXXXXX"));
  const std::string oracleOut = scratch.Path() + "/oracle.json";
  // The script's arguments are, in order, the file to write, the page address and the two lists.
  std::vector<std::string> argv = {"node", oracleDir + "/oracle.mjs", oracleOut, kPageUrl, lists[0], lists[1]};
  std::vector<char*> args;
  // These pointers lead into the strings of argv, which must stay unchanged until the spawn
  // returns. The closing null marks the end of the arguments.
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  gint status = 0;
  g_autoptr(GError) error = nullptr;
  ASSERT_TRUE(g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
                           &status, &error))
      << error->message;
  // A successful spawn only means that node was started and waited for; a script that failed shows
  // in its exit status.
  ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr));
  const std::vector<TEntry> corpus = ReadOracle(oracleOut);
  // This also rules out an empty corpus, which the division for the agreement relies on.
  ASSERT_GE(corpus.size(), 2000u);

  // Our side: translate, compile, block.
  std::vector<std::string> texts = {ReadFile(lists[0]), ReadFile(lists[1])};
  const contentblock::TListTranslation translation = contentblock::TranslateLists({texts[0], texts[1]});
  std::vector<std::string> rules;
  for (const auto& rule : translation.Rules) rules.push_back(contentblock::RuleToJson(rule));
  TContentFilterStore store(scratch.Path() + "/ContentFilters");
  std::optional<TContentFilterStore::TResult> compiled;
  // The optional tells a callback that has not come yet from one that came with an error, so the
  // two failures get separate messages below.
  store.Prepare("lists", std::move(rules), [&](TContentFilterStore::TResult aResult) { compiled = std::move(aResult); });
  ASSERT_TRUE(WaitUntil([&] { return compiled.has_value(); }, 400)) << "the lists were not compiled";
  ASSERT_TRUE(compiled->Filter) << compiled->Error;

  TTestServer server;
  std::mutex mutex;
  std::set<std::string> requested;
  server.RouteContent("/corpus.html", "text/html", CorpusPage(corpus));
  // Takes the requests without a route of their own, whatever their host, and notes the full
  // address. The comparison later looks for exactly the same text as in the corpus.
  server.RouteFallback([&](SoupServerMessage* aMessage) {
    g_autofree gchar* uri = g_uri_to_string(soup_server_message_get_uri(aMessage));
    {
      std::lock_guard<std::mutex> lock(mutex);
      requested.insert(uri);
    }
    // The fetches go to other origins than the page, and this header lets the page accept their
    // answers.
    soup_message_headers_append(soup_server_message_get_response_headers(aMessage), "Access-Control-Allow-Origin", "*");
    soup_server_message_set_status(aMessage, 200, nullptr);
    // The empty body means that no answer can ask for anything further and add requests of its
    // own.
    soup_server_message_set_response(aMessage, "text/plain", SOUP_MEMORY_STATIC, "", 0);
  });
  // An ephemeral session starts without a stored cache, so no address can be answered from an
  // earlier run and be mistaken for a blocked one.
  WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
  WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(server.Url("").c_str(), nullptr);
  webkit_network_session_set_proxy_settings(session, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
  webkit_network_proxy_settings_free(proxy);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_add_filter(manager, compiled->Filter.get());
  // Session and manager can only be given when the view is constructed. Sinking the floating
  // reference makes the view the test's own, to be released below.
  auto* view = WEBKIT_WEB_VIEW(g_object_ref_sink(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, "user-content-manager", manager, nullptr)));
  webkit_web_view_load_uri(view, kPageUrl);
  // The outcome is kept and asserted only after the three objects are released, since a failed
  // ASSERT returns at once.
  const bool done = WaitUntil(
      [&] {
        const char* title = webkit_web_view_get_title(view);
        return title && std::string(title) == "done";
      },
      300);
  g_object_unref(view);
  g_object_unref(manager);
  g_object_unref(session);
  ASSERT_TRUE(done) << "the corpus page never finished";

  std::size_t agree = 0;
  std::string report;
  std::lock_guard<std::mutex> lock(mutex);
  for (const TEntry& e : corpus) {
    // Requests are recorded by address alone, so an address listed under two types has one outcome
    // here for both.
    const bool ours = !requested.count(e.Url);
    if (ours == e.Blocked) {
      ++agree;
      continue;
    }
    report += std::string(ours ? "blocked here only" : "blocked by the oracle only") + "\t" + e.Type + "\t" + e.Url +
              "\t" + (e.Filter.empty() ? "-" : e.Filter) + "\n";
  }
  const double agreement = double(agree) / corpus.size();
  std::size_t oracleBlocked = 0;
  for (const TEntry& e : corpus) oracleBlocked += e.Blocked;
  // Written before the checks below, so the disagreements are on disk even when the test fails.
  std::ofstream(QUILLET_ORACLE_REPORT) << "agreement " << agree << "/" << corpus.size() << ", blocked by the oracle "
                                       << oracleBlocked << ", requests the server saw " << requested.size() << "\n"
                                       << report;
  std::printf("agreement %zu/%zu (%.2f%%), blocked by the oracle %zu, requests the server saw %zu; "
              "disagreements in %s\n%s",
              agree, corpus.size(), agreement * 100, oracleBlocked, requested.size(), QUILLET_ORACLE_REPORT,
              report.c_str());
  // The corpus page itself must have come through.
  EXPECT_EQ(server.Hits("/corpus.html"), 1);
  // With 2,000 addresses, 1,940 must agree, which leaves room for 60 disagreements.
  EXPECT_GE(agreement, 0.97);
}

}  // namespace
