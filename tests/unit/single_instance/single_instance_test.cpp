/*
 * Tests the single-instance service over the session D-Bus. It covers bus name and object path
 * derived from the identifier, the ExecuteCallback method the primary serves, hand-over from a
 * second launch, release of the bus name, and the outcome without a bus or with a bad identifier.
 * The primary runs in this test process with an Inbox callback. Other launches run as child
 * processes of the peer program (QELM_SI_PEER) or the gdbus tool (QELM_SI_GDBUS) through run, so
 * answers come from the service's own thread. All tests share one bus name, so a primary must be
 * gone before the next test starts one.
 */
#include "shell/single_instance/single_instance.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "tests/unit/support/temp_dir.hpp"

namespace {

using shell::SingleInstance;
using Outcome = SingleInstance::Outcome;
using test_support::TempDir;
using namespace std::chrono_literals;

constexpr const char* IDENTIFIER = "test.qelm.desktop";

// One callback invocation: the forwarded arguments, the directory and the thread it ran on, which
// tests compare with the main thread.
struct Call {
  std::vector<std::string> argv;
  std::string cwd;
  std::thread::id thread;
};

// Collects the callback's calls, which arrive on the service's bus thread.
class Inbox {
 public:
  // The lambda captures this, so the Inbox must outlive the service holding the callback. Each
  // test declares its Inbox before the primary, so it is destroyed after it.
  SingleInstance::Callback callback() {
    return [this](std::vector<std::string> argv, std::string cwd) {
      std::lock_guard lock(mutex_);
      calls_.push_back({std::move(argv), std::move(cwd), std::this_thread::get_id()});
      changed_.notify_all();
    };
  }
  // Waits up to 10 seconds for at least count calls and returns a copy of all of them. A timeout
  // can return fewer, so callers assert the size themselves.
  std::vector<Call> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return calls_.size() >= count; });
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
};

struct Ran {
  int exit_status = -1;
  std::string out;
};

// Runs a program to its end. The calling (main) thread blocks here meanwhile, so every answer
// a peer gets comes from the service's own thread.
Ran run(const std::vector<std::string>& argv, const std::optional<std::string>& cwd = std::nullopt,
        gchar** envp = nullptr) {
  // args points into the strings of argv, which stay alive until g_spawn_sync returns. The final
  // null ends the list.
  std::vector<gchar*> args;
  for (const auto& a : argv) args.push_back(const_cast<gchar*>(a.c_str()));
  args.push_back(nullptr);
  gchar* out = nullptr;
  gint status = -1;
  GError* error = nullptr;
  Ran ran;
  // A null cwd or envp keeps this process's directory or environment. Stderr is discarded, so only
  // stdout is captured.
  if (!g_spawn_sync(cwd ? cwd->c_str() : nullptr, args.data(), envp, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr,
                    &out, nullptr, &status, &error)) {
    ADD_FAILURE() << "cannot run " << argv[0] << ": " << error->message;
    g_error_free(error);
    return ran;
  }
  ran.out = out ? out : "";
  g_free(out);
  // One trailing newline is removed, so a peer's puts output compares as the bare word.
  if (!ran.out.empty() && ran.out.back() == '\n') ran.out.pop_back();
  // A spawn failure or a child killed by a signal leaves exit_status at -1.
  ran.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

std::unique_ptr<SingleInstance> start_primary(Inbox& inbox) {
  // The primary registers with a fixed argument list and "/" as its directory, neither of which
  // the callback sees.
  auto [outcome, instance] = SingleInstance::start(IDENTIFIER, inbox.callback(), {"primary"}, "/");
  EXPECT_EQ(outcome, Outcome::Primary);
  EXPECT_TRUE(instance);
  return std::move(instance);
}

// Whether the bus reports `name` without an owner within a few seconds.
bool wait_until_unowned(const char* name) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  bool unowned = false;
  // Polls up to 300 times, 10 ms apart, about three seconds. A failed call leaves has_owner TRUE,
  // so errors count as still owned.
  for (int attempt = 0; attempt < 300 && !unowned; ++attempt) {
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    gboolean has_owner = TRUE;
    if (reply) {
      g_variant_get(reply, "(b)", &has_owner);
      g_variant_unref(reply);
    }
    unowned = !has_owner;
    if (!unowned) std::this_thread::sleep_for(10ms);
  }
  g_object_unref(bus);
  return unowned;
}

