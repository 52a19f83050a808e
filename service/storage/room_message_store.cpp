/*
 * Stores room messages singly or in batches, looks them up by id and deletes old ones. A batch
 * runs the single-message insert for each entry inside one transaction, so both routes apply the
 * same check on the sender.
 */
#include "service/storage/room_message_store.h"

#include "service/storage/database.h"

namespace lanternby {

RoomMessageStore::RoomMessageStore(Database& db) : m_db(db) {}

ApiResult<void> RoomMessageStore::record(const StoredRoomMessage& message) {
  auto guard = m_db.lock();
  // A message still on its way when its sender deleted the account is not kept.
  Statement statement = m_db.prepare(
      "INSERT INTO room_messages (id, place_id, sender_id, text, at_ms) "
      "SELECT ?1, ?2, ?3, ?4, ?5 WHERE EXISTS "
      "(SELECT 1 FROM accounts WHERE id = ?3 AND status != 'deleted') ON CONFLICT DO NOTHING");
  // An unknown or deleted sender, or a conflict with a row already there, adds nothing and still
  // counts as success.
  statement.bind(1, message.id)
      .bind(2, message.placeId)
      .bind(3, message.senderId)
      .bind(4, message.text)
      .bind(5, message.atMs);
  return statement.run();
}

ApiResult<void> RoomMessageStore::recordAll(const std::vector<StoredRoomMessage>& messages) {
  auto guard = m_db.lock();
  Database::Transaction transaction(m_db);
  // One bad row does not cost the others their place.
  std::size_t failed = 0;
  for (const auto& message : messages) {
    if (!record(message)) ++failed;
  }
  // The commit comes before failures are reported: if 3 of 200 inserts fail, the other 197 are
  // committed and the caller still gets "3 not stored".
  if (auto committed = transaction.commit(); !committed) return committed;
  if (failed) return apiError(std::to_string(failed) + " not stored", 500);
  return {};
}

std::optional<StoredRoomMessage> RoomMessageStore::find(std::string_view id) {
  auto guard = m_db.lock();
  Statement statement = m_db.prepare("SELECT id, place_id, sender_id, text, at_ms FROM room_messages WHERE id = ?1");
  statement.bind(1, id);
  if (!statement.step()) return std::nullopt;
  return StoredRoomMessage{statement.text(0), statement.text(1), statement.text(2), statement.text(3),
                           statement.integer(4)};
}

ApiResult<void> RoomMessageStore::purgeOlderThan(std::int64_t cutoffMs) {
  auto guard = m_db.lock();
  // A message exactly at the cutoff stays.
  Statement statement = m_db.prepare("DELETE FROM room_messages WHERE at_ms < ?1");
  statement.bind(1, cutoffMs);
  return statement.run();
}

}  // namespace lanternby
