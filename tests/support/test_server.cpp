#include "tests/support/test_server.h"

#include <condition_variable>
#include <memory>
#include <stdexcept>

#include <glib/gstdio.h>

namespace {

// A self-signed certificate for 127.0.0.1, made fresh for each server.
GTlsCertificate* MakeCertificate() {
  g_autofree char* dir = g_dir_make_tmp("quillet-cert-XXXXXX", nullptr);
  g_autofree char* key = g_build_filename(dir, "key.pem", nullptr);
  g_autofree char* cert = g_build_filename(dir, "cert.pem", nullptr);
  // Without -nodes openssl would ask for a passphrase. The address is also given as an alternative
  // name, since TLS clients match an IP address there.
  std::string cmd = std::string("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 ") +
                    "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert;
  int status = 0;
  g_autoptr(GError) error = nullptr;
  if (!g_spawn_command_line_sync(cmd.c_str(), nullptr, nullptr, &status, &error) || status != 0)
    throw std::runtime_error("openssl could not make a test certificate");
  GTlsCertificate* c = g_tls_certificate_new_from_files(cert, key, &error);
  // Removed before the result is checked, so a failed load does not leave the key behind.
  g_unlink(key);
  g_unlink(cert);
  g_rmdir(dir);
  if (!c) throw std::runtime_error(std::string("test certificate: ") + error->message);
  return c;
}

// The state of one slow reply. Its timer owns it: SendNextChunk deletes it and releases Msg on the
// last tick.
struct TSlowBody {
  std::int64_t Total, Chunk, Sent = 0, DropAfter;
  int IntervalMs;
  SoupServerMessage* Msg;
  GMainContext* Context;
};

// Runs once per timer tick. With Total 10 and Chunk 4, three ticks send 4, 4 and 2 bytes, and the
// third also completes the body and ends the timer.
gboolean SendNextChunk(gpointer aData) {
  auto* s = static_cast<TSlowBody*>(aData);
  SoupMessageBody* body = soup_server_message_get_response_body(s->Msg);
  std::int64_t n = std::min(s->Chunk, s->Total - s->Sent);
  // Tested before sending, so whole chunks go out first: with Chunk 4 and DropAfter 6, two ticks
  // send 8 bytes and the third closes the connection. A negative value disables this.
  if (s->DropAfter >= 0 && s->Sent >= s->DropAfter) {
    // Closes the connection in the middle of the body.
    GIOStream* stream = soup_server_message_steal_connection(s->Msg);
    if (stream) {
      g_io_stream_close(stream, nullptr, nullptr);
      g_object_unref(stream);
    }
    g_object_unref(s->Msg);
    delete s;
    return G_SOURCE_REMOVE;
  }
  if (n > 0) {
    // A byte depends only on its position, so cutting the longer pattern at Sent continues exactly
    // where the last chunk stopped.
    std::string bytes = TTestServer::PatternBytes(s->Sent + n).substr(static_cast<std::size_t>(s->Sent));
    soup_message_body_append(body, SOUP_MEMORY_COPY, bytes.data(), bytes.size());
    s->Sent += n;
  }
  // Completed before the message resumes, so that libsoup finds the end of the body and does not
  // wait for more.
  if (s->Sent >= s->Total) soup_message_body_complete(body);
  soup_server_message_unpause(s->Msg);
  if (s->Sent >= s->Total) {
    // The state is gone after this, so the timer must be removed in the same tick.
    g_object_unref(s->Msg);
    delete s;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

std::string TTestServer::PatternBytes(std::int64_t aTotal) {
  std::string s(static_cast<std::size_t>(aTotal), '\0');
  // Byte 250 is 250 and byte 251 is 0 again. As 251 does not divide block sizes such as 4096 (byte
  // 4096 is 80), a lost or repeated block shows in a comparison.
  for (std::int64_t i = 0; i < aTotal; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>(i % 251);
  return s;
}

TTestServer::TTestServer(bool aHttps) : FHttps(aHttps) { Start(); }

TTestServer::TTestServer(const std::string& aCertificatePem, const std::string& aKeyPem)
    : FHttps(true), FCertificatePem(aCertificatePem), FKeyPem(aKeyPem) {
  Start();
}

void TTestServer::Start() {
  // A separate context keeps the server's sources out of the main loop that the test runs.
  FContext = g_main_context_new();
  FLoop = g_main_loop_new(FContext, FALSE);
  std::mutex m;
  std::condition_variable cv;
  bool ready = false;
  std::string failure;
  FThread = std::thread([&] {
    // Must precede the creation of the server, as libsoup attaches its sources to the thread's
    // default context.
    g_main_context_push_thread_default(FContext);
    // An exception leaving the thread's function would end the process, so its text is passed to
    // Start, which throws it in the caller's thread.
    try {
      if (FHttps) {
        GTlsCertificate* cert = nullptr;
        // An empty certificate text selects a newly made one.
        if (FCertificatePem.empty()) {
          cert = MakeCertificate();
        } else {
          g_autoptr(GError) error = nullptr;
          // GLib looks for the certificate and its private key in one text, so the two are joined.
          cert = g_tls_certificate_new_from_pem((FCertificatePem + FKeyPem).c_str(), -1, &error);
          if (!cert) throw std::runtime_error(std::string("test certificate: ") + error->message);
        }
        FServer = soup_server_new("tls-certificate", cert, nullptr);
        g_object_unref(cert);
      } else {
        FServer = soup_server_new(nullptr, nullptr);
      }
      // The null path catches every request; the choice by path is made in Dispatch.
      soup_server_add_handler(FServer, nullptr, Dispatch, this, nullptr);
      g_autoptr(GError) error = nullptr;
      // Port 0 lets the system choose a free port, which is read back below, so servers can run
      // side by side.
      if (!soup_server_listen_local(FServer, 0, static_cast<SoupServerListenOptions>(
                                                    SOUP_SERVER_LISTEN_IPV4_ONLY |
                                                    (FHttps ? SOUP_SERVER_LISTEN_HTTPS : 0)),
                                    &error))
        throw std::runtime_error(std::string("listen: ") + error->message);
      GSList* uris = soup_server_get_uris(FServer);
      FPort = g_uri_get_port(static_cast<GUri*>(uris->data));
      g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    } catch (const std::exception& e) {
      failure = e.what();
    }
    // The constructor's locals are gone once it has been told: decide first.
    const bool listening = failure.empty();
    {
      // Notified under the lock: Start cannot wake, return and destroy cv before the call is done.
      std::lock_guard<std::mutex> lock(m);
      ready = true;
      cv.notify_one();
    }
    if (listening) g_main_loop_run(FLoop);
    // Drops the references taken by RouteNeverAnswer, on the same thread that added them.
    for (auto* msg : FNeverAnswered) g_object_unref(msg);
    FNeverAnswered.clear();
    if (FServer) {
      soup_server_disconnect(FServer);
      g_object_unref(FServer);
    }
    // Let pending sources finish their cleanup.
    while (g_main_context_iteration(FContext, FALSE)) {
    }
    g_main_context_pop_thread_default(FContext);
  });
  std::unique_lock<std::mutex> lock(m);
  // The condition covers both a spurious wakeup and a thread that was ready before the wait began.
  cv.wait(lock, [&] { return ready; });
  if (!failure.empty()) {
    lock.unlock();
    // A throwing constructor gets no destructor call, and destroying a thread that was not joined
    // would terminate the process.
    FThread.join();
    throw std::runtime_error(failure);
  }
}

TTestServer::~TTestServer() {
  // Run as a source in the server's context: a direct quit before g_main_loop_run has started
  // would be lost.
  g_main_context_invoke(FContext, [](gpointer loop) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }, FLoop);
  FThread.join();
  // The thread uses both until it ends, so they are released only after the join.
  g_main_loop_unref(FLoop);
  g_main_context_unref(FContext);
}

std::string TTestServer::Url(const std::string& aPath) const {
  return std::string(FHttps ? "https" : "http") + "://127.0.0.1:" + std::to_string(FPort) + aPath;
}

std::string TTestServer::UrlAt(const std::string& aHost, const std::string& aPath) const {
  return std::string(FHttps ? "https" : "http") + "://" + aHost + ":" + std::to_string(FPort) + aPath;
}

// May be called while the server runs, and replaces an earlier handler for the path. Handlers run
// on the server's thread, so data they share with the test needs its own guard.
void TTestServer::Route(const std::string& aPath, THandler aHandler) {
  std::lock_guard<std::mutex> lock(FMutex);
  FRoutes[aPath] = std::move(aHandler);
}

void TTestServer::RouteContent(const std::string& aPath, const std::string& aContentType, const std::string& aBody,
                               int aStatus, std::vector<std::pair<std::string, std::string>> aHeaders) {
  // Captures copies, since the handler outlives this call's arguments.
  Route(aPath, [=](SoupServerMessage* msg) {
    auto* headers = soup_server_message_get_response_headers(msg);
    for (const auto& [name, value] : aHeaders) soup_message_headers_append(headers, name.c_str(), value.c_str());
    soup_server_message_set_status(msg, static_cast<guint>(aStatus), nullptr);
    // These two statuses have no body in HTTP.
    if (aStatus != 204 && aStatus != 304)
      soup_server_message_set_response(msg, aContentType.c_str(), SOUP_MEMORY_COPY, aBody.data(), aBody.size());
  });
}

void TTestServer::RouteRedirect(const std::string& aPath, const std::string& aTarget, int aStatus) {
  Route(aPath, [=](SoupServerMessage* msg) {
    soup_server_message_set_redirect(msg, static_cast<guint>(aStatus), aTarget.c_str());
  });
}

void TTestServer::RouteSlowBody(const std::string& aPath, std::int64_t aTotal, std::int64_t aChunk, int aIntervalMs,
                                const std::string& aContentType, bool aWithLength,
                                std::vector<std::pair<std::string, std::string>> aHeaders,
                                std::int64_t aDropAfter) {
  Route(aPath, [=, this](SoupServerMessage* msg) {
    auto* headers = soup_server_message_get_response_headers(msg);
    soup_message_headers_set_content_type(headers, aContentType.c_str(), nullptr);
    for (const auto& [name, value] : aHeaders) soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (aWithLength)
      soup_message_headers_set_content_length(headers, aTotal);
    else
      soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    soup_server_message_set_status(msg, 200, nullptr);
    // Holds the reply back when the handler returns; the first tick of the timer resumes it.
    soup_server_message_pause(msg);
    // The extra reference keeps the message alive between ticks, and SendNextChunk gives it up.
    auto* state = new TSlowBody{aTotal, aChunk, 0, aDropAfter, aIntervalMs, SOUP_SERVER_MESSAGE(g_object_ref(msg)),
                                FContext};
    GSource* source = g_timeout_source_new(static_cast<guint>(aIntervalMs));
    g_source_set_callback(source, SendNextChunk, state, nullptr);
    // Attached to the server's context, so ticks and request handling share one thread and need no
    // lock. The first chunk comes after one interval, not at once.
    g_source_attach(source, FContext);
    g_source_unref(source);
  });
}

void TTestServer::RouteBasicAuth(const std::string& aPath, const std::string& aRealm, const std::string& aUser,
                                 const std::string& aPassword, const std::string& aBody) {
  Route(aPath, [=](SoupServerMessage* msg) {
    const char* auth = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Authorization");
    g_autofree char* expected = nullptr;
    {
      std::string pair = aUser + ":" + aPassword;
      g_autofree char* b64 = g_base64_encode(reinterpret_cast<const guchar*>(pair.data()), pair.size());
      expected = g_strconcat("Basic ", b64, nullptr);
    }
    // A request without credentials or with wrong ones falls through to the 401 challenge, which
    // makes a client ask for them and try again.
    if (auth && g_strcmp0(auth, expected) == 0) {
      soup_server_message_set_status(msg, 200, nullptr);
      soup_server_message_set_response(msg, "text/html", SOUP_MEMORY_COPY, aBody.data(), aBody.size());
      return;
    }
    std::string challenge = "Basic realm=\"" + aRealm + "\"";
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "WWW-Authenticate", challenge.c_str());
    soup_server_message_set_status(msg, 401, nullptr);
    const char* page = "<html><head><title>Unauthorized</title></head><body>401 Unauthorized</body></html>";
    soup_server_message_set_response(msg, "text/html", SOUP_MEMORY_STATIC, page, strlen(page));
  });
}

void TTestServer::RouteNeverAnswer(const std::string& aPath) {
  Route(aPath, [this](SoupServerMessage* msg) {
    soup_server_message_pause(msg);
    // The pause and the reference keep the request open until the server shuts down. The list is
    // used on the server's thread only, so it takes no lock.
    FNeverAnswered.push_back(SOUP_SERVER_MESSAGE(g_object_ref(msg)));
  });
}

void TTestServer::Dispatch(SoupServer*, SoupServerMessage* aMsg, const char* aPath, GHashTable*, gpointer aSelf) {
  auto* self = static_cast<TTestServer*>(aSelf);
  // Copied under the lock but run after it is released, so a handler may itself call Route or Hits
  // without a deadlock, and replacing the route meanwhile does not destroy the running one.
  THandler handler;
  {
    std::lock_guard<std::mutex> lock(self->FMutex);
    self->FHits[aPath]++;
    auto& last = self->FLastHeaders[aPath];
    // Only the latest request's headers are kept for a path, while FHits counts them all.
    last.clear();
    SoupMessageHeadersIter iter;
    const char *name, *value;
    soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(aMsg));
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      // Header names ignore case, so they are stored in lower case and LastHeader converts its
      // argument likewise. Of a repeated header the last value stays.
      g_autofree char* lower = g_ascii_strdown(name, -1);
      last[lower] = value;
      if (g_ascii_strcasecmp(name, "Authorization") == 0) self->FAuthorizations.push_back(value);
    }
    auto it = self->FRoutes.find(aPath);
    if (it != self->FRoutes.end()) handler = it->second;
    else handler = self->FFallback;
  }
  if (handler) {
    handler(aMsg);
  } else {
    soup_server_message_set_status(aMsg, 404, nullptr);
    const char* page = "<html><head><title>Not found</title></head><body>Not found</body></html>";
    soup_server_message_set_response(aMsg, "text/html", SOUP_MEMORY_STATIC, page, strlen(page));
  }
}

