/*
 * Builds the main window from its design, connects menu and browser events to their handlers, and
 * starts the browser once the engine loader is ready. The constructor fetches the controls first,
 * because the later binding steps use those pointers. Showing the window runs FormShow, which
 * reports a loader error, creates the browser at once, or polls with Timer1 until the loader is
 * initialized. WVBrowser1AfterCreated then enables navigation. Destruction runs the other way: the
 * browser's signals are cut before any state or widget goes.
 */
#include "mainwindow/quillet_frm.h"
#include "mainwindow/page_questions.h"

#include <giomm/menu.h>
#include <glibmm/main.h>

#include "dialogs/network_log_frm.h"
#include "dialogs/certificate_frm.h"
#include "dialogs/content_blocking_frm.h"
#include "dialogs/record_frm.h"
#include "dialogs/text_viewer_frm.h"
#include "netlog/network_log.h"

// Create returns the new window without touching this pointer, so it stays null until something
// assigns it.
TQuilletFrm* QuilletFrm = nullptr;

namespace {

// One row of the command menu. Item is the action's name, its key in FMenuActions and the name
// MenuCaption looks up, so it must be unique and match the menu model. Caption is read by
// MenuCaption alone: the popup takes its labels from the model, and changing a caption here does
// not change the menu.
struct TMenuCommand {
  const char* Item;
  const char* Caption;  // as the window design shows it
  void (TQuilletFrm::*Handler)();
  bool Checkable;
};

// Every clickable item of PopupMenu1 and its handler; the four checkable ones
// carry a check mark that only PopupMenu1Popup sets. The quick links (the
// first six, and Google) are named by letter only: their captions say where
// they go.
const TMenuCommand kMenuCommands[] = {
    {"R1",                        "Rendimientos",                  &TQuilletFrm::R1Click, false},
    {"C1",                        "Calculadora",                   &TQuilletFrm::C1Click, false},
    {"S1",                        "Simulador",                     &TQuilletFrm::S1Click, false},
    {"C2",                        "Cetes Directo",                 &TQuilletFrm::C2Click, false},
    {"P1",                        "PrestApp",                      &TQuilletFrm::P1Click, false},
    {"F1",                        "Financiera",                    &TQuilletFrm::F1Click, false},
    {"LoadFromFileMi",            "Load from file...",             &TQuilletFrm::LoadFromFileMiClick, false},
    {"SaveToFileMi",              "Save to file...",               &TQuilletFrm::SaveToFileMiClick, false},
    {"Saveresourceas1",           "Save resource as...",           &TQuilletFrm::Saveresourceas1Click, false},
    {"G1",                        "Google",                        &TQuilletFrm::G1Click, false},
    {"Print1",                    "Silent print...",               &TQuilletFrm::Print1Click, false},
    {"ShowprintUI1",              "Print with dialog UI...",       &TQuilletFrm::ShowprintUI1Click, false},
    {"Print2",                    "Print to PDF...",               &TQuilletFrm::Print2Click, false},
    {"PrinttoPDFtostream1",       "Print to PDF with stream...",   &TQuilletFrm::PrinttoPDFtostream1Click, false},
    {"Opentaskmanager1",          "Open task manager...",          &TQuilletFrm::Opentaskmanager1Click, false},
    {"DevTools1",                 "DevTools...",                   &TQuilletFrm::DevTools1Click, false},
    {"Inczoom1",                  "Inc zoom",                      &TQuilletFrm::Inczoom1Click, false},
    {"Deczoom1",                  "Dec zoom",                      &TQuilletFrm::Deczoom1Click, false},
    {"REsetzoom1",                "Reset zoom",                    &TQuilletFrm::Resetzoom1Click, false},
    {"akesnapshot1",              "Take snapshot...",              &TQuilletFrm::Takesnapshot1Click, false},
    {"Blockimages1",              "Block images",                  &TQuilletFrm::Blockimages1Click, true},
    {"ShowHTTPheaders1",          "Show HTTP headers...",          &TQuilletFrm::ShowHTTPheaders1Click, false},
    {"Clearcache1",               "Clear cache",                   &TQuilletFrm::Clearcache1Click, false},
    {"Cleatallstorage1",          "Cleat all browser data",        &TQuilletFrm::Cleatallstorage1Click, false},
    {"Offline1",                  "Offline",                       &TQuilletFrm::Offline1Click, true},
    {"Ignorecertificateerrors1",  "Ignore certificate errors",     &TQuilletFrm::Ignorecertificateerrors1Click, true},
    {"Availablebrowserversion1",  "Available browser version...",  &TQuilletFrm::Availablebrowserversion1Click, false},
    {"Changeuseragentstring1",    "Change user agent string...",   &TQuilletFrm::Changeuseragentstring1Click, false},
    {"Muted1",                    "Muted",                         &TQuilletFrm::Muted1Click, true},
    {"Browserprocesses1",         "Browser processes...",          &TQuilletFrm::Browserprocesses1Click, false},
    {"Downloadfavicon1",          "Download favicon...",           &TQuilletFrm::Downloadfavicon1Click, false},
    {"Networklog1",               "Network log...",                &TQuilletFrm::Networklog1Click, false},
    {"Pagecertificate1",          "Page certificate...",           &TQuilletFrm::Pagecertificate1Click, false},
    {"Find1",                     "Find...",                       &TQuilletFrm::Find1Click, false},
    {"Contentblocking1",          "Content blocking...",           &TQuilletFrm::Contentblocking1Click, false},
    {"Downloads1",                "Downloads...",                  &TQuilletFrm::Downloads1Click, false},
    {"Record1",                   "Record...",                     &TQuilletFrm::Record1Click, false},
};

}  // namespace