// The bus name appends ".SingleInstance" to the identifier. The object path turns dots into
// slashes and dashes into underscores, and has one leading slash even when the input already
// starts with one.
TEST(SingleInstanceNames, BusNameAndObjectPathFollowTheIdentifier) {
  struct Case {
    const char* identifier;
    const char* bus_name;
    const char* object_path;
  };
  const Case cases[] = {
      {"a.b-c", "a.b-c.SingleInstance", "/a/b_c/SingleInstance"},
      {"test.qelm.desktop", "test.qelm.desktop.SingleInstance", "/test/qelm/desktop/SingleInstance"},
      {"org.x-y-z.app-1", "org.x-y-z.app-1.SingleInstance", "/org/x_y_z/app_1/SingleInstance"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::single_instance_bus_name(c.identifier), c.bus_name) << c.identifier;
    EXPECT_EQ(shell::single_instance_object_path(c.bus_name), c.object_path) << c.identifier;
  }
  EXPECT_EQ(shell::single_instance_object_path("/already.rooted"), "/already/rooted");
  EXPECT_EQ(shell::single_instance_object_path(".leading"), "/leading");
}

TEST(SingleInstanceService, PrimaryServesExecuteCallbackOffTheMainThread) {
  Inbox inbox;
  auto primary = start_primary(inbox);
  // Calls the method directly with an array of strings and a directory string. gdbus prints the
  // empty reply as "()".
  Ran gdbus = run({QELM_SI_GDBUS, "call", "--session", "--dest", "test.qelm.desktop.SingleInstance", "--object-path",
                   "/test/qelm/desktop/SingleInstance", "--method", "org.SingleInstance.DBus.ExecuteCallback",
                   "['x','--y']", "/tmp"});
  EXPECT_EQ(gdbus.exit_status, 0);
  EXPECT_EQ(gdbus.out, "()");
  auto calls = inbox.wait_for(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"x", "--y"}));
  EXPECT_EQ(calls[0].cwd, "/tmp");
  // The callback ran on the service's thread, because this one was blocked in run.
  EXPECT_NE(calls[0].thread, std::this_thread::get_id());
}

TEST(SingleInstanceService, WrongArgumentsAreRefusedWithoutACall) {
  Inbox inbox;
  auto primary = start_primary(inbox);
  // A single string where an array of strings is expected is refused and never reaches the
  // callback.
  Ran gdbus = run({QELM_SI_GDBUS, "call", "--session", "--dest", "test.qelm.desktop.SingleInstance", "--object-path",
                   "/test/qelm/desktop/SingleInstance", "--method", "org.SingleInstance.DBus.ExecuteCallback", "'x'",
                   "/tmp"});
  EXPECT_NE(gdbus.exit_status, 0);
  // A well-formed call afterwards still arrives, and is the only one.
  run({QELM_SI_GDBUS, "call", "--session", "--dest", "test.qelm.desktop.SingleInstance", "--object-path",
       "/test/qelm/desktop/SingleInstance", "--method", "org.SingleInstance.DBus.ExecuteCallback", "@as []", ""});
  // The later call with an empty array and empty directory is the first and only one recorded, so
  // the refused call left nothing behind.
  auto calls = inbox.wait_for(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].argv.empty());
  EXPECT_EQ(calls[0].cwd, "");
}

TEST(SingleInstanceService, SecondLaunchHandsItsArgumentsAndDirectoryOver) {
  TempDir temp;
  const std::string plain = temp.path().string() + "/work dir";
  const std::string not_utf8 = temp.path().string() + "/\xff";
  std::filesystem::create_directory(plain);
  std::filesystem::create_directory(not_utf8);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string cwd;
    std::vector<std::string> forwarded_args;
    std::string forwarded_cwd;
  };
  // The peer's own argv[0] is forwarded too. Bytes that are not UTF-8 in arguments become U+FFFD
  // (EF BF BD), and a directory that is not UTF-8 is sent as an empty string.
  const Case cases[] = {
      {"plain", {"--flag", "two words", ""}, plain, {"--flag", "two words", ""}, plain},
      {"argument not UTF-8: each bad byte becomes U+FFFD", {"a\xff" "b", "\xc3"}, plain, {"a\xef\xbf\xbd" "b", "\xef\xbf\xbd"}, plain},
      {"directory not UTF-8: sent empty", {"x"}, not_utf8, {"x"}, ""},
  };
  Inbox inbox;
  auto primary = start_primary(inbox);
  // Calls pile up in one Inbox across cases, so each case waits for one more call than the last
  // and checks the newest.
  std::size_t expected_calls = 0;
  for (const auto& c : cases) {
    std::vector<std::string> argv{QELM_SI_PEER};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Ran peer = run(argv, c.cwd);
    EXPECT_EQ(peer.out, "HandedOver") << c.name;
    EXPECT_EQ(peer.exit_status, 0) << c.name;
    auto calls = inbox.wait_for(++expected_calls);
    ASSERT_EQ(calls.size(), expected_calls) << c.name;
    std::vector<std::string> expected_argv{QELM_SI_PEER};
    expected_argv.insert(expected_argv.end(), c.forwarded_args.begin(), c.forwarded_args.end());
    EXPECT_EQ(calls.back().argv, expected_argv) << c.name;
    EXPECT_EQ(calls.back().cwd, c.forwarded_cwd) << c.name;
    EXPECT_NE(calls.back().thread, std::this_thread::get_id()) << c.name;
  }
}

