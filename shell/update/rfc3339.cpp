/*
 * Parses an RFC 3339 date-time in one pass. A small cursor reads fixed-width digit groups and
 * single separators in order; the fields are then range-checked and converted to a UTC instant in
 * milliseconds. Any error of shape or range gives the same error, which quotes the input.
 */
#include "shell/update/rfc3339.hpp"

#include <optional>
#include <string>

namespace shell::update {
namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  // Reads exactly `count` decimal digits as a number and moves on only when it succeeds, so a
  // failed read leaves the position where it was.
  std::optional<int> digits(std::size_t count) {
    if (text_.size() - pos_ < count) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text_[pos_ + i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    pos_ += count;
    return value;
  }
  bool take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool take_any(std::string_view set) {
    if (pos_ < text_.size() && set.find(text_[pos_]) != std::string_view::npos) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool at_digit() const { return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; }
  bool done() const { return pos_ == text_.size(); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

Result<std::chrono::sys_time<std::chrono::milliseconds>> parse_rfc3339(std::string_view text) {
  using namespace std::chrono;
  const auto bad = [&] { return fail("`" + std::string(text) + "` is not an RFC 3339 date-time"); };
  Reader r(text);
  const auto year = r.digits(4);
  if (!year || !r.take('-')) return bad();
  const auto month = r.digits(2);
  if (!month || !r.take('-')) return bad();
  const auto day = r.digits(2);
  if (!day || !r.take_any("Tt ")) return bad();
  const auto hour = r.digits(2);
  if (!hour || !r.take(':')) return bad();
  const auto minute = r.digits(2);
  if (!minute || !r.take(':')) return bad();
  const auto second = r.digits(2);
  if (!second) return bad();
  int millis = 0;
  if (r.take('.')) {
    if (!r.at_digit()) return bad();
    // Each further digit is worth a tenth of the one before, so ".5" gives 500 and ".123456" gives
    // 123. After the third digit `place` is 0, so the remaining digits are read but add nothing.
    for (int place = 100; r.at_digit(); place /= 10) millis += *r.digits(1) * place;
  }
  int offset_minutes = 0;
  if (!r.take_any("Zz")) {
    int sign = 0;
    if (r.take('+')) sign = 1;
    else if (r.take('-')) sign = -1;
    else return bad();
    const auto oh = r.digits(2);
    if (!oh || !r.take(':')) return bad();
    const auto om = r.digits(2);
    if (!om || *oh > 23 || *om > 59) return bad();
    // The offset is subtracted below, so "14:30:00+02:00" becomes 12:30 UTC and a "-" offset moves
    // the time forward.
    offset_minutes = sign * (*oh * 60 + *om);
  }
  if (!r.done()) return bad();

  const year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                            std::chrono::day(static_cast<unsigned>(*day))};
  // year_month_day::ok refuses impossible days such as 2023-02-30. A second of 60 passes and plain
  // addition carries it into the next minute.
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return bad();
  return sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second) + milliseconds(millis) -
         minutes(offset_minutes);
}

}  // namespace shell::update
