#include "service/storage/room_message_store.h"

#include "service/storage/database.h"

namespace lanternby {

RoomMessageStore::RoomMessageStore(Database& db) : m_db(db) {}

Status RoomMessageStore::record(const StoredRoomMessage& message) {
  auto guard = m_db.lock();
  Statement statement = m_db.prepare(
      "INSERT INTO room_messages (id, place_id, sender_id, text, at_ms) "
      "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT DO NOTHING");
  statement.bind(1, message.id)
      .bind(2, message.placeId)
      .bind(3, message.senderId)
      .bind(4, message.text)
      .bind(5, message.atMs);
  return statement.run();
}

std::optional<StoredRoomMessage> RoomMessageStore::find(std::string_view id) {
  auto guard = m_db.lock();
  Statement statement =
      m_db.prepare("SELECT id, place_id, sender_id, text, at_ms FROM room_messages WHERE id = ?1");
  statement.bind(1, id);
  if (!statement.step()) return std::nullopt;
  return StoredRoomMessage{statement.text(0), statement.text(1), statement.text(2),
                           statement.text(3), statement.integer(4)};
}

Status RoomMessageStore::purgeOlderThan(std::int64_t cutoffMs) {
  auto guard = m_db.lock();
  Statement statement = m_db.prepare("DELETE FROM room_messages WHERE at_ms < ?1");
  statement.bind(1, cutoffMs);
  return statement.run();
}

}  // namespace lanternby
