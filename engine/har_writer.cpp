/*
 * Turns the log of network requests into a HAR 1.2 document, JSON text that other tools can open,
 * and writes it to a file. SaveHar passes the entries to BuildHar, which runs one THarBuilder over
 * them; Build opens the outer objects and hands each log entry to Entry, which calls Request and
 * Response for the two halves. They all append to one shared JsonBuilder, so the order of calls is
 * the order of the output, and each Begin needs its End. The options decide whether credential
 * header values and bodies go in.
 */
#include "engine/har_writer.h"

#include <cmath>
#include <cstdio>

#include <json-glib/json-glib.h>

#include "engine/text_file.h"

#ifndef QUILLET_HAR_CREATOR_VERSION
#define QUILLET_HAR_CREATOR_VERSION ""
#endif

namespace {

// ISO 8601 in UTC with milliseconds, as HAR's startedDateTime wants it.
std::string IsoTime(std::int64_t aWallClockUs) {
  const std::int64_t seconds = aWallClockUs / 1000000;
  // Cut, not rounded, so the fraction cannot carry into the next second: 1700000000123456 gives
  // 2023-11-14T22:13:20.123Z.
  const int millis = static_cast<int>((aWallClockUs % 1000000) / 1000);
  GDateTime* time = g_date_time_new_from_unix_utc(seconds);
  if (!time) return "1970-01-01T00:00:00.000Z";
  char* base = g_date_time_format(time, "%Y-%m-%dT%H:%M:%S");
  char text[64];
  std::snprintf(text, sizeof text, "%s.%03dZ", base ? base : "1970-01-01T00:00:00", millis);
  g_free(base);
  g_date_time_unref(time);
  return text;
}

// Milliseconds with two decimals: from 1000 to 3456 is 2456 microseconds, rounded to 246
// hundredths, so 2.46. A negative start or an end before the start gives 0, so an unset time
// cannot yield a negative duration.
double Millis(std::int64_t aFromUs, std::int64_t aToUs) {
  if (aFromUs < 0 || aToUs < aFromUs) return 0.0;
  return std::round(static_cast<double>(aToUs - aFromUs) / 10.0) / 100.0;
}

class THarBuilder {
 public:
  explicit THarBuilder(const THarOptions& aOptions) : FOptions(aOptions), FBuilder(json_builder_new()) {}
  ~THarBuilder() { g_object_unref(FBuilder); }
  THarBuilder(const THarBuilder&) = delete;
  THarBuilder& operator=(const THarBuilder&) = delete;

  // Good for one call per builder, since nothing resets FBuilder between documents.
  std::string Build(const std::deque<TNetworkLogEntryPtr>& aEntries) {
    Begin();
    Member("log");
    Begin();
    String("version", "1.2");
    Member("creator");
    Begin();
    String("name", "Quillet");
    String("version", QUILLET_HAR_CREATOR_VERSION);
    End();
    Member("entries");
    json_builder_begin_array(FBuilder);
    for (const auto& entry : aEntries) Entry(*entry);
    json_builder_end_array(FBuilder);
    End();
    End();
    // Root, generator and text are owned here and released once the text is copied; if no text
    // comes back, the result is empty.
    JsonNode* root = json_builder_get_root(FBuilder);
    JsonGenerator* generator = json_generator_new();
    json_generator_set_root(generator, root);
    gsize length = 0;
    char* data = json_generator_to_data(generator, &length);
    std::string text(data ? data : "", data ? length : 0);
    g_free(data);
    g_object_unref(generator);
    json_node_unref(root);
    return text;
  }

 private:
  void Begin() { json_builder_begin_object(FBuilder); }
  void End() { json_builder_end_object(FBuilder); }
  void Member(const char* aName) { json_builder_set_member_name(FBuilder, aName); }
  // Validation with an explicit length also rejects a NUL byte, so c_str() cannot cut a valid
  // value short.
  void String(const char* aName, const std::string& aValue) {
    Member(aName);
    // JSON holds UTF-8 only; anything else is shown with replacement marks.
    if (g_utf8_validate(aValue.data(), static_cast<gssize>(aValue.size()), nullptr)) {
      json_builder_add_string_value(FBuilder, aValue.c_str());
    } else {
      char* valid = g_utf8_make_valid(aValue.data(), static_cast<gssize>(aValue.size()));
      json_builder_add_string_value(FBuilder, valid);
      g_free(valid);
    }
  }
  void Int(const char* aName, std::int64_t aValue) {
    Member(aName);
    json_builder_add_int_value(FBuilder, aValue);
  }
  void Double(const char* aName, double aValue) {
    Member(aName);
    json_builder_add_double_value(FBuilder, aValue);
  }
  void EmptyArray(const char* aName) {
    Member(aName);
    json_builder_begin_array(FBuilder);
    json_builder_end_array(FBuilder);
  }

  void Headers(const std::vector<TCoreWebView2HttpHeader>& aHeaders) {
    Member("headers");
    json_builder_begin_array(FBuilder);
    for (const auto& header : aHeaders) {
      Begin();
      String("name", header.Name);
      // Only the value is replaced: the name stays, so a reader still sees that the header was
      // there.
      String("value", !FOptions.IncludeCredentials && IsCredentialHeader(header.Name) ? HarRedacted : header.Value);
      End();
    }
    json_builder_end_array(FBuilder);
  }

