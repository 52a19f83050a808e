/*
 * Connects presence to the stores: it looks up sessions, accounts and blocks, and passes on room
 * messages and seated days. Seated days are gathered in memory by recordSeated() and reach the
 * store only when flushSeatedDays() is called; one mutex guards that shared state.
 */
#include "service/app/account_directory.h"

#include "service/api/account_json.h"
#include "service/identity/token.h"
#include "service/storage/account_store.h"
#include "service/storage/block_store.h"
#include "service/storage/profile_store.h"
#include "service/storage/room_message_writer.h"

namespace lanternby {

StoreAccountDirectory::StoreAccountDirectory(AccountStore& accounts, BlockStore& blocks, ProfileStore& profiles,
                                             RoomMessageWriter& roomMessages, const Clock& clock)
    : m_accounts(accounts), m_blocks(blocks), m_profiles(profiles), m_roomMessages(roomMessages), m_clock(clock) {}

std::optional<presence::SessionRecord> StoreAccountDirectory::session(std::string_view accessToken) {
  // Refuses an empty or overlong token before spending a digest and a lookup on it.
  if (accessToken.empty() || accessToken.size() > 256) return std::nullopt;
  auto session = m_accounts.findSession(tokenDigest(accessToken));
  if (!session) return std::nullopt;
  return presence::SessionRecord{session->accountId, session->issuedAtMs, session->expiresAtMs};
}

std::optional<presence::AccountRecord> StoreAccountDirectory::account(std::string_view accountId) {
  auto account = m_accounts.find(accountId, m_clock.nowMs());
  if (!account) return std::nullopt;
  return accountRecord(*account);
}

std::vector<std::string> StoreAccountDirectory::blockRelations(std::string_view accountId) {
  return m_blocks.relatedTo(accountId);
}

void StoreAccountDirectory::recordRoomMessage(const presence::RoomMessageRecord& message) {
  m_roomMessages.enqueue({message.id, message.placeId, message.senderId, message.text, message.at});
}

void StoreAccountDirectory::recordSeated(std::string_view accountId, std::string_view placeId, presence::TimeMs at) {
  // The first ten characters are the date, as in "2024-05-01", taken from the event's time and not
  // from the clock.
  std::string day = formatIso8601(at).substr(0, 10);
  std::lock_guard lock(m_daysMutex);
  // The set covers one day at a time, which keeps it from growing without end.
  if (day != m_today) {
    m_today = day;
    m_seenToday.clear();
  }
  // A pair already seen that day is dropped, so sitting down again in the same place queues
  // nothing.
  if (!m_seenToday.emplace(std::string(accountId), std::string(placeId)).second) return;
  m_pendingDays.push_back({std::string(accountId), std::string(placeId), std::move(day)});
}

void StoreAccountDirectory::flushSeatedDays() {
  std::vector<SeatedDay> days;
  {
    std::lock_guard lock(m_daysMutex);
    // The swap empties the queue under the lock, and the write happens outside it, so
    // recordSeated() does not wait for storage.
    days.swap(m_pendingDays);
  }
  if (!m_profiles.recordDays(days)) {
    // Kept for the next attempt rather than lost.
    std::lock_guard lock(m_daysMutex);
    // Appended, because new days may have been queued during the write.
    m_pendingDays.insert(m_pendingDays.end(), days.begin(), days.end());
  }
}

}  // namespace lanternby
