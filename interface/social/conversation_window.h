// ConversationWindow ("Conversations"): one glass window over the room holding the room's
// conversation and every private one, with a rail of destinations, a chooser to switch or to
// start writing to someone in the room, request cards for first messages, and a composer. The
// room view creates and drives it; the frame (where it floats, how it moves, resizes, settles
// into its corner and wakes) is in conversation_window_frame.cpp.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "conversation_frame.h"
#include "conversation_records.h"
#include "room_contacts.h"
#include "room_speech.h"
#include "interface/core/ui/region.h"

namespace lanternby::social {

inline constexpr char kRoomContext[] = "room";
inline constexpr std::size_t kAcceptedMessageLimit = 2000;
inline constexpr double kContinuationMs = 300'000;
inline constexpr double kStickToBottomPx = 56;
inline constexpr double kSettleIdleMs = 5000;
inline constexpr double kQuietAfterMs = 25'000;
inline constexpr double kSettlingClassMs = 300;
inline constexpr double kDragThresholdPx = 7;
inline constexpr double kComposerLines = 4;
inline constexpr double kComposerLineHeightPx = 22;  // when the style sheet does not say
inline constexpr char kCouldNotSend[] = "Could not send. Check your connection and try again.";

// One line of the room's conversation (speech to the room, as the room view collects it).
struct RoomFeedEntry {
  std::string id;
  std::string fromId;
  std::string from;
  std::string text;
  bool mine = false;
  double at = 0;
  std::optional<std::string> avatarUrl;
};

struct ConversationWindowOptions {
  std::string roomName;
  std::string roomImageUrl;
  std::string initialRoomDraft;
  bool roomAvailable = false;
  PersonRef self;
  std::vector<Contact> contacts;
  std::function<std::vector<RoomFeedEntry>()> roomFeed;
  std::function<SendOutcome(const std::string& text)> sendRoomMessage;
  std::function<void(const std::string& text)> onRoomDraft;
  std::function<void(bool focused)> onRoomComposerFocus;
  std::function<std::optional<std::string>()> firstUnseenRoomMessage;
  std::function<void(bool retainUnreadBoundary)> onRoomSeen;
  std::function<void(const std::string& contactId, const std::string& answer)> onRequest;
  bool canReport = false;  // a report flow exists to take "report"
  std::function<void(const std::string& contactId, const std::string& text, std::function<void(DirectSendOutcome)>)>
      sendDirectMessage;
  std::function<void(const std::string& contactId, const std::optional<std::string>& before,
                     std::function<void(Result<MessagePage>)>)>
      onLoadEarlier;
  std::function<void(const std::string& contactId)> onDirectSeen;
  std::function<void(const std::string& personId)> onStartDirect;
  std::function<std::vector<PersonRef>()> listPeople;
  std::function<void(bool)> onOpenChange, onUnreadChange, onEnabledChange, onAvailableChange;
};

struct RoomComposerUpdate {
  std::optional<std::string> draft;
  std::optional<bool> pending;
  std::optional<std::string> status;
  std::optional<bool> available;
};

class ConversationWindow : public ui::Region {
 public:
  // Appended to the document body; `platform` is borrowed.
  ConversationWindow(Platform& platform, ConversationWindowOptions options);
  ~ConversationWindow() override;

  ui::Element node() const { return root(); }
  bool open() const { return m_expanded && m_settled.empty(); }
  bool hasUnread() const;
  bool enabled() const { return m_enabled; }
  const std::string& context() const { return m_context; }
  const std::string& settledStage() const { return m_settled; }
  const Frame& frame() const { return m_frame; }

  void toggle();
  void collapse(bool refocus = false);
  void openRoom(std::optional<std::string> focusMessageId = std::nullopt, bool focusComposer = false);
  void openDirect(const std::string& contactId, bool focusComposer = false);
  void refreshRoomFeed(std::optional<std::string> focusMessageId = std::nullopt, bool incoming = false);
  void setRoomUnread(bool unread);
  void setRoomComposer(const RoomComposerUpdate& update);
  void setContacts(const std::vector<Contact>& contacts);
  void setSelf(const PersonRef& self) { m_options.self = self; }
  // Turning conversations off: the window hides.
  void disable();

 private:
  struct Cache {
    std::vector<ConversationMessage> messages;
    std::string draft;
    bool sending = false;
    std::string error;
    bool loadingEarlier = false;
    bool earlierFailed = false;
    bool revealed = false;
  };

