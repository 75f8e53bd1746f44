/*
 * Implements the single-instance handshake over the session bus. start validates the names, opens
 * a private connection, exports the ExecuteCallback object, and only then requests the name
 * without queueing. The primary keeps that connection and starts a thread running the private
 * GMainContext the object was exported under, so on_method_call runs there and passes argv and cwd
 * to the callback. A later launch withdraws its object, closes its connection and calls the owner
 * over a fresh one. Service's destructor stops the thread before unregistering and closing, which
 * releases the name.
 */
#include "shell/single_instance/single_instance.hpp"

#include <gio/gio.h>

#include <exception>
#include <optional>
#include <thread>

#include "shell/base/gobject_ptr.hpp"
#include "shell/base/thread_start.hpp"

namespace shell {
namespace {

// These must match the names in INTROSPECTION_XML, which GDBus checks incoming calls against.
constexpr const char* INTERFACE_NAME = "org.SingleInstance.DBus";
constexpr const char* METHOD_NAME = "ExecuteCallback";
constexpr const char* INTROSPECTION_XML =
    "<node>"
    "  <interface name='org.SingleInstance.DBus'>"
    "    <method name='ExecuteCallback'>"
    "      <arg type='as' name='argv' direction='in'/>"
    "      <arg type='s' name='cwd' direction='in'/>"
    "    </method>"
    "  </interface>"
    "</node>";

// A private connection, so that this service's exports and its closing touch no connection
// that other parts of the process share (g_bus_get's singleton would also end the process when
// the bus goes away).
GObjectPtr<GDBusConnection> connect_session_bus() {
  GErrorPtr error;
  GUniquePtr<char> address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  // No session bus address or a failed connect gives an empty pointer; the error is not passed on.
  if (!address) return {};
  // MESSAGE_BUS_CONNECTION makes GDBus register with the bus on connect, so the connection gets a
  // unique name and can own well-known names.
  return GObjectPtr<GDBusConnection>(g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, error.out()));
}

enum class NameReply { Obtained, Owned, Failed };

NameReply request_name(GDBusConnection* connection, const std::string& name) {
  GErrorPtr error;
  // DO_NOT_QUEUE makes the bus answer at once: this connection either becomes the owner or learns
  // the name exists. No replace flag is set, so a running owner is never displaced.
  GUniquePtr<GVariant> reply(g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", name.c_str(), static_cast<guint32>(G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE)),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error.out()));
  // A call that fails (no reply) counts as Failed, so start falls back to Unavailable.
  if (!reply) return NameReply::Failed;
  guint32 code = 0;
  g_variant_get(reply.get(), "(u)", &code);
  switch (code) {
    case 1:  // primary owner
    case 4:  // already the owner
      return NameReply::Obtained;
    case 3:  // exists, and we asked not to queue
      return NameReply::Owned;
    default:  // in queue: cannot happen without queueing; treat as not served
      return NameReply::Failed;
  }
}

void hand_over(const std::string& bus_name, const std::string& path, const std::vector<std::string>& argv,
               const std::string& cwd) {
  // A new connection is needed, because start closed the one used for the name request before
  // calling here.
  auto connection = connect_session_bus();
  if (!connection) return;
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("as"));
  // Each argument is passed through lossy_utf8 again because a D-Bus string must be UTF-8; the
  // count and order of argv are kept.
  for (const auto& arg : argv) g_variant_builder_add(&args, "s", lossy_utf8(arg).c_str());
  const bool cwd_ok = g_utf8_validate_len(cwd.data(), cwd.size(), nullptr);
  GErrorPtr error;
  // NO_AUTO_START keeps the bus from activating a service for the name, so only an owner already
  // running is called; -1 uses the default timeout.
  GUniquePtr<GVariant> reply(g_dbus_connection_call_sync(
      connection.get(), bus_name.c_str(), path.c_str(), INTERFACE_NAME, METHOD_NAME,
      g_variant_new("(as@s)", &args, g_variant_new_string(cwd_ok ? cwd.c_str() : "")), nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, error.out()));
  // The answer is not looked at: the launch is over either way.
  g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
}

}  // namespace

// Holds everything a primary instance keeps alive; start fills it step by step, and the destructor
// tears it down in an order that lets no call run against a half-closed object.
struct SingleInstance::Service {
  Callback callback;
  GObjectPtr<GDBusConnection> connection;
  GUniquePtr<GDBusNodeInfo> node_info;
  guint registration = 0;
  GUniquePtr<GMainContext> context;
  GUniquePtr<GMainLoop> loop;
  std::optional<std::thread> thread;

  ~Service() {
    // The thread is stopped first, so no method call is running while the object is unregistered
    // and the connection closed.
    if (thread) {
      // An idle source rather than g_main_loop_quit: a quit that lands before the thread has
      // entered g_main_loop_run would be forgotten.
      GUniquePtr<GSource> quit(g_idle_source_new());
      g_source_set_callback(
          quit.get(), [](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; },
          loop.get(), nullptr);
      // The attached context holds its own reference to the source, so dropping `quit` at scope
      // end leaves it pending until the loop runs it.
      g_source_attach(quit.get(), context.get());
      // Returns once the loop has quit and the thread has popped the context.
      thread->join();
    }
    // registration is 0 after withdraw_interface or a failed export, so nothing is unregistered
    // twice.
    if (registration) g_dbus_connection_unregister_object(connection.get(), registration);
    // Closing leaves the bus, which releases any name this connection owned.
    if (connection) g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
  }

