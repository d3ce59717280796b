// New windows (Ctrl+N, and those a page asks for), closing a window, and the
// places of the find bar and of the bar that says the session keeps nothing.
#include <algorithm>

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <glibmm/main.h>
#include <gtkmm/box.h>

#include "mainwindow/find_bar.h"
#include "mainwindow/quillet_frm.h"

void TQuilletFrm::BindWindows(const Glib::RefPtr<Gtk::Builder>& aBuilder) {
  WVBrowser1.OnNewWindowRequested.connect(sigc::mem_fun(*this, &TQuilletFrm::WVBrowser1NewWindowRequested));
  WVBrowser1.OnWindowCloseRequested.connect(sigc::mem_fun(*this, &TQuilletFrm::WVBrowser1WindowCloseRequested));
  // The find bar sits under the address bar, in code: its content is not
  // part of the fixed design.
  FFindBar = Gtk::make_managed<TFindBar>(WVBrowser1, [this] {
    // No page to take it (not created yet): the keyboard leaves the hidden bar all the same.
    if (!WVWindowParent1Host->child_focus(Gtk::DirectionType::TAB_FORWARD)) unset_focus();
  });
  if (auto* client = aBuilder->get_widget<Gtk::Box>("ClientBox")) client->insert_child_after(*FFindBar, *NavControlPnl);
  // Over the page, in every window, while the engine runs without its
  // profile: the loader knows before any window exists.
  FProfileBar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  FProfileBar->add_css_class("profile-bar");
  FProfileBar->set_margin(4);
  FProfileText = Gtk::make_managed<Gtk::Label>(FLoader.ProfileNotice());
  FProfileText->set_wrap(true);
  FProfileText->set_xalign(0);
  FProfileText->set_hexpand(true);
  auto* close = Gtk::make_managed<Gtk::Button>("Close");
  close->signal_clicked().connect([this] { CloseProfileBar(); });
  FProfileBar->append(*FProfileText);
  FProfileBar->append(*close);
  FProfileBar->set_visible(!FLoader.ProfileNotice().empty());
  if (auto* client = aBuilder->get_widget<Gtk::Box>("ClientBox")) client->insert_child_after(*FProfileBar, *FFindBar);
}

std::string TQuilletFrm::ProfileBarText() const {
  return FProfileBar && FProfileBar->get_visible() ? std::string(FProfileText->get_text()) : std::string();
}

void TQuilletFrm::CloseProfileBar() {
  if (FProfileBar) FProfileBar->set_visible(false);
}

void TQuilletFrm::NewWindowClick() {
  if (FWindows) FWindows->OpenWindow(std::nullopt);
}

void TQuilletFrm::CloseWindowClick() { CloseSoon(); }

void TQuilletFrm::CloseSoon() {
  if (FCloseSoon.connected()) return;
  FCloseSoon = Glib::signal_idle().connect([this] {
    close();
    return false;
  });
}

void TQuilletFrm::Find1Click() { FFindBar->Open(); }

void TQuilletFrm::WVBrowser1NewWindowRequested(TCoreWebView2NewWindowRequestedEventArgs& aArgs) {
  if (!FWindows) return;
  aArgs.Handled = FWindows->OpenRequestedWindow(aArgs);
}

void TQuilletFrm::WVBrowser1WindowCloseRequested() { CloseSoon(); }

std::optional<std::pair<int, int>> TQuilletFrm::FittedWindowSize(const TCoreWebView2WindowFeatures& aFeatures,
                                                                  std::pair<int, int> aChrome,
                                                                  std::pair<int, int> aScreen) {
  if (!aFeatures.HasSize) return std::nullopt;
  // Too small a window would hide its own controls.
  constexpr int kMinWidth = 320, kMinHeight = 120;
  const int width = std::clamp(aFeatures.Width + aChrome.first, kMinWidth, std::max(kMinWidth, aScreen.first));
  const int height = std::clamp(aFeatures.Height + aChrome.second, kMinHeight, std::max(kMinHeight, aScreen.second));
  return std::make_pair(width, height);
}

void TQuilletFrm::ApplyWindowFeatures(const TCoreWebView2WindowFeatures& aFeatures) {
  int screenWidth = 1280, screenHeight = 1024;
  auto monitors = Gdk::Display::get_default()->get_monitors();
  if (monitors->get_n_items() > 0) {
    auto monitor = std::dynamic_pointer_cast<Gdk::Monitor>(monitors->get_object(0));
    if (monitor) {
      Gdk::Rectangle area;
      monitor->get_geometry(area);
      screenWidth = area.get_width();
      screenHeight = area.get_height();
    }
  }
  int minimum = 0, natural = 0, minBase = 0, natBase = 0;
  NavControlPnl->measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, minBase, natBase);
  int chromeHeight = natural;
  StatusBar1->measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, minBase, natBase);
  chromeHeight += natural;
  if (auto size = FittedWindowSize(aFeatures, {0, chromeHeight}, {screenWidth, screenHeight}))
    set_default_size(size->first, size->second);
}
