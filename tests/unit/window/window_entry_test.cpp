#include <gtest/gtest.h>

#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/base/gobject_ptr.hpp"
#include "shell/window/window_registry.hpp"

namespace {

using shell::GObjectPtr;
using shell::WindowEntry;

// The entries the action's handlers were called for, by address only: a handler left behind
// by a dead entry shows here without reading the freed memory.
std::vector<const void*> called_for;

void on_activate(GSimpleAction*, GVariant*, gpointer entry) { called_for.push_back(entry); }

// Others may hold a window's web view past its entry (a menu bar moves it, WebKit finishes a
// load): the object keeps emitting, and only live entries may be called.
TEST(WindowEntry, ItsHandlersEndWithItWhileTheObjectLivesOn) {
  GObjectPtr<GSimpleAction> action(g_simple_action_new("go", nullptr));
  auto kept = std::make_unique<WindowEntry>();
  auto gone = std::make_unique<WindowEntry>();
  const void* kept_at = kept.get();
  const void* gone_at = gone.get();
  kept->connect(action.get(), "activate", G_CALLBACK(on_activate));
  gone->connect(action.get(), "activate", G_CALLBACK(on_activate));
  gone->connect(action.get(), "activate", G_CALLBACK(on_activate));

  called_for.clear();
  g_action_activate(G_ACTION(action.get()), nullptr);
  EXPECT_EQ(called_for, (std::vector<const void*>{kept_at, gone_at, gone_at}));

  gone.reset();
  called_for.clear();
  g_action_activate(G_ACTION(action.get()), nullptr);
  EXPECT_EQ(called_for, (std::vector<const void*>{kept_at}));

  kept.reset();
  called_for.clear();
  g_action_activate(G_ACTION(action.get()), nullptr);
  EXPECT_TRUE(called_for.empty());
}

// GTK's destroy disposes a window, and an object's disposal takes its handlers; an entry that
// a handle keeps past that leaves them be, without GLib's complaint of an unknown handler.
TEST(WindowEntry, DiesQuietlyAfterItsObjectWasDisposed) {
  std::vector<std::string> complaints;
  const guint log_handler = g_log_set_handler(
      "GLib-GObject", GLogLevelFlags(G_LOG_LEVEL_MASK),
      [](const gchar*, GLogLevelFlags, const gchar* message, gpointer out) {
        static_cast<std::vector<std::string>*>(out)->push_back(message);
      },
      &complaints);
  GObjectPtr<GSimpleAction> action(g_simple_action_new("go", nullptr));
  auto entry = std::make_unique<WindowEntry>();
  entry->connect(action.get(), "activate", G_CALLBACK(on_activate));
  g_object_run_dispose(G_OBJECT(action.get()));
  entry.reset();
  g_log_remove_handler("GLib-GObject", log_handler);
  EXPECT_EQ(complaints, std::vector<std::string>{});
}

}  // namespace
