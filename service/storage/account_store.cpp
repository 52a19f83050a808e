/*
 * Keeps accounts and their sessions in SQLite and enforces which status changes are allowed. The
 * rules sit mostly in the WHERE clauses: an update names the statuses it accepts, and a count of
 * zero changed rows becomes the error the caller sees. Account reads go through one select, which
 * also ends a suspension whose time has passed, so reading can write. Methods take the database
 * lock first and some call each other while holding it, so the same thread must be able to take
 * that lock again. Changes that span several statements run in a transaction and take effect only
 * at its commit.
 */
#include "service/storage/account_store.h"

#include "service/base/random.h"
#include "service/storage/database.h"

namespace lanternby {

namespace {

// The order here is the contract with readAccount, which reads by position: id is 0 and
// room_messages_muted_until_ms is 15. Add a new column at the end, or renumber the reads after it.
constexpr std::string_view kColumns =
    "id, public_key, status, display_name, city, country, avatar_name, ban_until_ms, "
    "ban_reference, "
    "conversation_request_policy, can_ban, can_moderate, profile_reset_at_ms, created_at_ms, "
    "updated_at_ms, room_messages_muted_until_ms";

Account readAccount(const Statement& row) {
  Account account;
  account.id = row.text(0);
  account.publicKey = row.blob(1);
  // A status word that parseStatus does not know reads as onboarding, so the account is not
  // treated as active.
  account.status = parseStatus(row.text(2)).value_or(AccountStatus::Onboarding);
  account.displayName = row.optionalText(3);
  account.city = row.optionalText(4);
  account.country = row.optionalText(5);
  account.avatarName = row.optionalText(6);
  account.banUntilMs = row.optionalInteger(7);
  account.banReference = row.optionalText(8);
  account.conversationRequestPolicy = row.text(9);
  account.canBan = row.integer(10) != 0;
  account.canModerate = row.integer(11) != 0;
  account.profileResetAtMs = row.optionalInteger(12);
  account.createdAtMs = row.integer(13);
  account.updatedAtMs = row.integer(14);
  account.roomMessagesMutedUntilMs = row.optionalInteger(15);
  return account;
}

// A column name cannot be a bound parameter, so it is joined into the SQL text. Pass only fixed
// names from this code, as find and findByPublicKey do; the value looked for is bound to ?1.
std::string selectBy(std::string_view column) {
  return "SELECT " + std::string(kColumns) + " FROM accounts WHERE " + std::string(column) + " = ?1";
}

}  // namespace

AccountStore::AccountStore(Database& db) : m_db(db) {}

// Shared by both lookups. Of key and id only the one that matches whereColumn is used; the other
// is passed empty.
std::optional<Account> AccountStore::select(std::string_view whereColumn, std::span<const std::uint8_t> key,
                                            std::string_view id, std::int64_t nowMs) {
  auto guard = m_db.lock();
  std::optional<Account> account;
  {
    // The inner scope ends the read statement before the code below may update the same row.
    Statement statement = m_db.prepare(selectBy(whereColumn));
    // The id is text and the key is a blob. SQLite never finds a text value equal to a blob, so
    // the bind has to match the column's kind.
    if (whereColumn == "id")
      statement.bind(1, id);
    else
      statement.bind(1, key);
    if (!statement.step()) return std::nullopt;
    account = readAccount(statement);
  }
  // A temporary suspension ends by itself: the next read finds the account active again.
  if (account->status == AccountStatus::TemporarilyBanned && account->banUntilMs && *account->banUntilMs <= nowMs) {
    // Lifting changes the status, so the second select returns without coming here again, and it
    // reads the row as stored after the lift. If the lift fails, the account is returned still
    // suspended. With an end of 1000, a read at 999 leaves the suspension and one at 1000 lifts
    // it.
    if (liftSuspension(account->id, nowMs)) return select(whereColumn, key, id, nowMs);
  }
  return account;
}

std::optional<Account> AccountStore::find(std::string_view id, std::int64_t nowMs) {
  return select("id", {}, id, nowMs);
}

std::optional<Account> AccountStore::findByPublicKey(std::span<const std::uint8_t> publicKey, std::int64_t nowMs) {
  return select("public_key", publicKey, {}, nowMs);
}

ApiResult<Account> AccountStore::findOrCreateByPublicKey(std::span<const std::uint8_t> publicKey, std::int64_t nowMs) {
  // Held from the lookup to the read back, so that two callers with the same new key cannot both
  // miss it and both insert.
  auto guard = m_db.lock();
  // The lookup does not filter by status: a deleted account keeps its key, so its owner gets the
  // tombstone and not a new account.
  if (auto existing = findByPublicKey(publicKey, nowMs)) return *existing;
  std::string id = randomUuid();
  Statement insert = m_db.prepare(
      "INSERT INTO accounts (id, public_key, status, created_at_ms, updated_at_ms) "
      "VALUES (?1, ?2, 'onboarding', ?3, ?3)");
  insert.bind(1, id).bind(2, publicKey).bind(3, nowMs);
  LANTERNBY_TRY(insert.run());
  // Read back instead of built here, so that the result carries the defaults the table gave to the
  // columns the insert leaves out.
  if (auto created = find(id, nowMs)) return *created;
  return apiError("storage-failed", 500);
}

ApiResult<void> AccountStore::addSession(std::string_view accountId, std::span<const std::uint8_t> tokenHash,
                                         std::int64_t issuedAtMs, std::int64_t expiresAtMs) {
  auto guard = m_db.lock();
  // The insert and the prune commit together, so an account is not left over its limit when the
  // prune fails.
  Database::Transaction transaction(m_db);
  Statement insert = m_db.prepare(
      "INSERT INTO sessions (token_hash, account_id, issued_at_ms, expires_at_ms) VALUES (?1, ?2, "
      "?3, ?4)");
  insert.bind(1, tokenHash).bind(2, accountId).bind(3, issuedAtMs).bind(4, expiresAtMs);
  if (auto inserted = insert.run(); !inserted) return inserted;
  // Keeps the 20 newest rows of this account, the one just inserted among them, and deletes the
  // rest: with 20 stored, a new one pushes out the oldest. The rowid settles ties between sessions
  // issued in the same millisecond in favour of the later insert.
  Statement prune = m_db.prepare(
      "DELETE FROM sessions WHERE account_id = ?1 AND token_hash NOT IN ("
      "SELECT token_hash FROM sessions WHERE account_id = ?1 "
      "ORDER BY issued_at_ms DESC, rowid DESC LIMIT ?2)");
  prune.bind(1, accountId).bind(2, static_cast<std::int64_t>(kMaxSessionsPerAccount));
  if (auto pruned = prune.run(); !pruned) return pruned;
  return transaction.commit();
}

// Expiry is left to the caller, who gets expiresAtMs to compare. Use findLiveSession where an
// expired token must be refused.
std::optional<SessionRecord> AccountStore::findSession(std::span<const std::uint8_t> tokenHash) {
  auto guard = m_db.lock();
  Statement statement = m_db.prepare(
      "SELECT account_id, issued_at_ms, expires_at_ms FROM sessions WHERE token_hash = ?1 AND "
      "revoked = 0");
  statement.bind(1, tokenHash);
  if (!statement.step()) return std::nullopt;
  return SessionRecord{statement.text(0), statement.integer(1), statement.integer(2)};
}

std::optional<SessionRecord> AccountStore::findLiveSession(std::span<const std::uint8_t> tokenHash,
                                                           std::int64_t nowMs) {
  auto guard = m_db.lock();
  // The comparison is strict: a session that expires at 5000 is live at 4999 and gone at 5000.
  // purgeExpiredSessions uses the exact opposite, so it never deletes a session this query would
  // still return.
  Statement statement = m_db.prepare(
      "SELECT account_id, issued_at_ms, expires_at_ms FROM sessions "
      "WHERE token_hash = ?1 AND revoked = 0 AND expires_at_ms > ?2");
  statement.bind(1, tokenHash).bind(2, nowMs);
  if (!statement.step()) return std::nullopt;
  return SessionRecord{statement.text(0), statement.integer(1), statement.integer(2)};
}

ApiResult<void> AccountStore::revokeSessions(std::string_view accountId) {
  auto guard = m_db.lock();
  // Rows are only marked, and both session lookups skip them from then on; purgeExpiredSessions
  // deletes them later. It opens no transaction, so suspend and banPermanently can call it inside
  // theirs.
  Statement statement = m_db.prepare("UPDATE sessions SET revoked = 1 WHERE account_id = ?1");
  statement.bind(1, accountId);
  return statement.run();
}

// Once purged, an expired session is gone for findSession too, which until then still returned it.
ApiResult<void> AccountStore::purgeExpiredSessions(std::int64_t nowMs) {
  auto guard = m_db.lock();
  Statement statement = m_db.prepare("DELETE FROM sessions WHERE expires_at_ms <= ?1 OR revoked = 1");
  statement.bind(1, nowMs);
  return statement.run();
}

ApiResult<Account> AccountStore::updateProfile(std::string_view id, const ProfileFields& fields, std::int64_t nowMs) {
  auto guard = m_db.lock();
  // An absent city or country is written as NULL, not skipped, because the call replaces the whole
  // record. The CASE moves onboarding to active and leaves active alone.
  Statement statement = m_db.prepare(
      "UPDATE accounts SET display_name = ?2, city = ?3, country = ?4, updated_at_ms = ?5, "
      "status = CASE status WHEN 'onboarding' THEN 'active' ELSE status END "
      "WHERE id = ?1 AND status IN ('onboarding', 'active')");
  statement.bind(1, id).bind(2, fields.displayName).bind(3, fields.city).bind(4, fields.country).bind(5, nowMs);
  LANTERNBY_TRY(statement.run());
  // No row changes when the id is unknown or the account is suspended, banned or deleted; these
  // cases share one error. The count belongs to the latest statement, so read it before running
  // another.
  if (m_db.changes() == 0) return apiError("account-inactive", 403);
  if (auto account = find(id, nowMs)) return *account;
  return apiError("storage-failed", 500);
}

ApiResult<Account> AccountStore::setConversationPolicy(std::string_view id, std::string_view policy,
                                                       std::int64_t nowMs) {
  auto guard = m_db.lock();
  // The policy text is stored as given, so the caller has to pass one of the accepted words. The
  // account's status stays as it is: choosing a policy does not end onboarding.
  Statement statement = m_db.prepare(
      "UPDATE accounts SET conversation_request_policy = ?2, updated_at_ms = ?3 "
      "WHERE id = ?1 AND status IN ('onboarding', 'active')");
  statement.bind(1, id).bind(2, policy).bind(3, nowMs);
  LANTERNBY_TRY(statement.run());
  if (m_db.changes() == 0) return apiError("account-inactive", 403);
  if (auto account = find(id, nowMs)) return *account;
  return apiError("storage-failed", 500);
}

ApiResult<void> AccountStore::markDeleted(std::string_view id, std::int64_t nowMs) {
  auto guard = m_db.lock();
  Database::Transaction transaction(m_db);
  // The row and its public_key stay, which is what ties the key to the tombstone. There is no
  // status condition, so suspended and banned accounts can be deleted as well.
  Statement erase = m_db.prepare(
      "UPDATE accounts SET status = 'deleted', display_name = NULL, city = NULL, country = NULL, "
      "avatar_name = NULL, "
      "ban_until_ms = NULL, ban_reference = NULL, can_ban = 0, can_moderate = 0, "
      "profile_reset_at_ms = NULL, "
      "conversation_request_policy = 'sharing-a-place', updated_at_ms = ?2 WHERE id = ?1");
  erase.bind(1, id).bind(2, nowMs);
  if (auto erased = erase.run(); !erased) return erased;
  // Each statement takes the account id as ?1 and nothing else, so one loop can bind them all.
  // Tables that relate two people are cleared on both sides: blocks made by others against this
  // account go too. A new table with personal data needs its own line here.
  for (std::string_view sql :
       {"DELETE FROM avatars WHERE account_id = ?1", "DELETE FROM room_messages WHERE sender_id = ?1",
        "DELETE FROM blocks WHERE blocker_id = ?1 OR blocked_id = ?1",
        "DELETE FROM conversations WHERE first_id = ?1 OR second_id = ?1",
        "DELETE FROM profile_links WHERE account_id = ?1", "DELETE FROM profile_settings WHERE account_id = ?1",
        "DELETE FROM presence_days WHERE account_id = ?1", "DELETE FROM mutes WHERE owner_id = ?1 OR muted_id = ?1",
        "UPDATE sessions SET revoked = 1 WHERE account_id = ?1"}) {
    Statement statement = m_db.prepare(sql);
    statement.bind(1, id);
    if (auto done = statement.run(); !done) return done;
  }
  return transaction.commit();
}

ApiResult<void> AccountStore::setPermissions(std::string_view id, std::optional<bool> canBan,
                                             std::optional<bool> canModerate, std::int64_t nowMs) {
  auto guard = m_db.lock();
  // NULL means "leave as it is": COALESCE then falls back to the stored value. With canBan true
  // and canModerate absent, can_ban becomes 1 and can_moderate keeps its value.
  Statement statement = m_db.prepare(
      "UPDATE accounts SET can_ban = COALESCE(?2, can_ban), "
      "can_moderate = COALESCE(?3, can_moderate), updated_at_ms = ?4 "
      "WHERE id = ?1 AND status != 'deleted'");
  statement.bind(1, id);
  canBan ? statement.bind(2, std::int64_t(*canBan)) : statement.bindNull(2);
  canModerate ? statement.bind(3, std::int64_t(*canModerate)) : statement.bindNull(3);
  statement.bind(4, nowMs);
  if (auto updated = statement.run(); !updated) return updated;
  if (m_db.changes() == 0) return apiError("account-not-found", 404);
  return {};
}

ApiResult<void> AccountStore::suspend(std::string_view id, std::int64_t untilMs, std::string_view reference,
                                      std::int64_t nowMs) {
  auto guard = m_db.lock();
  Database::Transaction transaction(m_db);
  // Suspending again is allowed and replaces the end and the reference. A permanent ban is not in
  // the list, so a suspension cannot shorten it; that case, a deleted account and an unknown id
  // all give the 409 below.
  Statement statement = m_db.prepare(
      "UPDATE accounts SET status = 'temporarily_banned', ban_until_ms = ?2, "
      "ban_reference = ?3, updated_at_ms = ?4 "
      "WHERE id = ?1 AND status IN ('onboarding', 'active', 'temporarily_banned')");
  statement.bind(1, id).bind(2, untilMs).bind(3, reference).bind(4, nowMs);
  if (auto updated = statement.run(); !updated) return updated;
  if (m_db.changes() == 0) return apiError("account-not-suspendable", 409);
  // Runs inside the open transaction, so the new status and the revoked sessions commit as one. If
  // it fails, the return comes before the commit.
  if (auto revoked = revokeSessions(id); !revoked) return revoked;
  return transaction.commit();
}

ApiResult<void> AccountStore::banPermanently(std::string_view id, std::string_view reference, std::int64_t nowMs) {
  auto guard = m_db.lock();
  Database::Transaction transaction(m_db);
  // Clears ban_until_ms, so an end left from an earlier suspension does not stay with the ban. An
  // account already banned is accepted and gets the new reference.
  Statement statement = m_db.prepare(
      "UPDATE accounts SET status = 'permanently_banned', ban_until_ms = NULL, "
      "ban_reference = ?2, updated_at_ms = ?3 WHERE id = ?1 AND status != 'deleted'");
  statement.bind(1, id).bind(2, reference).bind(3, nowMs);
  if (auto updated = statement.run(); !updated) return updated;
  if (m_db.changes() == 0) return apiError("account-not-found", 404);
  if (auto revoked = revokeSessions(id); !revoked) return revoked;
  return transaction.commit();
}

// Stores the end time and leaves status and sessions alone, so a muted account remains active.
// Reading an account does not clear a mute that has passed; the old time stays in the record.
ApiResult<void> AccountStore::muteRoomMessages(std::string_view id, std::int64_t untilMs, std::int64_t nowMs) {
  auto guard = m_db.lock();
  Statement statement = m_db.prepare(
      "UPDATE accounts SET room_messages_muted_until_ms = ?2, updated_at_ms = ?3 "
      "WHERE id = ?1 AND status != 'deleted'");
  statement.bind(1, id).bind(2, untilMs).bind(3, nowMs);
  if (auto updated = statement.run(); !updated) return updated;
  if (m_db.changes() == 0) return apiError("account-not-found", 404);
  return {};
}

ApiResult<void> AccountStore::resetProfile(std::string_view id, const ProfileResetFields& fields, std::int64_t nowMs) {
  auto guard = m_db.lock();
  Database::Transaction transaction(m_db);
  // Clearing a name or an image sends the person back to review their profile.
  bool review = fields.displayName || fields.avatar;
  // The choices are bound as 0 or 1 and each CASE keeps the old value on 0. Clearing only the
  // location makes ?5 0, so the status and profile_reset_at_ms stay. Clearing the name of a
  // suspended account sets the reset time but not the status; liftSuspension then finds no name
  // and sends it to onboarding.
  Statement statement = m_db.prepare(
      "UPDATE accounts SET "
      "display_name = CASE WHEN ?2 THEN NULL ELSE display_name END, "
      "avatar_name = CASE WHEN ?3 THEN NULL ELSE avatar_name END, "
      "city = CASE WHEN ?4 THEN NULL ELSE city END, "
      "country = CASE WHEN ?4 THEN NULL ELSE country END, "
      "status = CASE WHEN ?5 AND status = 'active' THEN 'onboarding' ELSE status END, "
      "profile_reset_at_ms = CASE WHEN ?5 THEN ?6 ELSE profile_reset_at_ms END, "
      "updated_at_ms = ?6 WHERE id = ?1 AND status != 'deleted'");
  statement.bind(1, id)
      .bind(2, std::int64_t(fields.displayName))
      .bind(3, std::int64_t(fields.avatar))
      .bind(4, std::int64_t(fields.location))
      .bind(5, std::int64_t(review))
      .bind(6, nowMs);
  if (auto updated = statement.run(); !updated) return updated;
  if (m_db.changes() == 0) return apiError("account-not-found", 404);
  // The update above only cleared the avatar's name; the image and the links are rows in other
  // tables, deleted here before the same commit.
  for (auto [chosen, sql] : {std::pair{fields.avatar, "DELETE FROM avatars WHERE account_id = ?1"},
                             std::pair{fields.links, "DELETE FROM profile_links WHERE account_id = ?1"}}) {
    if (!chosen) continue;
    Statement erase = m_db.prepare(sql);
    erase.bind(1, id);
    if (auto deleted = erase.run(); !deleted) return deleted;
  }
  return transaction.commit();
}

// Called by select when a suspension has run out, and also lifts permanent bans, which select
// never does. Revoked sessions stay revoked, so the person needs a new one.
ApiResult<void> AccountStore::liftSuspension(std::string_view id, std::int64_t nowMs) {
  auto guard = m_db.lock();
  // A lifted account goes back to onboarding when it never finished it (it has no name).
  Statement statement = m_db.prepare(
      "UPDATE accounts SET status = CASE WHEN display_name IS NULL THEN 'onboarding' ELSE 'active' "
      "END, "
      "ban_until_ms = NULL, ban_reference = NULL, updated_at_ms = ?2 "
      "WHERE id = ?1 AND status IN ('temporarily_banned', 'permanently_banned')");
  statement.bind(1, id).bind(2, nowMs);
  if (auto updated = statement.run(); !updated) return updated;
  if (m_db.changes() == 0) return apiError("account-not-suspended", 409);
  return {};
}

}  // namespace lanternby