  void QueryString(const std::string& aUrl) {
    Member("queryString");
    json_builder_begin_array(FBuilder);
    // G_URI_FLAGS_ENCODED keeps the escapes until the iterator has split the pairs, and the
    // iterator then decodes them: a=1%262&b=3 gives a as 1&2 and b as 3, where decoding first
    // would split at the wrong &. An address that does not parse leaves the array empty.
    GUri* uri = g_uri_parse(aUrl.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    const char* query = uri ? g_uri_get_query(uri) : nullptr;
    if (query) {
      GUriParamsIter iter;
      g_uri_params_iter_init(&iter, query, -1, "&", G_URI_PARAMS_NONE);
      char *name = nullptr, *value = nullptr;
      while (g_uri_params_iter_next(&iter, &name, &value, nullptr)) {
        Begin();
        String("name", name ? name : "");
        String("value", value ? value : "");
        End();
        g_free(name);
        g_free(value);
      }
    }
    // The query text belongs to uri, so this has to wait until the loop is done.
    if (uri) g_uri_unref(uri);
    json_builder_end_array(FBuilder);
  }

  void Entry(const TNetworkLogEntry& aEntry) {
    Begin();
    String("startedDateTime", IsoTime(aEntry.WallClockUs));
    // Measured where this process saw the request start, its answer arrive
    // and its load end; the connection's own phases are the network
    // process's and unknown here.
    const std::int64_t responseUs = aEntry.ResponseUs >= 0 ? aEntry.ResponseUs : aEntry.EndUs;
    // Without a response the whole time to the end counts as waiting. Start 1000000, response
    // 1120000 and end 1150000 give wait 120, receive 30 and time 150.
    const double wait = Millis(aEntry.StartUs, responseUs);
    const double receive = aEntry.ResponseUs >= 0 ? Millis(aEntry.ResponseUs, aEntry.EndUs) : 0.0;
    Double("time", wait + receive);
    Request(aEntry);
    Response(aEntry);
    Member("cache");
    Begin();
    End();
    Member("timings");
    Begin();
    // HAR uses -1 for a phase that does not apply; such phases stay out of the sum in time.
    Int("blocked", -1);
    Int("dns", -1);
    Int("connect", -1);
    Int("ssl", -1);
    Double("send", 0);
    Double("wait", wait);
    Double("receive", receive);
    End();
    if (aEntry.Outcome && *aEntry.Outcome != TRequestOutcome::Completed) String("comment", aEntry.StatusLabel());
    else if (!aEntry.Outcome) String("comment", "unfinished");
    End();
  }

  void Request(const TNetworkLogEntry& aEntry) {
    Member("request");
    Begin();
    String("method", aEntry.Method);
    String("url", aEntry.Url);
    String("httpVersion", "");
    EmptyArray("cookies");
    Headers(aEntry.RequestHeaders);
    QueryString(aEntry.Url);
    Int("headersSize", -1);
    // The engine does not show request bodies: their size is unknown.
    Int("bodySize", aEntry.Method == "GET" || aEntry.Method == "HEAD" ? 0 : -1);
    End();
  }

  void Response(const TNetworkLogEntry& aEntry) {
    Member("response");
    Begin();
    Int("status", aEntry.Status);
    String("statusText", aEntry.StatusText);
    String("httpVersion", "");
    EmptyArray("cookies");
    Headers(aEntry.ResponseHeaders);
    Content(aEntry);
    String("redirectURL", aEntry.RedirectUrl);
    Int("headersSize", -1);
    Int("bodySize", aEntry.BodySize);
    End();
  }

  void Content(const TNetworkLogEntry& aEntry) {
    Member("content");
    Begin();
    // With BodySize -1 and a kept body of 500 bytes this writes 500; with neither it writes 0.
    Int("size", aEntry.BodySize >= 0 ? aEntry.BodySize : (aEntry.Body ? static_cast<std::int64_t>(aEntry.Body->size()) : 0));
    String("mimeType", aEntry.MimeType.empty() ? "x-unknown" : aEntry.MimeType);
    // A text preview is not the body: only whole kept bodies go in.
    if (FOptions.IncludeBodies && aEntry.Body && !aEntry.BodyIsPreview) {
      const std::string& body = *aEntry.Body;
      // Bytes that are not valid UTF-8 cannot stand in a JSON string, so they go in as base64, and
      // the encoding member tells readers to undo it.
      if (aEntry.IsText() && g_utf8_validate(body.data(), static_cast<gssize>(body.size()), nullptr)) {
        String("text", body);
      } else {
        char* encoded = g_base64_encode(reinterpret_cast<const guchar*>(body.data()), body.size());
        String("text", encoded);
        g_free(encoded);
        String("encoding", "base64");
      }
    }
    if (FOptions.IncludeBodies && !aEntry.BodyNote.empty()) String("comment", aEntry.BodyNote);
    End();
  }

  // Held by reference: the options must outlive the builder, as they do within BuildHar.
  const THarOptions& FOptions;
  JsonBuilder* FBuilder;
};

}  // namespace

// Names compare without regard to ASCII case, as HTTP has them, and only as a whole: cookie
// matches, Cookie2 does not.
bool IsCredentialHeader(const std::string& aName) {
  for (const char* name : {"Cookie", "Set-Cookie", "Authorization", "Proxy-Authorization"})
    if (g_ascii_strcasecmp(aName.c_str(), name) == 0) return true;
  return false;
}

std::string BuildHar(const std::deque<TNetworkLogEntryPtr>& aEntries, const THarOptions& aOptions) {
  return THarBuilder(aOptions).Build(aEntries);
}

void SaveHar(const std::string& aFileName, const std::deque<TNetworkLogEntryPtr>& aEntries,
             const THarOptions& aOptions) {
  TextFile::SaveBytes(aFileName, BuildHar(aEntries, aOptions));
}
