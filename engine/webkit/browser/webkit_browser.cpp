#include "engine/webkit/browser/webkit_browser.h"

#include <unistd.h>

#include <gtkmm/box.h>

#include "common/mhtml_file.h"
#include "engine/webkit/commands/engine_processes.h"
#include "engine/webkit/browser/engine_loader.h"
#include "engine/webkit/browser/navigation.h"
#include "engine/webkit/browser/browser_parts.h"
#include "engine/wv_window_parent.h"
#include "toolkit/stale_pointer_filter.h"

TWebKitBrowser::TWebKitBrowser(TWebKitLoader& aLoader)
    : FLoader(aLoader), FCancellable(GRef<GCancellable>::Adopt(g_cancellable_new())) {}

TWebKitBrowser::~TWebKitBrowser() {
  g_cancellable_cancel(FCancellable.get());
  FCreation.Clear();
  if (FNavigation) FNavigation->TellParts(nullptr);
  FParts.reset();
  FNavigation.reset();
  FSignals.clear();
  if (FView) {
    GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(FView.get()));
    if (parent && GTK_IS_BOX(parent)) gtk_box_remove(GTK_BOX(parent), GTK_WIDGET(FView.get()));
  }
}

WebKitNetworkSession* TWebKitBrowser::Session() const { return FLoader.NetworkSession(); }

void TWebKitBrowser::StartWebProcess() {
  if (FView || FWarmView || !FLoader.Initialized() || !FLoader.NetworkSession()) return;
  FContentManager = GRef<WebKitUserContentManager>::Adopt(webkit_user_content_manager_new());
  auto* warm = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", FLoader.NetworkSession(),
                                            "user-content-manager", FContentManager.get(), nullptr));
  FWarmView = GRef<WebKitWebView>::Adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(warm)));
  // The process starts with the page's settings: the same as the view's.
  ApplySettings(warm);
  webkit_web_view_load_uri(warm, "about:blank");
}

void TWebKitBrowser::ApplySettings(WebKitWebView* aView) {
  WebKitSettings* settings = webkit_web_view_get_settings(aView);
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  if (g_getenv("QUILLET_NO_GPU"))
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

bool TWebKitBrowser::CreateBrowser(TWVWindowParent& aParent, bool) {
  if (FView || FCreation.Pending() || !FLoader.Initialized() || !FLoader.NetworkSession()) return false;
  WebKitWebView* view;
  if (FAdoptedView) {
    view = FAdoptedView.get();
    FContentManager = GRef<WebKitUserContentManager>::Ref(webkit_web_view_get_user_content_manager(view));
  } else if (FWarmView) {
    // A related view shares its page's web process and network session. It
    // is given the page's settings and content manager too: without them the
    // engine (2.50) never started the view's first load.
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", FWarmView.get(), "settings",
                                        webkit_web_view_get_settings(FWarmView.get()), "user-content-manager",
                                        FContentManager.get(), nullptr));
  } else {
    FContentManager = GRef<WebKitUserContentManager>::Adopt(webkit_user_content_manager_new());
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", FLoader.NetworkSession(),
                                        "user-content-manager", FContentManager.get(), nullptr));
  }
  if (FAdoptedView)
    FView = std::move(FAdoptedView);
  else
    FView = GRef<WebKitWebView>::Adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
  ApplySettings(view);
  gtk_widget_set_hexpand(GTK_WIDGET(view), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);
  aParent.Host().append(*Glib::wrap(GTK_WIDGET(view)));
  // On a loaded machine a click otherwise reached the page as a press alone.
  FilterStalePointerState(GTK_WIDGET(view));

  TWebKitHost& host = *this;
  FNavigation = std::make_unique<TWebKitNavigation>(host);
  FSignals.emplace_back(view, "notify::uri", G_CALLBACK(OnUriChanged), this);
  FSignals.emplace_back(view, "mouse-target-changed", G_CALLBACK(OnMouseTargetChanged), this);
  FParts = std::make_unique<TWebKitParts>(host, FLoader.CertificateExceptions(), FLoader.ContentFilters());
  FNavigation->TellParts(FParts.get());

  // The creation completes from the main loop, as the engine's would.
  FCreation.Post([this] { FinishCreation(); });
  return true;
}

