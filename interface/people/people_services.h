// What the people and safety screens share for the whole run of a window: the profile requests,
// the one store of personal mutes, and the services the safety dialogs talk to. The room view
// and the person card take their dialogs' services from here.
#pragma once

#include <memory>

#include "interface/core/api/api_client.h"
#include "interface/core/vocabulary/update_readiness.h"
#include "interface/people/personal_mutes.h"
#include "interface/people/public_profile.h"
#include "interface/people/safety_dialogs.h"

namespace lanternby {

class PeopleServices {
 public:
  // All borrowed; they outlive these services.
  PeopleServices(Platform& platform, ApiClient& api, AuthSessionManager& auth, UpdateReadiness* readiness)
      : m_platform(platform),
        m_api(api),
        m_auth(auth),
        m_readiness(readiness),
        m_profiles(platform, api, auth),
        m_mutes(platform, api, [&auth]() -> std::optional<std::string> {
          if (const Account* account = auth.account()) return account->id;
          return std::nullopt;
        }) {}

  Platform& platform() { return m_platform; }
  ApiClient& api() { return m_api; }
  AuthSessionManager& auth() { return m_auth; }
  UpdateReadiness* readiness() { return m_readiness; }
  ProfilesApi& profiles() { return m_profiles; }
  PersonalMutes& mutes() { return m_mutes; }
  SafetyServices safety() { return SafetyServices{m_platform, m_api, m_readiness}; }

 private:
  Platform& m_platform;
  ApiClient& m_api;
  AuthSessionManager& m_auth;
  UpdateReadiness* m_readiness;
  ServiceProfilesApi m_profiles;
  PersonalMutes m_mutes;
};

}  // namespace lanternby