  static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer user_data) {
    auto* self = static_cast<Service*>(user_data);
    // GDBus has already checked the method and its signature against the introspection data.
    if (g_strcmp0(method, METHOD_NAME) != 0) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                            "no such method");
      return;
    }
    const gchar** strv = nullptr;
    const gchar* cwd = nullptr;
    // "^a&s" yields a newly allocated array whose strings borrow from `parameters`, and "&s" a
    // borrowed cwd; both are valid only while `parameters` lives, so argv copies them.
    g_variant_get(parameters, "(^a&s&s)", &strv, &cwd);
    // The array only: its strings point into `parameters`.
    GUniquePtr<char> array(reinterpret_cast<char*>(strv));
    std::vector<std::string> argv;
    for (const gchar** it = strv; it && *it; ++it) argv.emplace_back(*it);
    // Exceptions must not cross into GLib's C code. Each one becomes a D-Bus error reply, carrying
    // what() for a std::exception.
    try {
      if (self->callback) self->callback(std::move(argv), cwd ? cwd : "");
    } catch (const std::exception& e) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.SingleInstance.DBus.Error.Failed", e.what());
      return;
    } catch (...) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.SingleInstance.DBus.Error.Failed",
                                                 "the callback failed");
      return;
    }
    // nullptr replies with no values, matching the method's empty out-signature; the caller's
    // blocking call returns here.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  // Exports the interface under the private context, so that its calls are dispatched there.
  bool export_interface(const std::string& path) {
    // Kept as a member so the parsed interface data lasts as long as the registration.
    node_info.reset(g_dbus_node_info_new_for_xml(INTROSPECTION_XML, nullptr));
    if (!node_info) return false;
    GDBusInterfaceInfo* interface = g_dbus_node_info_lookup_interface(node_info.get(), INTERFACE_NAME);
    static const GDBusInterfaceVTable vtable = {&Service::on_method_call, nullptr, nullptr, {}};
    context.reset(g_main_context_new());
    // Registration records the caller's thread-default context. Pushing the private one just
    // around it makes that context the dispatch target, and the calling thread's default is
    // restored right after.
    g_main_context_push_thread_default(context.get());
    GErrorPtr error;
    // `this` is the user data, so the Service must keep one address while registered, which the
    // unique_ptr that holds it provides.
    registration = g_dbus_connection_register_object(connection.get(), path.c_str(), interface, &vtable, this,
                                                     nullptr, error.out());
    g_main_context_pop_thread_default(context.get());
    return registration != 0;
  }

  void withdraw_interface() {
    if (registration) g_dbus_connection_unregister_object(connection.get(), registration);
    // Zeroed so the destructor does not unregister again.
    registration = 0;
  }

  void start_thread() {
    // The loop is made before the thread starts, so the thread and the destructor's quit source
    // use the same loop.
    loop.reset(g_main_loop_new(context.get(), FALSE));
    thread.emplace(start_named_thread("single-instance", [this] {
      // The private context is thread-default for the whole run, so sources created during calls
      // attach to it.
      g_main_context_push_thread_default(context.get());
      g_main_loop_run(loop.get());
      g_main_context_pop_thread_default(context.get());
    }));
  }
};

SingleInstance::SingleInstance(std::unique_ptr<Service> service) : service_(std::move(service)) {}

SingleInstance::~SingleInstance() = default;

std::pair<SingleInstance::Outcome, std::unique_ptr<SingleInstance>> SingleInstance::start(
    std::string_view identifier, Callback callback, std::vector<std::string> argv, std::string cwd) {
  const std::string bus_name = single_instance_bus_name(identifier);
  const std::string path = single_instance_object_path(bus_name);
  // Rejects identifiers giving an invalid bus name, a unique-style name (leading ':'), or an
  // invalid path. For example, "1app" gives "1app.SingleInstance", whose first element starts with
  // a digit and is refused.
  if (!g_dbus_is_name(bus_name.c_str()) || g_dbus_is_unique_name(bus_name.c_str()) ||
      !g_variant_is_object_path(path.c_str()))
    return {Outcome::Unavailable, nullptr};

  auto service = std::make_unique<Service>();
  service->callback = std::move(callback);
  service->connection = connect_session_bus();
  if (!service->connection) return {Outcome::Unavailable, nullptr};
  // Export before asking for the name: a launch that sees the name must find the object.
  if (!service->export_interface(path)) return {Outcome::Unavailable, nullptr};

  // Obtained also covers reply code 4, when this connection already owned the name.
  switch (request_name(service->connection.get(), bus_name)) {
    case NameReply::Obtained:
      service->start_thread();
      return {Outcome::Primary, std::unique_ptr<SingleInstance>(new SingleInstance(std::move(service)))};
    case NameReply::Owned:
      // Withdrawing and then resetting makes the destructor, with no thread and no registration,
      // just close the connection. This process thus holds no object and no bus connection while
      // it calls the owner.
      service->withdraw_interface();
      service.reset();
      hand_over(bus_name, path, argv, cwd);
      return {Outcome::HandedOver, nullptr};
    // Failed falls through to Unavailable, so the process runs on its own.
    case NameReply::Failed:
      break;
  }
  return {Outcome::Unavailable, nullptr};
}

}  // namespace shell
