// The access data that every page invoke is judged against: which commands
// pages may call, from which pages and in which windows.
//
// Built once before the shell starts and never changed afterwards. The shell
// keeps them behind one lock of its own; the judging functions take const refs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/acl/label_glob.hpp"
#include "shell/acl/manifest.hpp"
#include "shell/acl/origin_pattern.hpp"
#include "shell/url/url.hpp"

namespace shell::acl {

// Where a call comes from: one of the shell's own pages, or a remote page with
// its parsed URL.
class CallerOrigin {
 public:
  static CallerOrigin local() { return CallerOrigin(std::nullopt); }
  static CallerOrigin remote(url::Url page) { return CallerOrigin(std::move(page)); }

  bool is_local() const noexcept { return !page_; }
  // The remote page's URL; null for a local caller.
  const url::Url* remote_url() const noexcept { return page_ ? &*page_ : nullptr; }

 private:
  explicit CallerOrigin(std::optional<url::Url> page) : page_(std::move(page)) {}
  std::optional<url::Url> page_;
};

// The pages a grant entry admits: the shell's local pages, or remote pages whose
// URL a pattern matches.
class GrantOrigin {
 public:
  static GrantOrigin local() { return GrantOrigin(std::nullopt); }
  static GrantOrigin remote(OriginPattern pattern) { return GrantOrigin(std::move(pattern)); }

  bool is_local() const noexcept { return !pattern_; }
  const OriginPattern* remote_pattern() const noexcept { return pattern_ ? &*pattern_ : nullptr; }

  // Local admits only a local caller; remote only a remote caller it matches.
  bool admits(const CallerOrigin& caller) const {
    if (!pattern_) return caller.is_local();
    const url::Url* page = caller.remote_url();
    return page != nullptr && pattern_->matches(*page);
  }

 private:
  explicit GrantOrigin(std::optional<OriginPattern> pattern) : pattern_(std::move(pattern)) {}
  std::optional<OriginPattern> pattern_;
};

// One entry that lets a command through.
struct CommandGrant {
  std::optional<std::uint64_t> scope_id;  // key into AccessAuthority::command_scopes
  std::vector<LabelGlob> windows;         // against the label of the calling web view's window
  std::vector<LabelGlob> webviews;        // against the label of the calling web view
  GrantOrigin origin;

  // A web-view glob that matches decides; failing that, a window glob.
  bool admits_labels(std::string_view window_label, std::string_view webview_label) const noexcept;
};

// Command name ("plugin:updater|check") to its entries, in stored order.
using CommandGrantMap = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

// Scope values that a grant carries to the command it admits.
struct ScopeData {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// A cache of typed scope objects behind its own lock. The failure flag records
// that a holder of the lock failed, after which the contents are not trusted.
// Moving takes the source's contents under its lock and makes a fresh lock.
struct StateStore {
  std::mutex lock;
  bool failed = false;
  std::unordered_map<std::type_index, std::shared_ptr<const void>> values;

  StateStore() = default;
  StateStore(StateStore&& other) {
    std::lock_guard guard(other.lock);
    failed = other.failed;
    values = std::move(other.values);
  }
  StateStore& operator=(StateStore&& other) {
    if (this != &other) {
      std::scoped_lock guard(lock, other.lock);
      failed = other.failed;
      values = std::move(other.values);
    }
    return *this;
  }
};

struct AccessAuthority {
  ManifestMap manifests;  // carried, never read by judging
  CommandGrantMap allowed;
  CommandGrantMap denied;
  std::map<std::uint64_t, ScopeData> command_scopes;
  std::map<std::string, ScopeData> global_scopes;
  std::map<std::uint64_t, StateStore> command_scope_cache;  // one per key of command_scopes
  StateStore global_scope_cache;
  bool has_app_manifest = false;  // a manifest for the application's own commands
};

}  // namespace shell::acl
