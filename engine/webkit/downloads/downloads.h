// Downloads on WebKitGTK. The network session announces every download of
// every view; this part takes those of its own view, always chooses where
// they are written (WebKit's default is the home folder, and it deletes an
// existing file of the same name there), raises OnDownloadStarting and lists
// every download with the platform delegate, bringing the list to the front
// for those no handler took.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <webkit/webkit.h>

#include "engine/webkit/downloads/download_permission.h"
#include "engine/webkit/glib/gobject_ptr.h"
#include "engine/webkit/webkit_host.h"

class TWebKitDownloadOperation;

class TWebKitDownloads final : public TWebKitPart {
 public:
  explicit TWebKitDownloads(TWebKitHost& aHost);
  ~TWebKitDownloads() override;

  // Where downloads are written; the user's download folder by default.
  std::string DownloadFolder;
  // The shortest time between two progress notifications of one download:
  // more often than the screen can show only costs the window.
  int ProgressIntervalMs = 100;
  // The list of the session's downloads to the front; false without a
  // platform delegate to show it.
  bool ShowAll();

  // A response the view cannot show is downloaded.
  bool DecidesPolicy(WebKitPolicyDecision* aDecision, WebKitPolicyDecisionType aType) override;

  // A page's own downloads wait for the user's leave (download_permission.h).
  void UserLoadAsked() override { FPermission.UserLoadAsked(); }
  void MainLoadCommitted() override { FPermission.PageLeft(); }

 private:
  friend class TWebKitDownloadOperation;
  static void OnDownloadStarted(WebKitNetworkSession*, WebKitDownload*, gpointer);
  void Forget(TWebKitDownloadOperation* aOperation);
  void Admit(WebKitDownload* aDownload, const char* aSuggested);

  TWebKitHost& FHost;
  TDownloadPermission FPermission;
  GSignalConnection FStarted;
  // Each download is kept alive here until it ends: the window's wrapper may
  // let go of it from inside the download's own notification.
  std::vector<std::shared_ptr<TWebKitDownloadOperation>> FActive;
};
