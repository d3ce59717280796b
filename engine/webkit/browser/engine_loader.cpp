#include "engine/webkit/browser/engine_loader.h"

#include <cerrno>
#include <unistd.h>

#include <glib/gstdio.h>

#include "engine/webkit/browser/profile_folder.h"
#include "common/debug_log.h"

TWVLoader* GlobalWebView2Loader = nullptr;

#ifndef QUILLET_WEBKIT_HELPER_DIR
#define QUILLET_WEBKIT_HELPER_DIR "/usr/lib/x86_64-linux-gnu/webkitgtk-6.0"
#endif

std::string DefaultUserDataFolder() {
  g_autofree char* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return "CustomCache";
  g_autofree char* dir = g_path_get_dirname(exe);
  return ChooseUserDataFolder(dir, g_get_user_data_dir(),
                              [](const std::string& aDir) { return access(aDir.c_str(), W_OK | X_OK) == 0; });
}

namespace {

// Why aFolder cannot hold the profile, in words; empty when it can. Written to
// be sure: a read-only file system, an ACL or a folder of another user all
// show, and root passes where root can write.
std::string ProfileFolderProblem(const std::string& aFolder) {
  if (g_mkdir_with_parents(aFolder.c_str(), 0700) != 0)
    return "The profile folder cannot be created: " + aFolder + " (" + g_strerror(errno) + ").";
  g_autofree char* probe = g_build_filename(aFolder.c_str(), ".quillet-write-XXXXXX", nullptr);
  const int fd = g_mkstemp(probe);
  if (fd < 0) return "The profile folder cannot be written: " + aFolder + " (" + g_strerror(errno) + ").";
  close(fd);
  g_unlink(probe);
  return {};
}

}  // namespace

TWebKitLoader::TWebKitLoader() : EngineHelperFolder(QUILLET_WEBKIT_HELPER_DIR) {}

TWebKitLoader::~TWebKitLoader() = default;

bool TWebKitLoader::StartWebView2() {
  bool ok = true;
  for (const char* helper : {"WebKitWebProcess", "WebKitNetworkProcess"}) {
    g_autofree char* path = g_build_filename(EngineHelperFolder.c_str(), helper, nullptr);
    if (!g_file_test(path, G_FILE_TEST_IS_EXECUTABLE)) {
      AddError(std::string("The engine's helper program is missing: ") + path);
      ok = false;
    }
  }
  if (!Ephemeral) {
    if (UserDataFolder.empty()) {
      AddError("No profile folder was given.");
      ok = false;
    } else if (const std::string why = ProfileFolderProblem(UserDataFolder); !why.empty()) {
      // The engine itself can run: browse in a session that keeps nothing,
      // and let the windows say so, rather than not browse at all.
      Ephemeral = true;
      SetProfileNotice(why + " Nothing of this session (cookies, cache, choices) will be kept.");
      g_warning("%s", ProfileNotice().c_str());
    }
  }
  if (!ok) {
    g_warning("Engine start failed:\n%s", ErrorMessage().c_str());
    return false;
  }
  // The session is made from the main loop, so that the outcome can never be
  // seen before the caller has returned to it.
  FStart.Post([this] { CompleteStart(); });
  return true;
}

void TWebKitLoader::FinishStart() {
  if (!FStart.Pending()) return;
  FStart.Clear();
  CompleteStart();
}

void TWebKitLoader::CompleteStart() {
  if (Ephemeral) {
    FSession = GRef<WebKitNetworkSession>::Adopt(webkit_network_session_new_ephemeral());
  } else {
    g_autofree char* data = g_build_filename(UserDataFolder.c_str(), "data", nullptr);
    g_autofree char* cache = g_build_filename(UserDataFolder.c_str(), "cache", nullptr);
    FSession = GRef<WebKitNetworkSession>::Adopt(webkit_network_session_new(data, cache));
  }
  if (!FSession) {
    AddError("The engine's network session could not be created.");
    return;
  }
  if (!Ephemeral) {
    g_autofree char* exceptions =
        g_build_filename(UserDataFolder.c_str(), TCertificateExceptions::FileBaseName, nullptr);
    FCertificateExceptions = TCertificateExceptions(exceptions, QuilletDebugOutput);
    g_autofree char* filters = g_build_filename(UserDataFolder.c_str(), "ContentFilters", nullptr);
    FContentFilterStore = std::make_unique<TContentFilterStore>(filters);
  }
  FCertificateExceptions.Load();
  if (!FCertificateExceptions.LoadProblem().empty()) AddNotice(FCertificateExceptions.LoadProblem());
  // Favicons must be on before the first load for the page icon to be kept.
  webkit_website_data_manager_set_favicons_enabled(webkit_network_session_get_website_data_manager(FSession.get()),
                                                   TRUE);
  SetInitialized();
}

std::string TWebKitLoader::AvailableBrowserVersion() const {
  if (!Initialized()) return {};
  return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}
