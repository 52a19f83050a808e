/*
 * Builds the bar and its small-screen prompt once, then changes them in place through setters. The
 * fixed elements belong to the bar's own region, while parts that get swapped, such as glyphs and
 * prompt contents, sit in child regions that can be emptied and refilled without disturbing their
 * neighbours. Clicks on the lately, leave and cancel buttons run callbacks stored in members,
 * looked up at the moment of the click. Teardown goes through destroy(), after which the setters
 * return at once, so late calls from other parts of the room do no harm.
 */
#include "top_bar.h"

#include "interface/core/host/drag_region.h"
#include "element_state.h"

namespace lanternby {

namespace {

constexpr std::string_view kSpeaker =
    "M11 5.4 7.2 8.6H4.8a1.6 1.6 0 0 0-1.6 1.6v3.6a1.6 1.6 0 0 0 1.6 1.6h2.4l3.8 3.2V5.4Z";
constexpr std::string_view kSoundOnGlyph[] = {kSpeaker, "M15 9a4.2 4.2 0 0 1 0 6", "M17.7 6.5a7.5 7.5 0 0 1 0 11"};
constexpr std::string_view kSoundMutedGlyph[] = {kSpeaker, "m16 9 5 6", "m21 9-5 6"};
constexpr std::string_view kLatelyGlyph[] = {"M5 7.5h14", "M5 12h14", "M5 16.5h9"};
constexpr std::string_view kConversationsGlyph[] = {
    "M19.4 14.2a1.9 1.9 0 0 1-1.9 1.9H8.4L4.6 19.6V6.5a1.9 1.9 0 0 1 1.9-1.9h11a1.9 1.9 0 0 1 1.9 1.9Z", "M8.1 8.7h7.8",
    "M8.1 11.9h5.2"};
constexpr std::string_view kLeaveGlyph[] = {"M13.4 4.2h4.4a2 2 0 0 1 2 2v11.6a2 2 0 0 1-2 2h-4.4",
                                            "M9.1 8.4 5.3 12.2l3.8 3.8", "M5.3 12.2h8.8"};

constexpr char kMuteLabel[] = "Mute the room; sound controls";
constexpr char kUnmuteLabel[] = "Unmute the room; sound controls";

}  // namespace

// The child regions start empty here; the sound glyph is filled before the constructor ends, the
// chip glyph by the first setSession() with a summary, and the prompt contents by setMovePrompt().
TopBar::TopBar(Platform& platform, NodeId container, Options options)
    : Region(platform),
      m_platform(platform),
      m_options(options),
      m_chipGlyph(platform),
      m_soundGlyph(platform),
      m_promptText(platform),
      m_mobilePrompt(platform),
      m_mobileContent(platform) {
  m_chipLabel = el("span", {{"class", "session-chip__label"}});
  m_chip = el("button",
              {{"type", "button"},
               {"class", "session-chip"},
               {"hidden", true},
               {"aria-label", "Open your session"},
               {"aria-haspopup", "dialog"},
               {"aria-expanded", "false"},
               {"aria-controls", "session-popover"}},
              {el("span", {{"class", "session-chip__activity"}, {"aria-hidden", "true"}}, {m_chipLabel})});
  m_separator = el("span", {{"class", "bar__sep"}, {"hidden", true}, {"aria-hidden", "true"}});
  m_sound = el("button", {{"type", "button"},
                          {"class", "icon-btn icon-btn--sound"},
                          {"aria-label", kMuteLabel},
                          {"aria-haspopup", "true"},
                          {"aria-expanded", "false"}});
  m_prompt = el("span", {{"class", "bar__prompt"}, {"hidden", true}});

  bool rail = m_options.conversations;
  ui::Element latelyGlyph = rail ? icon(kConversationsGlyph, "0 0 24 24", "icon-btn__glyph")
                                 : icon(kLatelyGlyph, "0 0 24 24", "icon-btn__glyph");
  if (rail) {
    // Path 0 is the outline of the speech bubble, so the loop starts at 1 and marks just the two
    // lines of writing inside it.
    std::vector<NodeId> paths = platform.dom.childrenOf(latelyGlyph.id());
    for (std::size_t i = 1; i < paths.size(); ++i) platform.dom.addClass(paths[i], "icon-btn__speech-line");
  }
  m_latelyDot = el("span", {{"class", "lately-dot"}, {"hidden", true}, {"aria-hidden", "true"}});
  m_lately = el("button",
                {{"type", "button"},
                 {"class", "icon-btn"},
                 {"aria-label", rail ? "Turn conversations off" : "What happened lately"},
                 {"onclick",
                  [this] {
                    // The callback is read at click time, so onLatelyClick() may be called after
                    // construction or replace an earlier action; with none set the click does
                    // nothing.
                    if (m_onLately) m_onLately();
                  }}},
                {latelyGlyph, m_latelyDot});
  // Only the rail variant announces a panel it controls; the plain button never gets
  // `aria-expanded`, and setLatelyExpanded() keeps to the same split.
  if (rail) {
    m_lately.setAttr("aria-controls", "conversation-lens");
    m_lately.setAttr("aria-expanded", "false");
  }
  m_exit = el("button",
              {{"type", "button"},
               {"class", "icon-btn icon-btn--exit"},
               {"aria-label", "Leave the room"},
               {"onclick",
                [this] {
                  if (m_onExit) m_onExit();
                }}},
              {icon(kLeaveGlyph, "0 0 24 24", "icon-btn__glyph")});

  ui::Element bar = el("div", {{"id", "top-bar"}, {"class", "bar glass"}},
                       {m_chip, m_separator, m_sound, m_prompt, m_lately, m_exit});
  markDragRegion(bar);
  setRoot(bar);
  ui::Element parent = adopt(container);
  mount(parent);
  // `m_muted` is still empty at this point, so this call passes the "unchanged" check and draws
  // the first glyph.
  setSoundMuted(false);

  m_mobilePrompt.setRoot(m_mobilePrompt.el("div", {{"class", "move-prompt-mobile"}, {"hidden", true}}));
  // Mounted after the bar in the same parent, which is what makes it the bar's next sibling.
  m_mobilePrompt.mount(parent);
  // Both sources are needed: the visual viewport can shift or zoom without a window resize, and
  // the window is the fallback when no visual viewport is reported.
  listen(kWindowTarget, "resize", [this](DomEvent&) { centreMobilePrompt(); });
  own(platform.page.onVisualViewportChange([this] { centreMobilePrompt(); }));
  centreMobilePrompt();
}

TopBar::~TopBar() { destroy(); }

// Runs from the destructor too, so the flag makes a second pass harmless when the owner has
// already called it.
void TopBar::destroy() {
  if (m_destroyed) return;
  m_destroyed = true;
  *m_alive = false;
  // Contents go before what holds them: the mobile content before the mobile prompt, and the
  // prompt text and glyphs before the bar's own tree.
  m_mobileContent.reset();
  m_mobilePrompt.reset();
  m_promptText.reset();
  m_chipGlyph.reset();
  m_soundGlyph.reset();
  reset();
}

// Without a summary the chip is only hidden; its glyph and label stay as they were and are reused
// or overwritten by the next summary.
void TopBar::setSession(const std::optional<SessionSummary>& summary) {
  if (m_destroyed) return;
  setHidden(m_chip, !summary);
  setHidden(m_separator, !summary);
  if (!summary) return;
  // Glyphs are compared by the address of their path data, not by content, so an unchanged
  // activity keeps its icon and a new label alone rebuilds nothing. The root check covers the
  // first call, when an empty glyph's null address would match the initial null. Callers should
  // pass glyphs from lasting tables, since a reused address would look like the same glyph.
  if (m_shownGlyph != summary->activityGlyph.data() || !m_chipGlyph.root()) {
    m_shownGlyph = summary->activityGlyph.data();
    m_chipGlyph.reset();
    m_chipGlyph.setRoot(m_chipGlyph.icon(summary->activityGlyph, "0 0 24 24", "session-chip__activity-glyph"));
    // The label is given as the element to mount before, which keeps the icon in front of the
    // text.
    m_chipGlyph.mount(m_chipLabel.parent(), m_chipLabel);
  }
  m_chip.setAttr("data-presence", presenceStateName(summary->presence));
  m_chipLabel.setText(summary->label);
  m_chip.setAttr("aria-label", summary->activityLabel + ": " + summary->label + "; open your session");
}

void TopBar::setSessionExpanded(bool expanded) {
  if (m_destroyed) return;
  m_chip.setAttr("aria-expanded", expanded ? "true" : "false");
}

// Each call starts from a blank state: old contents and mode classes are removed first, then the
// new mode is built up. Going from Choosing to Pending therefore leaves no cancel button behind.
void TopBar::setMovePrompt(std::optional<MovePrompt> mode, std::function<void()> cancel) {
  if (m_destroyed) return;
  // Replaced on every call, so leaving out `cancel` also drops the previous one.
  m_cancelMove = std::move(cancel);
  m_promptText.reset();
  m_mobileContent.reset();
  ui::Element mobile = m_mobilePrompt.root();
  m_prompt.removeClass("bar__prompt--move").removeClass("bar__prompt--pending");
  mobile.removeClass("move-prompt-mobile--pending");
  setHidden(m_prompt, !mode);
  setHidden(mobile, !mode);
  if (!mode) return;

  m_prompt.addClass("bar__prompt--move");
  if (*mode == MovePrompt::Pending) {
    m_prompt.addClass("bar__prompt--pending");
    mobile.addClass("move-prompt-mobile--pending");
    m_promptText.setRoot(
        m_promptText.el("span", {{"class", "bar__prompt-pending"}, {"aria-live", "polite"}}, {"Moving…"}));
    m_mobileContent.setRoot(
        m_mobileContent.el("span", {{"class", "move-prompt-mobile__pending"}, {"aria-live", "polite"}}, {"Moving…"}));
  } else {
    m_promptText.setRoot(m_promptText.el("span", {{"class", "bar__prompt-text"}}, {"pick a seat · esc to stay"}));
    // The cancel button's press must not reach the room under it (it would pick a seat).
    auto stop = [](DomEvent& event) { event.stopPropagation(); };
    m_mobileContent.setRoot(m_mobileContent.el(
        "span", {{"class", "move-prompt-mobile__content"}},
        {m_mobileContent.el("span", {{"class", "move-prompt-mobile__label"}, {"aria-live", "polite"}},
                            {"Choose a new seat"}),
         m_mobileContent.el("button",
                            {{"type", "button"},
                             {"class", "move-prompt-mobile__cancel"},
                             {"aria-label", "Cancel moving and keep my current seat"},
                             {"onpointerdown", stop},
                             {"onmousedown", stop},
                             {"onclick",
                              [this](DomEvent& event) {
                                // Stops the click as well as the two press events above, since
                                // each of them would bubble to the stage separately.
                                event.stopPropagation();
                                if (m_cancelMove) m_cancelMove();
                              }}},
                            {"×"})}));
  }
  m_promptText.mount(m_prompt);
  m_mobileContent.mount(mobile);
}

// `m_muted` is an optional so that "not drawn yet" differs from both states; after that, repeating
// the same value leaves the glyph alone.
void TopBar::setSoundMuted(bool muted) {
  if (m_destroyed || m_muted == muted) return;
  m_muted = muted;
  m_soundGlyph.reset();
  m_soundGlyph.setRoot(m_soundGlyph.icon(
      muted ? std::span<const std::string_view>(kSoundMutedGlyph) : std::span<const std::string_view>(kSoundOnGlyph),
      "0 0 24 24", "icon-btn__glyph"));
  m_soundGlyph.mount(m_sound);
  m_sound.setClass("icon-btn--muted", muted);
  m_sound.setAttr("aria-label", muted ? kUnmuteLabel : kMuteLabel);
}

void TopBar::setLatelyDot(bool unseen) {
  if (m_destroyed) return;
  setHidden(m_latelyDot, !unseen);
}

void TopBar::setConversationsPresent(bool present) {
  if (m_destroyed || !m_options.conversations) return;
  setHidden(m_lately, !present);
}

// The label names what the next click will do, not the present state: while conversations are on
// it reads "Turn conversations off".
void TopBar::setConversationsOn(bool on) {
  if (m_destroyed || !m_options.conversations) return;
  m_lately.setClass("icon-btn--chat-off", !on);
  m_lately.setAttr("aria-label", on ? "Turn conversations off" : "Turn conversations on");
}

void TopBar::setLatelyExpanded(bool expanded) {
  if (m_destroyed || !m_options.conversations) return;
  m_lately.setAttr("aria-expanded", expanded ? "true" : "false");
  // Only a change from open to closed counts; reporting "closed" twice, or before any opening,
  // does not touch the class.
  if (m_latelyExpanded && !expanded) {
    // Taken off and put back so that its animation plays again.
    m_lately.removeClass("icon-btn--caught");
    m_lately.addClass("icon-btn--caught");
  }
  m_latelyExpanded = expanded;
}

// A destroyed bar or an empty element gives back an operation that does nothing, so callers can
// run the result without checking it.
std::function<void()> TopBar::insertActionBeforeExit(ui::Element action) {
  if (m_destroyed || !action) return [] {};
  root().insertBefore(action, m_exit);
  // `done` is shared because a std::function can be copied, and all copies must count as one
  // removal. The weak pointer lets the operation outlive the bar without keeping anything of it
  // alive.
  return [action, alive = std::weak_ptr<bool>(m_alive), done = std::make_shared<bool>(false)]() mutable {
    if (*done) return;
    *done = true;
    auto live = alive.lock();
    // Two cases end here: the lock fails once the bar object is gone, and the value is false once
    // destroy() has run on a bar that still exists.
    if (live && *live) action.remove();
  };
}

void TopBar::centreMobilePrompt() {
  if (m_destroyed) return;
  double centre, top = 0;
  // The visible part may be offset inside the page, so its left offset is added to half its width:
  // offset 100 and width 600 give a centre of 400. Without a visual viewport the window's middle
  // is used and the top stays 0.
  if (std::optional<VisualViewport> viewport = m_platform.page.visualViewport()) {
    centre = viewport->offsetLeft + viewport->width / 2;
    top = viewport->offsetTop;
  } else {
    centre = m_platform.page.windowSize().width / 2;
  }
  m_mobilePrompt.root().setStyle("--move-prompt-centre", px(centre));
  m_mobilePrompt.root().setStyle("--move-prompt-viewport-top", px(top));
}

}  // namespace lanternby
