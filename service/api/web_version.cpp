/*
 * Reads the build id from the web directory's JSON file and lets a stored setting take precedence.
 * The response merges both sources: it starts from the file's record and puts the effective id
 * into it. Nothing is cached, so a changed file or setting shows on the next request.
 */
#include "service/api/web_version.h"

#include "service/api/responses.h"
#include "service/base/json.h"
#include "service/base/text.h"
#include "service/storage/settings_store.h"

#include <fstream>
#include <sstream>

namespace lanternby {

namespace {

std::optional<Json> readFileRecord(const std::optional<std::filesystem::path>& webRoot) {
  if (!webRoot) return std::nullopt;
  std::ifstream file(*webRoot / "web-version.json", std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  // Exactly 65536 bytes still pass; a larger file counts as having no record.
  if (text.str().size() > 64 * 1024) return std::nullopt;
  return parseJsonObject(text.str());
}

bool validBuildId(const std::string& id) {
  return !id.empty() && text::codePointCount(id) <= kWebBuildIdMax && !service_text::hasControlCharacters(id);
}

}  // namespace

std::optional<std::string> fileWebBuildId(const std::optional<std::filesystem::path>& webRoot) {
  auto record = readFileRecord(webRoot);
  if (!record) return std::nullopt;
  auto id = jsonText(*record, "buildId");
  if (!id || !validBuildId(*id)) return std::nullopt;
  return id;
}

std::optional<std::string> currentWebBuildId(const std::optional<std::filesystem::path>& webRoot,
                                             SettingsStore& settings) {
  // An override that fails validation is passed over, and the file's id is used.
  if (auto overridden = settings.get(settings::kWebBuildId); overridden && validBuildId(*overridden)) return overridden;
  return fileWebBuildId(webRoot);
}

HttpResponse webVersionResponse(const std::optional<std::filesystem::path>& webRoot, SettingsStore& settings) {
  // With no readable file the record starts empty, so an override alone is enough for an answer.
  // Other members of the file are sent on unchanged.
  Json record = readFileRecord(webRoot).value_or(Json::object());
  auto id = currentWebBuildId(webRoot, settings);
  if (!id) return errorResponse(404, "not-found");
  record["buildId"] = *id;
  return jsonResponse(200, record);  // jsonResponse already says no-store
}

}  // namespace lanternby
