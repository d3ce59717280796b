/*
 * Turns logged network entries into one HAR 1.2 document in JSON and can hand that text on to be
 * saved. SaveHar goes through BuildHar, which runs a short-lived THarBuilder: each entry becomes
 * an object with its request, response and timings, in the order of the log. Every object or array
 * is handed to its parent, which takes ownership, so Build releases just the root by hand. The
 * options decide whether credential headers show their values and whether bodies go in.
 */
#include "netlog/har_writer.h"

#include <cmath>
#include <cstdio>

#include <json-glib/json-glib.h>

#include "common/text_file.h"

#ifndef QUILLET_HAR_CREATOR_VERSION
#define QUILLET_HAR_CREATOR_VERSION ""
#endif

namespace {

// ISO 8601 in UTC with milliseconds, as HAR's startedDateTime wants it.
std::string IsoTime(std::int64_t aWallClockUs) {
  const std::int64_t seconds = aWallClockUs / 1000000;
  // Cut down, not rounded, so the part cannot reach 1000: 1700000000123999 gives 1700000000
  // seconds and 123 milliseconds.
  const int millis = static_cast<int>((aWallClockUs % 1000000) / 1000);
  GDateTime* time = g_date_time_new_from_unix_utc(seconds);
  // GLib returns null for seconds outside its date range; the epoch keeps the member a well-formed
  // date.
  if (!time) return "1970-01-01T00:00:00.000Z";
  char* base = g_date_time_format(time, "%Y-%m-%dT%H:%M:%S");
  char text[64];
  std::snprintf(text, sizeof text, "%s.%03dZ", base ? base : "1970-01-01T00:00:00", millis);
  g_free(base);
  g_date_time_unref(time);
  return text;
}

// Microseconds to milliseconds, rounded to two decimals: a span of 12345 becomes 1234.5, then
// 1235, then 12.35. A negative start or an end before the start counts as no time, so an unset
// moment cannot yield a negative duration.
double Millis(std::int64_t aFromUs, std::int64_t aToUs) {
  if (aFromUs < 0 || aToUs < aFromUs) return 0.0;
  return std::round(static_cast<double>(aToUs - aFromUs) / 10.0) / 100.0;
}

// Plain JSON objects filled member by member: json-glib's builder keeps a
// state stack per value and took twice as long for a large log.
class THarBuilder {
 public:
  // Only a reference is kept, so the options must outlive the builder.
  explicit THarBuilder(const THarOptions& aOptions) : FOptions(aOptions) {}

  std::string Build(const std::deque<TNetworkLogEntryPtr>& aEntries) {
    JsonObject* creator = json_object_new();
    String(creator, "name", "Quillet");
    String(creator, "version", QUILLET_HAR_CREATOR_VERSION);
    JsonArray* entries = json_array_sized_new(static_cast<guint>(aEntries.size()));
    for (const auto& entry : aEntries) json_array_add_object_element(entries, Entry(*entry));
    JsonObject* log = json_object_new();
    String(log, "version", "1.2");
    json_object_set_object_member(log, "creator", creator);
    json_object_set_array_member(log, "entries", entries);
    JsonObject* har = json_object_new();
    json_object_set_object_member(har, "log", log);
    // The node takes a reference of its own, so ours is dropped next and freeing the node later
    // frees the whole tree.
    JsonNode* root = json_node_init_object(json_node_alloc(), har);
    json_object_unref(har);
    JsonGenerator* generator = json_generator_new();
    json_generator_set_root(generator, root);
    gsize length = 0;
    char* data = json_generator_to_data(generator, &length);
    // Copied with its length before the buffer is freed; a null result becomes an empty string.
    std::string text(data ? data : "", data ? length : 0);
    g_free(data);
    g_object_unref(generator);
    json_node_unref(root);
    return text;
  }

 private:
  static void String(JsonObject* aObject, const char* aName, const std::string& aValue) {
    // JSON holds UTF-8 only; anything else is shown with replacement marks.
    if (g_utf8_validate(aValue.data(), static_cast<gssize>(aValue.size()), nullptr)) {
      // Given a length, the check also refuses NUL bytes, so c_str() cannot cut the value short
      // here.
      json_object_set_string_member(aObject, aName, aValue.c_str());
    } else {
      char* valid = g_utf8_make_valid(aValue.data(), static_cast<gssize>(aValue.size()));
      json_object_set_string_member(aObject, aName, valid);
      g_free(valid);
    }
  }

