/*
 * Stores what one account has muted of another, one row per owner and muted account. Reads join
 * accounts to fetch the current display name, and go through one SELECT and one row reader. save()
 * writes the row and then reads it back through find() under the same lock, which works because
 * the mutex is recursive.
 */
#include "service/storage/mute_store.h"

#include "service/storage/database.h"

namespace lanternby {

namespace {

// Ends inside the WHERE clause so callers can append a further AND or an ORDER BY. A mute of an
// account marked 'deleted' stays in the table but is not returned. readMute() relies on this
// column order.
constexpr std::string_view kSelect =
    "SELECT m.muted_id, a.display_name, m.reactions, m.room_messages, m.hide_from_room_conversation, "
    "m.created_at_ms, m.updated_at_ms FROM mutes m JOIN accounts a ON a.id = m.muted_id "
    "WHERE m.owner_id = ?1 AND a.status != 'deleted'";

PersonalMute readMute(const Statement& row) {
  std::string name = row.isNull(1) ? std::string() : row.text(1);
  // A display name that is NULL or empty is shown as "Someone".
  return PersonalMute{row.text(0),
                      name.empty() ? "Someone" : name,
                      {row.integer(2) != 0, row.integer(3) != 0, row.integer(4) != 0},
                      row.integer(5),
                      row.integer(6)};
}

}  // namespace

MuteStore::MuteStore(Database& db) : m_db(db) {}

std::vector<PersonalMute> MuteStore::mutesOf(std::string_view ownerId) {
  auto guard = m_db.lock();
  Statement statement = m_db.prepare(std::string(kSelect) + " ORDER BY m.updated_at_ms DESC, m.rowid DESC");
  statement.bind(1, ownerId);
  std::vector<PersonalMute> mutes;
  while (statement.step()) mutes.push_back(readMute(statement));
  return mutes;
}

std::optional<PersonalMute> MuteStore::find(std::string_view ownerId, std::string_view mutedId) {
  auto guard = m_db.lock();
  Statement statement = m_db.prepare(std::string(kSelect) + " AND m.muted_id = ?2");
  statement.bind(1, ownerId).bind(2, mutedId);
  if (!statement.step()) return std::nullopt;
  return readMute(statement);
}

ApiResult<PersonalMute> MuteStore::save(std::string_view ownerId, std::string_view mutedId,
                                        const MuteSettings& settings, std::int64_t nowMs) {
  auto guard = m_db.lock();
  // ?6 fills both times on insert, while a conflict leaves created_at_ms alone: saving at 1000 and
  // again at 2000 gives created 1000, updated 2000. Settings with reactions and roomMessages both
  // false break the table's CHECK, so run() returns an error; use remove() to lift a mute.
  Statement statement = m_db.prepare(
      "INSERT INTO mutes (owner_id, muted_id, reactions, room_messages, hide_from_room_conversation, "
      "created_at_ms, updated_at_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6) "
      "ON CONFLICT (owner_id, muted_id) DO UPDATE SET reactions = excluded.reactions, "
      "room_messages = excluded.room_messages, "
      "hide_from_room_conversation = excluded.hide_from_room_conversation, updated_at_ms = excluded.updated_at_ms");
  statement.bind(1, ownerId)
      .bind(2, mutedId)
      .bind(3, std::int64_t(settings.reactions))
      .bind(4, std::int64_t(settings.roomMessages))
      .bind(5, std::int64_t(settings.hideFromRoomConversation))
      .bind(6, nowMs);
  LANTERNBY_TRY(statement.run());
  if (auto mute = find(ownerId, mutedId)) return *mute;
  return apiError("storage-failed", 500);
}

// Removing a mute that does not exist matches no row and still succeeds, so the call can be
// repeated.
ApiResult<void> MuteStore::remove(std::string_view ownerId, std::string_view mutedId) {
  auto guard = m_db.lock();
  Statement statement = m_db.prepare("DELETE FROM mutes WHERE owner_id = ?1 AND muted_id = ?2");
  statement.bind(1, ownerId).bind(2, mutedId);
  return statement.run();
}

}  // namespace lanternby
