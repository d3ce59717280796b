// Quillet: start-up. Start the engine loader before any window, then the
// toolkit, the engine's web process, the style, the hidden text viewer and the
// main window, then the loop. The engine's processes start as early as they
// can, so that they start while the toolkit and the window do.
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <gtkmm/application.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/stylecontext.h>

#include "app/content_blocking.h"
#include "app/quillet_windows.h"
#include "app/single_instance.h"
#include "app/startup_marks.h"
#include "dialogs/platform_windows.h"
#include "dialogs/text_viewer_frm.h"
#include "record/record_settings.h"
#include "record/recorder.h"
#include "toolkit/gtk_services.h"
#include "engine/webkit/browser/webkit_browser.h"
#include "engine/webkit/contentblock/content_blocking.h"
#include "engine/webkit/browser/engine_loader.h"
#include "mainwindow/quillet_frm.h"

namespace {

// Without a GPU, GTK's cairo renderer and WebKit without compositing start
// faster and use less memory; with one, both keep their defaults. Neither
// then draws with OpenGL, so neither is let load it: on a software-only
// machine loading it was half of the toolkit's start, and the engine's web
// process, which inherits the switch, keeps some megabytes less. (Told
// through WebKit's own switch, the engine does not warn that GTK has no
// OpenGL.)
void ChooseRenderer() {
  if (g_file_test("/dev/dri", G_FILE_TEST_IS_DIR)) return;
  g_setenv("GSK_RENDERER", "cairo", FALSE);
  g_setenv("GDK_DEBUG", "gl-disable", FALSE);
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  g_setenv("QUILLET_NO_GPU", "1", FALSE);
}

bool TrySetStyle(TToolkitServices& aServices) {
  auto provider = Gtk::CssProvider::create();
  bool failed = false;
  provider->signal_parsing_error().connect(
      [&failed](const Glib::RefPtr<const Gtk::CssSection>&, const Glib::Error&) { failed = true; });
  try {
    provider->load_from_resource("/io/github/quillet/quillet.css");
  } catch (const Glib::Error&) {
    failed = true;
  }
  if (failed) {
    aServices.ShowMessage("The style \"Windows10 Blue\" could not be loaded; the system look is kept.");
    return false;
  }
  Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), provider,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  return true;
}

// The loader's own error box, before the main window.
void ShowLoaderError(const TWebKitLoader& aLoader) {
  auto* box = new Gtk::MessageDialog(aLoader.ErrorMessage(), false, Gtk::MessageType::ERROR, Gtk::ButtonsType::OK,
                                     true);
  box->set_title("Error");
  box->signal_response().connect([box](int) { box->hide(); });
  box->show();
}

void StartContentBlocking(TWebKitContentBlocking& aBlocking, TStartupMarks& aMarks) {
  // The first page waits for the rules: the timeline shows when they came.
  if (aMarks.Enabled())
    aBlocking.OnChanged.connect([&aMarks, &aBlocking, marked = false]() mutable {
      if (marked || aBlocking.Preparing()) return;
      marked = true;
      aMarks.Mark("content filters ready");
    });
  aBlocking.Start();
  // A millisecond or so when the lists are as the last start left them;
  // bounded, for a profile whose disk is slow.
  aBlocking.AwaitRecordedRules(100);
  aMarks.Mark("content blocking started");
}

// False, having said why, without a display.
bool StartToolkit() {
  if (gtk_init_check()) return true;
  // GTK counts itself initialised after this first try and would go on
  // without a display: say so as GTK programs do, and end.
  const char* display = g_getenv("DISPLAY");
  g_printerr("quillet: cannot open display: %s\n", display ? display : "");
  return false;
}

// Phase 2: the application, its windows and its loop.
class TApplication {
 public:
  TApplication(TWebKitLoader& aLoader, TWebKitContentBlocking& aBlocking, TRecorder& aRecorder,
               std::unique_ptr<TWebKitBrowser> aFirstBrowser,
               std::optional<std::string> aStartAddress, SingleInstance::TOutcome aInstance, TStartupMarks& aMarks)
      : FLoader(aLoader),
        FBlocking(aBlocking),
        FRecorder(aRecorder),
        FFirstBrowser(std::move(aFirstBrowser)),
        FBrowser(*FFirstBrowser),
        FStartAddress(std::move(aStartAddress)),
        FMarks(aMarks),
        // Holding the name only when nobody does: a running Quillet that
        // did not answer keeps it.
        FApp(Gtk::Application::create(SingleInstance::kApplicationId,
                                      aInstance == SingleInstance::TOutcome::NoneRunning
                                          ? Gio::Application::Flags::NONE
                                          : Gio::Application::Flags::NON_UNIQUE)) {
    FApp->signal_startup().connect([this] { Startup(); });
    FApp->signal_activate().connect([this] { Activate(); });
    // Later starts of the program hand their address over through this.
    FApp->add_action_with_parameter(SingleInstance::kOpenAction, Glib::VARIANT_TYPE_STRING,
                                    [this](const Glib::VariantBase& aParameter) { Open(aParameter); });
    FApp->signal_shutdown().connect([this] { Shutdown(); });
    // The windows the engine asks for (downloads, task manager); they go
    // after every browser, at shutdown.
    SetPlatformDelegate(&FPlatform);
  }

