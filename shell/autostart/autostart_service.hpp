// The start-on-login service: an XDG autostart entry named after the product, starting the
// running executable (or the AppImage file) with no arguments. Main thread.
#pragma once

#include <memory>

#include "shell/app/service.hpp"

namespace shell {

class Autostart;

class AutostartService : public Service {
 public:
  AutostartService();
  ~AutostartService() override;
  std::string_view name() const override { return "autostart"; }
  Result<void> init(App& app) override;

  Result<bool> is_enabled() const;
  Result<void> enable() const;
  Result<void> disable() const;

 private:
  std::unique_ptr<Autostart> entry_;
};

}  // namespace shell
