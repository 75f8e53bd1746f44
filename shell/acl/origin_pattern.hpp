// URL patterns that name the remote pages a grant entry admits.
//
// Thread: any. The compiled pattern is immutable and shared by reference count,
// so copies of an entry carry the same compiled pattern and need no lock.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "shell/base/error.hpp"
#include "shell/url/url.hpp"
#include "shell/url/url_pattern.hpp"

namespace shell::acl {

class OriginPattern {
 public:
  // Compiles a constructor string ("https://*.example.org"). A search or hash
  // left out or empty, and a pathname left out, empty or "/", match anything,
  // so a bare origin admits every page under it.
  static Result<OriginPattern> make(std::string_view text);

  bool matches(const url::Url& page) const;

  const std::string& source() const noexcept { return source_; }

  // The compiled pattern; copies share it.
  const std::shared_ptr<const url::UrlPattern>& compiled() const noexcept { return compiled_; }

 private:
  OriginPattern(std::string source, std::shared_ptr<const url::UrlPattern> compiled)
      : source_(std::move(source)), compiled_(std::move(compiled)) {}

  std::string source_;
  std::shared_ptr<const url::UrlPattern> compiled_;
};

}  // namespace shell::acl
