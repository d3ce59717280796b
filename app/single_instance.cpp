/*
 * Asks the session bus whether the application's name is owned and, only if so, calls the owner's
 * open action and waits for its reply. Both calls block, each for up to aTimeoutMs, so at the
 * default 5000 a start can wait about ten seconds. They share one GError, which must be null again
 * before the next call.
 */
#include "app/single_instance.h"

#include <gio/gio.h>

namespace SingleInstance {

TOutcome HandOver(const std::optional<std::string>& aAddress, int aTimeoutMs) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_debug("No session bus (%s): Quillet runs on its own", error ? error->message : "");
    g_clear_error(&error);
    return TOutcome::NoBus;
  }
  TOutcome outcome = TOutcome::NoneRunning;
  GVariant* owned = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", kApplicationId), G_VARIANT_TYPE("(b)"),
                                                G_DBUS_CALL_FLAGS_NONE, aTimeoutMs, nullptr, &error);
  // A failed or timed-out query leaves this FALSE and so counts as NoneRunning.
  gboolean running = FALSE;
  if (owned) {
    g_variant_get(owned, "(b)", &running);
    g_variant_unref(owned);
  } else {
    g_clear_error(&error);
  }
  if (running) {
    // GtkApplication's actions: Activate(name, [parameter], platform data).
    GVariantBuilder parameter;
    g_variant_builder_init(&parameter, G_VARIANT_TYPE("av"));
    // No address travels as an empty string, which the action's handler turns back into none.
    g_variant_builder_add(&parameter, "v", g_variant_new_string(aAddress.value_or("").c_str()));
    GVariantBuilder platform;
    g_variant_builder_init(&platform, G_VARIANT_TYPE("a{sv}"));
    // g_variant_new ends both builders and the call consumes the floating result, so neither is
    // freed here.
    GVariant* answer = g_dbus_connection_call_sync(
        bus, kApplicationId, kObjectPath, "org.gtk.Actions", "Activate",
        g_variant_new("(sava{sv})", kOpenAction, &parameter, &platform), nullptr, G_DBUS_CALL_FLAGS_NONE,
        aTimeoutMs, nullptr, &error);
    if (answer) {
      g_variant_unref(answer);
      outcome = TOutcome::HandedOver;
    } else {
      g_message("The running Quillet did not answer (%s); this one runs on its own", error->message);
      g_clear_error(&error);
      outcome = TOutcome::NotAnswering;
    }
  }
  g_object_unref(bus);
  return outcome;
}

}  // namespace SingleInstance
