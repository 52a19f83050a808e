#pragma once

// What the presence hub reads from storage: sessions by token, accounts, block relations; and
// where it leaves room messages as evidence.

#include "service/base/clock.h"
#include "service/presence/hub.h"

namespace lanternby {

class AccountStore;
class BlockStore;
class RoomMessageWriter;

class StoreAccountDirectory final : public presence::AccountDirectory {
 public:
  StoreAccountDirectory(AccountStore&, BlockStore&, RoomMessageWriter&, const Clock&);

  std::optional<presence::SessionRecord> session(std::string_view accessToken) override;
  std::optional<presence::AccountRecord> account(std::string_view accountId) override;
  std::vector<std::string> blockRelations(std::string_view accountId) override;
  void recordRoomMessage(const presence::RoomMessageRecord&) override;

 private:
  AccountStore& m_accounts;
  BlockStore& m_blocks;
  RoomMessageWriter& m_roomMessages;
  const Clock& m_clock;
};

}  // namespace lanternby
