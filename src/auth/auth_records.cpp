/*
 * Turns reply bodies into records and records back into JSON. Both parsers fill a local record and
 * return it only once every required member has been read, so a caller gets a whole record or
 * nothing. The account part is left to the shared wire functions in both directions.
 */
#include "auth_records.h"

namespace lanternby::auth {

namespace {

using Json = nlohmann::json;

// Parses without exceptions; a discarded value means the text was not JSON.
Json parseJson(std::string_view body) { return Json::parse(body.begin(), body.end(), nullptr, false); }

using json_reading::member;

// Leaves `out` untouched when it returns false.
bool readText(const Json& object, const char* name, std::string& out) {
  const std::string* value = json_reading::textOf(member(object, name));
  if (!value) return false;
  out = *value;
  return true;
}

}  // namespace

std::optional<Challenge> parseChallenge(std::string_view body) {
  Json json = parseJson(body);
  // Valid JSON need not be an object: a body of `[]` or `3` parses, and is refused here before any
  // member is looked up.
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
  std::optional<Account> parsed = readWireAccount(*account);
  if (!parsed) return std::nullopt;
  session.account = std::move(*parsed);
  return session;
}

nlohmann::ordered_json toJson(const Account& account) { return wireAccountJson<nlohmann::ordered_json>(account); }

nlohmann::ordered_json toJson(const AuthSession& session) {
  // An ordered_json keeps insertion order, so the order of these assignments is the order written;
  // a plain json would sort by name and put `account` before `expiresAt`.
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["accessToken"] = session.accessToken;
  json["expiresAt"] = session.expiresAt;
  json["account"] = toJson(session.account);
  return json;
}

}  // namespace lanternby::auth
