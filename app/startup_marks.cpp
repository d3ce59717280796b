#include "app/startup_marks.h"

#include <gdkmm/frameclock.h>
#include <glib.h>

#include "mainwindow/quillet_frm.h"

TStartupMarks::TStartupMarks() {
  const char* path = g_getenv("QUILLET_BENCH_MARKS");
  if (path && *path) FFile = std::fopen(path, "a");
}

TStartupMarks::~TStartupMarks() {
  for (auto* c : {&FShow, &FRealize, &FCreated, &FNavigation}) c->disconnect();
  if (FView && FLoadHandler) g_signal_handler_disconnect(FView, FLoadHandler);
  if (FView) g_object_remove_weak_pointer(G_OBJECT(FView), reinterpret_cast<gpointer*>(&FView));
  if (FClock && FPaintHandler) g_signal_handler_disconnect(FClock, FPaintHandler);
  if (FClock) g_object_remove_weak_pointer(G_OBJECT(FClock), reinterpret_cast<gpointer*>(&FClock));
  if (FFile) std::fclose(FFile);
}

void TStartupMarks::Mark(const char* aStep) {
  if (!FFile) return;
  // Written at once: the benchmark ends the program without asking.
  std::fprintf(FFile, "%lld %s\n", static_cast<long long>(g_get_monotonic_time()), aStep);
  std::fflush(FFile);
}

void TStartupMarks::Follow(TQuilletFrm& aWindow, TWVBrowser& aBrowser) {
  if (!FFile) return;
  FWindow = &aWindow;
  // Before the window's own show handler, which may create the browser.
  FShow = aWindow.signal_show().connect([this] { Mark("window shown"); }, false);
  FRealize = aWindow.signal_realize().connect([this] {
    FClock = FWindow->get_frame_clock()->gobj();
    g_object_add_weak_pointer(G_OBJECT(FClock), reinterpret_cast<gpointer*>(&FClock));
    FPaintHandler = g_signal_connect(FClock, "after-paint", G_CALLBACK(OnAfterPaint), this);
    MarkNextFrame("window first frame");
  });
  FCreated = aBrowser.OnAfterCreated.connect([this] {
    Mark("browser created");
    // The engine's view is the host's only child once the browser exists.
    Gtk::Widget* child = FWindow->WVWindowParent1Host->get_first_child();
    if (child && WEBKIT_IS_WEB_VIEW(child->gobj())) FollowView(WEBKIT_WEB_VIEW(child->gobj()));
  });
  FNavigation = aBrowser.OnNavigationStarting.connect([this] {
    if (FNavigationMarked) return;
    FNavigationMarked = true;
    Mark("navigation started");
  });
}

void TStartupMarks::FollowView(WebKitWebView* aView) {
  FView = aView;
  g_object_add_weak_pointer(G_OBJECT(FView), reinterpret_cast<gpointer*>(&FView));
  FLoadHandler = g_signal_connect(FView, "load-changed", G_CALLBACK(OnLoadChanged), this);
}

// No redraw is asked for: the step is marked when the window next draws by
// itself, as it does once the engine has something to show.
void TStartupMarks::MarkNextFrame(const char* aStep) { FNextFrameStep = aStep; }

void TStartupMarks::OnLoadChanged(WebKitWebView* aView, WebKitLoadEvent aEvent, gpointer aSelf) {
  auto* self = static_cast<TStartupMarks*>(aSelf);
  if (aEvent == WEBKIT_LOAD_COMMITTED) {
    self->Mark("page committed");
    self->MarkNextFrame("first paint");
  } else if (aEvent == WEBKIT_LOAD_FINISHED) {
    self->Mark("load finished");
    // Only the first page belongs to the start.
    g_signal_handler_disconnect(aView, self->FLoadHandler);
    self->FLoadHandler = 0;
  }
}

void TStartupMarks::OnAfterPaint(GdkFrameClock*, gpointer aSelf) {
  auto* self = static_cast<TStartupMarks*>(aSelf);
  if (!self->FNextFrameStep) return;
  self->Mark(self->FNextFrameStep);
  self->FNextFrameStep = nullptr;
}