// The list is built at the first call and then shared by reference. The constructor appends the
// entries to the address box in this order.
const std::vector<std::string>& TQuilletFrm::AddressList() {
  // This engine has no "edge://" pages; its own internal pages take their place.
  static const std::vector<std::string> list = {
      GoogleURL,
      "https://www.whatismybrowser.com/detect/what-http-headers-is-my-browser-sending",
      "https://www.w3schools.com/js/tryit.asp?filename=tryjs_win_close",
      "https://www.w3schools.com/js/tryit.asp?filename=tryjs_alert",
      "https://www.w3schools.com/js/tryit.asp?filename=tryjs_loc_assign",
      "https://www.w3schools.com/jsref/tryit.asp?filename=tryjsref_style_backgroundcolor",
      "https://www.w3schools.com/Tags/tryit.asp?filename=tryhtml_iframe_name",
      "https://www.w3schools.com/html/html5_video.asp",
      "http://html5test.co/",
      "https://webrtc.github.io/samples/src/content/devices/input-output/",
      "https://test.webrtc.org/",
      "https://browserleaks.com/webrtc",
      "https://reference.dashif.org/dash.js/latest/samples/dash-if-reference-player/index.html",
      "http://webglsamples.org/",
      "https://get.webgl.org/",
      "https://www.quillet.example/",
      "https://www.youtube.com",
      "https://html5demos.com/drag/",
      "https://www.testufo.com/",
      "https://badssl.com/",
      "https://www.httpwatch.com/httpgallery/authentication/",
      "https://sede.fnmt.gob.es/certificados/persona-fisica/verificar-estado",
      "https://badssl.com/",
      "about:blank",
      "webkit://gpu",
      "about:srcdoc",
  };
  return list;
}

TQuilletFrm::TQuilletFrm(BaseObjectType* aObject, const Glib::RefPtr<Gtk::Builder>& aBuilder,
                         TQuilletFrmDeps aDeps)
    : Gtk::ApplicationWindow(aObject),
      WVBrowser1(aDeps.Browser),
      SaveDialog1(aDeps.Services, true),
      OpenDialog1(aDeps.Services, false),
      FLoader(aDeps.Loader),
      FServices(aDeps.Services),
      FTextViewer(aDeps.TextViewer),
      FUserAuthQueue(*this, [this](TTBasicUserAuthForm* aForm) {
        // Cleared only when the field names this very form. With dialogs A and B opened in turn
        // and the field at B, a call for A must leave it pointing at B.
        if (FUserAuthFrm == aForm) FUserAuthFrm = nullptr;
      }) {
  FWindows = aDeps.Windows;
  FContentBlocking = aDeps.ContentBlocking;
  FRecorder = aDeps.Recorder;
  BindControls(aBuilder);
  for (const auto& address : AddressList()) URLCbx->append(address);
  // Must come before FormCreate, which copies the address box's text into the browser's
  // DefaultURL. That is how StartAddress, or GoogleURL without one, becomes the default address.
  SetURLText(aDeps.StartAddress.value_or(GoogleURL));
  BindMenu(aBuilder);
  BindBrowserEvents();
  BindNetworkLog();
  BindWindows(aBuilder);
  BindKeyboard();
  BindContentBlocking();
  // This object has browser connections of its own, which notify_callbacks on the window does not
  // cut. They end when the member is destroyed, and that also answers the questions still open.
  FPageQuestions = std::make_unique<TPageQuestions>(*this, WVBrowser1);
  signal_show().connect(sigc::mem_fun(*this, &TQuilletFrm::FormShow));
  FormCreate();
}

