// The main window: controls from the window design, the shared fields, and one
// handler per event. Handlers live in one file per subsystem:
//   quillet_frm.cpp   creation, menu, browser creation and housekeeping
//   navigation.cpp    navigation, page state, quick links
//   page_output.cpp   save/load, printing and PDF, snapshot and favicon
//   network.cpp       blocking, response capture, certificates, login
//   downloads.cpp     download tracking
//   commands.cpp      process report and engine commands
//   network_log.cpp   the request log and its window
//   windows.cpp       new windows (Ctrl+N, a page's), closing, find in page
// and the machinery they share beyond one handler: user_auth_queue.cpp (the
// login dialogs) and stream_save.cpp (saving a stream the engine hands over).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <giomm/simpleaction.h>
#include <gtkmm/applicationwindow.h>
#include <gtkmm/box.h>
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/label.h>
#include <gtkmm/popovermenu.h>

#include "toolkit/services.h"
#include "engine/wv_browser.h"
#include "engine/wv_loader.h"
#include "engine/wv_window_parent.h"
#include "mainwindow/page_file_dialogs.h"
#include "mainwindow/user_auth_queue.h"
#include "mainwindow/window_opener.h"

class TTextViewerFrm;
class TTBasicUserAuthForm;
class TNetworkLog;
class TNetworkLogFrm;
class TCertificateFrm;
class TFindBar;
class TContentBlocking;
class TContentBlockingFrm;
class TRecorder;
class TRecordFrm;
class TPageQuestions;
class TZoomIndicator;

// What the window is made with; the program passes the real engine and GTK
// services, tests pass doubles.
struct TQuilletFrmDeps {
  TWVBrowser& Browser;
  TWVLoader& Loader;
  TToolkitServices& Services;
  TTextViewerFrm& TextViewer;
  std::optional<std::string> StartAddress;  // replaces the address box's starting text
  TWindowOpener* Windows = nullptr;         // none: no new windows (Ctrl+N, pages' windows)
  TContentBlocking* ContentBlocking = nullptr;  // none: content blocking is not available
  TRecorder* Recorder = nullptr;                // none: no record is kept
};

class TQuilletFrm : public Gtk::ApplicationWindow {
 public:
  TQuilletFrm(BaseObjectType* aObject, const Glib::RefPtr<Gtk::Builder>& aBuilder, TQuilletFrmDeps aDeps);
  ~TQuilletFrm() override;
  static TQuilletFrm* Create(TQuilletFrmDeps aDeps);

  static constexpr const char* GoogleURL = "https://www.google.com.mx";
  static const std::vector<std::string>& AddressList();

  // --- controls (the design's names) -------------------------------------
  Gtk::Box* NavControlPnl = nullptr;
  Gtk::Box* NavButtonPnl = nullptr;
  Gtk::Button* BackBtn = nullptr;
  Gtk::Button* ForwardBtn = nullptr;
  Gtk::Button* ReloadBtn = nullptr;
  Gtk::Button* StopBtn = nullptr;
  Gtk::Box* URLEditPnl = nullptr;
  Gtk::ComboBoxText* URLCbx = nullptr;
  Gtk::Box* ConfigPnl = nullptr;
  Gtk::Button* GoBtn = nullptr;
  Gtk::Button* ConfigBtn = nullptr;
  Gtk::Box* StatusBar1 = nullptr;
  Gtk::Label* StatusPanels[4] = {};
  Gtk::Box* WVWindowParent1Host = nullptr;
  std::unique_ptr<TWVWindowParent> WVWindowParent1;
  Gtk::PopoverMenu* PopupMenu1 = nullptr;
  TWVBrowser& WVBrowser1;
  TSaveDialog SaveDialog1;
  TOpenDialog OpenDialog1;
  // The dialogs of the windows Quillet adds (certificate, network log,
  // content blocking): each its own, none shares SaveDialog1's state.
  TPageFileDialogs& PageFileDialogs() { return FPageFileDialogs; }

