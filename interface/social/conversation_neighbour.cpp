/*
 * Joins the room view to RoomConversations in both directions. Room events arrive through the
 * RoomNeighbour overrides, which keep a map of the people present and pass the event on; requests
 * for people, sending, sounds and button states come back through the callbacks set in the
 * constructor. The callbacks read the occupant map and the room context at the moment they run, so
 * both have to be up to date before an event is forwarded.
 */
#include "conversation_neighbour.h"

#include <map>
#include <memory>
#include <optional>

#include "interface/room/room_cues.h"
#include "room_conversations.h"

namespace lanternby::social {
namespace {

PersonRef personOf(const presence::Occupant& occupant) { return {occupant.id, occupant.name, occupant.avatarUrl}; }

// Holds the room context by reference and hands out lambdas that capture this, so the context must
// outlive the object and the object must not be moved.
class ConversationNeighbour final : public room::RoomNeighbour {
 public:
  ConversationNeighbour(room::RoomContext& context, ApiClient* api, AvatarAddress avatarAddress)
      : m_context(context),
        m_ownReadiness(context.readiness ? nullptr : std::make_unique<UpdateReadiness>(context.platform.dom)) {
    // Without an API client or a presence client no service is made, and RoomConversations gets a
    // null pointer for it. The pointer is borrowed from m_service, which therefore has to live as
    // long as m_talk.
    if (api && context.presence)
      m_service = std::make_unique<ConversationsApi>(*api, context.platform.random, std::move(avatarAddress));
    RoomConversationsOptions options;
    options.placeId = context.placeId;
    options.roomName = context.manifest.name;
    options.roomImageUrl = context.manifest.plate.value_or("");
    options.conversations = m_service.get();
    if (context.presence)
      options.sendToRoom = [presence = context.presence](const std::string& text) {
        return presence->roomMessage(text);
      };
    options.now = context.serverNow;
    options.occupant = [this](const std::string& id) -> std::optional<PersonRef> {
      auto found = m_occupants.find(id);
      if (found == m_occupants.end()) return std::nullopt;
      return personOf(found->second);
    };
    // The own id is asked for on each call instead of being captured, because it may not be known
    // yet when the neighbour is built.
    options.others = [this] {
      std::vector<PersonRef> people;
      std::string own = m_context.ownId();
      for (const auto& [id, occupant] : m_occupants)
        if (id != own) people.push_back(personOf(occupant));
      return people;
    };
    options.playMessageCue = [this](const std::string& senderId) {
      if (m_context.cues) m_context.cues->receiveMessage(senderId, m_context.ownId());
    };
    // The top bar's button shows what the window reports.
    options.onEnabledChange = [this](bool on) {
      if (m_context.showConversationsOn) m_context.showConversationsOn(on);
    };
    options.onAvailableChange = [this](bool present) {
      if (m_context.showConversationsPresent) m_context.showConversationsPresent(present);
    };
    options.onOpenChange = [this](bool open) {
      if (m_context.showConversationsOpen) m_context.showConversationsOpen(open);
    };
    m_talk = std::make_unique<RoomConversations>(context.platform, readiness(), std::move(options));
    // The hooks are set after m_talk exists, since each of them dereferences it.
    context.toggleConversations = [this] { m_talk->toggle(); };
    context.openRoomChat = [this] { m_talk->openRoom(true); };
    context.openRoomMessage = [this](const std::string& messageId) { m_talk->openMessage(messageId); };
  }
  // The hooks are cleared first so that the room cannot call into a destroyed m_talk. Resetting
  // m_talk here, and not in the member teardown, lets its last callbacks still find the whole
  // object.
  ~ConversationNeighbour() override {
    m_context.toggleConversations = nullptr;
    m_context.openRoomChat = nullptr;
    m_context.openRoomMessage = nullptr;
    m_talk.reset();
  }
  void welcomed(const std::vector<presence::Occupant>& occupants, const std::vector<std::string>& gone,
                double) override {
    // A welcome carries the full list, so the old map is dropped and people who left unnoticed do
    // not linger. updateSelf comes last because it looks for the user's own entry in the new map.
    m_occupants.clear();
    for (const presence::Occupant& occupant : occupants) m_occupants[occupant.id] = occupant;
    for (const std::string& id : gone) m_talk->forget(id);
    updateSelf();
  }
  void sat(const presence::Occupant& occupant) override { m_occupants[occupant.id] = occupant; }
  void updated(const presence::Occupant& occupant) override {
    m_occupants[occupant.id] = occupant;
    if (occupant.id == m_context.ownId()) updateSelf();
  }
  void left(const std::string& id, const std::optional<std::string>& reason) override {
    m_occupants.erase(id);
    // Ordinary leaving, or leaving with no reason given, takes the person out of the map but keeps
    // the conversation. Only these two reasons also make RoomConversations forget them.
    if (reason == "banned" || reason == "blocked") m_talk->forget(id);
  }
  void roomMessage(const presence::incoming::RoomMessage& message) override { m_talk->roomMessage(message); }
  void roomMessageThrottled(presence::TimeWindow cooldown) override { m_talk->roomMessageThrottled(cooldown.until); }
  void roomMessageRejected(const std::string& reason) override { m_talk->roomMessageRejected(reason); }
  void conversationsChanged() override { m_talk->conversationsChanged(); }
  void seatedChanged(bool seated) override {
    // The identity is refreshed before seated() runs, so whatever that starts already knows who
    // the user is.
    updateSelf();
    seated ? m_talk->seated() : m_talk->stood();
  }
  void closeOverlays() override { m_talk->collapse(); }

 private:
  UpdateReadiness& readiness() { return m_context.readiness ? *m_context.readiness : *m_ownReadiness; }
  // Prefers the user's own occupant entry, which has the avatar. Before that entry exists it falls
  // back to the own id with the presence client's name, or an empty name without a client; with no
  // own id yet, nothing is set.
  void updateSelf() {
    std::string own = m_context.ownId();
    auto found = m_occupants.find(own);
    if (found != m_occupants.end())
      m_talk->setSelf(personOf(found->second));
    else if (!own.empty())
      m_talk->setSelf({own, m_context.presence ? m_context.presence->identity().name : "", std::nullopt});
  }

  room::RoomContext& m_context;
  std::unique_ptr<UpdateReadiness> m_ownReadiness;  // only when the room has no registry of its own
  std::unique_ptr<ConversationsApi> m_service;
  std::map<std::string, presence::Occupant> m_occupants;
  std::unique_ptr<RoomConversations> m_talk;
};

}  // namespace

std::unique_ptr<room::RoomNeighbour> makeConversationNeighbour(
    room::RoomContext& context, ApiClient* api, std::function<std::string(std::string_view)> avatarAddress) {
  return std::make_unique<ConversationNeighbour>(context, api, std::move(avatarAddress));
}

}  // namespace lanternby::social
