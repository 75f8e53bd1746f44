// The single-instance service: acts while the application is built. A second launch calls
// the running instance over the session bus and the process exits 0; the first serves the
// callback on the service's own bus thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app/app.hpp"
#include "shell/app/service.hpp"

namespace shell {

class SingleInstance;

class SingleInstanceService : public Service {
 public:
  // Runs on the bus thread, never on the main thread.
  using Callback = std::function<void(const App& app, std::vector<std::string> argv, std::string cwd)>;

  explicit SingleInstanceService(Callback callback);
  ~SingleInstanceService() override;
  std::string_view name() const override { return "single-instance"; }
  Result<void> init(App& app) override;
  void on_exit() override;  // releases the name, so that a restarted program can take it

 private:
  Callback callback_;
  std::unique_ptr<SingleInstance> instance_;
};

}  // namespace shell
