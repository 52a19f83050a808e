/*
 * Turns the service's JSON into checked profile values and sends the requests that produce it. The
 * readers work from the outside in, and the first broken rule gives up the whole record, so
 * callers get a complete value or nothing. The requests turn that "nothing" into
 * kInvalidPublicProfile and pass transport errors on unchanged. The link reader serves both the
 * profile and the answer to a link change, so both obey the same rules.
 */
#include "public_profile.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "interface/core/api/json_fields.h"
#include "common/text.h"

namespace lanternby {

namespace jf = json_fields;

namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// 2^53 - 1: up to here a double holds each whole number exactly, so the cast in safeCount loses
// nothing.
constexpr double kMaxSafeInteger = 9007199254740991.0;

std::optional<long long> safeCount(const Json* value) {
  auto number = jf::finiteNumberOf(value);
  // The range is checked before the cast, because casting a double that does not fit a long long
  // is undefined. 10 passes, while -1 and 1.5 give nothing.
  if (!number || *number < 0 || *number > kMaxSafeInteger || std::floor(*number) != *number) return std::nullopt;
  return static_cast<long long>(*number);
}

// Null, absent or text; anything else breaks the rule.
bool optionalText(const Json& object, std::string_view key, std::optional<std::string>& out) {
  const Json* value = jf::member(object, key);
  // Success without touching `out`, so the caller's field keeps its initial empty state.
  if (!value || value->is_null()) return true;
  if (!value->is_string()) return false;
  out = value->get<std::string>();
  return true;
}

std::optional<ProfileHistory> readHistory(const Json* value) {
  if (!value || !value->is_object()) return std::nullopt;
  auto visible = jf::boolean(*value, "visible");
  auto since = jf::text(*value, "recordedSince");
  if (!visible || !since || !isCalendarDate(*since)) return std::nullopt;
  ProfileHistory history;
  history.visible = *visible;
  history.recordedSince = *since;
  // A hidden history ends here, before the counts and days are looked at: they may be missing, and
  // if sent they are neither checked nor kept.
  if (!history.visible) return history;
  auto total = safeCount(jf::member(*value, "totalDays"));
  const Json* days = jf::member(*value, "days");
  auto sharingNow = jf::boolean(*value, "sharingNow");
  // The array size is checked before the loop, so an overlong list is refused without reading its
  // days: 91 pass, 92 do not.
  if (!total || !days || !days->is_array() || days->size() > kHistoryDaysMax || !sharingNow) return std::nullopt;
  // The set does two jobs: a failed insert reveals a repeated date, and its order gives the
  // ascending list that the view walks from the end.
  std::set<std::string> seen;
  for (const Json& day : *days) {
    if (!day.is_string() || !isCalendarDate(day.get<std::string>())) return std::nullopt;
    if (!seen.insert(day.get<std::string>()).second) return std::nullopt;
  }
  history.days.assign(seen.begin(), seen.end());  // ISO dates sort as text
  history.totalDays = *total;
  history.sharingNow = *sharingNow;
  // Absent or null means the count is unknown and stays unset. A value that is present but not a
  // whole, non-negative count refuses the history.
  if (const Json* shared = jf::member(*value, "sharedDays"); shared && !shared->is_null()) {
    history.sharedDays = safeCount(shared);
    if (!history.sharedDays) return std::nullopt;
  }
  return history;
}

}  // namespace

bool isAccountId(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !isHex(text[i])) return false;
  }
  char version = text[14];
  // Setting bit 0x20 lower-cases a hex letter ('A' becomes 'a') and leaves a digit as it is. In
  // fdf434c7-88d2-4ec0-8555-305e3e849e1e the version at index 14 is '4' and the variant at index
  // 19 is '8'.
  char variant = static_cast<char>(text[19] | 0x20);
  return version >= '1' && version <= '5' && (variant == '8' || variant == '9' || variant == 'a' || variant == 'b');
}

