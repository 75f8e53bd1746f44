/*
 * Runs the tray-state poll loop on its own thread and posts each changed state to the main thread,
 * where apply_polled_state updates the tray.
 */
#include "src/lib/tray_poller.hpp"

#include <optional>
#include <thread>

#include "qelm/settings.hpp"
#include "src/lib/tray_poll.hpp"
#include "src/lib/tray_state.hpp"

namespace qelm {

void apply_polled_state(ApplyPolledStateJob job) { apply_tray_state(job.app, job.state); }

void poll_tray_state(TrayPollerContext context) {
  // One client for the thread's life, so kept-alive connections are reused.
  auto client = make_poll_client();
  const std::string url = tray_endpoint(settings::API_ORIGIN, context.token);
  // This lives only in this loop and starts empty, so the first non-empty state found is always
  // posted and after that only changes are.
  std::string last_state;
  while (true) {
    // A client that could not be made is retried on the next cycle. Either way the loop sleeps for
    // the poll interval, so a failed client does not spin.
    if (client) {
      if (auto state = poll_once(*client, url, last_state)) {
        ApplyPolledStateJob job{context.app, std::move(*state)};
        context.app.run_on_main_thread([job = std::move(job)] { apply_polled_state(job); });
      }
    } else {
      client = make_poll_client();
    }
    std::this_thread::sleep_for(TRAY_POLL_INTERVAL);
  }
}

}  // namespace qelm
