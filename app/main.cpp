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
#include "toolkit/gtk_services.h"
#include "engine/webkit/browser/webkit_browser.h"
#include "engine/webkit/contentblock/content_blocking.h"
#include "engine/webkit/browser/engine_loader.h"
#include "mainwindow/quillet_frm.h"
#include "record/recorder.h"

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
  TWebKitContentBlocking contentBlocking(loader, PackagedFilterLists(), g_getenv("QUILLET_FILTER_LISTS"));
  // The first page waits for the rules: the timeline shows when they came.
  if (marks.Enabled())
    contentBlocking.OnChanged.connect([&marks, &contentBlocking, marked = false]() mutable {
      if (marked || contentBlocking.Preparing()) return;
      marked = true;
      marks.Mark("content filters ready");
    });
  contentBlocking.Start();
  // A millisecond or so when the lists are as the last start left them;
  // bounded, for a profile whose disk is slow.
  contentBlocking.AwaitRecordedRules(100);
  marks.Mark("content blocking started");

  // The engine's web process takes longer to start than anything else here,
  // and needs only the display: ask for it before the application registers
  // and builds its windows.
  auto firstBrowser = std::make_unique<TWebKitBrowser>(loader);
  TWebKitBrowser& browser = *firstBrowser;
  if (!gtk_init_check()) {
    // GTK counts itself initialised after this first try and would go on
    // without a display: say so as GTK programs do, and end.
    const char* display = g_getenv("DISPLAY");
    g_printerr("quillet: cannot open display: %s\n", display ? display : "");
    return EXIT_FAILURE;
  }
  marks.Mark("toolkit ready");
  browser.StartWebProcess();
  marks.Mark("web process asked for");

  // Phase 2: the application and the windows.
  // Holding the name only when nobody does: a running Quillet that did not
  // answer keeps it.
  auto app = Gtk::Application::create(SingleInstance::kApplicationId,
                                      instance == SingleInstance::TOutcome::NoneRunning
                                          ? Gio::Application::Flags::NONE
                                          : Gio::Application::Flags::NON_UNIQUE);
  TGtkServices services;
  // The windows the engine asks for (downloads, task manager); they go after
  // every browser, at shutdown.
  std::unique_ptr<TPlatformWindows> platform = std::make_unique<TPlatformWindows>();
  SetPlatformDelegate(platform.get());
  TQuilletFrm* mainWindow = nullptr;
  TTextViewerFrm* viewer = nullptr;
  std::unique_ptr<TQuilletWindows> windows;
  bool activated = false;

  app->signal_startup().connect([&] {
    marks.Mark("application started");
    Gtk::IconTheme::get_for_display(Gdk::Display::get_default())->add_resource_path("/io/github/quillet/icons");
    Gtk::Window::set_default_icon_name("io.github.quillet.Quillet");
    if (loader.InitializationError()) {
      // The loader's own error box, before the main window.
      auto* box = new Gtk::MessageDialog(loader.ErrorMessage(), false, Gtk::MessageType::ERROR,
                                         Gtk::ButtonsType::OK, true);
      box->set_title("Error");
      box->signal_response().connect([box](int) { box->hide(); });
      box->show();
    }
    TrySetStyle(services);
    marks.Mark("style loaded");
    viewer = TTextViewerFrm::Create();
    TextViewerFrm = viewer;
    marks.Mark("viewer built");
    windows = std::make_unique<TQuilletWindows>(app, loader, *viewer);
    windows->ContentBlocking = &contentBlocking;
    windows->Recorder = &recorder;
    mainWindow = windows->Make(std::move(firstBrowser), startAddress);
    marks.Mark("window built");
    marks.Follow(*mainWindow, browser);
  });
  app->signal_activate().connect([&] {
    // Later activations come from other starts of the program.
    if (activated) {
      windows->OpenWindow(std::nullopt);
      return;
    }
    activated = true;
    marks.Mark("activated");
    mainWindow->present();
  });
  // Later starts of the program hand their address over through this.
  app->add_action_with_parameter(SingleInstance::kOpenAction, Glib::VARIANT_TYPE_STRING,
                                 [&](const Glib::VariantBase& aParameter) {
                                   if (!windows) return;
                                   const std::string address =
                                       Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(aParameter).get();
                                   windows->OpenWindow(address.empty() ? std::nullopt
                                                                       : std::optional<std::string>(address));
                                 });
  app->signal_shutdown().connect([&] {
    if (windows) windows->CloseAll();
    windows.reset();
    SetPlatformDelegate(nullptr);
    platform.reset();
    delete viewer;
    TextViewerFrm = nullptr;
  });

  char* appArgv[] = {argv[0], nullptr};
  return app->run(1, appArgv);
}
