/*
 * Records who blocked whom and reads it back, one way round for a person's own list and both ways
 * round when asking whether two accounts are cut off from each other. The methods take the
 * database lock before preparing a statement and keep it until they return.
 */
#include "service/storage/block_store.h"

#include "service/storage/database.h"

namespace lanternby {

BlockStore::BlockStore(Database& db) : m_db(db) {}

ApiResult<void> BlockStore::block(std::string_view blockerId, std::string_view blockedId, std::int64_t nowMs) {
  auto guard = m_db.lock();
  // Blocking twice keeps the first time, so the list order stays what the person saw.
  Statement statement = m_db.prepare(
      "INSERT INTO blocks (blocker_id, blocked_id, created_at_ms) VALUES (?1, ?2, ?3) ON CONFLICT "
      "DO NOTHING");
  statement.bind(1, blockerId).bind(2, blockedId).bind(3, nowMs);
  return statement.run();
}

ApiResult<void> BlockStore::unblock(std::string_view blockerId, std::string_view blockedId) {
  auto guard = m_db.lock();
  // Removes one direction only: if both blocked each other, the other person's row stays and
  // related() is still true. Deleting a row that is not there changes nothing.
  Statement statement = m_db.prepare("DELETE FROM blocks WHERE blocker_id = ?1 AND blocked_id = ?2");
  statement.bind(1, blockerId).bind(2, blockedId);
  return statement.run();
}

std::vector<BlockedPerson> BlockStore::blockedBy(std::string_view blockerId) {
  auto guard = m_db.lock();
  // The join leaves out a blocked id without an account row. Two blocks made in the same
  // millisecond are ordered by rowid, later row first.
  Statement statement = m_db.prepare(
      "SELECT b.blocked_id, a.display_name FROM blocks b JOIN accounts a ON a.id = b.blocked_id "
      "WHERE b.blocker_id = ?1 ORDER BY b.created_at_ms DESC, b.rowid DESC");
  statement.bind(1, blockerId);
  std::vector<BlockedPerson> people;
  while (statement.step()) {
    std::string name = statement.isNull(1) ? std::string() : statement.text(1);
    people.push_back({statement.text(0), name.empty() ? "Someone" : name});
  }
  return people;
}

bool BlockStore::related(std::string_view a, std::string_view b) {
  auto guard = m_db.lock();
  Statement statement = m_db.prepare(
      "SELECT 1 FROM blocks WHERE (blocker_id = ?1 AND blocked_id = ?2) "
      "OR (blocker_id = ?2 AND blocked_id = ?1) LIMIT 1");
  statement.bind(1, a).bind(2, b);
  return statement.step();
}

std::vector<std::string> BlockStore::relatedTo(std::string_view accountId) {
  auto guard = m_db.lock();
  // UNION drops duplicates, so a person who blocked and was blocked by this account comes back
  // once.
  Statement statement = m_db.prepare(
      "SELECT blocked_id FROM blocks WHERE blocker_id = ?1 "
      "UNION SELECT blocker_id FROM blocks WHERE blocked_id = ?1");
  statement.bind(1, accountId);
  std::vector<std::string> ids;
  while (statement.step()) ids.push_back(statement.text(0));
  return ids;
}

}  // namespace lanternby
