/*
 * Appends moderation actions to moderation_actions and reads them back, by target or by time. Each
 * method holds the database lock until its statement is finished. Both queries share one column
 * list and one row reader, so their column order has to agree.
 */
#include "service/storage/moderation_store.h"

#include "service/storage/database.h"

namespace lanternby {

ModerationStore::ModerationStore(Database& db) : m_db(db) {}

// Optional fields left unset are stored as NULL. The id is the primary key, so recording the same
// id twice returns an error and keeps the first row.
ApiResult<void> ModerationStore::record(const ModerationRecord& action) {
  auto guard = m_db.lock();
  Statement statement = m_db.prepare(
      "INSERT INTO moderation_actions (id, actor_id, target_id, action, reason, note, duration, fields, "
      "place_id, message_id, evidence_text, at_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
  statement.bind(1, action.id)
      .bind(2, action.actorId)
      .bind(3, action.targetId)
      .bind(4, action.action)
      .bind(5, action.reason)
      .bind(6, action.note)
      .bind(7, action.duration)
      .bind(8, action.fields)
      .bind(9, action.placeId)
      .bind(10, action.messageId)
      .bind(11, action.evidenceText)
      .bind(12, action.atMs);
  return statement.run();
}

namespace {

// readAll() picks columns by position, so a change of order here must be repeated there. The
// trailing space lets callers append WHERE directly.
constexpr char kColumns[] =
    "SELECT id, actor_id, target_id, action, reason, note, duration, fields, place_id, message_id, "
    "evidence_text, at_ms FROM moderation_actions ";

std::vector<ModerationRecord> readAll(Statement& statement) {
  std::vector<ModerationRecord> records;
  while (statement.step()) {
    records.push_back({statement.text(0), statement.text(1), statement.text(2), statement.text(3),
                       statement.optionalText(4), statement.text(5), statement.optionalText(6),
                       statement.optionalText(7), statement.optionalText(8), statement.optionalText(9),
                       statement.optionalText(10), statement.integer(11)});
  }
  return records;
}

}  // namespace

std::vector<ModerationRecord> ModerationStore::forTarget(std::string_view targetId) {
  auto guard = m_db.lock();
  // rowid settles ties: of two actions with the same at_ms, the one inserted later comes first.
  Statement statement =
      m_db.prepare(std::string(kColumns) + "WHERE target_id = ?1 ORDER BY at_ms DESC, rowid DESC");
  statement.bind(1, targetId);
  return readAll(statement);
}

std::vector<ModerationRecord> ModerationStore::roomRemovalsSince(std::int64_t sinceMs) {
  auto guard = m_db.lock();
  // The bound is inclusive: with sinceMs 1000, a removal at 1000 is returned and one at 999 is
  // not. Rows without a place are left out, so placeId is set in each result.
  Statement statement = m_db.prepare(std::string(kColumns) +
                                     "WHERE action = 'room-removal' AND place_id IS NOT NULL AND at_ms >= ?1 "
                                     "ORDER BY at_ms, rowid");
  statement.bind(1, sinceMs);
  return readAll(statement);
}

}  // namespace lanternby
