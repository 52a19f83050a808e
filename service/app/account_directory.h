#pragma once

// What the presence hub reads from storage: sessions by token, accounts, block relations; and
// where it leaves room messages as evidence and the days people sat somewhere.

#include "service/base/clock.h"
#include "service/presence/hub.h"
#include "service/storage/profile_store.h"

#include <mutex>
#include <set>
#include <tuple>

namespace lanternby {

class AccountStore;
class BlockStore;
class ProfileStore;
class RoomMessageWriter;

class StoreAccountDirectory final : public presence::AccountDirectory {
 public:
  StoreAccountDirectory(AccountStore&, BlockStore&, ProfileStore&, RoomMessageWriter&, const Clock&);

  std::optional<presence::SessionRecord> session(std::string_view accessToken) override;
  std::optional<presence::AccountRecord> account(std::string_view accountId) override;
  std::vector<std::string> blockRelations(std::string_view accountId) override;
  void recordRoomMessage(const presence::RoomMessageRecord&) override;
  // Only queued: the hub never waits for the disk. Written by flushSeatedDays().
  void recordSeated(std::string_view accountId, std::string_view placeId, presence::TimeMs at) override;

  // Stores the days queued since the last call (from a timer, and once at shutdown).
  void flushSeatedDays();

 private:
  AccountStore& m_accounts;
  BlockStore& m_blocks;
  ProfileStore& m_profiles;
  RoomMessageWriter& m_roomMessages;
  const Clock& m_clock;

  std::mutex m_daysMutex;
  std::vector<SeatedDay> m_pendingDays;
  // What today already queued, so sitting down again writes nothing; cleared when the day turns.
  std::string m_today;
  std::set<std::pair<std::string, std::string>> m_seenToday;  // (account, place)
};

}  // namespace lanternby
