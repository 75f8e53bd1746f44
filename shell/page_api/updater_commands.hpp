// The updater's page commands, answered by UpdaterPageService. The work runs on the shell's
// async runtime, never on the main thread; the answer goes back to the page on the main thread.
//
// | command              | arguments                   | answer                                  |
// |----------------------|-----------------------------|-----------------------------------------|
// | check                | {}                          | null, or { rid, currentVersion, version,|
// |                      |                             |   date, body, rawJson }                 |
// | download             | { onEvent: Channel, rid }   | null once the package is fetched and its|
// |                      |                             |   signature checked; kept with the rid  |
// | install              | { rid }                     | null; an error unless downloaded        |
// | download_and_install | { onEvent: Channel, rid }   | null                                    |
// Progress through onEvent: { event: "Started", data: { contentLength } }, then
// { event: "Progress", data: { chunkLength } } per chunk, then { event: "Finished" }; the
// channel then ends. "plugin:resources|close" drops the update and its package.
// A page may not steer the updater: `headers`, `timeout`, `proxy`, `target` and
// `allowDowngrades: true` are refused (the endpoint, key and version rule are the
// program's). The program is not restarted after a page's installation.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/base/error.hpp"
#include "shell/update/updater.hpp"
#include "shell/update/updater_service.hpp"

namespace shell::page_api {

class Args;

// The updater service with its page commands: the one a program registers when its pages may
// use the updater.
class UpdaterPageService final : public UpdaterService {
 public:
  bool handle_page_command(std::string_view command, Invoke& invoke) override;
};

// The options of a check, download or download_and_install that pages may not give.
Result<void> refuse_updater_options(const Args& args);

// What a check answers to the page for `update` held under `rid`.
nlohmann::json update_metadata(std::uint32_t rid, const update::Update& update);

}  // namespace shell::page_api
