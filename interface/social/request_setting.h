// Whether people sharing a place may send the user first messages: the account's value when the
// service gave one, else the device's last choice ("lanternby:conversation-requests:v1").
#pragma once

#include <optional>
#include <string>

#include "conversations_api.h"
#include "interface/platform/storage.h"

namespace lanternby::social {

inline constexpr char kRequestSettingKey[] = "lanternby:conversation-requests:v1";

RequestPolicy rememberedRequestPolicy(KeyValueStore& storage);
RequestPolicy shownRequestPolicy(const std::optional<std::string>& accountPolicy, KeyValueStore& storage);

// Stores the choice on the device at once, then tells the service; a failure there keeps the
// device's choice and is otherwise ignored.
void chooseRequestPolicy(RequestPolicy policy, KeyValueStore& storage, ConversationsApi& conversations);

}  // namespace lanternby::social