TQuilletFrm::~TQuilletFrm() {
  // The browser outlives its window: no event of its may reach the widgets
  // GTK frees below.
  notify_callbacks();
  FormDestroy();
  FCloseSoon.disconnect();
  FBlockingChanged.disconnect();
  // The slots behind FTimer1 and FMenuParentGone are plain lambdas over this. sigc cannot track
  // those, so notify_callbacks does not reach them and they have to be disconnected by hand.
  FTimer1.disconnect();
  FMenuParentGone.disconnect();
  // PopupMenu1 is already null here if the button was destroyed first. Otherwise it is detached
  // now, and FMenuParentGone had to be cut before that: its handler would call unparent through
  // the null pointer when the button goes later.
  if (PopupMenu1) PopupMenu1->unparent();
  PopupMenu1 = nullptr;
}

// The builder constructs the derived class around the window described in the resource and passes
// aDeps on to the constructor. GTK does not tie a top-level window to a parent, so whoever calls
// this is responsible for deleting it.
TQuilletFrm* TQuilletFrm::Create(TQuilletFrmDeps aDeps) {
  auto builder = Gtk::Builder::create_from_resource("/io/github/quillet/quillet_frm.ui");
  return Gtk::Builder::get_widget_derived<TQuilletFrm>(builder, "QuilletFrm", std::move(aDeps));
}

// The pointers fetched here belong to the widget tree, not to this class. get_widget yields null
// for a name the design lacks, and the connections at the end dereference the buttons unchecked,
// so names here and in the .ui file must change together.
void TQuilletFrm::BindControls(const Glib::RefPtr<Gtk::Builder>& aBuilder) {
  NavControlPnl = aBuilder->get_widget<Gtk::Box>("NavControlPnl");
  NavButtonPnl = aBuilder->get_widget<Gtk::Box>("NavButtonPnl");
  BackBtn = aBuilder->get_widget<Gtk::Button>("BackBtn");
  ForwardBtn = aBuilder->get_widget<Gtk::Button>("ForwardBtn");
  ReloadBtn = aBuilder->get_widget<Gtk::Button>("ReloadBtn");
  StopBtn = aBuilder->get_widget<Gtk::Button>("StopBtn");
  URLEditPnl = aBuilder->get_widget<Gtk::Box>("URLEditPnl");
  URLCbx = aBuilder->get_widget<Gtk::ComboBoxText>("URLCbx");
  ConfigPnl = aBuilder->get_widget<Gtk::Box>("ConfigPnl");
  GoBtn = aBuilder->get_widget<Gtk::Button>("GoBtn");
  ConfigBtn = aBuilder->get_widget<Gtk::Button>("ConfigBtn");
  StatusBar1 = aBuilder->get_widget<Gtk::Box>("StatusBar1");
  // The design numbers its labels from zero, StatusPanel0 to StatusPanel3, matching the array's
  // indexes.
  for (int i = 0; i < 4; ++i)
    StatusPanels[i] = aBuilder->get_widget<Gtk::Label>("StatusPanel" + std::to_string(i));
  WVWindowParent1Host = aBuilder->get_widget<Gtk::Box>("WVWindowParent1");
  WVWindowParent1 = std::make_unique<TWVWindowParent>(*WVWindowParent1Host);

  BackBtn->signal_clicked().connect(sigc::mem_fun(*this, &TQuilletFrm::BackBtnClick));
  ForwardBtn->signal_clicked().connect(sigc::mem_fun(*this, &TQuilletFrm::ForwardBtnClick));
  ReloadBtn->signal_clicked().connect(sigc::mem_fun(*this, &TQuilletFrm::ReloadBtnClick));
  StopBtn->signal_clicked().connect(sigc::mem_fun(*this, &TQuilletFrm::StopBtnClick));
  GoBtn->signal_clicked().connect(sigc::mem_fun(*this, &TQuilletFrm::GoBtnClick));
  ConfigBtn->signal_clicked().connect(sigc::mem_fun(*this, &TQuilletFrm::ConfigBtnClick));
}