TEST(SingleInstanceService, ThreeLaunchesInARowGiveThreeCalls) {
  Inbox inbox;
  auto primary = start_primary(inbox);
  // Each peer exits before the next starts, and the three calls arrive in launch order.
  for (const char* n : {"1", "2", "3"}) {
    Ran peer = run({QELM_SI_PEER, n});
    EXPECT_EQ(peer.out, "HandedOver");
    EXPECT_EQ(peer.exit_status, 0);
  }
  auto calls = inbox.wait_for(3);
  ASSERT_EQ(calls.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(calls[i].argv, (std::vector<std::string>{QELM_SI_PEER, std::to_string(i + 1)}));
}

TEST(SingleInstanceService, OwnerThatDoesNotAnswerStillEndsTheLaunch) {
  // The name is held by a connection that serves nothing: the call fails, the launch still ends.
  GError* error = nullptr;
  // This connection takes the primary's bus name but exports no object, so a peer's method call
  // gets an error instead of an answer.
  GDBusConnection* holder = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  ASSERT_TRUE(holder) << error->message;
  GVariant* reply = g_dbus_connection_call_sync(
      holder, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "test.qelm.desktop.SingleInstance", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, &error);
  ASSERT_TRUE(reply) << error->message;
  g_variant_unref(reply);
  // The peer still reports HandedOver and exits with 0 rather than waiting or becoming primary.
  Ran peer = run({QELM_SI_PEER});
  EXPECT_EQ(peer.out, "HandedOver");
  EXPECT_EQ(peer.exit_status, 0);
  g_object_unref(holder);
}

TEST(SingleInstanceService, NameIsReleasedWhenTheServiceEnds) {
  Inbox inbox;
  auto primary = start_primary(inbox);
  EXPECT_EQ(run({QELM_SI_PEER}).out, "HandedOver");
  // Destroying the primary ends the service. The earlier peer's call is the only one the Inbox
  // ever sees.
  primary.reset();
  // The bus drops the name with the closed connection; the next launch becomes the owner.
  ASSERT_TRUE(wait_until_unowned("test.qelm.desktop.SingleInstance"));
  Ran peer = run({QELM_SI_PEER});
  // With the name free, the peer becomes primary itself, prints Primary and exits with 2.
  EXPECT_EQ(peer.out, "Primary");
  EXPECT_EQ(inbox.wait_for(1).size(), 1u);
}

TEST(SingleInstanceService, NameIsFreeAsSoonAsTheServiceHasEnded) {
  // A restart starts the new process right after the old one's exit steps: by then the name
  // must be free, or the new process would hand its launch to the one that is ending.
  for (int round = 0; round < 20; ++round) {
    Inbox inbox;
    auto primary = start_primary(inbox);
    primary.reset();
    EXPECT_EQ(run({QELM_SI_PEER}).out, "Primary") << "round " << round;
  }
}

TEST(SingleInstanceService, WithoutASessionBusRunsAsAnOrdinaryInstance) {
  TempDir temp;
  gchar** env = g_get_environ();
  // The bus address names a socket that does not exist inside an empty temporary folder.
  const std::string dead = "unix:path=" + temp.path().string() + "/no-bus-here";
  env = g_environ_setenv(env, "DBUS_SESSION_BUS_ADDRESS", dead.c_str(), TRUE);
  // DISPLAY is removed as well. The launch must end with Unavailable in under three seconds rather
  // than hang.
  env = g_environ_unsetenv(env, "DISPLAY");
  const auto begin = std::chrono::steady_clock::now();
  Ran peer = run({QELM_SI_PEER}, std::nullopt, env);
  const auto took = std::chrono::steady_clock::now() - begin;
  g_strfreev(env);
  EXPECT_EQ(peer.out, "Unavailable");
  EXPECT_LT(took, 3s);
}

TEST(SingleInstanceService, UnusableIdentifierIsUnavailable) {
  // An empty identifier, a label starting with a digit, an empty label and a space each give
  // Unavailable and no instance.
  for (const char* identifier : {"", "1st.label.digit", "double..dot", "has space.x"}) {
    auto [outcome, instance] = SingleInstance::start(identifier, {}, {}, "");
    EXPECT_EQ(outcome, Outcome::Unavailable) << identifier;
    EXPECT_FALSE(instance) << identifier;
  }
}

// current_process_argv reads this test binary's own arguments, and current_process_cwd matches the
// directory the standard library reports.
TEST(SingleInstanceLaunchInfo, ReadsThisProcess) {
  auto argv = shell::current_process_argv();
  ASSERT_FALSE(argv.empty());
  EXPECT_TRUE(argv[0].ends_with("single_instance_test")) << argv[0];
  EXPECT_EQ(shell::current_process_cwd(), std::filesystem::current_path().string());
}

}  // namespace
