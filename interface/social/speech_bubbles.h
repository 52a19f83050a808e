// SpeechBubbles: room messages shown as bubbles beside the speaker's seat (element
// "room-messages"), one per speaker, gone after a few seconds. A bubble sits above the portrait
// when there is room, otherwise to the side with more room, its tail pointing at the speaker.
// Other people's messages are also read out through a polite live region.
//
//   SpeechBubbles speech(platform, people, [&](const std::string& messageId) { openLately(messageId); });
//   speech.mount(stage);
//   speech.show(message);
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "interface/core/presence/server_messages.h"
#include "interface/core/ui/keyed_list.h"
#include "interface/core/ui/region.h"
#include "room_people.h"

namespace lanternby::social {

inline constexpr double kBubbleLifeMs = 10000;
inline constexpr double kBubbleRemoveMs = 9250;
inline constexpr double kBubbleFadeMs = 750;

struct BubblePlacement {
  std::string mode;      // above, left, right
  std::string tailEdge;  // bottom, right, left
  double x = 0, y = 0, tail = 0, width = 0, height = 0;
};

class SpeechBubbles : public ui::Region {
 public:
  SpeechBubbles(Platform& platform, RoomPeople people, std::function<void(const std::string& messageId)> onOpen);
  ~SpeechBubbles() override;

  void show(const presence::incoming::RoomMessage& message, bool announce = true);
  void prioritize(std::optional<std::string> personId);
  std::optional<Rect> boundsFor(const std::string& personId) const;
  void removeMessage(const std::string& messageId);
  void clearFor(const std::string& personId, bool immediate = false);
  void clearAll(bool immediate = false);
  void reposition();

  std::size_t bubbleCount() const { return m_bubbles.size(); }

 private:
  class Bubble;
  void place(Bubble& bubble, const Rect& safe);
  Rect safeViewport();
  void whenShown();

  Platform& m_platform;
  RoomPeople m_people;
  std::function<void(const std::string&)> m_onOpen;
  ui::Element m_live;
  ui::Element m_layer;
  std::optional<std::string> m_prioritized;
  std::optional<presence::incoming::RoomMessage> m_building;
  ui::KeyedList<std::string, Bubble> m_bubbles;  // by speaker
};

}  // namespace lanternby::social
