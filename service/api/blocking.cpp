#include "service/api/blocking.h"

#include "service/api/presence_events.h"
#include "service/storage/block_store.h"
#include "service/storage/conversation_store.h"
#include "service/storage/mute_store.h"

namespace lanternby {

ApiResult<void> blockPerson(ApiContext& context, const std::string& blockerId, const std::string& blockedId) {
  if (auto blocked = context.blocks.block(blockerId, blockedId, context.clock.nowMs()); !blocked) return blocked;
  context.presence.blocksChanged(blockerId, blockedId);
  // Nothing of them shows any more: a mute of them has nothing left to do.
  (void)context.mutes.remove(blockerId, blockedId);
  if (context.conversations.removeBetween(blockerId, blockedId)) {
    context.presence.conversationsChanged(blockerId);
    context.presence.conversationsChanged(blockedId);
  }
  return {};
}

}  // namespace lanternby
