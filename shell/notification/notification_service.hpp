// Desktop notifications over org.freedesktop.Notifications on the session bus.
// show() may be called from any thread; it never blocks and reports no outcome.
#pragma once

#include <gio/gio.h>

#include <string>

#include "shell/app/service.hpp"
#include "shell/base/gobject_ptr.hpp"

namespace shell {

struct Notification {
  std::string title;  // empty: the product name
  std::string body;
};

class NotificationService : public Service {
 public:
  std::string_view name() const override { return "notification"; }
  Result<void> init(App& app) override;
  void show(const Notification& notification) const;

 private:
  GObjectPtr<GDBusConnection> bus_;  // absent when there is no session bus: notifications are dropped
  std::string app_name_;
  std::string identifier_;
};

}  // namespace shell
