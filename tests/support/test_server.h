// A real HTTP(S) server on 127.0.0.1, port 0, running on a thread of its own
// with its own GMainContext (a server on the UI thread would deadlock while a
// test waits inside a handler). It counts every request it receives.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <libsoup/soup.h>

class TTestServer {
 public:
  explicit TTestServer(bool aHttps = false);
  // HTTPS with the given certificate (PEM, the chain it sends, leaf first) and key.
  TTestServer(const std::string& aCertificatePem, const std::string& aKeyPem);
  ~TTestServer();
  TTestServer(const TTestServer&) = delete;
  TTestServer& operator=(const TTestServer&) = delete;

  // "http://127.0.0.1:PORT" + aPath (or https).
  std::string Url(const std::string& aPath = "/") const;
  // The same with another name for this machine ("localhost").
  std::string UrlAt(const std::string& aHost, const std::string& aPath = "/") const;
  bool Https() const { return FHttps; }

  // Runs on the server thread. The message may be paused and finished later
  // from that thread's context (see Context()).
  using THandler = std::function<void(SoupServerMessage*)>;
  void Route(const std::string& aPath, THandler aHandler);
  // A fixed answer.
  void RouteContent(const std::string& aPath, const std::string& aContentType, const std::string& aBody,
                    int aStatus = 200, std::vector<std::pair<std::string, std::string>> aHeaders = {});
  // A redirect to aTarget (a path on this server or a full address).
  void RouteRedirect(const std::string& aPath, const std::string& aTarget, int aStatus = 302);
  // A body of aTotal bytes (byte i is i % 251) sent in chunks of aChunk every
  // aIntervalMs; with aWithLength false no Content-Length is sent. With
  // aDropAfter >= 0 the connection is closed after that many bytes.
  void RouteSlowBody(const std::string& aPath, std::int64_t aTotal, std::int64_t aChunk, int aIntervalMs,
                     const std::string& aContentType, bool aWithLength = true,
                     std::vector<std::pair<std::string, std::string>> aHeaders = {},
                     std::int64_t aDropAfter = -1);
  // HTTP basic authentication: 401 with the realm until the right user and
  // password come, then aBody as text/html.
  void RouteBasicAuth(const std::string& aPath, const std::string& aRealm, const std::string& aUser,
                      const std::string& aPassword, const std::string& aBody);
  // Answers every path no route names (instead of 404).
  void RouteFallback(THandler aHandler);
  // A request that is never answered (until the server goes away).
  void RouteNeverAnswer(const std::string& aPath);

  // Requests received for aPath (query ignored).
  int Hits(const std::string& aPath) const;
  int TotalHits() const;
  // The named request header of the last request for aPath ("" when none).
  std::string LastHeader(const std::string& aPath, const std::string& aName) const;
  // Every Authorization header received, in order.
  std::vector<std::string> Authorizations() const;
  // The bytes RouteSlowBody sends for a total of aTotal.
  static std::string PatternBytes(std::int64_t aTotal);
  GMainContext* Context() const { return FContext; }

 private:
  static void Dispatch(SoupServer*, SoupServerMessage*, const char*, GHashTable*, gpointer);
  void Run();

  void Start();

  bool FHttps;
  std::string FCertificatePem, FKeyPem;
  GMainContext* FContext = nullptr;
  GMainLoop* FLoop = nullptr;
  SoupServer* FServer = nullptr;
  std::thread FThread;
  int FPort = 0;
  mutable std::mutex FMutex;
  std::map<std::string, THandler> FRoutes;
  THandler FFallback;
  std::map<std::string, int> FHits;
  std::map<std::string, std::map<std::string, std::string>> FLastHeaders;
  std::vector<std::string> FAuthorizations;
  std::vector<SoupServerMessage*> FNeverAnswered;
};
