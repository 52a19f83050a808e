/*
 * Picks the policy to show from the account's value first and the device's second, and saves a new
 * choice to the device before sending it to the service.
 */
#include "request_setting.h"

namespace lanternby::social {

RequestPolicy rememberedRequestPolicy(KeyValueStore& storage) {
  auto stored = storage.get(kRequestSettingKey);
  // Anything but "nobody", including nothing stored, counts as SharingAPlace.
  return stored && *stored == "nobody" ? RequestPolicy::Nobody : RequestPolicy::SharingAPlace;
}

RequestPolicy shownRequestPolicy(const std::optional<std::string>& accountPolicy, KeyValueStore& storage) {
  // An account value that does not parse also falls back to the device.
  if (accountPolicy)
    if (auto policy = parseRequestPolicy(*accountPolicy)) return *policy;
  return rememberedRequestPolicy(storage);
}

void chooseRequestPolicy(RequestPolicy policy, KeyValueStore& storage, ConversationsApi& conversations) {
  storage.set(kRequestSettingKey, requestPolicyName(policy));
  conversations.setRequestPolicy(policy, [](Result<RequestPolicy>) {});
}

}  // namespace lanternby::social
