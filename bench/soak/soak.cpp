// A long, bounded run of the whole window on the real engine over a local
// site, driven as a user would drive it: navigations (Go, Back, Forward,
// Reload), response captures saved to disk, downloads, login challenges
// answered or cancelled, and the command menu opened and closed.
//
// usage: quillet_soak [NAVIGATIONS]   (run under xvfb-run -a; default 1000)
// The other counts scale with NAVIGATIONS: one capture and save every 5th
// navigation, one download every 20th, one login every 10th and the menu
// every other one (1000 gives 200 / 50 / 100 / 500).
//
// Prints this process's resident memory at the start, after the first 100
// navigations (the baseline for growth), in the middle and at the end, the
// engine processes' memory, the wrapper and dialog objects still alive, and
// every error seen. Exit code 0 when no error was seen; the memory and
// object figures are for the reader to judge.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "dialogs/basic_user_auth_form.h"
#include "engine/webkit/downloads/downloads.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/real_window.h"
#include "tests/support/test_files.h"
#include "tests/support/test_server.h"

namespace {

constexpr int kPages = 40;
constexpr std::int64_t kDownloadSize = 256 * 1024;

long RssKb(pid_t aPid = 0) {
  std::ifstream in(aPid ? "/proc/" + std::to_string(aPid) + "/status" : std::string("/proc/self/status"));
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// The engine's processes descend from this one (the sandbox puts a launcher
// between): every descendant, found through each thread's children.
long DescendantsRssKb(pid_t aPid) {
  long total = 0;
  GDir* tasks = g_dir_open(("/proc/" + std::to_string(aPid) + "/task").c_str(), 0, nullptr);
  while (const char* task = tasks ? g_dir_read_name(tasks) : nullptr) {
    std::ifstream children("/proc/" + std::to_string(aPid) + "/task/" + task + "/children");
    pid_t child = 0;
    while (children >> child) total += std::max(RssKb(child), 0L) + DescendantsRssKb(child);
  }
  if (tasks) g_dir_close(tasks);
  return total;
}

std::string PageBody(int aIndex) {
  std::string links;
  for (int k = 1; k <= 3; ++k) links += "<a href=/page/" + std::to_string((aIndex + k) % kPages) + ">next</a> ";
  return "<!DOCTYPE html><html><head><title>Page " + std::to_string(aIndex) +
         "</title><link rel=stylesheet href=/style.css></head><body><h1>Page " + std::to_string(aIndex) +
         "</h1><img src=/image.png><img src=/image.png?" + std::to_string(aIndex) + "><p>" +
         std::string(2000 + 50 * aIndex, 'w') + "</p>" + links + "</body></html>";
}

class TSoak {
 public:
  TSoak(TQuilletFrm& aWindow, TWebKitBrowser& aBrowser, TScriptedServices& aServices, TTestServer& aServer,
        std::string aFolder)
      : W(aWindow), B(aBrowser), S(aServices), Server(aServer), Folder(std::move(aFolder)) {
    B.OnNavigationCompleted.connect([this](const TCoreWebView2NavigationCompletedEventArgs& a) {
      ++Completions;
      LastStatus = a.HttpStatusCode();
      LastSuccess = a.IsSuccess();
    });
  }

  void Error(const std::string& aWhat) {
    if (Errors.size() < 50) std::fprintf(stderr, "error: %s\n", aWhat.c_str());
    Errors.push_back(aWhat);
  }

  // One navigation through the window; true when it completed with aStatus
  // (-1: any). A page restored from the engine's back/forward cache comes
  // with no HTTP response (code 0), and now and then the engine reports such
  // a restore as cancelled after it has shown the page: history steps are
  // judged by the page they end on instead.
  bool Complete(const std::function<void()>& aStart, const std::string& aWhat, int aStatus = 200) {
    const long before = Completions;
    aStart();
    if (!WaitUntil([&] { return Completions > before; }, 30)) {
      Error("no completion: " + aWhat);
      return false;
    }
    if (aStatus < 0 && !LastSuccess) ++HistoryCancelled;
    if (aStatus >= 0 && LastStatus != aStatus) {
      Error(aWhat + " completed with " + std::to_string(LastStatus) + (LastSuccess ? "" : " (failed)") + " at " +
            B.Source());
      return false;
    }
    ++Navigations;
    return true;
  }

  void Go(int aPage) {
    const std::string url = Server.Url("/page/" + std::to_string(aPage));
    Complete([&] {
      W.SetURLText(url);
      W.GoBtnClick();
    }, url);
  }

  void CaptureAndSave(int aPage, int aRound) {
    const std::string body = PageBody(aPage);
    if (!WaitUntil([&] { return std::string(W.FResourceContents.begin(), W.FResourceContents.end()) == body; }, 10)) {
      Error("page " + std::to_string(aPage) + " not captured");
      return;
    }
    const std::string path = Folder + "/saved-" + std::to_string(aRound % 10) + ".html";
    S.AcceptFile(path);
    W.ClickMenuItem("Saveresourceas1");
    if (ReadFile(path) != body) Error("saved body differs: " + path);
    if (aRound % 4 == 0) W.ClickMenuItem("ShowHTTPheaders1");
  }

  void Download(int aRound) {
    const std::string name = "file-" + std::to_string(aRound) + ".bin";
    const std::string before = W.StatusPanel0();
    B.Navigate(Server.Url("/download/" + std::to_string(aRound)));
    if (!WaitUntil([&] { return W.StatusPanel0() == "Download complete!" && !W.FDownloadOperation; }, 30)) {
      Error("download " + std::to_string(aRound) + " ended as \"" + W.StatusPanel0() + "\"");
      return;
    }
    const std::string path = Folder + "/downloads/" + name;
    if (ReadFile(path) != TTestServer::PatternBytes(kDownloadSize)) Error("downloaded bytes differ: " + name);
    g_unlink(path.c_str());
    W.SetStatusPanel0("");
    ++Downloads;
  }

  static TTBasicUserAuthForm* OpenLoginDialog() {
    TTBasicUserAuthForm* form = nullptr;
    WaitUntil([&] {
      for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
        auto* candidate = dynamic_cast<TTBasicUserAuthForm*>(w);
        if (candidate && candidate->get_visible() && !candidate->OkPressed()) form = candidate;
      }
      return form != nullptr;
    }, 30);
    return form;
  }

  // Every challenge has a realm of its own, so none is answered from the
  // session's remembered credentials. Every third one is cancelled.
  void Login(int aRound) {
    const std::string url = Server.Url("/auth/" + std::to_string(aRound));
    const bool cancel = aRound % 3 == 2;
    const long before = Completions;
    B.Navigate(url);
    TTBasicUserAuthForm* form = OpenLoginDialog();
    if (!form) {
      Error("no login dialog for " + url);
      return;
    }
    form->UsernameEdt->set_text("soak");
    form->PasswordEdt->set_text("pw-" + std::to_string(aRound));
    g_signal_emit_by_name((cancel ? form->CancelBtn : form->OkBtn)->gobj(), "clicked");
    if (!WaitUntil([&] { return Completions > before; }, 30)) {
      Error("no completion after login " + url);
      return;
    }
    if (LastStatus != (cancel ? 0 : 200)) Error(url + " completed with " + std::to_string(LastStatus));
    // The dialog is freed from the main loop once it has closed.
    if (!WaitUntil([&] { return TLiveObjects<TTBasicUserAuthForm>::Alive() == 0; }, 10))
      Error("login dialog still alive after " + url);
    ++Logins;
  }

  void OpenMenu() {
    W.ConfigBtnClick();
    PumpFor(0.002);
    if (!W.PopupMenu1->get_visible()) Error("menu did not open");
    W.PopupMenu1->popdown();
    ++Menus;
  }

  TQuilletFrm& W;
  TWebKitBrowser& B;
  TScriptedServices& S;
  TTestServer& Server;
  std::string Folder;
  long Completions = 0;
  int LastStatus = -1;
  bool LastSuccess = false;
  int HistoryCancelled = 0;
  int Navigations = 0, Downloads = 0, Logins = 0, Menus = 0;
  std::vector<std::string> Errors;
};

void PrintLive(const char* aWhen) {
  std::printf(
      "live objects %s: response views %ld, streams %ld, login args %ld, deferrals %ld, engine downloads %ld, "
      "download wrappers %ld, login dialogs %ld, text viewers %ld\n",
      aWhen, TLiveObjects<TCoreWebView2WebResourceResponseView>::Alive(), TLiveObjects<IStream>::Alive(),
      TLiveObjects<TCoreWebView2BasicAuthenticationRequestedEventArgs>::Alive(),
      TLiveObjects<TCoreWebView2Deferral>::Alive(), TLiveObjects<ICoreWebView2DownloadOperation>::Alive(),
      TLiveObjects<TCoreWebView2DownloadOperation>::Alive(), TLiveObjects<TTBasicUserAuthForm>::Alive(),
      TLiveObjects<TTextViewerFrm>::Alive());
}

}  // namespace

