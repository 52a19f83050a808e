/*
 * Stores one avatar image per account and finds it by name, keeping the image row and the
 * account's avatar_name in step within one transaction.
 */
#include "service/storage/avatar_store.h"

#include "service/storage/database.h"

namespace lanternby {

AvatarStore::AvatarStore(Database& db) : m_db(db) {}

ApiResult<void> AvatarStore::replace(std::string_view accountId, std::string_view name, std::string_view contentType,
                                     std::span<const std::uint8_t> bytes, std::int64_t nowMs) {
  auto guard = m_db.lock();
  Database::Transaction transaction(m_db);
  // Goes first because it also checks the account: an unknown, suspended or deleted one changes no
  // row and is refused before any image is touched.
  Statement point = m_db.prepare(
      "UPDATE accounts SET avatar_name = ?2, updated_at_ms = ?3 "
      "WHERE id = ?1 AND status IN ('onboarding', 'active')");
  point.bind(1, accountId).bind(2, name).bind(3, nowMs);
  if (auto pointed = point.run(); !pointed) return pointed;
  if (m_db.changes() == 0) return apiError("account-inactive", 403);
  // Must come before the insert, since it deletes by account and would take the new image with it.
  Statement dropOld = m_db.prepare("DELETE FROM avatars WHERE account_id = ?1");
  dropOld.bind(1, accountId);
  if (auto dropped = dropOld.run(); !dropped) return dropped;
  Statement insert = m_db.prepare(
      "INSERT INTO avatars (name, account_id, content_type, bytes, created_at_ms) VALUES (?1, ?2, "
      "?3, ?4, ?5)");
  insert.bind(1, name).bind(2, accountId).bind(3, contentType).bind(4, bytes).bind(5, nowMs);
  if (auto inserted = insert.run(); !inserted) return inserted;
  return transaction.commit();
}

// Looks up by name alone, without the owner or their status; a replaced image's old name finds
// nothing unless it was used again.
std::optional<StoredAvatar> AvatarStore::find(std::string_view name) {
  auto guard = m_db.lock();
  Statement statement = m_db.prepare("SELECT content_type, bytes FROM avatars WHERE name = ?1");
  statement.bind(1, name);
  if (!statement.step()) return std::nullopt;
  return StoredAvatar{statement.text(0), statement.blob(1)};
}

}  // namespace lanternby
