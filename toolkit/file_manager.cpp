/*
 * Runs each request as a chain of asynchronous D-Bus steps: find the bus if none is held, call
 * ShowItems on it, and on an error from either step try the folder opener. Each callback holds the
 * shared state only weakly and gives up when it is gone, so the owner's destruction silences
 * pending requests. Otherwise a request ends in one call of its aDone.
 */
#include "toolkit/file_manager.h"

#include <giomm/appinfo.h>
#include <giomm/cancellable.h>
#include <giomm/file.h>
#include <glibmm/miscutils.h>
#include <glibmm/variant.h>

namespace {

constexpr const char* kName = "org.freedesktop.FileManager1";
constexpr const char* kPath = "/org/freedesktop/FileManager1";
// Long enough for a file manager started on demand by the bus.
constexpr int kTimeoutMs = 10000;

}  // namespace

// What pending answers may reach: gone with the object, so that a late
// answer finds nothing to call.
struct TFileManager::TState {
  // Null until a lookup succeeds when the constructor got no bus; a failed lookup leaves it null,
  // so the next ShowItem tries again.
  Glib::RefPtr<Gio::DBus::Connection> Bus;
  TOpenFolder OpenFolder;
  Glib::RefPtr<Gio::Cancellable> Cancellable = Gio::Cancellable::create();
};

bool TFileManager::OpenWithDefaultHandler(const std::string& aFolderUri, std::string& aError) {
  try {
    if (Gio::AppInfo::launch_default_for_uri(aFolderUri)) return true;
    // The launch can also fail by returning false without throwing, which leaves no message to
    // pass on.
    aError = "the folder could not be opened";
  } catch (const Glib::Error& e) {
    aError = e.what();
  }
  return false;
}

TFileManager::TFileManager(Glib::RefPtr<Gio::DBus::Connection> aBus, TOpenFolder aOpenFolder)
    : FState(std::make_shared<TState>()) {
  FState->Bus = std::move(aBus);
  FState->OpenFolder = std::move(aOpenFolder);
}

// Cancelling ends the pending bus calls early; their callbacks then find the weak pointer expired
// and return without calling aDone.
TFileManager::~TFileManager() { FState->Cancellable->cancel(); }

void TFileManager::ShowItem(const std::string& aPath, TDone aDone) {
  if (FState->Bus) {
    AskFileManager(FState, aPath, std::move(aDone));
    return;
  }
  std::weak_ptr<TState> weak = FState;
  Gio::DBus::Connection::get(
      Gio::DBus::BusType::SESSION,
      [weak, aPath, aDone = std::move(aDone)](Glib::RefPtr<Gio::AsyncResult>& aResult) {
        auto state = weak.lock();
        if (!state) return;
        try {
          state->Bus = Gio::DBus::Connection::get_finish(aResult);
        } catch (const Glib::Error& e) {
          Fallback(state, aPath, aDone, e.what());
          return;
        }
        AskFileManager(state, aPath, aDone);
      },
      FState->Cancellable);
}

void TFileManager::AskFileManager(const std::shared_ptr<TState>& aState, const std::string& aPath, TDone aDone) {
  const auto bus = aState->Bus;
  std::vector<Glib::ustring> uris{Gio::File::create_for_path(aPath)->get_uri()};
  const auto parameters = Glib::VariantContainerBase::create_tuple(
      {Glib::Variant<std::vector<Glib::ustring>>::create(uris), Glib::Variant<Glib::ustring>::create("")});
  std::weak_ptr<TState> weak = aState;
  bus->call(
      kPath, kName, "ShowItems", parameters,
      [weak, bus, aPath, aDone = std::move(aDone)](Glib::RefPtr<Gio::AsyncResult>& aResult) {
        auto state = weak.lock();
        if (!state) return;
        try {
          bus->call_finish(aResult);
        } catch (const Glib::Error& e) {
          // No file manager on the bus (or it refused): the folder instead.
          Fallback(state, aPath, aDone, e.what());
          return;
        }
        aDone(TFileShown::InFileManager, "");
      },
      aState->Cancellable, kName, kTimeoutMs);
}

void TFileManager::Fallback(const std::shared_ptr<TState>& aState, const std::string& aPath, const TDone& aDone,
                            const std::string& aWhy) {
  std::string error;
  const std::string folder = Gio::File::create_for_path(Glib::path_get_dirname(aPath))->get_uri();
  if (aState->OpenFolder && aState->OpenFolder(folder, error)) {
    aDone(TFileShown::FolderOpened, "");
    return;
  }
  // The opener's own error is the later one and wins; the bus error stands in when there is no
  // opener or it left no text.
  aDone(TFileShown::Nothing, error.empty() ? aWhy : error);
}
