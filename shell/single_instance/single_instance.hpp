// One running instance per user session: the first launch owns a well-known name on the
// D-Bus session bus; a later launch hands its arguments to that owner and ends.
//
// Wire format: bus name `single_instance_bus_name(identifier)`, object path
// `single_instance_object_path(bus name)`, interface "org.SingleInstance.DBus", method
// "ExecuteCallback"(as argv, s cwd), no return values.
//
// Threads: the primary instance serves calls on a thread of its own (the bus thread, named
// "single-instance"), which runs a private GMainContext. Method calls of an exported object are
// dispatched in the context that was thread-default when it was exported, so exporting under
// that private context keeps every call off the main thread and independent of the GTK loop on
// the default context; a main thread blocked in start-up or busy elsewhere still answers.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/single_instance/bus_names.hpp"
#include "shell/single_instance/launch_info.hpp"

namespace shell {

class SingleInstance {
 public:
  // Runs on the bus thread, never on the main thread, once per "ExecuteCallback" call, with the
  // caller's arguments. The caller gets its answer when the callback returns; an exception
  // escaping it becomes a D-Bus error reply to that caller.
  using Callback = std::function<void(std::vector<std::string> argv, std::string cwd)>;

  enum class Outcome {
    Primary,     // this process owns the name and serves the interface; the object is returned
    HandedOver,  // another instance owns the name and was called; the caller should exit 0
    Unavailable  // no usable session bus (or an unusable identifier): run as an ordinary instance
  };

  // Connects to the session bus, exports the interface and requests the name without queueing
  // and without replacing an owner. When the name is owned already, calls "ExecuteCallback" on
  // the owner over a further connection with `argv` (lossily made UTF-8) and `cwd` (sent empty
  // unless valid UTF-8), waits for the answer and reports HandedOver whatever that answer was.
  // Blocks until done; call it from any one thread, typically the main thread at start-up.
  // Only Primary returns an object; it holds the connection and the name until destroyed.
  static std::pair<Outcome, std::unique_ptr<SingleInstance>> start(std::string_view identifier, Callback callback,
                                                                   std::vector<std::string> argv, std::string cwd);

  // Stops the bus thread, withdraws the interface and closes the connection, which releases
  // the name. Not from inside the callback (it would wait for its own thread).
  ~SingleInstance();

  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  struct Service;  // the connection, the exported object and the bus thread

 private:
  explicit SingleInstance(std::unique_ptr<Service> service);
  std::unique_ptr<Service> service_;
};

}  // namespace shell
