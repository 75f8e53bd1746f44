/*
 * Keeps JSON values for a single fetch each: put stores a value under the next id, starting at 1,
 * and fetch_channel_data removes and returns it. A second fetch of the same id is therefore
 * rejected.
 */
#include "shell/bridge/channel_data_service.hpp"

#include "shell/bridge/invoke.hpp"

namespace shell {

std::uint64_t ChannelDataService::put(nlohmann::json data) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_id_++;
  pending_.emplace(id, std::move(data));
  return id;
}

bool ChannelDataService::handle_page_command(std::string_view command, Invoke& invoke) {
  if (command != "fetch_channel_data") return false;
  const auto* args = std::get_if<nlohmann::json>(&invoke.payload);
  // Byte payloads, non-objects, and negative or fractional ids are rejected; true is still
  // returned because the command belongs to this service.
  if (!args || !args->is_object() || !args->contains("id") || !args->at("id").is_number_unsigned()) {
    invoke.reject("fetch_channel_data expects {\"id\": <number>}");
    return true;
  }
  const auto id = args->at("id").get<std::uint64_t>();
  nlohmann::json data;
  {
    std::lock_guard lock(mutex_);
    auto it = pending_.find(id);
    if (it == pending_.end()) {
      invoke.reject("no channel data with id " + std::to_string(id));
      return true;
    }
    data = std::move(it->second);
    pending_.erase(it);
  }
  invoke.resolve(std::move(data));
  return true;
}

}  // namespace shell
