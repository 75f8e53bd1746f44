/*
 * Assembles the application and runs its GTK main loop. Builder gathers services, the page command
 * handler, the set-up hook and window-event listeners into one shared AppState. build opens the
 * display, puts the shell's page areas and the channel-data service ahead of the registered
 * services, and initialises each in turn. run_event_loop queues a one-time high-priority idle
 * callback that creates the configured windows and runs the asset setup and the set-up hook. It
 * then turns SIGTERM, SIGINT and SIGHUP into exit(0) and blocks in gtk_main until quit_loop ends
 * it.
 */
#include "shell/runtime/builder.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/random.h>

#include <array>
#include <cstdio>

#include "shell/app/app_state.hpp"
#include "shell/assets/asset_provider.hpp"
#include "shell/base/fatal.hpp"
#include "shell/base/hex.hpp"
#include "shell/base/this_process.hpp"
#include "shell/bridge/channel_data_service.hpp"
#include "shell/page_api/area_service.hpp"
#include "shell/window/window_registry.hpp"

namespace shell {
namespace {

// getrandom may fill fewer bytes than asked, so the loop keeps calling until all 16 bytes are set
// and only then hex-encodes them.
std::string random_hex_key() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n > 0) filled += static_cast<std::size_t>(n);
  }
  return hex_encode(bytes);
}

// Runs once as the loop's first work: G_SOURCE_REMOVE drops the source, and its destroy notify
// frees the heap shared_ptr. Windows are created in config order before the asset provider and the
// hook run, so both can see them. Any failure ends the process through fatal_exit.
gboolean on_first_ready(gpointer data) {
  auto* state = static_cast<std::shared_ptr<AppState>*>(data);
  App app(*state);
  for (const auto& window : app.config().app_settings.windows) {
    auto built = WebviewWindowBuilder(app, window.label, window.url).title(window.title).build();
    if (!built) fatal_exit("Failed to setup app: " + built.error().message);
  }
  if ((*state)->context.assets) (*state)->context.assets->setup(app);
  if ((*state)->setup) {
    auto result = (*state)->setup(app);
    if (!result) fatal_exit("Failed to setup app: error encountered during setup hook: " + result.error().message);
  }
  return G_SOURCE_REMOVE;
}

// The end of a desktop session (SIGTERM, SIGHUP) or a Ctrl+C ends the program as Quit does,
// so the trays and their picture files go with it and the status is 0.
gboolean on_session_end_signal(gpointer data) {
  // The watch stays installed (G_SOURCE_CONTINUE), so a repeated signal asks for the exit again.
  App(*static_cast<std::shared_ptr<AppState>*>(data)).exit(0);
  return G_SOURCE_CONTINUE;
}

// Each of the three watches gets its own heap copy of the shared_ptr, freed by its destroy notify,
// so the state stays alive as long as any handler can run.
void watch_session_end_signals(const std::shared_ptr<AppState>& state) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    g_unix_signal_add_full(G_PRIORITY_HIGH, signal, on_session_end_signal, new std::shared_ptr<AppState>(state),
                           [](gpointer p) { delete static_cast<std::shared_ptr<AppState>*>(p); });
}

}  // namespace

Builder::Builder() : state_(std::make_shared<AppState>()) {
  state_->invoke_key = random_hex_key();
  // What the program is started from, read before anything (an update) can replace the file.
  this_process();
}

Builder& Builder::service(std::unique_ptr<Service> service) {
  services_.push_back(std::move(service));
  return *this;
}

Builder& Builder::page_command_handler(PageCommandHandler handler) {
  state_->page_command_handler = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  state_->setup = std::move(hook);
  return *this;
}

Builder& Builder::on_window_event(WindowEventListener listener) {
  window_registry(App(state_)).listeners.push_back(std::move(listener));
  return *this;
}

void Builder::open_display() {
  // display_opened_ is set on the first call whatever the outcome, so a failed gtk_init_check is
  // not retried and build reports it.
  if (!display_opened_) display_opened_ = gtk_init_check(nullptr, nullptr) != FALSE;
}

Result<App> Builder::build(AppContext context) {
  state_->main_thread = std::this_thread::get_id();
  state_->context = std::move(context);
  open_display();
  if (!*display_opened_) return fail("failed to initialise GTK: cannot open display");

  App app(state_);
  // The shell's own areas come first; they act on nothing while the application is built.
  services_.insert(services_.begin(), std::make_unique<ChannelDataService>());
  // Both insertions go to the front, the areas last, so init order is areas, ChannelDataService,
  // then registered services. With areas P1, P2 and registered A, B, the order is P1, P2,
  // ChannelDataService, A, B.
  auto areas = page_api::make_page_api_services();
  services_.insert(services_.begin(), std::make_move_iterator(areas.begin()), std::make_move_iterator(areas.end()));
  // Services act in registration order; the single-instance one may end the process here.
  for (auto& service : services_) {
    // Each service moves into the state before its init. On failure, that service and the ones
    // before it stay in state_->services, while later ones remain here.
    state_->services.push_back(std::move(service));
    auto initialised = state_->services.back()->init(app);
    if (!initialised)
      return fail("failed to initialise service `" + std::string(state_->services.back()->name()) +
                  "`: " + initialised.error().message);
  }
  services_.clear();
  return app;
}

void run_event_loop(App app) {
  // Freed by the destroy notify once on_first_ready returns G_SOURCE_REMOVE.
  auto* state = new std::shared_ptr<AppState>(app.state());
  g_idle_add_full(G_PRIORITY_HIGH, on_first_ready, state,
                  [](gpointer p) { delete static_cast<std::shared_ptr<AppState>*>(p); });
  // Quits only while gtk_main is running, so a request before the loop starts or after it ends
  // does nothing.
  app.state()->quit_loop = [] {
    if (gtk_main_level() > 0) gtk_main_quit();
  };
  watch_session_end_signals(app.state());
  // loop_running brackets gtk_main, so it is true only while the loop is live.
  app.state()->loop_running = true;
  gtk_main();
  app.state()->loop_running = false;
  // Hands over the exit code recorded by the request that ended the loop, read after gtk_main has
  // returned.
  finish_process(*app.state(), app.state()->exit_code.load());
}

}  // namespace shell
