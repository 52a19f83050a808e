#include "service/api/account_json.h"

#include "service/base/clock.h"

namespace lanternby {

namespace {

Json optionalText(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

Json accountJson(const Account& account) {
  Json json = Json::object();
  json["id"] = account.id;
  json["status"] = statusText(account.status);
  json["displayName"] = optionalText(account.displayName);
  json["avatarUrl"] = optionalText(account.avatarUrl());
  json["city"] = optionalText(account.city);
  json["country"] = optionalText(account.country);
  json["banUntil"] = account.banUntilMs ? Json(formatIso8601(*account.banUntilMs)) : Json(nullptr);
  json["banReference"] = optionalText(account.banReference);
  json["conversationRequestPolicy"] = account.conversationRequestPolicy;
  json["permissions"] = Json{{"ban", account.canBan}, {"moderate", account.canModerate}};
  return json;
}

}  // namespace lanternby
