// A person's public profile as the service sends it, checked field by field, and the requests
// that read it and change the user's own links and history visibility.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interface/core/api/api_client.h"
#include "common/profile_link.h"

namespace lanternby {

inline constexpr char kInvalidPublicProfile[] = "invalid-public-profile";
inline constexpr std::size_t kProfileNameMax = 80;
inline constexpr std::size_t kHistoryDaysMax = 91;

struct ProfileHistory {
  bool visible = false;
  std::string recordedSince;      // YYYY-MM-DD
  long long totalDays = 0;        // only when visible
  std::vector<std::string> days;  // ascending, no date twice
  std::optional<long long> sharedDays;
  bool sharingNow = false;
};

struct PublicProfile {
  std::string id;
  std::string name;
  std::optional<std::string> avatarUrl;
  std::optional<std::string> city;
  std::optional<std::string> country;
  std::string joinedAt;
  std::vector<ProfileLink> links;
  ProfileHistory history;
};

// A UUID of versions 1 to 5, in any letter case.
bool isAccountId(std::string_view text);
// An ISO 8601 calendar date, YYYY-MM-DD, that exists.
bool isCalendarDate(std::string_view text);

// Nothing when any field breaks its rule. `avatarAddress` makes a service avatar path absolute.
std::optional<PublicProfile> readPublicProfile(const Json& value,
                                               const std::function<std::string(std::string_view)>& avatarAddress,
                                               const std::function<std::optional<double>(std::string_view)>& parseDate);
std::optional<ProfileLink> readProfileLink(const Json& value);
std::optional<std::vector<ProfileLink>> readProfileLinks(const Json* value);

// The profile requests. Every answer that breaks a rule fails with "invalid-public-profile".
class ProfilesApi {
 public:
  virtual ~ProfilesApi() = default;
  virtual void get(std::string_view accountId, std::function<void(Result<PublicProfile>)> done) = 0;
  virtual void replaceLinks(const std::vector<std::string>& urls,
                            std::function<void(Result<std::vector<ProfileLink>>)> done) = 0;
  virtual void setHistoryVisible(bool visible, std::function<void(Result<bool>)> done) = 0;
};

// The profile requests over the service's API.
class ServiceProfilesApi final : public ProfilesApi {
 public:
  ServiceProfilesApi(Platform& platform, ApiClient& api, AuthSessionManager& auth)
      : m_platform(platform), m_api(api), m_auth(auth) {}
  void get(std::string_view accountId, std::function<void(Result<PublicProfile>)> done) override;
  void replaceLinks(const std::vector<std::string>& urls,
                    std::function<void(Result<std::vector<ProfileLink>>)> done) override;
  void setHistoryVisible(bool visible, std::function<void(Result<bool>)> done) override;

 private:
  Platform& m_platform;
  ApiClient& m_api;
  AuthSessionManager& m_auth;
  Liveness m_liveness;
};

}  // namespace lanternby