  // --- content (conversation_window.cpp) ---
  void build();
  ui::Element face(ui::Region& region, std::string_view className, const std::string& id, const std::string& name,
                   const std::optional<std::string>& avatarUrl);
  void renderRail();
  void renderRoomFeed(bool incoming);
  void renderThread(const Contact& contact);
  void renderRequest(const Contact& contact);
  void renderComposer();
  void renderChooser();
  void updateUnreadMarks();
  void showContext();
  bool inRoom() const { return m_context == kRoomContext; }
  const Contact* current() const;
  const Contact* contact(const std::string& id) const;
  std::size_t limit() const;
  void typed();
  // The textarea grows with its words up to four lines, then scrolls.
  void growInput();
  void send();
  void sendToRoom(const std::string& text);
  void sendToContact(const std::string& id, const std::string& text);
  void loadEarlier(const std::string& id);
  void openChooser(const std::string& mode);
  void closeChooser();
  void chooserKey(DomEvent& event);
  void choose(const std::string& id, bool isPerson);
  bool roomBeingRead() const;
  void markRoomSeen(bool retainBoundary);
  void scrollFeedToEnd();
  void feedScrolled();
  void keyDown(DomEvent& event);
  void expand();
  void report(std::function<void(bool)>& listener, bool value) {
    if (listener) listener(value);
  }

  // --- frame (conversation_window_frame.cpp) ---
  void setupFrame(const RememberedWindow& remembered);
  bool floating() const { return m_floating; }
  ViewportBox viewport() const;
  std::vector<Obstacle> obstacles() const;
  void layout();
  void writeLight();
  void remember();
  void present(bool expanded, bool refocus);
  void applyInteractive();
  void armIdle();
  void idleFired();
  void settle();
  void startQuiet();
  void wake();
  void openSettled();
  void pointerDown(DomEvent& event);
  void pointerMove(DomEvent& event);
  void pointerUp(DomEvent& event);
  void documentPointerMove(DomEvent& event);
  void resizeKey(DomEvent& event);
  void focusToggle();

  Platform& m_platform;
  ConversationWindowOptions m_options;

  // Elements that change.
  ui::Element m_glass, m_surface, m_rail, m_roomDestination, m_roomUnreadDot, m_railContacts, m_startDestination,
      m_railLabel, m_page, m_profileTrigger, m_title, m_titleText, m_titleButton, m_titleUnread, m_privateMark,
      m_privateLabel, m_feed, m_newActivity, m_form, m_input, m_send, m_meta, m_status, m_count, m_chooser, m_search,
      m_chooserList, m_resizeHandle;
  // Pieces rebuilt as they change; each owns what it built.
  ui::Region m_railItems, m_feedContent, m_chooserItems, m_triggerFace;

  // Window state.
  bool m_expanded = false;
  bool m_enabled = true;
  bool m_roomAvailable = false;
  bool m_roomUnread = false;
  bool m_roomPending = false;
  std::string m_roomStatus;
  std::string m_roomDraft;
  std::string m_context = kRoomContext;
  std::string m_rememberedContext = kRoomContext;
  std::vector<Contact> m_contacts;
  std::map<std::string, Cache> m_caches;
  std::string m_chooserMode;  // empty: closed
  bool m_stickToBottom = true;
  bool m_firstFeedRender = true;
  std::optional<std::string> m_focusMessage;
  bool m_reportedOpen = false;
  bool m_composerFocused = false;

  // Frame state.
  bool m_floating = true;
  Frame m_frame;
  std::string m_settled;  // "", "words" or "quiet"
  bool m_leftSinceSettling = false;
  bool m_pointerInside = false;
  ui::Timers::Key m_idle = 0, m_quiet = 0, m_settling = 0, m_layoutFrame = 0;
  struct Drag {
    enum class Kind { Move, Resize, Swipe } kind;
    std::string edges;
    int pointerId = 0;
    double startX = 0, startY = 0, lastX = 0, lastTime = 0, speed = 0;
    Frame startFrame;
    ViewportBox viewport;
    std::vector<Obstacle> obstacles;
    bool counted = false;
  };
  std::optional<Drag> m_drag;
  KeyLight m_light;
  Liveness m_liveness;
};

}  // namespace lanternby::social