  // --- fields, in their order ---------------------------------------------
  std::unique_ptr<TCoreWebView2DownloadOperation> FDownloadOperation;
  std::int32_t FDownloadIDGen = 0;
  bool FBlockImages = false;
  bool FGetHeaders = true;
  std::vector<std::string> FHeaders;
  TTBasicUserAuthForm* FUserAuthFrm = nullptr;
  std::vector<std::uint8_t> FResourceContents;

  // --- small helpers shared by all subsystems -----------------------------
  std::string StatusPanel0() const;
  void SetStatusPanel0(const std::string& aText);
  std::string Caption() const { return get_title(); }
  void SetCaption(const std::string& aCaption) { set_title(aCaption); }
  std::string URLText() const;
  void SetURLText(const std::string& aText);
  bool Timer1Enabled() const { return FTimer1.connected(); }
  void SetTimer1Enabled(bool aEnabled);
  // The check mark of a stateful menu item ("Blockimages1", "Offline1", ...).
  bool MenuChecked(const std::string& aItem) const;
  // Runs a menu item's handler as a click would.
  void ClickMenuItem(const std::string& aItem);
  // The caption a menu item has in the window design; empty for no such item.
  static std::string MenuCaption(const std::string& aItem);
  // Browser keyboard habits (keyboard.cpp): each key acts only while its
  // button is usable and goes through that button's handler. True when used.
  bool HandleShortcut(guint aKeyval, Gdk::ModifierType aState);
  // When a key of the table acts; otherwise it goes on to the page.
  enum class TKeyWhen {
    Always, MenuUsable, BackUsable, ForwardUsable, ReloadUsable, StopUsable,
    AddressUsable,       // the address box is usable
    WindowsOpenable,     // the program opens new windows
    FindBarHasKeyboard,  // the find bar holds the keyboard
    FindUsable,          // the find bar is open with a text, or the menu is usable
  };
  struct TKeyCommand {
    const char* Name;           // as the README's key table says it: "Ctrl+R"
    std::vector<guint> Keys;    // every key value that counts (layouts, keypad)
    Gdk::ModifierType Mods;     // exactly these of Ctrl, Alt, Shift and Super
    TKeyWhen When;
    void (TQuilletFrm::*Handler)();
  };
  // The window's keys in the order they are tried: the first whose key and
  // modifiers match and whose condition holds acts.
  static const std::vector<TKeyCommand>& KeyTable();
  bool KeyUsable(TKeyWhen aWhen) const;

