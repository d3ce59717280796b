// Quillet's own pages for failures whose engine page says nothing useful: a
// load refused because Quillet is offline (the engine's page blames a
// content blocker, since offline is made of a content rule) and a page
// refused for its certificate (the engine's page names no problem and no way
// on). Other failures keep the engine's page.
#pragma once
#include <string>

#include <webkit/webkit.h>

#include "engine/webkit/webkit_host.h"

class TWebKitErrorPages final : public TWebKitPart {
 public:
  explicit TWebKitErrorPages(TWebKitHost& aHost) : FHost(aHost) {}
  TWebKitErrorPages(const TWebKitErrorPages&) = delete;
  TWebKitErrorPages& operator=(const TWebKitErrorPages&) = delete;

  void MainLoadStarted() override { FOfflineFailure = false; }
  bool ReplacesErrorPage(const char* aFailingUri, const GError* aError) override;
  // The offline notice comes after the completion's text, which it follows.
  void AfterNavigationCompleted() override;

  static constexpr const char* kOfflineStatus = "Quillet is offline: the page was not loaded.";

 private:
  bool ShowOffline(const std::string& aUri);
  void ShowCertificate(const std::string& aUri, const GError* aError);

  TWebKitHost& FHost;
  bool FOfflineFailure = false;
};
