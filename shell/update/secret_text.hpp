// A text that is wiped from memory when it goes away (passwords). Move-only.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <sodium.h>

namespace shell::update {

class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string text) : text_(std::move(text)) {}
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) { other.wipe(); }
  SecretText& operator=(SecretText&& other) noexcept {
    if (this != &other) {
      wipe();
      text_ = std::move(other.text_);
      other.wipe();
    }
    return *this;
  }
  ~SecretText() { wipe(); }

  std::string_view view() const noexcept { return text_; }
  bool empty() const noexcept { return text_.empty(); }
  std::string& mutable_text() noexcept { return text_; }

 private:
  void wipe() noexcept {
    // Wipe the whole buffer, including what a shorter value left behind.
    text_.resize(text_.capacity());
    if (!text_.empty()) sodium_memzero(text_.data(), text_.size());
    text_.clear();
  }
  std::string text_;
};

}  // namespace shell::update
