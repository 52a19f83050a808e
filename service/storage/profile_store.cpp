/*
 * Stores three things per account: an ordered list of links, a history switch, and the days spent
 * in places. Writes that touch several rows run in one transaction, so a reader never sees a
 * half-replaced link list. The history queries count distinct days, because one day can have a row
 * for each place visited.
 */
#include "service/storage/profile_store.h"

#include "service/storage/database.h"

#include <algorithm>

namespace lanternby {

ProfileStore::ProfileStore(Database& db) : m_db(db) {}

std::vector<ProfileLink> ProfileStore::links(std::string_view accountId) {
  auto guard = m_db.lock();
  Statement statement =
      m_db.prepare("SELECT provider, label, url FROM profile_links WHERE account_id = ?1 ORDER BY position");
  statement.bind(1, accountId);
  std::vector<ProfileLink> links;
  while (statement.step()) links.push_back({statement.text(0), statement.text(1), statement.text(2)});
  return links;
}

ApiResult<void> ProfileStore::replaceLinks(std::string_view accountId, const std::vector<ProfileLink>& links) {
  auto guard = m_db.lock();
  Database::Transaction transaction(m_db);
  // The whole list is swapped rather than merged: old rows go first, then each link's index
  // becomes the position that links() sorts by. An empty list therefore just clears the links.
  Statement erase = m_db.prepare("DELETE FROM profile_links WHERE account_id = ?1");
  erase.bind(1, accountId);
  if (auto erased = erase.run(); !erased) return erased;
  for (std::size_t i = 0; i < links.size(); ++i) {
    Statement insert = m_db.prepare(
        "INSERT INTO profile_links (account_id, position, provider, url, label) VALUES (?1, ?2, ?3, ?4, ?5)");
    insert.bind(1, accountId)
        .bind(2, static_cast<std::int64_t>(i))
        .bind(3, links[i].provider)
        .bind(4, links[i].url)
        .bind(5, links[i].label);
    if (auto inserted = insert.run(); !inserted) return inserted;
  }
  return transaction.commit();
}

bool ProfileStore::historyVisible(std::string_view accountId) {
  auto guard = m_db.lock();
  Statement statement = m_db.prepare("SELECT history_visible FROM profile_settings WHERE account_id = ?1");
  statement.bind(1, accountId);
  // An account with no settings row counts as visible. The column is read only when step() found a
  // row.
  return !statement.step() || statement.integer(0) != 0;
}

ApiResult<void> ProfileStore::setHistoryVisible(std::string_view accountId, bool visible) {
  auto guard = m_db.lock();
  Statement statement = m_db.prepare(
      "INSERT INTO profile_settings (account_id, history_visible) VALUES (?1, ?2) "
      "ON CONFLICT (account_id) DO UPDATE SET history_visible = excluded.history_visible");
  statement.bind(1, accountId).bind(2, std::int64_t(visible));
  return statement.run();
}

ApiResult<void> ProfileStore::recordDays(const std::vector<SeatedDay>& days) {
  // Nothing to write, so neither the lock nor a transaction is taken.
  if (days.empty()) return {};
  auto guard = m_db.lock();
  Database::Transaction transaction(m_db);
  for (const auto& day : days) {
    // An account deleted meanwhile keeps no history.
    Statement insert = m_db.prepare(
        "INSERT INTO presence_days (account_id, place_id, day) SELECT ?1, ?2, ?3 WHERE EXISTS "
        "(SELECT 1 FROM accounts WHERE id = ?1 AND status != 'deleted') ON CONFLICT DO NOTHING");
    insert.bind(1, day.accountId).bind(2, day.placeId).bind(3, day.day);
    // A row skipped by the account check or as a duplicate is not an error, and the loop goes on.
    // A real failure returns before the commit.
    if (auto inserted = insert.run(); !inserted) return inserted;
  }
  return transaction.commit();
}

PlaceHistory ProfileStore::history(std::string_view accountId) {
  auto guard = m_db.lock();
  PlaceHistory history;
  // Sitting in two places on one day adds one to the total, not two.
  Statement total = m_db.prepare("SELECT COUNT(DISTINCT day) FROM presence_days WHERE account_id = ?1");
  total.bind(1, accountId);
  if (total.step()) history.totalDays = total.integer(0);
  Statement recent =
      m_db.prepare("SELECT DISTINCT day FROM presence_days WHERE account_id = ?1 ORDER BY day DESC LIMIT ?2");
  recent.bind(1, accountId).bind(2, std::int64_t(kRecentDays));
  while (recent.step()) history.days.push_back(recent.text(0));
  // The query sorts newest first so that LIMIT keeps the latest days; this turns them round to
  // oldest first. With 100 recorded days, totalDays is 100 and the list holds the latest 91.
  std::reverse(history.days.begin(), history.days.end());
  return history;
}

std::int64_t ProfileStore::sharedDays(std::string_view a, std::string_view b) {
  auto guard = m_db.lock();
  // The join needs the same day and the same place. If both accounts sat in the same two places on
  // one day, it yields two rows, which DISTINCT counts as one day.
  Statement statement = m_db.prepare(
      "SELECT COUNT(DISTINCT mine.day) FROM presence_days mine JOIN presence_days theirs "
      "ON theirs.day = mine.day AND theirs.place_id = mine.place_id "
      "WHERE mine.account_id = ?1 AND theirs.account_id = ?2");
  statement.bind(1, a).bind(2, b);
  return statement.step() ? statement.integer(0) : 0;
}

}  // namespace lanternby
