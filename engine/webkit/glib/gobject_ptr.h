// RAII owners for the C objects of GLib, GTK and WebKit.
#pragma once
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Holds one reference to a GObject. Adopt() takes over a reference the caller
// owns (a "transfer full" result); Ref() adds one of its own.
template <typename T>
class GRef {
 public:
  GRef() = default;
  static GRef Adopt(T* aObject) {
    GRef r;
    r.FObject = aObject;
    return r;
  }
  static GRef Ref(T* aObject) {
    GRef r;
    r.FObject = aObject ? static_cast<T*>(g_object_ref(aObject)) : nullptr;
    return r;
  }
  ~GRef() { reset(); }
  GRef(const GRef& aOther) : FObject(aOther.FObject ? static_cast<T*>(g_object_ref(aOther.FObject)) : nullptr) {}
  GRef(GRef&& aOther) noexcept : FObject(std::exchange(aOther.FObject, nullptr)) {}
  GRef& operator=(GRef aOther) noexcept {
    std::swap(FObject, aOther.FObject);
    return *this;
  }
  void reset() {
    if (FObject) g_object_unref(std::exchange(FObject, nullptr));
  }
  T* get() const { return FObject; }
  T* operator->() const { return FObject; }
  explicit operator bool() const { return FObject != nullptr; }

 private:
  T* FObject = nullptr;
};

// A GError out-parameter that frees itself.
class GErrorHolder {
 public:
  GErrorHolder() = default;
  ~GErrorHolder() { g_clear_error(&FError); }
  GErrorHolder(const GErrorHolder&) = delete;
  GErrorHolder& operator=(const GErrorHolder&) = delete;
  GError** out() {
    g_clear_error(&FError);
    return &FError;
  }
  GError* get() const { return FError; }
  explicit operator bool() const { return FError != nullptr; }
  const char* message() const { return FError ? FError->message : ""; }

 private:
  GError* FError = nullptr;
};

// A signal handler that is disconnected when its owner goes away.
class GSignalConnection {
 public:
  GSignalConnection() = default;
  GSignalConnection(gpointer aInstance, const char* aSignal, GCallback aCallback, gpointer aData,
                    GConnectFlags aFlags = GConnectFlags(0))
      : FInstance(aInstance), FId(g_signal_connect_data(aInstance, aSignal, aCallback, aData, nullptr, aFlags)) {
    g_object_add_weak_pointer(G_OBJECT(FInstance), &FInstance);
  }
  ~GSignalConnection() { disconnect(); }
  GSignalConnection(GSignalConnection&& aOther) noexcept { *this = std::move(aOther); }
  GSignalConnection& operator=(GSignalConnection&& aOther) noexcept {
    if (this != &aOther) {
      disconnect();
      if (aOther.FInstance) {
        g_object_remove_weak_pointer(G_OBJECT(aOther.FInstance), &aOther.FInstance);
        FInstance = std::exchange(aOther.FInstance, nullptr);
        FId = std::exchange(aOther.FId, 0);
        g_object_add_weak_pointer(G_OBJECT(FInstance), &FInstance);
      }
    }
    return *this;
  }
  void disconnect() {
    if (FInstance) {
      g_signal_handler_disconnect(FInstance, FId);
      g_object_remove_weak_pointer(G_OBJECT(FInstance), &FInstance);
      FInstance = nullptr;
      FId = 0;
    }
  }

 private:
  gpointer FInstance = nullptr;
  gulong FId = 0;
};

// Main-loop sources that belong to an owner: each runs its function once, and
// those still waiting are removed when the holder goes (or Clear() is called),
// so no source outlives the object its function uses. A function may destroy
// the holder, or post again, from inside its own run.
class GSourceHolder {
 public:
  GSourceHolder() = default;
  ~GSourceHolder() { Clear(); }
  GSourceHolder(const GSourceHolder&) = delete;
  GSourceHolder& operator=(const GSourceHolder&) = delete;

  // Runs aRun from the main loop once aDelayMs have passed (0: at the next
  // iteration that has nothing of higher priority to do).
  void Post(std::function<void()> aRun, guint aDelayMs = 0, int aPriority = G_PRIORITY_DEFAULT) {
    auto* entry = new TEntry{this, 0, std::move(aRun)};
    entry->Id = aDelayMs == 0 ? g_idle_add_full(aPriority, &Dispatch, entry, &Free)
                              : g_timeout_add_full(aPriority, aDelayMs, &Dispatch, entry, &Free);
    FEntries.push_back(entry);
  }
  void Clear() {
    // Removing a source frees its entry: take the list first.
    for (TEntry* entry : std::exchange(FEntries, {})) g_source_remove(entry->Id);
  }
  bool Pending() const { return !FEntries.empty(); }

 private:
  struct TEntry {
    GSourceHolder* Holder;
    guint Id;
    std::function<void()> Run;
  };
  static gboolean Dispatch(gpointer aEntry) {
    auto* entry = static_cast<TEntry*>(aEntry);
    std::erase(entry->Holder->FEntries, entry);
    // The run may end the holder: nothing of it is touched afterwards.
    auto run = std::move(entry->Run);
    run();
    return G_SOURCE_REMOVE;
  }
  static void Free(gpointer aEntry) { delete static_cast<TEntry*>(aEntry); }

  std::vector<TEntry*> FEntries;
};

// One asynchronous GIO call made for an owner that may go away before it
// completes. aAlive is the owner's cancellable, cancelled as the owner goes;
// the call is started with it through aStart(cancellable, callback, data).
// aFinish(source, result, error) always runs, since a call's result must be
// finished to be freed, and returns what it got as a value that owns it;
// aThen(value, error) runs only while the owner lives, and so is the only
// place that may use the owner.
template <typename TStart, typename TFinish, typename TThen>
void GAsyncCall(GCancellable* aAlive, TStart&& aStart, TFinish aFinish, TThen aThen) {
  struct TCall {
    GRef<GCancellable> Alive;
    TFinish Finish;
    TThen Then;
  };
  auto* call = new TCall{GRef<GCancellable>::Ref(aAlive), std::move(aFinish), std::move(aThen)};
  GAsyncReadyCallback ready = [](GObject* aSource, GAsyncResult* aResult, gpointer aCall) {
    std::unique_ptr<TCall> owned(static_cast<TCall*>(aCall));
    GErrorHolder error;
    auto value = owned->Finish(aSource, aResult, error.out());
    if (g_cancellable_is_cancelled(owned->Alive.get())) return;
    owned->Then(std::move(value), error);
  };
  aStart(aAlive, ready, static_cast<gpointer>(call));
}
