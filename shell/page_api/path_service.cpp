/*
 * Exposes the lexical path operations and the standard-directory lookup as the page commands of
 * the "path" area. Each command reads its arguments through args_of, returns the first argument
 * error unchanged, and otherwise hands the work to path_ops. on_path covers the commands that take
 * one `path`, and as_json turns a Result of text into a Result of JSON. resolve passes in the
 * process's current working directory, and resolve_directory builds a DirectoryEnvironment from
 * the system on every call.
 */
#include "shell/page_api/path_service.hpp"

#include <unistd.h>

#include <memory>

#include "shell/app/app.hpp"
#include "shell/base/gobject_ptr.hpp"
#include "shell/page_api/path_ops.hpp"

namespace shell::page_api {
namespace {

std::string working_directory() {
  // getcwd with a null buffer and size 0 allocates a buffer of the needed size; when it fails, the
  // empty string is passed on instead.
  MallocPtr<char> cwd(::getcwd(nullptr, 0));
  return cwd ? std::string(cwd.get()) : std::string();
}

// A command on one `path` argument.
CommandFn on_path(Result<nlohmann::json> (*op)(const std::string&)) {
  // Only captureless lambdas convert to the function pointer `op`, and each must return
  // Result<nlohmann::json>; normalize and is_absolute spell that type out because their own
  // results are a string and a bool.
  return [op](Invoke& i) -> Result<nlohmann::json> {
    auto path = args_of(i).string("path");
    if (!path) return std::unexpected(path.error());
    return op(*path);
  };
}

template <typename T>
Result<nlohmann::json> as_json(Result<T> value) {
  if (!value) return std::unexpected(value.error());
  return nlohmann::json(std::move(*value));
}

}  // namespace

PathService::PathService(std::shared_ptr<PageApi> api) : AreaService(std::move(api)) {
  commands_ = {
      {"resolve_directory",
       [](Invoke& i) -> Result<nlohmann::json> {
         auto args = args_of(i);
         auto directory = args.u32("directory");
         if (!directory) return std::unexpected(directory.error());
         auto path = args.optional_string("path");
         if (!path) return std::unexpected(path.error());
         auto env = paths::DirectoryEnvironment::from_system(i.app.config().identifier);
         std::optional<std::string_view> tail;
         // The tail only views the argument's text, which lives on in `path` until
         // resolve_directory returns.
         if (*path) tail = **path;
         return as_json(paths::resolve_directory(*directory, tail, env));
       }},
      {"resolve",
       [](Invoke& i) -> Result<nlohmann::json> {
         auto parts = args_of(i).strings("paths");
         if (!parts) return std::unexpected(parts.error());
         return as_json(paths::resolve(*parts, working_directory()));
       }},
      {"join",
       [](Invoke& i) -> Result<nlohmann::json> {
         auto parts = args_of(i).strings("paths");
         if (!parts) return std::unexpected(parts.error());
         return paths::join(*parts);
       }},
      {"normalize", on_path([](const std::string& p) -> Result<nlohmann::json> { return paths::normalize(p); })},
      {"dirname", on_path([](const std::string& p) { return as_json(paths::dirname(p)); })},
      {"extname", on_path([](const std::string& p) { return as_json(paths::extname(p)); })},
      {"is_absolute", on_path([](const std::string& p) -> Result<nlohmann::json> { return paths::is_absolute(p); })},
      {"basename",
       [](Invoke& i) -> Result<nlohmann::json> {
         auto args = args_of(i);
         auto path = args.string("path");
         if (!path) return std::unexpected(path.error());
         auto ext = args.optional_string("ext");
         if (!ext) return std::unexpected(ext.error());
         std::optional<std::string_view> suffix;
         if (*ext) suffix = **ext;
         return as_json(paths::basename(*path, suffix));
       }},
  };
}

}  // namespace shell::page_api
