/*
 * Builds the panel where a person picks and controls the video on the room screen, and keeps its
 * DOM in step with the state it is given. The constructor makes the fixed elements once, while
 * renderShelves rebuilds the shelf tabs and video rows. Input leaves through optional callbacks in
 * m_actions, and the owner pushes the resulting state back through the setters; a click on play or
 * mute alone changes nothing shown. A seek is different: it moves the shown position at once.
 * Recent videos live in platform storage and are read again whenever the shelves are drawn.
 */
#include "media_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "interface/core/vocabulary/json.h"
#include "common/text.h"

namespace lanternby::screen {

namespace {

constexpr std::string_view kPlayGlyph[] = {"M8 5.8v12.4L18.2 12Z"};
constexpr std::string_view kPauseGlyph[] = {"M8.5 5.5v13", "M15.5 5.5v13"};
constexpr std::string_view kOffGlyph[] = {"M12 4v7.5", "M7.1 6.9a7 7 0 1 0 9.8 0"};
constexpr std::string_view kSpeakerGlyph[] = {"M4.5 9.5h3l4-3.5v12l-4-3.5h-3Z", "M15.5 9.2a4 4 0 0 1 0 5.6"};

std::string twoDigits(long long value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02lld", value);
  return text;
}

// Clamps first, so a fraction outside 0 to 1 cannot give a width beyond the track; 0.256 becomes
// "25.60%".
std::string percent(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f%%", std::clamp(fraction, 0.0, 1.0) * 100);
  return text;
}

// Tests only that the number is finite; keeping it within 0 to 1 is left to the caller's clamp.
bool unit(double value) { return std::isfinite(value); }

}  // namespace

// Rounds to whole seconds before splitting, so that the parts carry: 59.6 becomes 60 and reads
// "1:00", and 3725 reads "1:02:05". Negative, infinite and NaN input reads "0:00".
std::string formatPlayTime(double seconds) {
  long long total = std::isfinite(seconds) && seconds > 0 ? std::llround(seconds) : 0;
  long long hours = total / 3600, minutes = (total / 60) % 60, rest = total % 60;
  if (hours > 0) return std::to_string(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(rest);
  return std::to_string(minutes) + ":" + twoDigits(rest);
}

MediaPanel::MediaPanel(Platform& platform, NodeId parent, NodeId anchor, MediaPanelActions actions,
                       const MediaCatalogue& catalogue)
    : Region(platform), m_platform(platform), m_anchor(anchor), m_actions(std::move(actions)), m_catalogue(catalogue) {
  m_poster = el("img", {{"class", "media-panel__poster"}, {"alt", ""}, {"decoding", "async"}});
  m_title = el("span", {{"class", "media-panel__title"}});
  m_live = el("span", {{"class", "media-panel__live"}, {"hidden", true}}, {"Live"});
  m_mute = el("button",
              {{"type", "button"},
               {"class", "media-panel__now-btn media-panel__mute"},
               {"aria-label", "Mute screen"},
               {"onclick",
                [this] {
                  if (m_actions.onMuteToggle) m_actions.onMuteToggle();
                }}},
              {icon(kSpeakerGlyph)});
  m_range = el("input", {{"type", "range"},
                         {"class", "media-panel__volume"},
                         {"min", "0"},
                         {"max", "1"},
                         {"step", "0.01"},
                         {"value", "1"},
                         {"aria-label", "Screen volume"}});
  // Remembers the level from before the drag, because setVolume may change m_levels while the
  // slider moves. Each input event of the drag then passes the same restore level. A muted screen
  // counts as 0.
  listen(m_range, "pointerdown", [this](DomEvent&) { m_volumeBeforeDrag = m_levels.muted ? 0 : m_levels.volume; });
  listen(m_range, "input", [this](DomEvent&) {
    double value = std::strtod(dom().value(m_range.id()).c_str(), nullptr);
    value = unit(value) ? std::clamp(value, 0.0, 1.0) : 0;
    // Without a drag, as when keys move the slider, the current volume serves as the restore
    // level.
    double restore = m_volumeBeforeDrag.value_or(m_levels.volume);
    if (m_actions.onVolume) m_actions.onVolume(value, restore);
  });
  listen(m_range, "pointerup", [this](DomEvent&) { m_volumeBeforeDrag.reset(); });
  // Losing focus ends the drag too, so a pointerup that never arrives cannot leave an old level
  // behind for later input.
  listen(m_range, "blur", [this](DomEvent&) { m_volumeBeforeDrag.reset(); });
  m_playIcon = icon(kPlayGlyph, "0 0 24 24", "media-panel__play-icon");
  m_pauseIcon = icon(kPauseGlyph, "0 0 24 24", "media-panel__pause-icon");
  m_play = el("button",
              {{"type", "button"},
               {"class", "media-panel__now-btn media-panel__play"},
               {"aria-label", "Play"},
               {"onclick",
                [this] {
                  if (m_available && m_actions.onPlayPause) m_actions.onPlayPause();
                }}},
              {m_playIcon, m_pauseIcon});
  ui::Element off = el("button",
                       {{"type", "button"},
                        {"class", "media-panel__now-btn media-panel__off"},
                        {"aria-label", "Turn the screen off"},
                        {"title", "Turn the screen off"},
                        {"onclick",
                         [this] {
                           if (m_actions.onOff) m_actions.onOff();
                         }}},
                       {icon(kOffGlyph)});
  m_seekFill = el("span", {{"class", "media-panel__seek-fill"}});
  m_seekText = el("span", {{"class", "media-panel__seek-text"}});
  // A plain div gets no slider behaviour from the browser, so the role, the tab stop and the key
  // handling are supplied here, and showSeek keeps the aria values current. It stays hidden until
  // there is a known duration.
  m_seek = el(
      "div",
      {{"class", "media-panel__seek"}, {"role", "slider"}, {"tabindex", "0"}, {"aria-label", "Seek"}, {"hidden", true}},
      {el("span", {{"class", "media-panel__seek-track"}}, {m_seekFill}), m_seekText});
  // A drag is held as a fraction of the bar and only previewed; onSeek waits for the release.
  // Capturing the pointer keeps the move and release events coming here after it leaves the bar.
  listen(m_seek, "pointerdown", [this](DomEvent& event) {
    m_seekDrag = seekFractionAt(event.clientX);
    dom().setPointerCapture(m_seek.id(), event.pointerId);
    showSeek();
  });
  listen(m_seek, "pointermove", [this](DomEvent& event) {
    if (!m_seekDrag) return;
    m_seekDrag = seekFractionAt(event.clientX);
    showSeek();
  });
  listen(m_seek, "pointerup", [this](DomEvent&) {
    if (!m_seekDrag) return;
    // The time has to be worked out before the drag is cleared: 0.25 of a 240-second video is 60.
    // Storing it in m_position keeps the bar from jumping back until the next progress report.
    double at = *m_seekDrag * m_duration;
    m_seekDrag.reset();
    m_position = at;
    showSeek();
    if (m_actions.onSeek) m_actions.onSeek(at);
  });
  // A cancelled drag seeks nowhere, and the bar returns to m_position.
  listen(m_seek, "pointercancel", [this](DomEvent&) {
    m_seekDrag.reset();
    showSeek();
  });
  listen(m_seek, "keydown", [this](DomEvent& event) {
    // The page keys move by a minute or a tenth of the video, whichever is longer: 60 seconds in a
    // 5-minute video, 180 in a 30-minute one.
    double big = std::max(60.0, m_duration * 0.1);
    std::optional<double> target;
    if (event.key == "Home") target = 0;
    if (event.key == "End") target = m_duration;
    if (event.key == "ArrowLeft") target = m_position - 10;
    if (event.key == "ArrowRight") target = m_position + 10;
    if (event.key == "PageDown") target = m_position - big;
    if (event.key == "PageUp") target = m_position + big;
    // Other keys, Tab among them, keep their usual effect; only the handled ones are stopped from
    // also scrolling the page.
    if (!target) return;
    event.preventDefault();
    seekBy(*target);
  });
  m_now = el("div", {{"class", "media-panel__now"}, {"hidden", true}},
             {m_poster, el("div", {{"class", "media-panel__now-text"}}, {m_title, m_live}),
              el("div", {{"class", "media-panel__volume-group"}}, {m_mute, m_range}), m_play, off, m_seek});
  m_notice = el("p", {{"class", "media-panel__provider-note"}, {"role", "status"}, {"hidden", true}});
  m_switch = el("button",
                {{"type", "button"},
                 {"class", "media-panel__mode"},
                 {"role", "switch"},
                 {"aria-checked", "true"},
                 {"aria-label", "Share with room"},
                 {"title", "People here can see what you watch and join you"},
                 {"onclick",
                  [this] {
                    if (m_actions.onSharingChange) m_actions.onSharingChange(!m_shared);
                  }}},
                {el("span", {{"class", "media-panel__mode-track"}}),
                 el("span", {{"class", "media-panel__mode-label"}}, {"Share with room"})});
  m_note = el("p", {{"class", "media-panel__note"}, {"hidden", true}},
              {"People here can see what you watch and join you at the same moment. Turn off to watch privately."});
  m_chips = el("div", {{"class", "media-panel__chips"}, {"role", "tablist"}, {"aria-label", "Shelves"}});
  m_rows = el("div", {{"class", "media-panel__rows"},
                      {"id", "room-media-panel-videos"},
                      {"role", "tabpanel"},
                      {"aria-label", "Videos"}});
  m_field = el("input", {{"type", "url"},
                         {"class", "media-panel__link"},
                         {"placeholder", "Paste a YouTube link…"},
                         {"aria-label", "Paste a YouTube link to play it on the room screen"},
                         {"autocomplete", "off"},
                         {"spellcheck", "false"},
                         {"autocapitalize", "off"},
                         {"inputmode", "url"}});
  m_status = el("p", {{"class", "media-panel__link-status"}, {"role", "status"}});
  ui::Element form = el("form", {{"class", "media-panel__link-form"}}, {m_field, m_status});
  listen(form, "submit", [this](DomEvent& event) {
    // Keeps the browser from submitting the form itself, which would navigate away from the page.
    event.preventDefault();
    submitLink();
  });
  // Typing starts with the first edit, not with focus, and ends when the field loses focus. An
  // edit also clears the message about the previous link.
  listen(m_field, "input", [this](DomEvent&) {
    m_typing = true;
    m_status.setText("");
  });
  listen(m_field, "focus", [this](DomEvent&) { m_typing = false; });
  listen(m_field, "blur", [this](DomEvent&) {
    m_typing = false;
    if (m_actions.onSettle) m_actions.onSettle();
  });
  setRoot(el("section",
             {{"id", "room-media-panel"},
              {"class", "media-panel"},
              {"role", "dialog"},
              {"aria-modal", "false"},
              {"aria-label", "Screen"},
              {"hidden", true}},
             {m_now, m_notice, m_switch, m_note, el("hr", {{"class", "media-panel__rule"}}), m_chips,
              el("div", {{"class", "media-panel__rows-shell"}}, {m_rows}), form}));
  mount(adopt(parent));
  // Both icons are in the play button from the start; this first call hides the one that does not
  // apply.
  showPlayControl();
}

// The document and window listeners capture this panel, so they must not outlast it when it is
// destroyed while open.
MediaPanel::~MediaPanel() { m_openListeners.clear(); }

// Does nothing when already open, so the document listeners are not added twice. Each opening
// starts on the recent videos if there are any, else on the first catalogue shelf; the shelf
// chosen last time is not kept.
void MediaPanel::open() {
  if (m_open) return;
  m_open = true;
  m_shelf = readRecents(m_platform.storage).empty()
                ? (m_catalogue.shelves().empty() ? std::string() : m_catalogue.shelves().front().id)
                : "recent";
  renderShelves();
  // The sharing note appears once per storage, and only if the mark that it was shown could be
  // saved. If saving fails it stays hidden, as otherwise it would come back at every opening.
  // Opening while not shared leaves the mark unset, so the note is still to come.
  if (m_shared && m_platform.storage.get(kSharingNoteKey) != std::optional<std::string>("1") &&
      m_platform.storage.set(kSharingNoteKey, "1"))
    m_note.removeAttr("hidden");
  root().removeAttr("hidden");
  place();
  m_openListeners += dom().listen(kDocumentTarget, "keydown", [this](DomEvent& event) {
    if (event.key != "Escape") return;
    close();
    if (m_actions.onClose) m_actions.onClose();
    // Hiding the panel would leave keyboard focus on an element that is gone from view, so Escape
    // gives it back to the anchor. A press outside leaves focus to whatever was pressed.
    dom().focus(m_anchor);
  });
  // Listens in the capture phase, so an element that stops the event from bubbling cannot hide the
  // press from the panel. Presses on the anchor are left to the anchor, since closing here as well
  // could make one click close the panel and open it again.
  m_openListeners +=
      dom().listen(kDocumentTarget, "pointerdown",
                   [this](DomEvent& event) {
                     if (dom().contains(root().id(), event.target) || dom().contains(m_anchor, event.target)) return;
                     close();
                     if (m_actions.onClose) m_actions.onClose();
                   },
                   {.capture = true});
  m_openListeners += dom().listen(kWindowTarget, "resize", [this](DomEvent&) { place(); });
}

// Does not call onClose; the listeners that close on the person's behalf do that themselves, so an
// owner calling this gets no callback. The note is hidden too, which limits it to the opening that
// revealed it.
void MediaPanel::close() {
  if (!m_open) return;
  m_open = false;
  m_openListeners.clear();
  m_note.setAttr("hidden", "");
  root().setAttr("hidden", "");
}

// Without a selection the strip with the mute button is hidden and cannot take focus, so the
// sharing switch gets it instead.
void MediaPanel::focusFirst() { dom().focus(m_selection ? m_mute.id() : m_switch.id()); }

// Puts the panel 10 px below the anchor with their right edges in line, measured as a distance
// from the window's right edge. In a 1000 px window an anchor ending at 980 gives 20. In a 320 px
// window the width is taken as 296, so the distance stays between 10 and 14. An anchor with no
// box, such as a hidden one, gives the fixed 58 and 12.
void MediaPanel::place() {
  double viewport = m_platform.page.windowSize().width;
  double width = std::min(344.0, viewport - 24);
  Rect trigger = dom().boundingRect(m_anchor);
  bool hasBox = trigger.width > 0 || trigger.height > 0;
  double top = hasBox ? trigger.bottom() + 10 : 58;
  double right = hasBox ? viewport - trigger.right() : 12;
  right = std::clamp(right, 10.0, std::max(10.0, viewport - width - 10));
  root().setStyle("--media-panel-top", std::to_string(static_cast<long long>(std::round(top))) + "px");
  root().setStyle("--media-panel-right", std::to_string(static_cast<long long>(std::round(right))) + "px");
}

// Draws a tab for each shelf that has videos, recent ones first, and rows for the current shelf
// only. The new elements belong to a new Region, which replaces m_shelfView at the end, so the
// handlers of one drawing live and go together.
void MediaPanel::renderShelves() {
  std::vector<RecentVideo> recents = readRecents(m_platform.storage);
  struct ShelfView {
    std::string id, label;
    std::vector<ScreenSelection> videos;
  };
  std::vector<ShelfView> shelves;
  if (!recents.empty()) {
    ShelfView recent{"recent", "Recent", {}};
    for (const RecentVideo& video : recents) recent.videos.push_back(video.selection);
    shelves.push_back(std::move(recent));
  }
  for (const Shelf& shelf : m_catalogue.shelves()) {
    if (shelf.videos.empty()) continue;
    ShelfView view{shelf.id, shelf.label, {}};
    for (const CatalogueVideo& video : shelf.videos) view.videos.push_back(video.selection());
    shelves.push_back(std::move(view));
  }
  // The wanted shelf may have no tab, for instance when it is empty. Falling back to the first has
  // to happen before the tabs are built, so that one of them is marked current.
  if (std::none_of(shelves.begin(), shelves.end(), [this](const ShelfView& s) { return s.id == m_shelf; }))
    m_shelf = shelves.empty() ? std::string() : shelves.front().id;

  auto view = std::make_unique<ui::Region>(m_platform);
  std::vector<ui::Element> chips, rows;
  for (std::size_t i = 0; i < shelves.size(); ++i) {
    const ShelfView& shelf = shelves[i];
    bool current = shelf.id == m_shelf;
    // Neighbours wrap round. Adding the size before taking 1 away keeps the unsigned index from
    // going below zero: with 3 shelves, index 0 gives (0 + 3 - 1) % 3 = 2, the last.
    std::string previous = shelves[(i + shelves.size() - 1) % shelves.size()].id;
    std::string next = shelves[(i + 1) % shelves.size()].id;
    std::string first = shelves.front().id, last = shelves.back().id;
    // Only the current tab can be reached with Tab; the arrow, Home and End keys move between
    // tabs. The handlers hold copies of the ids, because the local shelves are gone by the time a
    // key is pressed.
    chips.push_back(view->el("button",
                             {{"type", "button"},
                              {"class", ui::classes({"media-panel__chip", {"media-panel__chip--active", current}})},
                              {"id", "room-media-panel-shelf-" + shelf.id},
                              {"role", "tab"},
                              {"aria-selected", current ? "true" : "false"},
                              {"aria-controls", "room-media-panel-videos"},
                              {"tabindex", current ? "0" : "-1"},
                              {"onclick", [this, id = shelf.id] { selectShelf(id, false); }},
                              {"onkeydown",
                               [this, previous, next, first, last](DomEvent& event) {
                                 std::string target = event.key == "ArrowLeft"    ? previous
                                                      : event.key == "ArrowRight" ? next
                                                      : event.key == "Home"       ? first
                                                      : event.key == "End"        ? last
                                                                                  : std::string();
                                 if (target.empty()) return;
                                 event.preventDefault();
                                 selectShelf(target, true);
                               }}},
                             {shelf.label}));
    if (!current) continue;
    for (const ScreenSelection& video : shelf.videos) {
      bool playing = m_selection && m_selection->videoId == video.videoId;
      // Tells onSelect where the choice came from; only a catalogue row carries a shelf id.
      VideoOrigin origin = shelf.id == "recent" ? VideoOrigin{"recent", ""} : VideoOrigin{"catalogue", shelf.id};
      rows.push_back(view->el(
          "button",
          {{"type", "button"},
           {"class", ui::classes({"media-panel__row", {"media-panel__row--playing", playing}})},
           {"data-video-id", video.videoId},
           {"aria-label", "Play " + video.title + " on the room screen"},
           {"onclick",
            [this, video, origin] {
              if (m_actions.onSelect) m_actions.onSelect(video, origin);
            }}},
          {view->el("img", {{"class", "media-panel__row-poster"},
                            {"alt", ""},
                            {"loading", "lazy"},
                            {"src", posterUrl(video.videoId)}}),
           view->el("span", {{"class", "media-panel__row-title"}}, {video.title}),
           video.channel ? view->el("span", {{"class", "media-panel__row-channel"}}, {*video.channel}) : ui::Element(),
           video.live ? view->el("span", {{"class", "media-panel__row-live"}}, {"LIVE"}) : ui::Element()}));
    }
  }
  // Tabs and rows hang under two different parents, m_chips and m_rows, so this root stays empty.
  view->setRoot(view->el("div", {{"class", "media-panel__shelf-view"}}, {}));
  // The former elements go before the new ones are added, because tabs reuse the same DOM ids and
  // selectShelf looks them up by id.
  m_platform.dom.replaceChildren(m_chips.id(), {});
  m_platform.dom.replaceChildren(m_rows.id(), {});
  for (ui::Element& chip : chips) m_chips.dom().appendChild(m_chips.id(), chip.id());
  for (ui::Element& row : rows) m_rows.dom().appendChild(m_rows.id(), row.id());
  m_rows.setAttr("aria-labelledby", "room-media-panel-shelf-" + m_shelf);
  // Replaces the former view only now, when its elements are already out of the document.
  m_shelfView = std::move(view);
}

// Redrawing replaces every tab, so the chosen one is looked up again by id afterwards. The key
// handler asks for focus because the tab that held it is gone; a click does not.
void MediaPanel::selectShelf(const std::string& id, bool focus) {
  m_shelf = id;
  dom().scrollTo(m_rows.id(), 0, std::nullopt, false);
  renderShelves();
  NodeId chip = dom().getElementById("room-media-panel-shelf-" + id);
  if (chip) {
    dom().scrollIntoView(chip, ScrollBlock::Nearest, false);
    if (focus) dom().focus(chip);
  }
}

// Plays the pasted video, or says why not. A refused link stays in the field so it can be
// corrected, while an accepted one is cleared. onSettle runs in both cases.
void MediaPanel::submitLink() {
  std::optional<std::string> id = parseVideoLink(dom().value(m_field.id()));
  if (!id) {
    m_status.setText(kLinkRefused);
  } else {
    m_status.setText("");
    dom().setValue(m_field.id(), "");
    const CatalogueVideo* known = m_catalogue.find(*id);
    // A catalogue video brings its own title, channel and live flag. Another one goes out under a
    // placeholder title, so playback need not wait for the lookup.
    ScreenSelection selection =
        known ? known->selection() : ScreenSelection{*id, "From your link", std::nullopt, false};
    if (m_actions.onSelect) m_actions.onSelect(selection, {"link", ""});
    if (!known) lookUpDetails(*id);
  }
  if (m_actions.onSettle) m_actions.onSettle();
}

// Asks the video service's oEmbed endpoint for the title and channel of a video outside the
// catalogue. Every failure is silent and leaves the placeholder title, as the video itself does
// not depend on the answer.
void MediaPanel::lookUpDetails(const std::string& videoId) {
  HttpRequest request;
  // The watch address is itself a query value, so its "?" and "=" have to be escaped: "watch?v="
  // becomes "watch%3Fv%3D".
  request.url = "https://www.youtube.com/oembed?format=json&url=" +
                text::encodeUriComponent("https://www.youtube.com/watch?v=" + videoId);
  AbortController abort;
  request.signal = abort.signal();
  // Ends a request that takes too long. The timer keeps its own copy of the controller, because
  // the local one goes when this method returns.
  ui::Timers::Key limit = after(kDetailsLimitMs, [abort]() mutable { abort.abort(); });
  m_platform.http.fetch(
      std::move(request), [this, videoId, limit, alive = m_liveness.token()](Result<HttpResponse> answer) {
        // Has to come first: the answer may arrive after the panel is destroyed, and then no
        // member may be touched.
        if (!alive.isAlive()) return;
        timers().cancel(limit);
        if (!answer.ok() || answer->status < 200 || answer->status >= 300) return;
        std::optional<Json> body = parseJson(answer->body);
        if (!body || !body->is_object()) return;
        std::optional<std::string> title = jsonText(*body, "title");
        // A blank title counts as no answer; updateRecentDetails would change nothing for it
        // either.
        if (!title || title->find_first_not_of(" \t\r\n") == std::string::npos) return;
        std::optional<std::string> channel = jsonText(*body, "author_name");
        updateRecentDetails(m_platform.storage, videoId, *title, channel);
        // Reads the entry back because storing trims and cuts the texts, so the owner gets the
        // same wording the shelf shows. If the video is not among the recent ones, the answer is
        // passed on as received.
        std::vector<RecentVideo> recents = readRecents(m_platform.storage);
        auto stored = std::find_if(recents.begin(), recents.end(),
                                   [&](const RecentVideo& recent) { return recent.selection.videoId == videoId; });
        if (m_open) renderShelves();
        if (!m_actions.onLinkDetails) return;
        if (stored != recents.end())
          m_actions.onLinkDetails(videoId, stored->selection.title, stored->selection.channel);
        else
          m_actions.onLinkDetails(videoId, *title, channel);
      });
}

// Shows the video now on the screen, or hides the strip for none. Position and drag are reset only
// when the video id changes, so a new title for the same video does not disturb playback progress
// or a drag under way.
void MediaPanel::setSelection(const std::optional<ScreenSelection>& selection) {
  bool different = !selection || !m_selection || selection->videoId != m_selection->videoId;
  m_selection = selection;
  if (!selection) {
    m_now.setAttr("hidden", "");
    // A block on playback ends with the selection, so the next video starts with a usable play
    // button unless the owner blocks it again.
    m_available = true;
    showPlayControl();
  } else {
    m_now.removeAttr("hidden");
    m_title.setText(selection->title);
    m_title.setAttr("title", selection->channel ? selection->title + " · " + *selection->channel : selection->title);
    m_poster.setAttr("src", posterUrl(selection->videoId));
    m_live.setClass("media-panel__live--on", selection->live);
    if (selection->live)
      m_live.removeAttr("hidden");
    else
      m_live.setAttr("hidden", "");
  }
  if (different) {
    // A duration of 0 hides the seek bar until setProgress reports the new video's length, so the
    // former video's times are not shown for it.
    m_position = m_duration = 0;
    m_seekDrag.reset();
  }
  showSeek();
  // Redraws the rows to move the mark of the playing video.
  if (m_open) renderShelves();
}

void MediaPanel::setPlaying(bool playing) {
  m_playing = playing;
  showPlayControl();
}

// An empty reason falls back to a general text, so the disabled button is not left without a
// label.
void MediaPanel::setPlaybackAvailable(bool available, std::string reason) {
  m_available = available;
  m_unavailableReason = reason.empty() ? "Play unavailable" : std::move(reason);
  showPlayControl();
}

// Derives the whole control from m_playing, m_available and the reason, so the setters may come in
// any order. When playback is blocked, the reason becomes both the label and the tooltip.
void MediaPanel::showPlayControl() {
  m_playIcon.setClass("media-panel__icon--hidden", m_playing);
  m_pauseIcon.setClass("media-panel__icon--hidden", !m_playing);
  m_now.setClass("media-panel__now--playing", m_playing);
  m_now.setClass("media-panel__now--playback-unavailable", !m_available);
  m_play.setClass("media-panel__now-btn--dimmed", !m_available);
  if (m_available) {
    m_play.removeAttr("disabled");
    m_play.setAttr("aria-label", m_playing ? "Pause" : "Play");
    m_play.removeAttr("title");
  } else {
    m_play.setAttr("disabled", "");
    m_play.setAttr("aria-label", m_unavailableReason);
    m_play.setAttr("title", m_unavailableReason);
  }
}

// Volume 0 counts as silent even when not muted, and the button then offers to unmute. A muted
// slider shows 0.00, while m_levels keeps the real volume.
void MediaPanel::setVolume(const AudioLevels& levels) {
  m_levels = levels;
  bool silent = levels.muted || levels.volume == 0;
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", levels.muted ? 0.0 : levels.volume);
  dom().setValue(m_range.id(), text);
  m_mute.setClass("media-panel__now-btn--muted", silent);
  m_mute.setAttr("aria-label", silent ? "Unmute screen" : "Mute screen");
}

void MediaPanel::setProgress(double position, double duration) {
  // A report during a drag is dropped whole, so the bar stays under the pointer and the dragged
  // fraction keeps referring to the same duration.
  if (m_seekDrag) return;
  m_position = std::isfinite(position) ? std::max(0.0, position) : 0;
  // An infinite or NaN duration becomes 0, which showSeek takes as nothing to seek in.
  m_duration = std::isfinite(duration) ? std::max(0.0, duration) : 0;
  showSeek();
}

void MediaPanel::showSeek() {
  // Live videos and videos of unknown length get no bar. This test also keeps the division by
  // m_duration below away from zero.
  bool shown = m_selection && !m_selection->live && m_duration > 0;
  if (!shown) {
    m_seek.setAttr("hidden", "");
    return;
  }
  m_seek.removeAttr("hidden");
  // A drag takes precedence over the reported position, which is capped at the end. Half of a
  // 200-second video gives 100 seconds, a width of "50.00%" and the text "1:40 / 3:20".
  double position = m_seekDrag ? *m_seekDrag * m_duration : std::min(m_position, m_duration);
  m_seek.setClass("media-panel__seek--seeking", m_seekDrag.has_value());
  m_seekFill.setStyle("width", percent(position / m_duration));
  m_seekText.setText(formatPlayTime(position) + " / " + formatPlayTime(m_duration));
  m_seek.setAttr("aria-valuemin", "0");
  m_seek.setAttr("aria-valuemax", std::to_string(std::llround(m_duration)));
  m_seek.setAttr("aria-valuenow", std::to_string(std::llround(position)));
  m_seek.setAttr("aria-valuetext", formatPlayTime(position) + " of " + formatPlayTime(m_duration));
}

// The target is a time from the start, not a distance, and is clamped here: ArrowRight at 235 of
// 240 seconds goes to 240. Moving m_position at once lets quick key presses add up before the next
// progress report.
void MediaPanel::seekBy(double target) {
  double at = std::clamp(target, 0.0, m_duration);
  m_position = at;
  showSeek();
  if (m_actions.onSeek) m_actions.onSeek(at);
}

// Turns a pointer position into a share of the bar: with the left edge at 100 and a width of 400,
// 200 gives 0.25. A captured pointer can be past either end, hence the clamp, and a bar without
// width gives 0.
double MediaPanel::seekFractionAt(double clientX) {
  Rect track = dom().boundingRect(m_seek.id());
  if (track.width <= 0) return 0;
  return std::clamp((clientX - track.left) / track.width, 0.0, 1.0);
}

// The switch moves only here; a click merely asks the owner for the opposite of m_shared.
void MediaPanel::setShared(bool shared) {
  m_shared = shared;
  m_switch.setAttr("aria-checked", shared ? "true" : "false");
  m_switch.setAttr("title",
                   shared ? "People here can see what you watch and join you" : "Only you can see what you watch");
  m_switch.setClass("media-panel__mode--off", !shared);
}

// No notice and an empty one both hide the line, so a blank paragraph takes no room.
void MediaPanel::setProviderNotice(const std::optional<std::string>& notice) {
  m_notice.setText(notice.value_or(""));
  if (notice && !notice->empty())
    m_notice.removeAttr("hidden");
  else
    m_notice.setAttr("hidden", "");
}

// Stores the video with the current time, then redraws, which can make the tab of recent videos
// appear. The shelf being viewed stays selected.
void MediaPanel::recordPlayed(const ScreenSelection& selection) {
  recordRecent(m_platform.storage, selection, m_platform.clock.nowMs());
  if (m_open) renderShelves();
}

}  // namespace lanternby::screen