// Creates one action per row of kMenuCommands and then the popup that triggers them. Actions added
// to an application window are in its "win" group, so the menu model reaches a row as "win."
// followed by its Item.
void TQuilletFrm::BindMenu(const Glib::RefPtr<Gtk::Builder>& aBuilder) {
  for (const auto& command : kMenuCommands) {
    auto handler = command.Handler;
    // The false is a placeholder until the menu is first shown. GSimpleAction toggles a boolean
    // state by itself only while nothing is connected to its activate signal, so the connection
    // below also keeps the state from changing on a click.
    auto action = command.Checkable ? Gio::SimpleAction::create_bool(command.Item, false)
                                    : Gio::SimpleAction::create(command.Item);
    // A stateful action would flip its own state on activation; the check
    // marks follow the program's state only, set in PopupMenu1Popup.
    action->signal_activate().connect([this, handler](const Glib::VariantBase&) { (this->*handler)(); });
    add_action(action);
    // Keeps the action within reach by name for MenuChecked, ClickMenuItem and PopupMenu1Popup.
    FMenuActions[command.Item] = action;
  }
  auto model = aBuilder->get_object<Gio::MenuModel>("PopupMenu1");
  PopupMenu1 = Gtk::make_managed<Gtk::PopoverMenu>(model);
  PopupMenu1->set_parent(*ConfigBtn);
  // A popover is no child its parent frees: closing the window destroys the
  // button, and a menu still hanging from it would be freed later through a
  // dangling pointer.
  FMenuParentGone = ConfigBtn->signal_destroy().connect([this] {
    PopupMenu1->unparent();
    PopupMenu1 = nullptr;
  });
  PopupMenu1->set_has_arrow(false);
  PopupMenu1->set_position(Gtk::PositionType::BOTTOM);
  PopupMenu1->set_halign(Gtk::Align::START);
  PopupMenu1->signal_show().connect(sigc::mem_fun(*this, &TQuilletFrm::PopupMenu1Popup));
}

// Each connection uses mem_fun on the window, which sigc tracks, and the destructor's
// notify_callbacks relies on that. A bare lambda over this would stay connected to a browser that
// outlives the window.
void TQuilletFrm::BindBrowserEvents() {
  auto& b = WVBrowser1;
  b.OnAfterCreated.connect(sigc::mem_fun(*this, &TQuilletFrm::WVBrowser1AfterCreated));
  b.OnInitializationError.connect(sigc::mem_fun(*this, &TQuilletFrm::WVBrowser1InitializationError));
  b.OnNavigationStarting.connect(sigc::mem_fun(*this, &TQuilletFrm::WVBrowser1NavigationStarting));
  b.OnNavigationCompleted.connect(sigc::mem_fun(*this, &TQuilletFrm::WVBrowser1NavigationCompleted));
  b.OnSourceChanged.connect(sigc::mem_fun(*this, &TQuilletFrm::WVBrowser1SourceChanged));
  b.OnDocumentTitleChanged.connect(sigc::mem_fun(*this, &TQuilletFrm::WVBrowser1DocumentTitleChanged));
  b.OnStatusBarTextChanged.connect(sigc::mem_fun(*this, &TQuilletFrm::WVBrowser1StatusBarTextChanged));
  b.OnRetrieveHTMLCompleted.connect(sigc::mem_fun(*this, &TQuilletFrm::WVBrowser1RetrieveHTMLCompleted));
  b.OnRetrieveTextCompleted.connect(sigc::mem_fun(*this, &TQuilletFrm::WVBrowser1RetrieveTextCompleted));
  b.OnRetrieveMHTMLCompleted.connect(sigc::mem_fun(*this, &TQuilletFrm::WVBrowser1RetrieveMHTMLCompleted));
  b.OnPrintCompleted.connect(sigc::mem_fun(*this, &TQuilletFrm::WVBrowser1PrintCompleted));
  b.OnPrintToPdfCompleted.connect(sigc::mem_fun(*this, &TQuilletFrm::WVBrowser1PrintToPdfCompleted));
  b.OnPrintToPdfStreamCompleted.connect(sigc::mem_fun(*this, &TQuilletFrm::WVBrowser1PrintToPdfStreamCompleted));
  b.OnCapturePreviewCompleted.connect(sigc::mem_fun(*this, &TQuilletFrm::WVBrowser1CapturePreviewCompleted));
  b.OnGetFaviconCompleted.connect(sigc::mem_fun(*this, &TQuilletFrm::WVBrowser1GetFaviconCompleted));
  b.OnWebResourceRequested.connect(sigc::mem_fun(*this, &TQuilletFrm::WVBrowser1WebResourceRequested));
  b.OnWebResourceResponseReceived.connect(
      sigc::mem_fun(*this, &TQuilletFrm::WVBrowser1WebResourceResponseReceived));
  b.OnWebResourceResponseViewGetContentCompleted.connect(
      sigc::mem_fun(*this, &TQuilletFrm::WVBrowser1WebResourceResponseViewGetContentCompleted));
  b.OnServerCertificateErrorDetected.connect(
      sigc::mem_fun(*this, &TQuilletFrm::WVBrowser1ServerCertificateErrorDetected));
  b.OnBasicAuthenticationRequested.connect(
      sigc::mem_fun(*this, &TQuilletFrm::WVBrowser1BasicAuthenticationRequested));
  b.OnDownloadStarting.connect(sigc::mem_fun(*this, &TQuilletFrm::WVBrowser1DownloadStarting));
  b.OnBytesReceivedChanged.connect(sigc::mem_fun(*this, &TQuilletFrm::WVBrowser1BytesReceivedChanged));
  b.OnDownloadStateChanged.connect(sigc::mem_fun(*this, &TQuilletFrm::WVBrowser1DownloadStateChanged));
  b.OnClearBrowsingDataCompleted.connect(
      sigc::mem_fun(*this, &TQuilletFrm::WVBrowser1ClearBrowsingDataCompleted));
  b.OnProcessFailed.connect(sigc::mem_fun(*this, &TQuilletFrm::WVBrowser1ProcessFailed));
}

