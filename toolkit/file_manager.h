// Shows a file where the desktop keeps it: in the desktop's file manager with
// the file selected (the org.freedesktop.FileManager1 D-Bus interface that
// Nautilus, Dolphin, Nemo, Caja and Thunar offer), or else by opening its
// folder with the desktop's default handler for folders. Where neither
// exists the caller is told, to say so in words.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include <giomm/dbusconnection.h>

enum class TFileShown { InFileManager, FolderOpened, Nothing };

class TFileManager {
 public:
  // Opens a folder (a file: URI) with the desktop's default handler; false
  // with aError when there is none or it fails.
  using TOpenFolder = std::function<bool(const std::string& aFolderUri, std::string& aError)>;
  static bool OpenWithDefaultHandler(const std::string& aFolderUri, std::string& aError);

  // aBus: where to look for the file manager; null means the session bus,
  // found when first needed.
  explicit TFileManager(Glib::RefPtr<Gio::DBus::Connection> aBus = {}, TOpenFolder aOpenFolder = OpenWithDefaultHandler);
  virtual ~TFileManager();
  TFileManager(const TFileManager&) = delete;
  TFileManager& operator=(const TFileManager&) = delete;

  // Shows aPath (absolute). aDone runs from the main loop once known, with
  // the way it was shown and, for Nothing, why; never after this object is
  // gone.
  using TDone = std::function<void(TFileShown aHow, const std::string& aError)>;
  virtual void ShowItem(const std::string& aPath, TDone aDone);

 private:
  struct TState;
  static void AskFileManager(const std::shared_ptr<TState>& aState, const std::string& aPath, TDone aDone);
  static void Fallback(const std::shared_ptr<TState>& aState, const std::string& aPath, const TDone& aDone,
                       const std::string& aWhy);
  std::shared_ptr<TState> FState;
};
