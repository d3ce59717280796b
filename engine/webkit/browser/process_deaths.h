// What the window is shown when one of the engine's processes dies under the
// page. The page's web process: a page of Quillet's own in place of the dead
// page's last picture, at the dead page's address and with its title, with a
// link that loads it again. The network process: a load it cut short fails
// (the engine would send it again, unasked, within the same navigation) with
// a page that says so, and the window is told (OnProcessFailed, utility
// kind) after its completion; the engine starts a new network process for
// the next load by itself.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include <webkit/webkit.h>

#include "engine/webkit/webkit_host.h"

class TWebKitProcessDeaths final : public TWebKitPart {
 public:
  explicit TWebKitProcessDeaths(TWebKitHost& aHost) : FHost(aHost) {}
  TWebKitProcessDeaths(const TWebKitProcessDeaths&) = delete;
  TWebKitProcessDeaths& operator=(const TWebKitProcessDeaths&) = delete;

  void MainLoadStarted() override;
  bool EndsFailedMainLoad(const char* aFailingUri, const GError* aError) override;
  bool ReplacesErrorPage(const char* aFailingUri, const GError* aError) override;
  void AfterNavigationCompleted() override;
  void WebProcessEnded(WebKitWebProcessTerminationReason aReason, const std::string& aUri,
                       const std::string& aTitle) override;

 private:
  // The network processes alive when the load started, each as a pidfd:
  // one that has ended since cut the load short. Kept while they live.
  void WatchNetworkProcesses();
  bool AnyWatchedEnded() const;

  // A pidfd, closed with its owner.
  class TPidWatch {
   public:
    explicit TPidWatch(int aFd) : FFd(aFd) {}
    TPidWatch(TPidWatch&& aOther) noexcept : FFd(std::exchange(aOther.FFd, -1)) {}
    TPidWatch& operator=(TPidWatch&&) = delete;
    ~TPidWatch();
    bool Ended() const;

   private:
    int FFd;
  };

  TWebKitHost& FHost;
  std::vector<TPidWatch> FWatches;
  bool FInterrupted = false;  // this load, until its completion is told
};