void TWebKitBrowser::FinishCreation() {
  // The view holds the process now; the hidden page has done its work.
  FWarmView.reset();
  OnAfterCreated.emit();
  // An adopted view loads what its opener asked for.
  if (!DefaultURL.empty() && !FAdopted) Navigate(DefaultURL);
}

bool TWebKitBrowser::AddWebResourceRequestedFilter(const std::string&, COREWEBVIEW2_WEB_RESOURCE_CONTEXT aContext) {
  if (!FView) return false;
  FParts->Filters.AddContext(aContext);
  return true;
}

// --- navigation ---------------------------------------------------------------

void TWebKitBrowser::StartUserNavigation(std::function<void()> aLoad, const std::string& aAddress) {
  // When the navigation lets the load go: until the content-blocking rules
  // are in, it waits for them; a later load replaces a waiting one.
  FNavigation->StartUserNavigation([this, load = std::move(aLoad), aAddress]() mutable {
    if (FParts) FParts->PageRules.WhenReady(std::move(load), aAddress);
  });
}

void TWebKitBrowser::HoldUserLoads() {
  if (FNavigation) FNavigation->HoldUserLoads();
}

void TWebKitBrowser::ReleaseUserLoads() {
  if (FNavigation) FNavigation->ReleaseUserLoads();
}

void TWebKitBrowser::RetryMainLoad(const std::string& aUri, guint aDelayMs) {
  if (FNavigation) FNavigation->RetryMainLoad(aUri, aDelayMs);
}

void TWebKitBrowser::ShowOwnPage(const std::string& aHtml, const std::string& aUri) {
  if (FNavigation) FNavigation->ShowOwnPage(aHtml, aUri);
}

void TWebKitBrowser::ShowStatusText(const std::string& aText) {
  FStatusBarText = aText;
  OnStatusBarTextChanged.emit();
}

bool TWebKitBrowser::Navigate(const std::string& aUri) {
  if (!FView || aUri.empty()) return false;
  // The engine takes absolute addresses only: no scheme added, no search.
  if (!g_uri_is_valid(aUri.c_str(), G_URI_FLAGS_PARSE_RELAXED, nullptr) &&
      !g_str_has_prefix(aUri.c_str(), "about:"))
    return false;
  // The engine tells an MHTML archive by its name's lower-case extension
  // only; one saved as "page.MHTML" would show as raw text.
  if (std::string archive = MhtmlArchivePath(aUri); !archive.empty()) {
    StartUserNavigation([this, aUri, archive] { LoadMhtmlArchive(archive, aUri); }, aUri);
    return true;
  }
  StartUserNavigation([this, aUri] { webkit_web_view_load_uri(FView.get(), aUri.c_str()); }, aUri);
  return true;
}

void TWebKitBrowser::LoadMhtmlArchive(const std::string& aPath, const std::string& aUri) {
  gchar* data = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(aPath.c_str(), &data, &size, nullptr)) {
    webkit_web_view_load_uri(FView.get(), aUri.c_str());  // the engine says what is wrong with it
    return;
  }
  g_autoptr(GBytes) bytes = g_bytes_new_take(data, size);
  webkit_web_view_load_bytes(FView.get(), bytes, "multipart/related", nullptr, aUri.c_str());
}

// The engine takes markup handed to it whole, on the main thread, and its
// renderer then needs some fifty times its size. Measured with plain repeated
// paragraphs: 32 MiB is shown in about 10 s with a 1.5 GB renderer; 128 MiB
// holds the main thread 2.6 s and passes 3.9 GB without finishing in a
// minute; 1 GiB holds it 27 s and passes 6.5 GB in two. Beyond the limit the
// string is refused, and the page shown stays, rather than freeze the window
// and exhaust the machine's memory.
bool TWebKitBrowser::NavigateToString(const std::string& aHTML) {
  if (!FView || aHTML.size() > MaxMarkupBytes) return false;
  StartUserNavigation([this, aHTML] { webkit_web_view_load_html(FView.get(), aHTML.c_str(), nullptr); });
  return true;
}

