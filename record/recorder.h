// Feeds the record from the browsers' request events: the same events the
// network log gets, so the record holds what the log shows, for every window
// whether or not its log is open. A top-level navigation begins a visit;
// each request is written when it ends.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include <glibmm/dispatcher.h>
#include <sigc++/sigc++.h>

#include "engine/network_events.h"
#include "record/record_store.h"

class TWVBrowser;

// One browser's part: lives as long as the window's browser, and no longer.
class TRecordFollower : public sigc::trackable {
 public:
  TRecordFollower(TRecordStore& aStore, TWVBrowser& aBrowser, std::int64_t aWindow, const bool& aEnabled);
  // Requests still under way are written as cancelled.
  ~TRecordFollower();
  TRecordFollower(const TRecordFollower&) = delete;
  TRecordFollower& operator=(const TRecordFollower&) = delete;

  // Off: nothing this window does is written (a private window).
  bool Recording = true;
  std::int64_t Window() const { return FWindow; }

  void Started(const TNetworkRequestStarted& aEvent);
  void Responded(const TNetworkResponseArrived& aEvent);
  void Finished(const TNetworkRequestFinished& aEvent);

 private:
  struct TOpenRequest {
    std::uint64_t Visit = 0;
    std::int64_t StartMonotonicUs = 0;
    std::int64_t ResponseMonotonicUs = -1;
    TRecordRequest Row;
  };
  bool Active() const { return Recording && FEnabled; }
  void Write(TOpenRequest& aOpen, const TNetworkRequestFinished& aEvent);
  void NavigationCompleted(const TCoreWebView2NavigationCompletedEventArgs& aArgs);
  void TitleChanged();

  TRecordStore& FStore;
  TWVBrowser& FBrowser;
  std::int64_t FWindow;
  const bool& FEnabled;
  std::uint64_t FVisit = 0;  // the store's token of the page now shown
  std::string FVisitSite;
  std::string FTitle;
  std::unordered_map<std::uint64_t, TOpenRequest> FOpen;
};

class TRecorder {
 public:
  // <aProfileFolder>/record.sqlite
  explicit TRecorder(const std::string& aProfileFolder);
  explicit TRecorder(TRecordOptions aOptions);
  ~TRecorder();
  TRecorder(const TRecorder&) = delete;
  TRecorder& operator=(const TRecorder&) = delete;

  // Records aBrowser's requests until the follower goes; it must go before
  // aBrowser does.
  std::unique_ptr<TRecordFollower> Follow(TWVBrowser& aBrowser);
  TRecordStore& Store() { return *FStore; }
  // "Keep a record": off, no window writes anything.
  bool Enabled = true;
  // The store's state, told on the main loop.
  sigc::signal<void(const TRecordStatus&)> OnStatusChanged;

 private:
  void StatusArrived();

  Glib::Dispatcher FStatusDispatcher;
  std::mutex FStatusMutex;
  std::optional<TRecordStatus> FPendingStatus;
  std::unique_ptr<TRecordStore> FStore;
  std::int64_t FNextWindow = 1;
};
