// RAII owners for the C objects of GLib, GTK and WebKit.
#pragma once
#include <glib-object.h>

#include <utility>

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
  // The by-value parameter has already copied or moved the source; after the swap it carries the
  // old reference and drops it on return. Self-assignment therefore works: the count goes from 1
  // to 2 and back to 1.
  GRef& operator=(GRef aOther) noexcept {
    std::swap(FObject, aOther.FObject);
    return *this;
  }
  void reset() {
    // The member is null before the unref runs, so a finalizer that gets back to this holder finds
    // it empty and cannot release twice.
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
    // GLib expects the error slot to be null when a call starts; clearing it here lets one holder
    // serve several calls in turn.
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
    // GLib nulls FInstance when the object is disposed of, which turns a later disconnect() into a
    // no-op instead of a call on a dead object.
    g_object_add_weak_pointer(G_OBJECT(FInstance), &FInstance);
  }
  ~GSignalConnection() { disconnect(); }
  GSignalConnection(GSignalConnection&& aOther) noexcept { *this = std::move(aOther); }
  GSignalConnection& operator=(GSignalConnection&& aOther) noexcept {
    if (this != &aOther) {
      disconnect();
      if (aOther.FInstance) {
        // GLib keeps the address of the member itself, so a move has to withdraw the old address
        // and register the new one. Otherwise the object's end would write null into the
        // moved-from holder, perhaps already gone, and leave this one dangling.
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
      // Withdrawn while FInstance still names the object, because GLib would later write to this
      // address even after the holder is destroyed.
      g_object_remove_weak_pointer(G_OBJECT(FInstance), &FInstance);
      FInstance = nullptr;
      FId = 0;
    }
  }

 private:
  gpointer FInstance = nullptr;
  gulong FId = 0;
};
