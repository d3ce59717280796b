// Downloads a page starts by itself wait for the user's leave. A download
// goes at once when the user asked for it: a link or button clicked (the
// navigation that became the download came from the user's own click or key,
// one download per action, as a page's script may click fifty links from one
// click), an address the program loaded, or the engine's own menu. Any other
// waits, unwritten, and the page's question "This page wants to download N
// files" is asked once; the answer holds for the page until it is left.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <webkit/webkit.h>

#include "engine/webkit/glib/gobject_ptr.h"
#include "engine/webkit/glib/user_actions.h"
#include "engine/webkit/webkit_host.h"

class TWebKitDownloadsQuestion;

class TDownloadPermission {
 public:
  // aAdmit makes a download that was let go run as any other; aSuggested is
  // the file name the engine already asked a place for (null when it has
  // not asked yet).
  using TAdmit = std::function<void(WebKitDownload* aDownload, const char* aSuggested)>;
  TDownloadPermission(TWebKitHost& aHost, TAdmit aAdmit);
  ~TDownloadPermission();
  TDownloadPermission(const TDownloadPermission&) = delete;
  TDownloadPermission& operator=(const TDownloadPermission&) = delete;

  // At the download's start: true when it goes now; false when it waits for
  // the answer (aAdmit takes it if allowed) or was refused (cancelled).
  bool GoesNow(WebKitDownload* aDownload);

  // The program's own load: the next navigation the engine decides on.
  void UserLoadAsked() { FProgramLoad = true; }
  // A new page: its answer starts anew; downloads still waiting are dropped.
  void PageLeft();

 private:
  friend class TWebKitDownloadsQuestion;
  struct TNavigation {
    std::string Uri;
    bool Gesture = false;
    std::uint64_t Action = 0;  // the user's action count at its decision
    bool Program = false;      // the program's own load (or a redirect of it)
  };
  struct THeld {
    GRef<WebKitDownload> Download;
    GSignalConnection DecideDestination;
    GSignalConnection Failed;
    bool Decide = false;  // the engine asked where to write it
    std::string Suggested;
  };
  enum class TAnswer { None, Allowed, Refused };
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
  static gboolean OnHeldDecideDestination(WebKitDownload*, gchar*, gpointer);
  static void OnHeldFailed(WebKitDownload*, GError*, gpointer);
  bool AskedByUser(WebKitDownload* aDownload);
  void Hold(WebKitDownload* aDownload);
  void Answer(bool aAllow);
  void DropQuestion();

  TWebKitHost& FHost;
  TAdmit FAdmit;
  TUserActions FActions;
  std::uint64_t FUsedAction = 0;  // the action whose one download was let go
  bool FProgramLoad = false;
  GSignalConnection FDecidePolicy;
  // The page's latest navigations, newest last: a download came from one.
  std::deque<TNavigation> FNavigations;
  static constexpr std::size_t kNavigationsKept = 256;
  TAnswer FAnswer = TAnswer::None;
  std::vector<std::unique_ptr<THeld>> FHeld;
  std::shared_ptr<TWebKitDownloadsQuestion> FQuestion;
};
