#include "auth_records.h"

namespace lanternby::auth {

namespace {

using Json = nlohmann::json;

// Parses without exceptions; a discarded value means the text was not JSON.
Json parseJson(std::string_view body) { return Json::parse(body.begin(), body.end(), nullptr, false); }

const Json* member(const Json& object, const char* name) {
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

bool readText(const Json& object, const char* name, std::string& out) {
  const Json* value = member(object, name);
  if (!value || !value->is_string()) return false;
  out = value->get_ref<const std::string&>();
  return true;
}

// Absent and null both read as "no value"; any other type than text breaks the record.
bool readOptionalText(const Json& object, const char* name, std::optional<std::string>& out) {
  const Json* value = member(object, name);
  if (!value || value->is_null()) return true;
  if (!value->is_string()) return false;
  out = value->get_ref<const std::string&>();
  return true;
}

bool readOptionalBool(const Json& object, const char* name, std::optional<bool>& out) {
  const Json* value = member(object, name);
  if (!value || value->is_null()) return true;
  if (!value->is_boolean()) return false;
  out = value->get<bool>();
  return true;
}

std::optional<AccountPermissions> readPermissions(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  AccountPermissions permissions;
  if (!readOptionalBool(value, "ban", permissions.ban) || !readOptionalBool(value, "moderate", permissions.moderate))
    return std::nullopt;
  return permissions;
}

std::optional<Account> readAccount(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  Account account;
  if (!readText(value, "id", account.id) || !readText(value, "status", account.status)) return std::nullopt;
  if (!readOptionalText(value, "displayName", account.displayName) ||
      !readOptionalText(value, "avatarUrl", account.avatarUrl) || !readOptionalText(value, "city", account.city) ||
      !readOptionalText(value, "country", account.country) || !readOptionalText(value, "banUntil", account.banUntil) ||
      !readOptionalText(value, "banReference", account.banReference) ||
      !readOptionalText(value, "conversationRequestPolicy", account.conversationRequestPolicy))
    return std::nullopt;
  if (const Json* permissions = member(value, "permissions"); permissions && !permissions->is_null()) {
    account.permissions = readPermissions(*permissions);
    if (!account.permissions) return std::nullopt;
  }
  return account;
}

nlohmann::ordered_json orNull(const std::optional<std::string>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json orNull(const std::optional<bool>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::optional<Challenge> parseChallenge(std::string_view body) {
  Json json = parseJson(body);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  Challenge challenge;
  if (!readText(json, "challengeId", challenge.challengeId) || !readText(json, "challenge", challenge.challenge))
    return std::nullopt;
  return challenge;
}

std::optional<AuthSession> parseAuthSession(std::string_view body) {
  Json json = parseJson(body);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  AuthSession session;
  if (!readText(json, "accessToken", session.accessToken) || !readText(json, "expiresAt", session.expiresAt))
    return std::nullopt;
  const Json* account = member(json, "account");
  if (!account) return std::nullopt;
  std::optional<Account> parsed = readAccount(*account);
  if (!parsed) return std::nullopt;
  session.account = std::move(*parsed);
  return session;
}

nlohmann::ordered_json toJson(const Account& account) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["id"] = account.id;
  json["status"] = account.status;
  json["displayName"] = orNull(account.displayName);
  json["avatarUrl"] = orNull(account.avatarUrl);
  json["city"] = orNull(account.city);
  json["country"] = orNull(account.country);
  json["banUntil"] = orNull(account.banUntil);
  json["banReference"] = orNull(account.banReference);
  json["conversationRequestPolicy"] = orNull(account.conversationRequestPolicy);
  if (account.permissions) {
    nlohmann::ordered_json permissions = nlohmann::ordered_json::object();
    permissions["ban"] = orNull(account.permissions->ban);
    permissions["moderate"] = orNull(account.permissions->moderate);
    json["permissions"] = std::move(permissions);
  } else {
    json["permissions"] = nullptr;
  }
  return json;
}

nlohmann::ordered_json toJson(const AuthSession& session) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["accessToken"] = session.accessToken;
  json["expiresAt"] = session.expiresAt;
  json["account"] = toJson(session.account);
  return json;
}

}  // namespace lanternby::auth
