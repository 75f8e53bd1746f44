// Errors as values: the text a caller may show or pass on.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace shell {

struct Error {
  std::string message;

  Error() = default;
  explicit Error(std::string text) : message(std::move(text)) {}
  const std::string& what() const noexcept { return message; }
};

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error(std::move(text))); }

}  // namespace shell
