// Certificate reporting on WebKitGTK: the page's and its resources' failed
// certificates raise OnServerCertificateErrorDetected once each (the page's
// after its navigation's completion, whose status text would otherwise
// replace the refusal's at once), and the choice to ignore certificate errors
// is applied to the network session.
#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include <webkit/webkit.h>

#include "engine/webkit/glib/gobject_ptr.h"
#include "engine/webkit/network/response_capture.h"
#include "engine/webkit/webkit_host.h"

class TWebKitPageCertificate;

class TWebKitCertificates final : public TWebKitPart, public TResourceObserver {
 public:
  TWebKitCertificates(TWebKitHost& aHost, TWebKitCapture& aCapture, TWebKitPageCertificate& aPage);
  ~TWebKitCertificates() override;

  void ApplyTlsErrorsPolicy(bool aIgnore);
  // True while connections kept from a time of ignored errors still wait to
  // be dropped (that waits until the view is not loading, or until the
  // program asks for a load of its own, whichever comes first), or while
  // the network process has not yet dropped them.
  bool ConnectionResetPending() const { return FConnectionResetPending || FDropsUnderWay > 0; }

  void UserLoadAsked() override;
  void MainLoadStarted() override;
  void MainLoadFailed(const char* aFailingUri, const GError* aError) override;
  void AfterNavigationCompleted() override;

  void ResourceFailed(const TResourceLoad& aLoad, const GError* aError) override;
  void ResourceTlsFailed(const TResourceLoad& aLoad, GTlsCertificate*, GTlsCertificateFlags) override;
  void ResourceFinished(const TResourceLoad& aLoad) override { FReportedLoads.erase(aLoad.Serial); }

 private:
  static gboolean OnLoadFailedWithTlsErrors(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags, gpointer);
  static void OnLoadingChanged(WebKitWebView*, GParamSpec*, gpointer);
  void ReportPage(const char* aUri);
  void ReportResource(const TResourceLoad& aLoad);
  void ResetConnectionsWhenIdle();
  void ResetConnections();

  TWebKitHost& FHost;
  TWebKitPageCertificate& FPage;
  std::vector<GSignalConnection> FSignals;
  // Once per navigation: the engine's own retries and error pages are no
  // navigations of their own.
  bool FPageErrorReported = false;
  std::optional<std::string> FPendingPageError;
  std::set<std::uint64_t> FReportedLoads;
  bool FConnectionResetPending = false;
  GSourceHolder FConnectionReset;
  int FDropsUnderWay = 0;
};