void TTestServer::RouteFallback(THandler aHandler) {
  std::lock_guard<std::mutex> lock(FMutex);
  // An empty handler brings back the plain 404 page.
  FFallback = std::move(aHandler);
}

// Requests answered with 404 count too; a path never requested gives 0.
int TTestServer::Hits(const std::string& aPath) const {
  std::lock_guard<std::mutex> lock(FMutex);
  auto it = FHits.find(aPath);
  return it == FHits.end() ? 0 : it->second;
}

int TTestServer::TotalHits() const {
  std::lock_guard<std::mutex> lock(FMutex);
  int total = 0;
  for (const auto& [path, n] : FHits) total += n;
  return total;
}

std::string TTestServer::LastHeader(const std::string& aPath, const std::string& aName) const {
  std::lock_guard<std::mutex> lock(FMutex);
  auto it = FLastHeaders.find(aPath);
  // An unrequested path and a missing header both give an empty string.
  if (it == FLastHeaders.end()) return "";
  g_autofree char* lower = g_ascii_strdown(aName.c_str(), -1);
  auto h = it->second.find(lower);
  return h == it->second.end() ? "" : h->second;
}

std::vector<std::string> TTestServer::Authorizations() const {
  std::lock_guard<std::mutex> lock(FMutex);
  // Returns a copy in order of arrival over all paths, as the server's thread may append at any
  // time.
  return FAuthorizations;
}
