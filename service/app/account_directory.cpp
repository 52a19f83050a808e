#include "service/app/account_directory.h"

#include "service/api/account_json.h"
#include "service/identity/token.h"
#include "service/storage/account_store.h"
#include "service/storage/block_store.h"
#include "service/storage/room_message_writer.h"

namespace lanternby {

StoreAccountDirectory::StoreAccountDirectory(AccountStore& accounts, BlockStore& blocks,
                                             RoomMessageWriter& roomMessages, const Clock& clock)
    : m_accounts(accounts), m_blocks(blocks), m_roomMessages(roomMessages), m_clock(clock) {}

std::optional<presence::SessionRecord> StoreAccountDirectory::session(std::string_view accessToken) {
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

}  // namespace lanternby
