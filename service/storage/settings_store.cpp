/*
 * Keeps key-value settings and the list of closed places in two separate tables. Each write is a
 * single statement, so none opens a transaction. A place is closed exactly while it has a row, so
 * reopening it means deleting that row.
 */
#include "service/storage/settings_store.h"

#include "service/storage/database.h"

namespace lanternby {

SettingsStore::SettingsStore(Database& db) : m_db(db) {}

std::optional<std::string> SettingsStore::get(std::string_view key) {
  auto guard = m_db.lock();
  Statement statement = m_db.prepare("SELECT value FROM settings WHERE key = ?1");
  statement.bind(1, key);
  // No row gives nullopt, which callers can tell apart from a stored empty value.
  if (!statement.step()) return std::nullopt;
  return statement.text(0);
}

ApiResult<void> SettingsStore::set(std::string_view key, std::string_view value) {
  auto guard = m_db.lock();
  // Setting a key again overwrites its value in place.
  Statement statement = m_db.prepare(
      "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = "
      "excluded.value");
  statement.bind(1, key).bind(2, value);
  return statement.run();
}

ApiResult<void> SettingsStore::erase(std::string_view key) {
  auto guard = m_db.lock();
  Statement statement = m_db.prepare("DELETE FROM settings WHERE key = ?1");
  statement.bind(1, key);
  return statement.run();
}

std::vector<std::string> SettingsStore::closedPlaces() {
  auto guard = m_db.lock();
  Statement statement = m_db.prepare("SELECT place_id FROM closed_places ORDER BY place_id");
  std::vector<std::string> places;
  while (statement.step()) places.push_back(statement.text(0));
  return places;
}

ApiResult<void> SettingsStore::closePlace(std::string_view placeId, std::int64_t nowMs) {
  auto guard = m_db.lock();
  // Closing a place again leaves the row already there as it is, so the first closing time stands.
  Statement statement =
      m_db.prepare("INSERT INTO closed_places (place_id, closed_at_ms) VALUES (?1, ?2) ON CONFLICT DO NOTHING");
  statement.bind(1, placeId).bind(2, nowMs);
  return statement.run();
}

ApiResult<void> SettingsStore::reopenPlace(std::string_view placeId) {
  auto guard = m_db.lock();
  // Reopening a place that is not closed matches no row and changes nothing.
  Statement statement = m_db.prepare("DELETE FROM closed_places WHERE place_id = ?1");
  statement.bind(1, placeId);
  return statement.run();
}

}  // namespace lanternby