std::string TQuilletFrm::StatusPanel0() const { return StatusPanels[0]->get_text(); }

void TQuilletFrm::SetStatusPanel0(const std::string& aText) { StatusPanels[0]->set_text(aText); }

// For a combo box with an entry, the active text is whatever the entry holds, so a typed address
// counts as much as one picked from the list.
std::string TQuilletFrm::URLText() const { return URLCbx->get_active_text(); }

// Does nothing if the combo box has no entry.
void TQuilletFrm::SetURLText(const std::string& aText) {
  if (auto* entry = URLCbx->get_entry()) entry->set_text(aText);
}

void TQuilletFrm::SetTimer1Enabled(bool aEnabled) {
  // Dropping the old timer first means at most one is ever pending. Enabling it while it already
  // runs therefore restarts the 300 ms wait instead of adding a second timer.
  FTimer1.disconnect();
  if (aEnabled)
    FTimer1 = Glib::signal_timeout().connect(
        [this] {
          // If this call re-enables the timer, FTimer1 already names a new timeout when it
          // returns. The false below ends the old one and leaves the new one running.
          Timer1Timer();
          return false;  // Timer1Timer re-enables it when it must look again
        },
        300);
}

// Reports the check mark as last set by PopupMenu1Popup, not the live setting: if FBlockImages
// changes after the menu was shown, the answer stays the same until the menu is shown again.
// Unknown items count as unchecked.
bool TQuilletFrm::MenuChecked(const std::string& aItem) const {
  auto it = FMenuActions.find(aItem);
  if (it == FMenuActions.end()) return false;
  bool checked = false;
  it->second->get_state(checked);
  return checked;
}

// Activates the same action the popup uses, so the handler is reached by the same path as a click.
// The menu is not shown, so check marks are not refreshed; unknown names are ignored.
void TQuilletFrm::ClickMenuItem(const std::string& aItem) {
  auto it = FMenuActions.find(aItem);
  if (it != FMenuActions.end()) it->second->activate();
}

// The match is exact, including case: "REsetzoom1" gives "Reset zoom", while "Resetzoom1" gives an
// empty string.
std::string TQuilletFrm::MenuCaption(const std::string& aItem) {
  for (const auto& command : kMenuCommands)
    if (aItem == command.Item) return command.Caption;
  return {};
}

// --- creation and destruction ------------------------------------------------

void TQuilletFrm::FormCreate() {
  // The values set here repeat the member defaults in the header, so a changed default has to be
  // changed in both places. This runs after the Bind calls, and anything they stored in these
  // fields would be lost.
  FGetHeaders = true;
  FHeaders.clear();
  FUserAuthFrm = nullptr;
  FResourceContents.clear();
  FBlockImages = false;
  FDownloadIDGen = 0;
  FDownloadOperation = nullptr;
  WVBrowser1.DefaultURL = URLText();
}