int main(int argc, char** argv) {
  const int navigations = argc > 1 ? std::atoi(argv[1]) : 1000;
  if (navigations < 100) {
    std::fprintf(stderr, "usage: %s [NAVIGATIONS >= 100]\n", argv[0]);
    return 2;
  }
  g_set_prgname("quillet-soak");
  g_setenv("GSK_RENDERER", "cairo", FALSE);
  g_setenv("QUILLET_NO_GPU", "1", FALSE);
  g_setenv("NO_AT_BRIDGE", "1", FALSE);
  gtk_init();
  Gtk::init_gtkmm_internals();

  g_autofree char* folder = g_dir_make_tmp("quillet-soak-XXXXXX", nullptr);
  const std::string downloads = std::string(folder) + "/downloads";
  g_mkdir(downloads.c_str(), 0700);

  TTestServer server;
  for (int i = 0; i < kPages; ++i) server.RouteContent("/page/" + std::to_string(i), "text/html", PageBody(i));
  server.RouteContent("/style.css", "text/css", "body{font:14px sans-serif} h1{color:#246}");
  static const unsigned char kPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d, 0x49, 0x48,
                                       0x44, 0x52, 0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0, 0x1f, 0x15, 0xc4, 0x89,
                                       0, 0, 0, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0,
                                       0xf0, 0x1f, 0, 5, 0, 1, 0xff, 0x89, 0x99, 0x3d, 0x1d, 0, 0, 0, 0, 0x49,
                                       0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  server.RouteContent("/image.png", "image/png", std::string(reinterpret_cast<const char*>(kPng), sizeof kPng));
  const int downloadCount = navigations / 20, loginCount = navigations / 10;
  for (int i = 0; i < downloadCount; ++i)
    server.RouteSlowBody("/download/" + std::to_string(i), kDownloadSize, 64 * 1024, 1, "application/octet-stream",
                         true, {{"Content-Disposition", "attachment; filename=\"file-" + std::to_string(i) + ".bin\""}});
  for (int i = 0; i < loginCount; ++i)
    server.RouteBasicAuth("/auth/" + std::to_string(i), "Realm " + std::to_string(i), "soak",
                          "pw-" + std::to_string(i), "<html><head><title>In</title></head><body>in</body></html>");

  TWebKitLoader loader;
  loader.Ephemeral = true;
  if (!StartLoader(loader)) return 1;
  auto run = std::make_unique<TRealWindow>(loader);
  TWebKitBrowser* browser = &run->Browser;
  TScriptedServices& services = run->Services;
  TQuilletFrm* window = run->Window;
  if (!run->Show()) return 1;
  browser->DownloadsPart()->DownloadFolder = downloads;  // made with the browser

  TSoak soak(*window, *browser, services, server, folder);
  const gint64 started = g_get_monotonic_time();
  const long rssStart = RssKb();
  long rssBaseline = 0, rssMiddle = 0;
  int captures = 0;
  for (int i = 0; i < navigations; ++i) {
    const int page = i % kPages;
    if (i % 25 == 24 && i + 3 <= navigations) {
      // Back, then Forward, then Reload: three of the navigations.
      const std::string here = browser->Source();
      soak.Complete([&] { window->BackBtnClick(); }, "back", -1);
      if (browser->Source() == here) soak.Error("back stayed on " + here);
      soak.Complete([&] { window->ForwardBtnClick(); }, "forward", -1);
      if (browser->Source() != here) soak.Error("forward ended on " + browser->Source() + ", not " + here);
      soak.Complete([&] { window->ReloadBtnClick(); }, "reload");
      if (browser->Source() != here) soak.Error("reload ended on " + browser->Source() + ", not " + here);
      i += 2;
    } else {
      soak.Go(page);
      if (captures * 5 <= i) soak.CaptureAndSave(page, captures++);
    }
    if (soak.Downloads < downloadCount && soak.Downloads * 20 + 10 <= i) soak.Download(soak.Downloads);
    if (soak.Logins < loginCount && soak.Logins * 10 + 5 <= i) soak.Login(soak.Logins);
    while (soak.Menus < navigations / 2 && soak.Menus * 2 <= i) soak.OpenMenu();
    if (!rssBaseline && soak.Navigations >= 100) rssBaseline = RssKb();
    if (!rssMiddle && soak.Navigations >= navigations / 2) rssMiddle = RssKb();
    if (i / 100 != (i + 1) / 100 || i % 100 == 99)
      std::fprintf(stderr, "%d navigations, %ld KiB resident, %zu errors\n", soak.Navigations, RssKb(),
                   soak.Errors.size());
  }
  // Late engine callbacks and the dialogs' posted frees.
  PumpFor(2.0);
  const long rssEnd = RssKb();
  const double seconds = (g_get_monotonic_time() - started) / 1e6;

  std::printf("ran %.0f s: %d navigations (plus %d login loads), %d captures saved, %d downloads, %d logins, "
              "%d menu openings\n",
              seconds, soak.Navigations, soak.Logins, captures, soak.Downloads, soak.Logins, soak.Menus);
  std::printf("resident memory of this process: start %.1f MiB, after 100 navigations %.1f MiB, middle %.1f MiB, "
              "end %.1f MiB; growth after the first 100: %.1f MiB\n",
              rssStart / 1024.0, rssBaseline / 1024.0, rssMiddle / 1024.0, rssEnd / 1024.0,
              (rssEnd - rssBaseline) / 1024.0);
  std::printf("engine processes at the end: %.1f MiB resident in all\n", DescendantsRssKb(getpid()) / 1024.0);
  std::printf("history steps the engine reported as cancelled after showing the page: %d\n", soak.HistoryCancelled);
  std::printf("debug lines %zu, message boxes %zu\n", services.DebugLines.size(), services.Messages.size());
  for (const auto& line : services.DebugLines) soak.Error("debug output: " + line);
  for (const auto& line : services.Messages) soak.Error("message box: " + line);
  PrintLive("with the window open");
  run.reset();
  PumpFor(1.0);
  PrintLive("after the window closed");
  std::printf("errors: %zu\n", soak.Errors.size());
  const std::string cleanup = "rm -rf '" + std::string(folder) + "'";
  (void)std::system(cleanup.c_str());
  return soak.Errors.empty() ? 0 : 1;
}
