/*
 * Builds the mute form for one person from the stored mute, if there is one, and sends the ticks
 * to the store. refresh derives the enabled state of the room chat option and the save button from
 * the two room boxes, and runs at the end of the setup, on each change and when a request fails.
 * save and unmute lock the dialog while the store works; success closes it and reports through
 * m_done, failure unlocks it for another try.
 */
#include "mute_dialog.h"

namespace lanternby {

namespace {

constexpr char kHiddenCopy[] = "Existing and new activity will be hidden from the room chat.";
constexpr char kKeptCopy[] = "Muted activity will otherwise remain in the room chat.";

}  // namespace

// The base is initialised before the members, so its title reads person before the move into
// m_person.
MuteDialog::MuteDialog(Platform& platform, UpdateReadiness* readiness, PersonalMutes& store, NodeId roomRoot,
                       SafetyPerson person, std::function<void(std::optional<PersonalMute>)> done)
    : SafetyDialog(platform, readiness, roomRoot,
                   store.get(person.id) ? "Edit mute for " + person.name : "Mute " + person.name,
                   {"safety-dialog--compact", "personal-mute-dialog"}),
      m_store(store),
      m_person(std::move(person)),
      m_done(std::move(done)) {
  const PersonalMute* existing = m_store.get(m_person.id);
  m_existing = existing != nullptr;
  // Box state lives in the document, not in members; each change passes the box itself to refresh
  // so that focus can return to it.
  auto checkbox = [this](bool checked, std::string_view className = {}) {
    ui::Element box = el("input", {{"type", "checkbox"}});
    if (!className.empty()) box.setAttr("class", className);
    m_platform.dom.setChecked(box.id(), checked);
    listen(box, "change", [this, box](DomEvent&) { refresh(box); });
    return box;
  };
  m_reactions = checkbox(existing && existing->reactions);
  m_bubbles = checkbox(existing && existing->roomMessages);
  m_conversation = checkbox(existing && existing->hideFromRoomConversation);
  m_copy = el("span", {{"class", "personal-mute-dialog__conversation-copy"}});
  m_reveal = el("div", {{"class", "personal-mute-dialog__conversation-reveal"}},
                {el("label", {{"class", "safety-dialog__reset-item personal-mute-dialog__conversation"}},
                    {m_conversation, el("span", {}, {el("b", {}, {"Hide these from the room chat too"}), m_copy})})});
  m_status = el("p", {{"class", "safety-dialog__status"}, {"role", "status"}});

  dialog().append(el("h2", {{"class", "safety-dialog__title"}}, {"Mute " + m_person.name}));
  dialog().append(
      el("p", {{"class", "safety-dialog__copy"}}, {"Only changes what you see. " + m_person.name + " won’t know."}));
  dialog().append(
      el("fieldset", {{"class", "safety-dialog__reset personal-mute-dialog__room"}},
         {el("legend", {}, {"Hide in the room"}),
          el("label", {{"class", "safety-dialog__reset-item"}}, {m_reactions, el("span", {}, {"Reactions"})}),
          el("label", {{"class", "safety-dialog__reset-item"}}, {m_bubbles, el("span", {}, {"Speech bubbles"})})}));
  dialog().append(m_reveal);
  dialog().append(m_status);
  ui::Element actions = el("div", {{"class", "safety-dialog__actions"}});
  if (m_existing) {
    m_unmute = el("button", {{"type", "button"}, {"class", "safety-dialog__quiet"}, {"onclick", [this] { unmute(); }}},
                  {"Unmute " + m_person.name});
    m_save = el("button",
                {{"type", "button"},
                 {"class", "safety-dialog__danger personal-mute-dialog__save"},
                 {"onclick", [this] { save(); }}},
                {"Save"});
    actions.append(m_unmute);
    actions.append(el("button",
                      {{"type", "button"},
                       {"class", "safety-dialog__secondary personal-mute-dialog__cancel"},
                       {"onclick", [this] { close(); }}},
                      {"Cancel"}));
  } else {
    m_save = el("button", {{"type", "button"}, {"class", "safety-dialog__danger"}, {"onclick", [this] { save(); }}},
                {"Mute"});
    actions.append(el("button",
                      {{"type", "button"}, {"class", "safety-dialog__quiet"}, {"onclick", [this] { close(); }}},
                      {"Cancel"}));
  }
  actions.append(m_save);
  dialog().append(actions);
  // Empty handle: brings the controls in line with the stored ticks without moving the focus. It
  // has to run after m_save exists, which refresh changes.
  refresh({});
  focusFirst(m_reactions);
}

bool MuteDialog::reactions() const { return m_platform.dom.checked(m_reactions.id()); }
bool MuteDialog::bubbles() const { return m_platform.dom.checked(m_bubbles.id()); }

void MuteDialog::refresh(ui::Element changed) {
  bool any = reactions() || bubbles();
  if (!any) {
    // Read before the section is disabled and made inert, since either can take the focus away
    // from it.
    bool focusInside = m_reveal.contains(ui::Element(m_platform.dom, m_platform.dom.activeElement()));
    // The room chat option needs a room box: with both cleared its tick is dropped, and ticking
    // one again brings it back enabled but unticked.
    m_platform.dom.setChecked(m_conversation.id(), false);
    m_conversation.setAttr("disabled", "");
    m_reveal.setAttr("inert", "").setAttr("aria-hidden", "true");
    m_save.setAttr("disabled", "");
    if (focusInside && changed) changed.focus();
  } else {
    m_conversation.removeAttr("disabled");
    m_reveal.removeAttr("inert").removeAttr("aria-hidden");
    m_save.removeAttr("disabled");
  }
  m_copy.setText(m_platform.dom.checked(m_conversation.id()) ? kHiddenCopy : kKeptCopy);
  m_status.setText("");
}

void MuteDialog::setControlsBusy(bool busy) {
  m_busy = busy;
  setBusy(busy);
  // refresh puts back the disabled states that follow from the ticks. It also empties m_status, so
  // callers set their error text after this call.
  if (!busy) refresh({});
}

void MuteDialog::save() {
  // Saving with neither room box ticked does nothing; an existing mute is taken away through
  // unmute.
  if (m_busy || (!reactions() && !bubbles())) return;
  MuteSettings settings{reactions(), bubbles(), m_platform.dom.checked(m_conversation.id())};
  setControlsBusy(true);
  m_save.setText(m_existing ? "Saving…" : "Muting…");
  m_store.save(m_person.id, settings, [this, alive = m_liveness.token()](Result<PersonalMute> saved) {
    // If the dialog was closed while the request ran, the outcome is dropped and m_done is not
    // called.
    if (!alive.isAlive() || !isOpen()) return;
    if (!saved) {
      setControlsBusy(false);
      m_save.setText("Try again");
      m_status.setText("Could not save this mute. Check your connection and try again.");
      return;
    }
    // Callback and mute are copied first so that nothing after close() reads the dialog's members.
    auto done = m_done;
    PersonalMute mute = saved.value();
    close();
    if (done) done(mute);
  });
}

void MuteDialog::unmute() {
  if (m_busy) return;
  setControlsBusy(true);
  m_unmute.setText("Unmuting…");
  m_store.remove(m_person.id, [this, alive = m_liveness.token()](Result<void> removed) {
    if (!alive.isAlive() || !isOpen()) return;
    if (!removed) {
      setControlsBusy(false);
      m_unmute.setText("Try again");
      m_status.setText("Could not unmute this person. Check your connection and try again.");
      return;
    }
    // As in save, m_done is copied before closing; an empty value tells the caller the mute is
    // gone.
    auto done = m_done;
    close();
    if (done) done(std::nullopt);
  });
}

}  // namespace lanternby
