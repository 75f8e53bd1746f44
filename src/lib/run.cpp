#include "src/lib/run.hpp"

#include <malloc.h>
#include <pthread.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "context/app_context.hpp"
#include "shell/autostart/autostart_service.hpp"
#include "shell/base/fatal.hpp"
#include "shell/notification/notification_service.hpp"
#include "shell/page_api/updater_commands.hpp"
#include "shell/runtime/builder.hpp"
#include "shell/single_instance/single_instance_service.hpp"
#include "src/lib/setup_app.hpp"
#include "src/lib/tray_setup.hpp"
#include "src/lib/window_rules.hpp"

namespace qelm {
namespace {

constexpr std::size_t CONTEXT_THREAD_STACK_SIZE = 8 * 1024 * 1024;
constexpr std::string_view RUN_FAILURE = "error while running QELM desktop: ";

struct ContextThreadResult {
  std::optional<shell::AppContext> context;
};

void* build_context_thread(void* data) {
  auto* result = static_cast<ContextThreadResult*>(data);
  try {
    result->context = build_app_context();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "thread 'context-builder' failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "thread 'context-builder' failed\n");
  }
  return nullptr;
}

// The context is built on a thread of its own with an explicit 8 MiB stack.
class ContextThread {
 public:
  ContextThread() {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, CONTEXT_THREAD_STACK_SIZE);
    int rc = pthread_create(&thread_, &attr, build_context_thread, &result_);
    pthread_attr_destroy(&attr);
    if (rc != 0)
      shell::fatal_exit("unable to create thread with 8MiB stack: " + std::string(std::strerror(rc)) + " (os error " +
                        std::to_string(rc) + ")");
    pthread_setname_np(thread_, "context-builder");
  }
  ContextThread(const ContextThread&) = delete;
  ContextThread& operator=(const ContextThread&) = delete;

  shell::AppContext join() {
    pthread_join(thread_, nullptr);
    if (!result_.context) shell::fatal_exit("the generated application context failed during its creation");
    return std::move(*result_.context);
  }

 private:
  pthread_t thread_{};
  ContextThreadResult result_;
};

[[noreturn]] void start_up() {
  if (::setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1) != 0)
    shell::fatal_exit("failed to set WEBKIT_DISABLE_COMPOSITING_MODE");
  // One malloc arena for every thread of this process: its threads allocate little, and an
  // arena per thread holds on to pages that no one uses again.
  ::mallopt(M_ARENA_MAX, 1);

  shell::Builder builder;
  builder.service(std::make_unique<shell::SingleInstanceService>(on_second_instance));
  builder.service(std::make_unique<shell::NotificationService>());
  builder.service(std::make_unique<shell::AutostartService>());
  builder.service(std::make_unique<shell::page_api::UpdaterPageService>());
  builder.page_command_handler(handle_page_command);
  builder.setup(setup_app);
  builder.on_window_event(hide_on_close);

  ContextThread context_thread;
  // The display does not depend on the context: it is opened while the context is built. Its
  // failure is reported by the build, after the context's own.
  builder.open_display();
  auto context = context_thread.join();
  auto app = builder.build(std::move(context));
  if (!app) shell::fatal_exit(std::string(RUN_FAILURE) + app.error().message);
  shell::run_event_loop(*app);
}

}  // namespace

void run() {
  // A failure thrown anywhere below (a thread the system cannot start, say) ends the process
  // with the program's own report and status, never through std::terminate.
  try {
    start_up();
  } catch (const std::exception& e) {
    shell::fatal_exit(std::string(RUN_FAILURE) + e.what());
  } catch (...) {
    shell::fatal_exit(std::string(RUN_FAILURE) + "an unknown failure");
  }
}

}  // namespace qelm
