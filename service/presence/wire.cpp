/*
 * Builds the JSON that describes accounts and seated people, and turns frames into the text that
 * is sent. Optional details are left out when absent or unsuitable, rather than sent as null.
 * Version comparison and random identifiers sit beside these as independent helpers.
 */
#include "service/presence/wire.h"

#include <random>

#include "service/presence/hub_state.h"
#include "common/text.h"

namespace lanternby::presence {

namespace {

// The casts matter because std::isalpha is undefined for negative char values. Letter case is
// neither checked nor changed.
bool isCountryCode(const std::string& code) {
  return code.size() == 2 && std::isalpha(static_cast<unsigned char>(code[0])) &&
         std::isalpha(static_cast<unsigned char>(code[1]));
}

}  // namespace

Json accountJson(const AccountRecord& account) { return wireAccountJson<Json>(account); }

// Trimming comes before the cut so that leading spaces do not use up the limit. A missing name and
// a blank one both end as the fallback.
std::string shownName(const AccountRecord& account) {
  // Others keep copies of names capped at 80 characters; never send more.
  std::string name = account.displayName ? text::firstCodePoints(text::trim(*account.displayName), 80) : std::string();
  return name.empty() ? "Someone" : name;
}

// `you` is written only when true, so readers must treat its absence as false. An avatar address
// over the cap is dropped whole, since a shortened one would no longer lead to the same image.
Json occupantJson(const Occupancy& occupancy, const AccountRecord& account, bool you) {
  Json out = Json::object();
  out["id"] = occupancy.accountId;
  out["name"] = shownName(account);
  out["seatId"] = occupancy.seatId;
  out["since"] = occupancy.since;
  out["activity"] = toJson(occupancy.activity);
  out["presence"] = presenceStateName(occupancy.presence);
  // Optional members stay within the caps the client's Lately record keeps.
  if (account.avatarUrl && !account.avatarUrl->empty() && account.avatarUrl->size() <= 2048)
    out["avatarUrl"] = *account.avatarUrl;
  if (occupancy.zone) out["zone"] = *occupancy.zone;
  if (account.city) {
    std::string place = text::firstCodePoints(text::trim(*account.city), 80);
    if (!place.empty()) out["place"] = place;
  }
  if (account.country && isCountryCode(*account.country)) out["origin"] = *account.country;
  if (you) out["you"] = true;
  if (occupancy.watching) out["watching"] = toJson(*occupancy.watching);
  return out;
}

// Compact output without spaces; doorwayWith relies on a frame ending in exactly "]}". The replace
// handler substitutes invalid UTF-8, where the default handler would throw.
std::string frameText(const Json& frame) { return frame.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Compares part by part as numbers, so "1.9" is below "1.10". Each part stops at its first
// non-digit: "1.4-beta" reads as 1, 4. Trailing zero parts are dropped, which makes "2.0" equal to
// "2".
bool versionBelow(std::string_view version, std::string_view minimum) {
  auto parts = [](std::string_view text) {
    std::vector<long> numbers;
    std::size_t start = 0;
    // With <=, empty text still passes once and yields a single 0, which is then dropped as a
    // trailing zero.
    while (start <= text.size()) {
      auto end = text.find('.', start);
      if (end == std::string_view::npos) end = text.size();
      long value = 0;
      for (std::size_t i = start; i < end && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min(value * 10 + (text[i] - '0'), 1'000'000'000L);
      numbers.push_back(value);
      start = end + 1;
    }
    while (!numbers.empty() && numbers.back() == 0) numbers.pop_back();
    return numbers;
  };
  return parts(version) < parts(minimum);
}

std::string randomUuid() {
  // Seeded once, on the first call; later calls continue the same sequence.
  static std::mt19937_64 generator = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  std::uniform_int_distribution<unsigned> byte(0, 255);
  unsigned char bytes[16];
  for (auto& b : bytes) b = static_cast<unsigned char>(byte(generator));
  // Both fixed fields must be set before formatting. Here 0xAB becomes 0x4B, so the third group
  // starts with 4.
  bytes[6] = (bytes[6] & 0x0F) | 0x40;  // version 4
  bytes[8] = (bytes[8] & 0x3F) | 0x80;  // RFC 4122 variant
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    // Hyphens before these bytes give groups of 8-4-4-4-12 digits, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 0xF]);
  }
  return out;
}

}  // namespace lanternby::presence
