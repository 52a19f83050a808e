// The words the user was writing to the room, kept per place for up to a day so that closing the
// composer, leaving the room or restarting the application loses nothing.
//
//   RoomDraftMemory memory(platform.storage, platform.clock, "reading-room");
//   RoomComposerDraft draft(readiness, std::move(memory));
//   draft.open();             // holds the "room-composer" update blocker
//   draft.write("hello");     // stored at once
//   draft.sent();             // empties it and lets updates through again
#pragma once

#include <string>
#include <string_view>

#include "interface/core/vocabulary/update_readiness.h"
#include "interface/platform/scheduler.h"
#include "interface/platform/storage.h"

namespace lanternby::social {

inline constexpr std::size_t kRoomMessageLimit = 200;
inline constexpr double kRoomDraftLifetimeMs = 86'400'000;

std::string roomDraftKey(std::string_view placeId);

class RoomDraftMemory {
 public:
  // The store is borrowed; when it cannot be reached at all the draft lives in memory only.
  RoomDraftMemory(KeyValueStore& storage, Clock& clock, std::string placeId);

  std::string read();
  std::string write(std::string_view text);  // returns the draft as kept (cut to the limit)
  void clear();

 private:
  KeyValueStore* m_storage;  // null: nothing is stored or read
  Clock& m_clock;
  std::string m_key;
  std::string m_memory;
};

class RoomComposerDraft {
 public:
  RoomComposerDraft(UpdateReadiness& readiness, RoomDraftMemory stored);
  ~RoomComposerDraft() { destroy(); }
  RoomComposerDraft(const RoomComposerDraft&) = delete;
  RoomComposerDraft& operator=(const RoomComposerDraft&) = delete;

  const std::string& draft() const { return m_value; }
  bool active() const { return m_releaseUpdateBlocker.active(); }
  void open();
  std::string write(std::string_view text);
  // Releases the blocker; with `clear` the draft and its stored copy are emptied too.
  void close(bool clear);
  void sent() { close(true); }
  void destroy() { close(false); }

 private:
  UpdateReadiness& m_readiness;
  RoomDraftMemory m_stored;
  Registration m_releaseUpdateBlocker;
  std::string m_value;
};

}  // namespace lanternby::social
