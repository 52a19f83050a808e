/*
 * Fits the app's top bar and session popover into the room. TopBarPart turns clicks on the bar
 * into calls on RoomContext and installs hooks there through which the bar can be changed from
 * outside. SessionPopoverPart passes seat, activity and presence into the popover and sends the
 * user's own changes back out. addRoomChrome only registers factories: the bar's has to run first,
 * because the popover's reads the bar from the slot both share.
 */
#include "room_chrome.h"

#include <memory>

#include "interface/app/session_popover.h"
#include "interface/app/top_bar.h"

namespace lanternby::room {

namespace {

class TopBarPart final : public RoomTopBar {
 public:
  explicit TopBarPart(RoomContext& context)
      // With a conversation rail the button turns the conversation window on and off; without one
      // it is the Lately button.
      : m_context(context),
        m_bar(context.platform, context.root, TopBar::Options{.conversations = context.conversationRail}) {
    // `leave` is tested at the click, not here, so it may be set on the context after this part is
    // built.
    m_bar.onExitClick([this] {
      if (m_context.leave) m_context.leave();
    });
    // Lately opens under its button, and only for someone seated.
    m_bar.onLatelyClick([this] {
      // The order of the tests decides: unseated clicks do nothing, a rail with its toggle gets
      // the conversations, and a rail whose toggle is unset falls through to Lately.
      if (!m_context.session.isSeated()) return;
      if (m_context.conversationRail && m_context.toggleConversations)
        m_context.toggleConversations();
      else if (m_context.toggleLately)
        m_context.toggleLately(m_bar.latelyAnchor().id());
    });
    // These hooks capture `this`, so they are valid only while this part lives; the destructor
    // takes them back.
    m_context.showLatelyDot = [this](bool unseen) { m_bar.setLatelyDot(unseen); };
    m_context.showConversationsOn = [this](bool on) { m_bar.setConversationsOn(on); };
    m_context.showConversationsPresent = [this](bool present) { m_bar.setConversationsPresent(present); };
    m_context.showConversationsOpen = [this](bool open) { m_bar.setLatelyExpanded(open); };
    m_context.soundAnchor = [this] { return m_bar.soundAnchor().id(); };
    m_context.showSoundMuted = [this](bool muted) { m_bar.setSoundMuted(muted); };
    m_context.insertBarAction = [this](NodeId button) {
      return m_bar.insertActionBeforeExit(ui::Element(m_context.platform.dom, button));
    };
  }
  // Runs before m_bar is destroyed, so no hook on the longer-lived context is left pointing at a
  // bar that is gone. A hook added in the constructor needs its reset here too.
  ~TopBarPart() override {
    m_context.showLatelyDot = nullptr;
    m_context.showConversationsOn = nullptr;
    m_context.showConversationsPresent = nullptr;
    m_context.showConversationsOpen = nullptr;
    m_context.soundAnchor = nullptr;
    m_context.showSoundMuted = nullptr;
    m_context.insertBarAction = nullptr;
  }

  TopBar& bar() { return m_bar; }

  void showMovePrompt(MovePrompt prompt, std::function<void()> cancel) override {
    // The room and the component each have their own MovePrompt; whatever is not Choosing becomes
    // Pending.
    m_bar.setMovePrompt(
        prompt == MovePrompt::Choosing ? lanternby::MovePrompt::Choosing : lanternby::MovePrompt::Pending,
        std::move(cancel));
  }
  void clearMovePrompt() override { m_bar.setMovePrompt(std::nullopt); }

 private:
  RoomContext& m_context;
  TopBar m_bar;
};

class SessionPopoverPart final : public RoomSessionPopover {
 public:
  SessionPopoverPart(RoomContext& context, TopBar& bar)
      : m_context(context),
        m_popover(
            context.platform,
            SessionPopover::Options{.root = context.root,
                                    .topBar = &bar,
                                    .store = context.plans,
                                    .self = [this] { return m_self; },
                                    .onActivityDetail = [this](const Activity& activity) { sendActivity(activity); },
                                    .onPresenceChange = [this](PresenceState state) { sendPresence(state); }}) {}

  Activity beginIntentions(const Activity& activity, const std::optional<intentions::Outline>& outline) override {
    return m_popover.beginIntentions(activity, outline.value_or(intentions::Outline{}));
  }
  void seatedChanged(bool seated) override { m_popover.setSeated(seated); }
  void refreshed(const presence::Occupant* self) override {
    // Seating comes from the session, so it is updated even when there is no occupant for the
    // user. In that case the last portrait, activity and presence stay as they were.
    m_popover.setSeated(m_context.session.isSeated());
    if (!self) return;
    m_self = SelfPortrait{self->name, self->avatarUrl};
    m_popover.setActivity(self->activity);
    m_popover.setPresence(self->presence);
  }

 private:
  // To the service; in the local preview room, straight onto the user's own portrait.
  void sendActivity(const Activity& activity) {
    // With a presence service the change goes there alone and the occupants are not touched here.
    // Without one it is written to the occupants directly, and dropped while the user's own id is
    // still empty.
    if (m_context.presence) return m_context.presence->setActivity(activity);
    if (!m_context.occupants || m_context.ownId().empty()) return;
    m_context.occupants->updateActivity(m_context.ownId(), activity);
    if (m_context.refresh) m_context.refresh();
  }
  void sendPresence(PresenceState state) {
    if (m_context.presence) return m_context.presence->setPresence(state);
    if (!m_context.occupants || m_context.ownId().empty()) return;
    m_context.occupants->updatePresence(m_context.ownId(), state);
    if (m_context.refresh) m_context.refresh();
  }

  RoomContext& m_context;
  // Declared before m_popover because the popover is given a callback that reads it: members are
  // built in this order and destroyed in reverse.
  SelfPortrait m_self;
  SessionPopover m_popover;
};

}  // namespace

void addRoomChrome(RoomParts& parts) {
  // The bar outlives the popover: the view destroys the popover first.
  auto bar = std::make_shared<TopBar*>(nullptr);
  parts.topBar = [bar](RoomContext& context) -> std::unique_ptr<RoomTopBar> {
    auto part = std::make_unique<TopBarPart>(context);
    *bar = &part->bar();
    return part;
  };
  parts.sessionPopover = [bar](RoomContext& context) -> std::unique_ptr<RoomSessionPopover> {
    // Without a bar built earlier, or without a plans store, the room gets no popover.
    if (!*bar || !context.plans) return nullptr;
    return std::make_unique<SessionPopoverPart>(context, **bar);
  };
}

}  // namespace lanternby::room