bool TWebKitBrowser::GoBack() {
  if (!FView || !webkit_web_view_can_go_back(FView.get())) return false;
  WebKitBackForwardListItem* item = webkit_back_forward_list_get_back_item(webkit_web_view_get_back_forward_list(FView.get()));
  StartUserNavigation([this] { webkit_web_view_go_back(FView.get()); },
                      item ? webkit_back_forward_list_item_get_uri(item) : "");
  return true;
}

bool TWebKitBrowser::GoForward() {
  if (!FView || !webkit_web_view_can_go_forward(FView.get())) return false;
  WebKitBackForwardListItem* item =
      webkit_back_forward_list_get_forward_item(webkit_web_view_get_back_forward_list(FView.get()));
  StartUserNavigation([this] { webkit_web_view_go_forward(FView.get()); },
                      item ? webkit_back_forward_list_item_get_uri(item) : "");
  return true;
}

bool TWebKitBrowser::Refresh() {
  if (!FView) return false;
  StartUserNavigation([this] { webkit_web_view_reload(FView.get()); }, Source());
  return true;
}

bool TWebKitBrowser::Stop() {
  if (!FView) return false;
  FNavigation->Stop();
  return true;
}

bool TWebKitBrowser::CanGoBack() const { return FView && webkit_web_view_can_go_back(FView.get()); }
bool TWebKitBrowser::CanGoForward() const { return FView && webkit_web_view_can_go_forward(FView.get()); }

std::string TWebKitBrowser::Source() const {
  const char* uri = FView ? webkit_web_view_get_uri(FView.get()) : nullptr;
  return uri ? uri : "";
}

std::string TWebKitBrowser::DocumentTitle() const {
  const char* title = FView ? webkit_web_view_get_title(FView.get()) : nullptr;
  return title ? title : "";
}

TPageCertificates* TWebKitBrowser::Certificates() { return FParts ? &FParts->PageCertificate : nullptr; }

void TWebKitBrowser::OnUriChanged(WebKitWebView*, GParamSpec*, gpointer aSelf) {
  static_cast<TWebKitBrowser*>(aSelf)->OnSourceChanged.emit();
}

void TWebKitBrowser::OnMouseTargetChanged(WebKitWebView*, WebKitHitTestResult* aHit, guint, gpointer aSelf) {
  auto* self = static_cast<TWebKitBrowser*>(aSelf);
  const char* link = webkit_hit_test_result_context_is_link(aHit) ? webkit_hit_test_result_get_link_uri(aHit) : nullptr;
  std::string text = link ? link : "";
  // Only a change of link replaces the text: moving over a page without
  // links keeps a notice shown meanwhile (ShowStatusText).
  if (text == self->FLinkUnderPointer) return;
  self->FLinkUnderPointer = text;
  if (text == self->FStatusBarText) return;
  self->FStatusBarText = text;
  self->OnStatusBarTextChanged.emit();
}

// --- the parts' commands -------------------------------------------------------------

TWebKitCapture* TWebKitBrowser::CapturePart() const { return FParts ? &FParts->Capture : nullptr; }
TWebKitCertificates* TWebKitBrowser::CertificatesPart() const { return FParts ? &FParts->Certificates : nullptr; }
TWebKitFilters* TWebKitBrowser::FiltersPart() const { return FParts ? &FParts->Filters : nullptr; }
TWebKitDownloads* TWebKitBrowser::DownloadsPart() const { return FParts ? &FParts->Downloads : nullptr; }
TWebKitOutput* TWebKitBrowser::OutputPart() const { return FParts ? &FParts->Output : nullptr; }
TWebKitPrint* TWebKitBrowser::PrintPart() const { return FParts ? &FParts->Print : nullptr; }
TWebKitCommands* TWebKitBrowser::CommandsPart() const { return FParts ? &FParts->Commands : nullptr; }
TWebKitWindows* TWebKitBrowser::WindowsPart() const { return FParts ? &FParts->Windows : nullptr; }