void TQuilletFrm::FormDestroy() {
  // Swapping with an empty vector releases the storage as well; clear() would keep the capacity.
  std::vector<std::string>().swap(FHeaders);
  // reset() empties the field before the wrapper goes, so nothing its
  // destruction runs can reach it through the window.
  FDownloadOperation.reset();
}

void TQuilletFrm::ConfigBtnClick() {
  // The popover hangs below its parent button, left edges together, and so
  // follows the window wherever it moves.
  Gdk::Rectangle corner(0, ConfigBtn->get_height(), 1, 1);
  // The rectangle is in the button's own coordinates: for a button 30 pixels high it is the single
  // pixel at (0, 30), just below the left edge. It is worked out at each click because the height
  // can change.
  PopupMenu1->set_pointing_to(corner);
  PopupMenu1->popup();
}

// Runs whenever the popup is shown and copies the live settings into the check marks, one from the
// window and three from the browser. The names must be checkable rows of kMenuCommands: operator[]
// would insert a null action for an unknown name, and a row without a boolean state cannot take
// the value. A new checkable row needs its own line here.
void TQuilletFrm::PopupMenu1Popup() {
  FMenuActions["Blockimages1"]->change_state(FBlockImages);
  FMenuActions["Offline1"]->change_state(WVBrowser1.Offline());
  FMenuActions["Ignorecertificateerrors1"]->change_state(WVBrowser1.IgnoreCertificateErrors());
  FMenuActions["Muted1"]->change_state(WVBrowser1.IsMuted());
}

// --- browser creation and housekeeping ---------------------------------------

void TQuilletFrm::FormShow() {
  // A failed loader gets a message and no browser. A ready one gets its browser immediately, and
  // one still starting is looked at again by Timer1.
  if (FLoader.InitializationError()) {
    FServices.ShowMessage(FLoader.ErrorMessage());
  } else if (FLoader.Initialized()) {
    WVBrowser1.CreateBrowser(*WVWindowParent1, true);
  } else {
    SetTimer1Enabled(true);
  }
}

// Stops the timer, then either creates the browser or arms the timer for one more look. With a
// loader that becomes ready 700 ms after the window is shown, the looks at about 300 and 600 ms
// re-arm it and the one at about 900 ms creates the browser.
void TQuilletFrm::Timer1Timer() {
  SetTimer1Enabled(false);
  if (FLoader.Initialized())
    WVBrowser1.CreateBrowser(*WVWindowParent1, true);
  else
    SetTimer1Enabled(true);
}

// Finishes the setup that needs a working browser, which is why none of it is done in the
// constructor or in FormShow.
void TQuilletFrm::WVBrowser1AfterCreated() {
  WVWindowParent1->UpdateSize();
  SetCaption("Quillet");
  for (const std::string& notice : FLoader.TakeNotices()) FServices.ShowMessage(notice);
  // The controls in this panel act on the browser, so they are enabled here and not when the
  // window appears.
  NavControlPnl->set_sensitive(true);
  // In the WebView2 interface, WebResourceRequested is raised only for requests that match a
  // filter. These two cover images and media from any address; another kind of resource needs a
  // filter of its own before WVBrowser1WebResourceRequested can see it.
  WVBrowser1.AddWebResourceRequestedFilter("*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE);
  WVBrowser1.AddWebResourceRequestedFilter("*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA);
  // The settings pointer can be null, in which case the print header and footer are left as they
  // are.
  if (auto* settings = WVBrowser1.CoreWebView2PrintSettings()) {
    settings->HeaderTitle = "Tituloooooo";
    settings->ShouldPrintHeaderAndFooter = true;
  }
}

// Shows the message as it comes and ignores the error code. Navigation is not enabled here;
// WVBrowser1AfterCreated does that.
void TQuilletFrm::WVBrowser1InitializationError(HRESULT, const std::string& aErrorMessage) {
  FServices.ShowMessage(aErrorMessage);
}

void TQuilletFrm::WVBrowser1ProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND aKind) {
  // The engine starts a new process at the next load: Reload or Go works.
  // Each text fits status panel 0; the page shown in place says more.
  UpdateNavButtons(false);
  // Kinds other than the two tested here share the general text, so a new kind still leaves a
  // message in the status bar.
  if (aKind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED)
    SetStatusPanel0("The page's process ended. Reload to show it again.");
  else if (aKind == COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED)
    SetStatusPanel0("The load was interrupted. Reload will try again.");
  else
    SetStatusPanel0("An engine process ended unexpectedly.");
}
