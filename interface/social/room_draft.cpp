/*
 * Keeps an unsent room message in a store entry per place and ties its composer to an update
 * blocker. RoomComposerDraft loads the text once when built, then passes edits to RoomDraftMemory,
 * which cuts them to the limit and stores them with a timestamp. The blocker is held from open to
 * close, while the draft itself survives a plain close.
 */
#include "room_draft.h"

#include "interface/core/api/json_fields.h"
#include "interface/core/vocabulary/json.h"
#include "common/text.h"

namespace lanternby::social {

std::string roomDraftKey(std::string_view placeId) {
  return "lanternby:room-message-draft:v1:" + text::encodeUriComponent(placeId);
}

RoomDraftMemory::RoomDraftMemory(KeyValueStore& storage, Clock& clock, std::string placeId)
    : m_storage(storage.available() ? &storage : nullptr), m_clock(clock), m_key(roomDraftKey(placeId)) {}

std::string RoomDraftMemory::read() {
  // Without a store, or without an entry in it, the last text kept in memory is the answer.
  if (!m_storage) return m_memory;
  auto stored = m_storage->get(m_key);
  if (!stored) return m_memory;
  auto parsed = parseJson(*stored);
  auto text = parsed ? json_fields::text(*parsed, "text") : std::nullopt;
  auto updatedAt = parsed ? json_fields::finiteNumber(*parsed, "updatedAt") : std::nullopt;
  if (text && updatedAt) {
    // The bound is inclusive: a draft stored at 1,000 ms is dropped from 86,401,000 ms on.
    if (m_clock.nowMs() - *updatedAt >= kRoomDraftLifetimeMs) {
      m_storage->remove(m_key);
      m_memory.clear();
    } else {
      m_memory = text::firstCodePoints(*text, kRoomMessageLimit);
    }
  } else {
    m_memory = text::firstCodePoints(*stored, kRoomMessageLimit);  // an older plain-text draft
  }
  return m_memory;
}

std::string RoomDraftMemory::write(std::string_view text) {
  m_memory = text::firstCodePoints(text, kRoomMessageLimit);
  if (m_storage) {
    // An empty draft removes the entry, which is how clear() works through write.
    if (m_memory.empty())
      m_storage->remove(m_key);
    else
      m_storage->set(m_key, writeJson(Json{{"text", m_memory}, {"updatedAt", m_clock.nowMs()}}));
  }
  return m_memory;
}

void RoomDraftMemory::clear() { write(""); }

RoomComposerDraft::RoomComposerDraft(UpdateReadiness& readiness, RoomDraftMemory stored)
    : m_readiness(readiness), m_stored(std::move(stored)), m_value(m_stored.read()) {}

void RoomComposerDraft::open() {
  // Opening twice keeps the registration already held.
  if (!active()) m_releaseUpdateBlocker = m_readiness.holdUpdateBlocker(update_blocker::kRoomComposer);
}

std::string RoomComposerDraft::write(std::string_view text) {
  m_value = m_stored.write(text);
  return m_value;
}

void RoomComposerDraft::close(bool clear) {
  m_releaseUpdateBlocker.reset();
  if (clear) {
    m_value.clear();
    m_stored.clear();
  }
}

}  // namespace lanternby::social
