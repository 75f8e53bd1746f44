// The shell's "app" area: what pages may ask about the application itself (main thread).
#pragma once

#include "shell/service.hpp"

namespace shell {

inline constexpr std::string_view SHELL_VERSION = "0.1.0";

class CoreAppService : public Service {
 public:
  std::string_view name() const override { return "app"; }
  Result<void> init(App& app) override;
  bool handle_page_command(std::string_view command, Invoke& invoke) override;

 private:
  App* app_ = nullptr;
};

}  // namespace shell
