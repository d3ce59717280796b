// The engine loader on WebKitGTK: checks that the engine's helper programs are
// installed and the profile folder is usable, then makes the network session
// (data and cache in the profile folder) from the main loop.
#pragma once
#include <string>

#include <webkit/webkit.h>

#include <memory>

#include "certificates/certificate_exceptions.h"
#include "engine/webkit/contentblock/filter_store.h"
#include "engine/webkit/contentblock/load_gate.h"
#include "engine/wv_loader.h"
#include "engine/webkit/glib/gobject_ptr.h"

class TWebKitLoader final : public TWVLoader {
 public:
  TWebKitLoader();
  ~TWebKitLoader() override;
  bool StartWebView2() override;
  // Completes a started start at once instead of from the main loop. The
  // program calls it when it is ready to see the outcome, so that its window
  // finds the engine ready when shown; the engine's network process then also
  // starts while the toolkit is still starting. Does nothing unless a start
  // is pending.
  void FinishStart();
  std::string AvailableBrowserVersion() const override;
  WebKitNetworkSession* NetworkSession() const { return FSession.get(); }
  // The user's certificate exceptions: they live as long as the session whose
  // allowances they become; the remembered ones are read at start-up.
  TCertificateExceptions& CertificateExceptions() { return FCertificateExceptions; }
  // The content-blocking rules: the gate every page load passes, and the
  // store in the profile ("ContentFilters") they are compiled into (null
  // before the start completed, and for an ephemeral session).
  TContentFilterGate& ContentFilters() { return FContentFilters; }
  TContentFilterStore* ContentFilterStore() { return FContentFilterStore.get(); }

  // Where the engine's helper programs live; tests point it elsewhere.
  std::string EngineHelperFolder;
  // An ephemeral session keeps nothing on disk (tests). The start sets it
  // too when the profile folder cannot be made or written, and says so in
  // ProfileNotice: browsing goes on, keeping nothing.
  bool Ephemeral = false;

 private:
  void CompleteStart();
  GRef<WebKitNetworkSession> FSession;
  TCertificateExceptions FCertificateExceptions;
  TContentFilterGate FContentFilters;
  std::unique_ptr<TContentFilterStore> FContentFilterStore;
  GSourceHolder FStart;
};

// The profile folder "CustomCache" beside the running executable (or in the
// user's data folder when the program is installed where it cannot write).
std::string DefaultUserDataFolder();
