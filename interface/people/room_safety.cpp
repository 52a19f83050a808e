/*
 * Connects the mutes and the safety dialogs to a room through callbacks that the room side holds.
 * The card's actions open dialogs, whose completion callbacks remove the person, while the mute
 * answer reads the current mutes at each call. The same mutes reach Lately, the gestures and the
 * speech through hooks. The callbacks capture `this`, so the destructor empties them, and the
 * objects they sit in must outlive this one.
 */
#include "room_safety.h"

namespace lanternby {

namespace {

SafetyPerson personOf(const presence::Occupant& occupant) { return SafetyPerson{occupant.id, occupant.name}; }

}  // namespace

RoomSafety::RoomSafety(PeopleServices& people, NodeId roomRoot, room::PersonActions& actions, MuteOf& muteOf,
                       room::PeopleShown& shown)
    : m_people(people), m_actions(actions), m_muteOf(muteOf), m_shown(shown), m_dialogs(people, roomRoot) {
  m_people.mutes().load(false, [](Result<PersonalMutes::Mutes>) {});  // a failure counts as no mutes
  m_actions.viewProfile = [this](const presence::Occupant& who) { m_dialogs.openProfile(who.id); };
  m_actions.mute = [this](const presence::Occupant& who) { m_dialogs.mute(personOf(who)); };
  m_actions.isMuted = [this](const std::string& id) { return m_people.mutes().get(id) != nullptr; };
  m_actions.block = [this](const presence::Occupant& who) {
    // The id is copied because `who` is a reference and the dialog finishes later, after this call
    // has returned.
    m_dialogs.block(personOf(who), [this, id = who.id] { removeAtOnce(id); });
  };
  m_actions.report = [this](const presence::Occupant& who) {
    m_dialogs.report(personOf(who), std::nullopt, [this, id = who.id](bool blocked) {
      if (blocked) removeAtOnce(id);
    });
  };
  m_actions.moderate = [this](const presence::Occupant& who, const std::string& kind) {
    m_dialogs.ownerAction(personOf(who), kind, std::nullopt, [this, id = who.id, kind] {
      if (kind != "message-mute") removeAtOnce(id);  // restricting messages only closes the card
    });
  };
  // Only "reactions" selects the reactions channel; any other value, such as "messages", is
  // answered as room messages.
  m_muteOf = [this](const std::string& id, const std::string& what) {
    MuteEffect effect =
        muteEffect(m_people.mutes().get(id), what == "reactions" ? MuteChannel::Reactions : MuteChannel::RoomMessages);
    return room::MuteAllowance{effect.inRoom, effect.inRoomConversation, effect.drawsAttention};
  };
  RoomMuteHooks hooks;
  hooks.setConversationFilter = [this](std::function<MuteEffect(const std::string&, MuteChannel)> effect) {
    if (!m_shown.filterLately) return;
    auto channel = [](bool message) { return message ? MuteChannel::RoomMessages : MuteChannel::Reactions; };
    // Lately asks with a flag, true for a message and false for a gesture, so both filters
    // translate it to a channel first. Each keeps its own copy of `effect`, which is needed after
    // this hook returns.
    m_shown.filterLately(
        [effect, channel](const std::string& id, bool message) {
          return effect(id, channel(message)).inRoomConversation;
        },
        [effect, channel](const std::string& id, bool message) { return effect(id, channel(message)).drawsAttention; });
  };
  hooks.clearReactionsFrom = [this](const std::string& id) {
    if (m_shown.clearGestures) m_shown.clearGestures(id);
  };
  hooks.clearMessagesFrom = [this](const std::string& id) {
    if (m_shown.clearSpeech) m_shown.clearSpeech(id);
  };
  m_binding = bindMutesToRoom(m_people.mutes(), std::move(hooks));
}

RoomSafety::~RoomSafety() {
  // The mute binding ends and the dialogs close before the callbacks are emptied.
  m_binding.reset();
  m_dialogs.closeAll();
  m_actions = {};
  m_muteOf = nullptr;
}

void RoomSafety::removeAtOnce(const std::string& personId) {
  if (m_shown.removeAtOnce) m_shown.removeAtOnce(personId);
}

}  // namespace lanternby