  static JsonObject* Pair(const std::string& aName, const std::string& aValue) {
    JsonObject* pair = json_object_new();
    String(pair, "name", aName);
    String(pair, "value", aValue);
    return pair;
  }

  // A credential header keeps its place and name, and just its value is replaced, so a reader
  // still sees that it was sent.
  JsonArray* Headers(const std::vector<TCoreWebView2HttpHeader>& aHeaders) const {
    JsonArray* headers = json_array_sized_new(static_cast<guint>(aHeaders.size()));
    for (const auto& header : aHeaders)
      json_array_add_object_element(
          headers, Pair(header.Name, !FOptions.IncludeCredentials && IsCredentialHeader(header.Name) ? HarRedacted
                                                                                                     : header.Value));
    return headers;
  }

  static JsonArray* QueryString(const std::string& aUrl) {
    JsonArray* query = json_array_new();
    if (aUrl.find('?') == std::string::npos) return query;
    // The query must stay percent-encoded until it is split: in "a=1%262&b=3" the iterator cuts at
    // the real "&" and then decodes, giving a as "1&2" and b as "3". An address that does not
    // parse gives an empty list.
    GUri* uri = g_uri_parse(aUrl.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    const char* text = uri ? g_uri_get_query(uri) : nullptr;
    if (text) {
      GUriParamsIter iter;
      g_uri_params_iter_init(&iter, text, -1, "&", G_URI_PARAMS_NONE);
      char *name = nullptr, *value = nullptr;
      while (g_uri_params_iter_next(&iter, &name, &value, nullptr)) {
        json_array_add_object_element(query, Pair(name ? name : "", value ? value : ""));
        // The iterator allocates both strings anew each round, and Pair has copied them by now.
        g_free(name);
        g_free(value);
      }
    }
    // The query text belongs to the URI, so this has to wait until the loop is done.
    if (uri) g_uri_unref(uri);
    return query;
  }

  JsonObject* Entry(const TNetworkLogEntry& aEntry) const {
    JsonObject* entry = json_object_new();
    String(entry, "startedDateTime", IsoTime(aEntry.WallClockUs));
    // Measured where this process saw the request start, its answer arrive
    // and its load end; the connection's own phases are the network
    // process's and unknown here.
    const std::int64_t responseUs = aEntry.ResponseUs >= 0 ? aEntry.ResponseUs : aEntry.EndUs;
    // Without a response time the whole span counts as waiting and receiving is 0. Start 1000,
    // response 51000 and end 81000 give wait 50, receive 30 and time 80.
    const double wait = Millis(aEntry.StartUs, responseUs);
    const double receive = aEntry.ResponseUs >= 0 ? Millis(aEntry.ResponseUs, aEntry.EndUs) : 0.0;
    json_object_set_double_member(entry, "time", wait + receive);
    json_object_set_object_member(entry, "request", Request(aEntry));
    json_object_set_object_member(entry, "response", Response(aEntry));
    json_object_set_object_member(entry, "cache", json_object_new());
    JsonObject* timings = json_object_new();
    // In HAR, -1 marks a phase that does not apply or is unknown; send, wait and receive must not
    // be negative, hence the 0 for send.
    for (const char* unknown : {"blocked", "dns", "connect", "ssl"}) json_object_set_int_member(timings, unknown, -1);
    json_object_set_double_member(timings, "send", 0);
    json_object_set_double_member(timings, "wait", wait);
    json_object_set_double_member(timings, "receive", receive);
    json_object_set_object_member(entry, "timings", timings);
    // One comment at most, the weightiest first: the outcome is tested for presence before it is
    // read, and a body note counts only for a completed request.
    if (!aEntry.Outcome)
      String(entry, "comment", "unfinished");
    else if (*aEntry.Outcome != TRequestOutcome::Completed)
      String(entry, "comment", aEntry.StatusLabel());
    else if (FOptions.IncludeBodies && !aEntry.BodyNote.empty())
      String(entry, "comment", aEntry.BodyNote);
    return entry;
  }

  JsonObject* Request(const TNetworkLogEntry& aEntry) const {
    JsonObject* request = json_object_new();
    String(request, "method", aEntry.Method);
    String(request, "url", aEntry.Url);
    String(request, "httpVersion", "");
    // Cookies are not split out here: they can appear only among the headers, which pass the
    // credential check.
    json_object_set_array_member(request, "cookies", json_array_new());
    json_object_set_array_member(request, "headers", Headers(aEntry.RequestHeaders));
    json_object_set_array_member(request, "queryString", QueryString(aEntry.Url));
    json_object_set_int_member(request, "headersSize", -1);
    // The engine does not show request bodies: their size is unknown.
    json_object_set_int_member(request, "bodySize", aEntry.Method == "GET" || aEntry.Method == "HEAD" ? 0 : -1);
    return request;
  }

  JsonObject* Response(const TNetworkLogEntry& aEntry) const {
    JsonObject* response = json_object_new();
    json_object_set_int_member(response, "status", aEntry.Status);
    String(response, "statusText", aEntry.StatusText);
    String(response, "httpVersion", "");
    json_object_set_array_member(response, "cookies", json_array_new());
    json_object_set_array_member(response, "headers", Headers(aEntry.ResponseHeaders));
    json_object_set_object_member(response, "content", Content(aEntry));
    String(response, "redirectURL", aEntry.RedirectUrl);
    json_object_set_int_member(response, "headersSize", -1);
    json_object_set_int_member(response, "bodySize", aEntry.BodySize);
    return response;
  }

  JsonObject* Content(const TNetworkLogEntry& aEntry) const {
    JsonObject* content = json_object_new();
    // The decoded length; -1, like the format's other sizes, when unknown.
    const std::int64_t size = aEntry.ContentSize >= 0                     ? aEntry.ContentSize
                              : aEntry.Body && !aEntry.BodyIsPreview ? static_cast<std::int64_t>(aEntry.Body->size())
                                                                       : -1;
    // A preview's length is never taken for the size. With a size of 5000 and a BodySize of 1200,
    // the compression below is 3800.
    json_object_set_int_member(content, "size", size);
    // Bytes saved by the Content-Encoding, only when both sizes are known.
    if (size >= 0 && aEntry.BodySize >= 0 && size > aEntry.BodySize)
      json_object_set_int_member(content, "compression", size - aEntry.BodySize);
    String(content, "mimeType", aEntry.MimeType.empty() ? "x-unknown" : aEntry.MimeType);
    // A text preview is not the body: only whole kept bodies go in.
    if (FOptions.IncludeBodies && aEntry.Body && !aEntry.BodyIsPreview) {
      const std::string& body = *aEntry.Body;
      // Being labelled text is not enough: String would replace invalid bytes and so alter the
      // body. Base64 keeps them, as FF 41 becomes "/0E=".
      if (aEntry.IsText() && g_utf8_validate(body.data(), static_cast<gssize>(body.size()), nullptr)) {
        String(content, "text", body);
      } else {
        char* encoded = g_base64_encode(reinterpret_cast<const guchar*>(body.data()), body.size());
        json_object_set_string_member(content, "text", encoded);
        g_free(encoded);
        // Tells the reader to decode the text; a body stored as plain text has no such member.
        String(content, "encoding", "base64");
      }
    }
    // Written even when no body went in, so that the note can stand in its place.
    if (FOptions.IncludeBodies && !aEntry.BodyNote.empty()) String(content, "comment", aEntry.BodyNote);
    return content;
  }

  const THarOptions& FOptions;
};

}  // namespace

std::string BuildHar(const std::deque<TNetworkLogEntryPtr>& aEntries, const THarOptions& aOptions) {
  // The builder is a temporary that ends with this statement, within the life of the caller's
  // options.
  return THarBuilder(aOptions).Build(aEntries);
}

void SaveHar(const std::string& aFileName, const std::deque<TNetworkLogEntryPtr>& aEntries,
             const THarOptions& aOptions) {
  // The whole document is built in memory before the file is asked for.
  TextFile::SaveBytes(aFileName, BuildHar(aEntries, aOptions));
}