bool isCalendarDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  // All eight digits are proved first, so std::stoi below cannot throw and the subtractions give 0
  // to 9.
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  int year = std::stoi(std::string(text.substr(0, 4)));
  int month = (text[5] - '0') * 10 + (text[6] - '0');
  int day = (text[8] - '0') * 10 + (text[9] - '0');
  // The month must be in range before it indexes kDays.
  if (month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // For 2026-02-30 the limit is 28, so it is refused; 2000-02-29 passes because 2000 divides by
  // 400.
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::optional<ProfileLink> readProfileLink(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto provider = jf::text(value, "provider");
  auto url = jf::text(value, "url");
  auto label = jf::text(value, "label");
  if (!provider || !url || !label || !isProfileLinkProvider(*provider)) return std::nullopt;
  if (text::codePointCount(*url) > kProfileLinkUrlMax || text::codePointCount(*label) > kProfileLinkLabelMax)
    return std::nullopt;
  // Kept only in its normalised https form, the one the shared rules give.
  auto recognised = recognizeLink(*url);
  if (!recognised || recognised->url != *url) return std::nullopt;
  return ProfileLink{*provider, *label, *url};
}

std::optional<std::vector<ProfileLink>> readProfileLinks(const Json* value) {
  // A missing list is an error, but an empty array is valid and gives an empty vector.
  if (!value || !value->is_array() || value->size() > kProfileLinksMax) return std::nullopt;
  std::vector<ProfileLink> links;
  for (const Json& entry : *value) {
    auto link = readProfileLink(entry);
    if (!link) return std::nullopt;
    links.push_back(std::move(*link));
  }
  return links;
}

// Both callbacks are called only during this call, so they may capture locals by reference.
// parseDate serves just as a test here: joinedAt is stored as the text received.
std::optional<PublicProfile> readPublicProfile(
    const Json& value, const std::function<std::string(std::string_view)>& avatarAddress,
    const std::function<std::optional<double>(std::string_view)>& parseDate) {
  if (!value.is_object()) return std::nullopt;
  PublicProfile profile;
  auto id = jf::text(value, "id");
  auto name = jf::text(value, "name");
  auto joined = jf::text(value, "joinedAt");
  // Each optional is tested before it is dereferenced, so the order of these conditions matters.
  if (!id || !isAccountId(*id) || !name || text::trim(*name).empty() || text::codePointCount(*name) > kProfileNameMax ||
      !joined || !parseDate(*joined))
    return std::nullopt;
  profile.id = *id;
  profile.name = *name;
  profile.joinedAt = *joined;
  if (!optionalText(value, "avatarUrl", profile.avatarUrl) || !optionalText(value, "city", profile.city) ||
      !optionalText(value, "country", profile.country))
    return std::nullopt;
  // Only the length is checked and the letter case is kept, so users of the code must set the case
  // they need.
  if (profile.country && profile.country->size() != 2) return std::nullopt;
  if (profile.avatarUrl) profile.avatarUrl = avatarAddress(*profile.avatarUrl);
  auto links = readProfileLinks(jf::member(value, "links"));
  auto history = readHistory(jf::member(value, "history"));
  if (!links || !history) return std::nullopt;
  profile.links = std::move(*links);
  profile.history = std::move(*history);
  return profile;
}

void ServiceProfilesApi::get(std::string_view accountId, std::function<void(Result<PublicProfile>)> done) {
  m_api.request("/v1/profiles/" + text::encodeUriComponent(accountId), {},
                [this, alive = m_liveness.token(), done = std::move(done)](Result<Json> body) {
                  // The callback uses m_auth and m_platform through `this`, so the token is tested
                  // first. When the API object is gone, `done` is not called at all.
                  if (!alive.isAlive()) return;
                  if (!body) return done(body.error());
                  const Json* record = jf::member(*body, "profile");
                  auto profile =
                      record ? readPublicProfile(
                                   *record, [this](std::string_view address) { return m_auth.avatarAddress(address); },
                                   [this](std::string_view date) { return m_platform.intl.parseDate(date); })
                             : std::nullopt;
                  if (!profile) return done(makeError(kInvalidPublicProfile));
                  done(std::move(*profile));
                });
}

void ServiceProfilesApi::replaceLinks(const std::vector<std::string>& urls,
                                      std::function<void(Result<std::vector<ProfileLink>>)> done) {
  // Starts as an array, so an empty list of urls is sent as [] and not as null.
  Json links = Json::array();
  for (const std::string& url : urls) links.push_back(Json{{"url", url}});
  RequestOptions options;
  options.method = "PUT";
  options.body = writeJson(Json{{"links", links}});
  // Captures `done` but not `this`, so the answer is still delivered if this object has gone. The
  // links reported are those in the answer, with the provider and label that were not sent.
  m_api.request("/v1/me/profile-links", std::move(options), [done = std::move(done)](Result<Json> body) {
    if (!body) return done(body.error());
    auto stored = readProfileLinks(jf::member(*body, "links"));
    if (!stored) return done(makeError(kInvalidPublicProfile));
    done(std::move(*stored));
  });
}

void ServiceProfilesApi::setHistoryVisible(bool visible, std::function<void(Result<bool>)> done) {
  RequestOptions options;
  options.method = "PUT";
  options.body = writeJson(Json{{"visible", visible}});
  m_api.request("/v1/me/profile-history", std::move(options), [done = std::move(done)](Result<Json> body) {
    if (!body) return done(body.error());
    // Reports the visibility the service answered with, which callers should use in place of the
    // value they asked for.
    auto stored = jf::boolean(*body, "visible");
    if (!stored) return done(makeError(kInvalidPublicProfile));
    done(*stored);
  });
}

}  // namespace lanternby
