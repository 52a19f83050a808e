/*
 * Reads a Range header into one of three answers. A header it cannot use leaves the whole body, a
 * readable range that selects no byte is unsatisfiable, and any other range is clamped to the
 * body, so a Partial result keeps first <= last < size.
 */
#include "byte_range.h"

#include <charconv>

namespace lanternby::host {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// from_chars reports overflow as an error, and comparing end with the end of the text rejects
// trailing characters, so "5x" is not a number.
std::optional<std::uint64_t> parseNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

RangeDecision decideRange(std::optional<std::string_view> header, std::uint64_t size) {
  RangeDecision whole;
  if (!header) return whole;
  std::string_view text = trim(*header);
  if (!text.starts_with("bytes=")) return whole;
  text = trim(text.substr(6));
  if (text.find(',') != std::string_view::npos) return whole;
  std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) return whole;
  std::string_view firstText = trim(text.substr(0, dash));
  std::string_view lastText = trim(text.substr(dash + 1));

  RangeDecision unsatisfiable{RangeDecision::Kind::Unsatisfiable, {}};
  if (firstText.empty()) {
    // "-n": the last n bytes.
    auto suffix = parseNumber(lastText);
    if (!suffix) return whole;
    // Handled before the subtraction below, because size - 1 would wrap around for an empty body.
    if (*suffix == 0 || size == 0) return unsatisfiable;
    // For "-10" of 100 bytes the length is 10 and the range 90 to 99; "-500" is cut to 100 and
    // gives 0 to 99.
    std::uint64_t length = *suffix < size ? *suffix : size;
    return {RangeDecision::Kind::Partial, {size - length, size - 1}};
  }
  auto first = parseNumber(firstText);
  if (!first) return whole;
  std::optional<std::uint64_t> last;
  if (!lastText.empty()) {
    last = parseNumber(lastText);
    // Tested before the size, so a reversed range such as 9-3 is ignored even when it starts past
    // the end.
    if (!last || *last < *first) return whole;
  }
  if (*first >= size) return unsatisfiable;
  // first < size holds here, so size is at least 1 and size - 1 cannot wrap. A range of 90-200 in
  // 100 bytes ends at 99.
  std::uint64_t end = last && *last < size ? *last : size - 1;
  return {RangeDecision::Kind::Partial, {*first, end}};
}

}  // namespace lanternby::host