  int Run(char* aProgram) {
    char* argv[] = {aProgram, nullptr};
    return FApp->run(1, argv);
  }

 private:
  void Startup() {
    FMarks.Mark("application started");
    Gtk::IconTheme::get_for_display(Gdk::Display::get_default())->add_resource_path("/io/github/quillet/icons");
    Gtk::Window::set_default_icon_name("io.github.quillet.Quillet");
    if (FLoader.InitializationError()) ShowLoaderError(FLoader);
    TrySetStyle(FServices);
    FMarks.Mark("style loaded");
    FViewer = TTextViewerFrm::Create();
    TextViewerFrm = FViewer;
    FMarks.Mark("viewer built");
    FWindows = std::make_unique<TQuilletWindows>(FApp, FLoader, *FViewer);
    FWindows->ContentBlocking = &FBlocking;
    FWindows->Recorder = &FRecorder;
    FMainWindow = FWindows->Make(std::move(FFirstBrowser), FStartAddress);
    FMarks.Mark("window built");
    FMarks.Follow(*FMainWindow, FBrowser);
  }

  void Activate() {
    // Later activations come from other starts of the program.
    if (FActivated) {
      FWindows->OpenWindow(std::nullopt);
      return;
    }
    FActivated = true;
    FMarks.Mark("activated");
    FMainWindow->present();
  }

  void Open(const Glib::VariantBase& aParameter) {
    if (!FWindows) return;
    const std::string address = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(aParameter).get();
    FWindows->OpenWindow(address.empty() ? std::nullopt : std::optional<std::string>(address));
  }

  void Shutdown() {
    if (FWindows) FWindows->CloseAll();
    FWindows.reset();
    SetPlatformDelegate(nullptr);
    delete FViewer;
    TextViewerFrm = nullptr;
  }

  TWebKitLoader& FLoader;
  TWebKitContentBlocking& FBlocking;
  TRecorder& FRecorder;
  std::unique_ptr<TWebKitBrowser> FFirstBrowser;  // until the main window takes it
  TWebKitBrowser& FBrowser;
  std::optional<std::string> FStartAddress;
  TStartupMarks& FMarks;
  Glib::RefPtr<Gtk::Application> FApp;
  TGtkServices FServices;
  TPlatformWindows FPlatform;
  TQuilletFrm* FMainWindow = nullptr;
  TTextViewerFrm* FViewer = nullptr;
  std::unique_ptr<TQuilletWindows> FWindows;
  bool FActivated = false;
};

}  // namespace

int main(int argc, char* argv[]) {
  TStartupMarks marks;
  marks.Mark("process start");
  // One optional argument: an address that replaces the address box's
  // starting text (the desktop passes links this way).
  std::optional<std::string> startAddress;
  if (argc > 1) startAddress = argv[1];
  // A Quillet already running opens the address in a window of its own; two
  // would write one profile. Without a bus, or with no answer, this one runs.
  const SingleInstance::TOutcome instance = SingleInstance::HandOver(startAddress);
  if (instance == SingleInstance::TOutcome::HandedOver) return EXIT_SUCCESS;
  marks.Mark("instance checked");
  ChooseRenderer();

  // Phase 1: the loader, before any window exists.
  TWebKitLoader loader;
  GlobalWebView2Loader = &loader;
  loader.UserDataFolder = DefaultUserDataFolder();
  // Completed before the window is shown, the loader lets the window create
  // its browser as soon as it is shown, without polling for it.
  if (loader.StartWebView2()) loader.FinishStart();
  marks.Mark("engine loader started");
  // The record opens its file on a thread of its own.
  TRecorder recorder(loader.UserDataFolder);
  recorder.Enabled = ReadKeepRecord(RecordSettingsFile(loader.UserDataFolder));
  TWebKitContentBlocking contentBlocking(loader, PackagedFilterLists(), g_getenv("QUILLET_FILTER_LISTS"));
  StartContentBlocking(contentBlocking, marks);

  // The engine's web process takes longer to start than anything else here,
  // and needs only the display: ask for it before the application registers
  // and builds its windows.
  auto firstBrowser = std::make_unique<TWebKitBrowser>(loader);
  if (!StartToolkit()) return EXIT_FAILURE;
  marks.Mark("toolkit ready");
  firstBrowser->StartWebProcess();
  marks.Mark("web process asked for");

  TApplication application(loader, contentBlocking, recorder, std::move(firstBrowser), startAddress, instance, marks);
  return application.Run(argv[0]);
}
