/*
 * Reads the app's name and desktop identifier at init, then sends each notification as a
 * fire-and-forget Notify call.
 */
#include "shell/notification/notification_service.hpp"

#include "shell/app/app.hpp"

namespace shell {

Result<void> NotificationService::init(App& app) {
  identifier_ = app.config().identifier;
  app_name_ = app.config().product_name.value_or(app.package_info().name);
  GErrorPtr error;
  // A failed bus lookup still lets init succeed and leaves bus_ empty.
  bus_ = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  return {};
}

void NotificationService::show(const Notification& notification) const {
  if (!bus_) return;
  // An empty title falls back to the product name, or to the package name when no product name is
  // configured.
  const std::string& title = notification.title.empty() ? app_name_ : notification.title;
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(identifier_.c_str()));
  GVariant* no_actions = g_variant_new_array(G_VARIANT_TYPE_STRING, nullptr, 0);
  // The arguments follow Notify's signature: replaces-id 0 asks for a new notification, the icon
  // is empty, there are no actions, and expiry -1 leaves the timeout to the server.
  GVariant* args = g_variant_new("(susss@asa{sv}i)", app_name_.c_str(), 0u, "", title.c_str(),
                                 notification.body.c_str(), no_actions, &hints, -1);
  // Sent by GDBus's own worker thread; no reply is awaited.
  g_dbus_connection_call(bus_.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                         "org.freedesktop.Notifications", "Notify", args, nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         nullptr, nullptr, nullptr);
}

}  // namespace shell