bool TWebKitBrowser::RetrieveHTML() {
  return FParts && FParts->Output.RetrieveScript("document.documentElement.outerHTML", false);
}
bool TWebKitBrowser::RetrieveText() {
  return FParts && FParts->Output.RetrieveScript("document.body.textContent", true);
}
bool TWebKitBrowser::RetrieveMHTML() { return FParts && FParts->Output.RetrieveMHTML(); }
bool TWebKitBrowser::CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT aFormat, IStreamPtr aStream) {
  return FParts && FParts->Output.CapturePreview(aFormat, std::move(aStream));
}
bool TWebKitBrowser::GetFavicon(COREWEBVIEW2_FAVICON_IMAGE_FORMAT aFormat) {
  return FParts && FParts->Output.GetFavicon(aFormat);
}
bool TWebKitBrowser::Print() { return FParts && FParts->Print.Print(); }
// GTK's print dialog stands for both the browser's and the system's.
bool TWebKitBrowser::ShowPrintUI(bool) { return FParts && FParts->Print.ShowPrintUI(); }
bool TWebKitBrowser::PrintToPdf(const std::string& aResultFilePath) {
  return FParts && FParts->Print.PrintToPdf(aResultFilePath);
}
bool TWebKitBrowser::PrintToPdfStream() { return FParts && FParts->Print.PrintToPdfStream(); }

std::size_t TWebKitBrowser::ContentBlockedCount() const { return FParts ? FParts->RefusedLoads.Count() : 0; }

bool TWebKitBrowser::RefreshWebResourceRequestedFilters() {
  if (!FParts) return false;
  FParts->Filters.Refresh();
  return true;
}

void TWebKitBrowser::ApplyIgnoreCertificateErrors(bool aIgnore) {
  if (FParts) FParts->Certificates.ApplyTlsErrorsPolicy(aIgnore);
}

bool TWebKitBrowser::IsMuted() const { return FView && webkit_web_view_get_is_muted(FView.get()); }

void TWebKitBrowser::SetUserAgent(const std::string& aUserAgent) {
  if (!FView) return;
  webkit_settings_set_user_agent(webkit_web_view_get_settings(FView.get()), aUserAgent.c_str());
}

std::string TWebKitBrowser::UserAgent() const {
  if (!FView) return {};
  const char* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(FView.get()));
  return agent ? agent : "";
}

bool TWebKitBrowser::ClearCache() {
  if (!FView) return false;
  FParts->Commands.ClearWebsiteData(
      static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DISK_CACHE), false);
  return true;
}

bool TWebKitBrowser::ClearBrowsingDataAll() {
  if (!FView || !Session()) return false;
  FParts->Commands.ClearWebsiteData(WEBKIT_WEBSITE_DATA_ALL, true);
  return true;
}

bool TWebKitBrowser::OpenDevToolsWindow() { return FView && FParts->Commands.ShowInspector(); }

bool TWebKitBrowser::OpenTaskManagerWindow() { return FView && FParts->Commands.ShowTaskManager(); }

bool TWebKitBrowser::OpenDownloadsWindow() { return FParts && FParts->Downloads.ShowAll(); }

std::vector<TCoreWebView2ProcessInfo> TWebKitBrowser::GetProcessInfos() const {
  if (!FView) return {};
  return EnumerateEngineProcesses(getpid());
}

bool TWebKitBrowser::SetZoomFactor(double aFactor) {
  if (!FView) return false;
  webkit_web_view_set_zoom_level(FView.get(), aFactor);
  return true;
}

bool TWebKitBrowser::SetIsMuted(bool aMuted) {
  if (!FView) return false;
  webkit_web_view_set_is_muted(FView.get(), aMuted);
  return true;
}

void TWebKitBrowser::ApplyOffline(bool aOffline) {
  if (FParts) FParts->Commands.SetOffline(aOffline);
}

// --- windows and find ------------------------------------------------------------

bool TWebKitBrowser::AdoptView(GRef<WebKitWebView> aView) {
  if (!aView || FView || FAdopted) return false;
  FAdoptedView = std::move(aView);
  FAdopted = true;
  FWarmView.reset();
  return true;
}

TFindInPage* TWebKitBrowser::Find() { return FParts ? &FParts->Find : nullptr; }