  // --- creation, menu, browser creation ----------------------------------
  void FormCreate();
  void FormDestroy();
  void FormShow();
  void Timer1Timer();
  void ConfigBtnClick();
  void PopupMenu1Popup();
  void WVBrowser1AfterCreated();
  void WVBrowser1InitializationError(HRESULT aErrorCode, const std::string& aErrorMessage);
  void WVBrowser1ProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND aKind);

  // --- navigation --------------------------------------------------------
  void GoBtnClick();
  // The status text for a typed text of which no address could be made.
  static std::string NotAnAddressText(const std::string& aText);
  void BackBtnClick();
  void ForwardBtnClick();
  void ReloadBtnClick();
  void StopBtnClick();
  void UpdateNavButtons(bool aIsNavigating);
  void WVBrowser1NavigationStarting();
  void WVBrowser1NavigationCompleted(const TCoreWebView2NavigationCompletedEventArgs& aArgs);
  void WVBrowser1SourceChanged();
  void WVBrowser1DocumentTitleChanged();
  void WVBrowser1StatusBarTextChanged();
  void R1Click();
  void C1Click();
  void S1Click();
  void C2Click();
  void P1Click();
  void F1Click();
  void G1Click();

  // --- page output -------------------------------------------------------
  void SaveToFileMiClick();
  void WVBrowser1RetrieveHTMLCompleted(bool aResult, const std::string& aHTML);
  void WVBrowser1RetrieveTextCompleted(bool aResult, const std::string& aText);
  void WVBrowser1RetrieveMHTMLCompleted(bool aResult, const std::string& aMHTML);
  void SaveAsTextFile(const std::string& aFileName, const std::string& aFileContents);
  void LoadFromFileMiClick();
  void LoadFromFileAsString(const std::string& aFileName);
  void LoadFromFileAsFileURI(const std::string& aFileName);
  void Print1Click();
  void ShowprintUI1Click();
  void Print2Click();
  void PrinttoPDFtostream1Click();
  void WVBrowser1PrintCompleted(HRESULT aErrorCode, COREWEBVIEW2_PRINT_STATUS aPrintStatus);
  void WVBrowser1PrintToPdfCompleted(HRESULT aErrorCode, bool aIsSuccessful);
  void WVBrowser1PrintToPdfStreamCompleted(HRESULT aErrorCode, IStreamPtr aPdfStream);
  void Takesnapshot1Click();
  void WVBrowser1CapturePreviewCompleted(HRESULT aErrorCode);
  void Downloadfavicon1Click();
  void WVBrowser1GetFaviconCompleted(HRESULT aErrorCode, IStreamPtr aFaviconStream);

  // --- network inspection ------------------------------------------------
  void Blockimages1Click();
  void WVBrowser1WebResourceRequested(TCoreWebView2WebResourceRequestedEventArgs& aArgs);
  void WVBrowser1WebResourceResponseReceived(TCoreWebView2WebResourceResponseReceivedEventArgs& aArgs);
  void WVBrowser1WebResourceResponseViewGetContentCompleted(HRESULT aErrorCode, IStreamPtr aStream,
                                                            std::int32_t aResourceID);
  void Saveresourceas1Click();
  void ShowHTTPheaders1Click();
  void WVBrowser1ServerCertificateErrorDetected(TCoreWebView2ServerCertificateErrorDetectedEventArgs& aArgs);
  void WVBrowser1BasicAuthenticationRequested(
      std::shared_ptr<TCoreWebView2BasicAuthenticationRequestedEventArgs> aArgs);
  void ShowUserAuthMsg();
  // The "Certificate" window of the page shown; made at its first use.
  void Pagecertificate1Click();
  TCertificateFrm* CertificateFrm() const { return FCertificateFrm.get(); }

  // --- downloads ---------------------------------------------------------
  std::int32_t GetNextDownloadID();
  void UpdateDownloadInfo(std::int32_t aDownloadID);
  void WVBrowser1DownloadStarting(TCoreWebView2DownloadStartingEventArgs& aArgs);
  void WVBrowser1BytesReceivedChanged(std::int32_t aDownloadID);
  void WVBrowser1DownloadStateChanged(std::int32_t aDownloadID);

  // --- process report and engine commands --------------------------------
  void Browserprocesses1Click();
  void Inczoom1Click();
  void Deczoom1Click();
  void Resetzoom1Click();
  // zoom_indicator.cpp: the level over the page while it is not 100 %; null
  // until the first zoom command.
  void ShowZoomLevel();
  TZoomIndicator* ZoomIndicator() const { return FZoomIndicator; }
  void Muted1Click();
  void Offline1Click();
  void Ignorecertificateerrors1Click();
  void Changeuseragentstring1Click();
  void Clearcache1Click();
  void Cleatallstorage1Click();
  void WVBrowser1ClearBrowsingDataCompleted(HRESULT aErrorCode);
  void DevTools1Click();
  void Opentaskmanager1Click();
  void Availablebrowserversion1Click();

  // --- request log (network_log.cpp) --------------------------------------
  void Networklog1Click();
  TNetworkLog& NetworkLog() const { return *FNetworkLog; }
  // Null until the window was first asked for; then the same one for good.
  TNetworkLogFrm* NetworkLogFrm() const { return FNetworkLogFrm.get(); }

  // --- windows and find in page (windows.cpp) ------------------------------
  void NewWindowClick();
  void CloseWindowClick();
  void Find1Click();
  void WVBrowser1NewWindowRequested(TCoreWebView2NewWindowRequestedEventArgs& aArgs);
  void WVBrowser1WindowCloseRequested();
  // Sizes the window for the page area a page asked for, within the screen;
  // the position is the desktop's to choose.
  void ApplyWindowFeatures(const TCoreWebView2WindowFeatures& aFeatures);
  // The window size for a page area of aFeatures' size with aChrome around
  // it, kept within aScreen; nullopt when no size was asked for.
  static std::optional<std::pair<int, int>> FittedWindowSize(const TCoreWebView2WindowFeatures& aFeatures,
                                                              std::pair<int, int> aChrome,
                                                              std::pair<int, int> aScreen);
  TFindBar* FindBar() const { return FFindBar; }
  // The bar over the page that says the session keeps nothing (the profile
  // folder could not be used); empty when it is not shown.
  std::string ProfileBarText() const;
  void CloseProfileBar();

  // --- content blocking (content_blocking.cpp) -----------------------------
  void Contentblocking1Click();
  // Null until the window was first asked for.
  TContentBlockingFrm* ContentBlockingFrm() const { return FContentBlockingFrm.get(); }

  // --- the download list (downloads.cpp) -------------------------------------
  void Downloads1Click();
  // --- the record (record.cpp) ----------------------------------------------
  void Record1Click();
  // Null until the window was first asked for.
  TRecordFrm* RecordFrm() const { return FRecordFrm.get(); }

 private:
  void BindWindows(const Glib::RefPtr<Gtk::Builder>& aBuilder);
  void BindControls(const Glib::RefPtr<Gtk::Builder>& aBuilder);
  void BindBrowserEvents();
  void BindMenu(const Glib::RefPtr<Gtk::Builder>& aBuilder);
  void BindKeyboard();
  // keyboard.cpp: where the keyboard was before the command menu took it,
  // given back once the menu has closed.
  struct TFocusMemory;
  std::shared_ptr<TFocusMemory> FFocusMemory;  // shared_ptr: complete in keyboard.cpp only
  void RestoreFocusAfterMenu();
  // The keys' own handlers, where no button's handler does it.
  void SelectAddressText();
  void FindNextKey();
  void FindPreviousKey();
  void FindBarNextKey();
  void FindBarPreviousKey();
  void FindBarCloseKey();
  void BindNetworkLog();

  TWVLoader& FLoader;
  TToolkitServices& FServices;
  TTextViewerFrm& FTextViewer;
  sigc::connection FTimer1;
  std::map<std::string, Glib::RefPtr<Gio::SimpleAction>> FMenuActions;
  sigc::connection FMenuParentGone;

  // Every login dialog still alive; FUserAuthFrm is the latest of them.
  TUserAuthQueue FUserAuthQueue;
  // network_log.cpp: the log records from the start, its window is made when
  // first asked for (and goes before the log it shows).
  std::unique_ptr<TNetworkLog> FNetworkLog;
  std::unique_ptr<TNetworkLogFrm> FNetworkLogFrm;
  std::unique_ptr<TCertificateFrm> FCertificateFrm;
  TWindowOpener* FWindows = nullptr;
  TFindBar* FFindBar = nullptr;  // a child of the window
  Gtk::Box* FProfileBar = nullptr;  // a child of the window
  Gtk::Label* FProfileText = nullptr;
  TContentBlocking* FContentBlocking = nullptr;
  std::unique_ptr<TContentBlockingFrm> FContentBlockingFrm;
  TRecorder* FRecorder = nullptr;
  std::unique_ptr<TRecordFrm> FRecordFrm;
  sigc::connection FBlockingChanged;
  void BindContentBlocking();
  void ContentBlockingChanged();
  // windows.cpp: closing waits for the key or engine signal that asked for
  // it to be over; the window goes with what is dispatching it otherwise.
  sigc::connection FCloseSoon;
  void CloseSoon();
  // page_questions.cpp: the page's script dialogs and its leave to download.
  std::unique_ptr<TPageQuestions> FPageQuestions;
  TPageFileDialogs FPageFileDialogs{FServices, WVBrowser1};
  TZoomIndicator* FZoomIndicator = nullptr;  // a child of the page's overlay
};

extern TQuilletFrm* QuilletFrm;
