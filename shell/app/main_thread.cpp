#include <glib.h>

#include <functional>
#include <memory>

#include "shell/app/app.hpp"
#include "shell/app/app_state.hpp"

namespace shell {
namespace {

gboolean run_posted_job(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_posted_job(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

bool App::on_main_thread() const { return std::this_thread::get_id() == state_->main_thread; }

bool App::run_on_main_thread(std::function<void()> job) const {
  if (state_->loop_ended.load()) return false;
  if (on_main_thread()) {
    job();
    return true;
  }
  // Default priority, not idle: posted jobs must not starve behind redraws; one source
  // per job keeps them in the order they were posted.
  auto* boxed = new std::function<void()>(std::move(job));
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted_job, boxed, free_posted_job);
  return true;
}

}  // namespace shell
