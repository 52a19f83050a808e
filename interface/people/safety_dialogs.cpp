/*
 * Fills the shared shell with the block, report, owner-action and ban forms and sends what they
 * collect to the service. Each constructor appends its content and ends by choosing the control
 * that gets focus. The confirm or submit handler checks the form where there is something to
 * choose, disables the controls and sends the request. A failed answer enables the controls again
 * and explains itself in the status line, so the same dialog can retry; a successful one closes
 * the dialog and then runs the caller's callback. Answers that arrive after the dialog was closed
 * or destroyed are dropped.
 */
#include "safety_dialogs.h"

#include <array>

#include "common/text.h"

namespace lanternby {

namespace {

// These strings are both the visible label and the radio value, and the chosen one is sent as the
// report's category. Rewording an entry therefore changes what the service receives.
constexpr std::array<std::string_view, 4> kReportReasons = {"Harassment", "Inappropriate profile", "Spam", "Other"};
constexpr std::array<std::string_view, 4> kOwnerReasons = {"Harassment", "Inappropriate profile or content", "Spam",
                                                           "Other"};
// The first half is the value sent, the second the label shown. "24h" has to stay in the list,
// because the owner dialog preselects it and confirm() falls back to it.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kDurations = {
    {{"1h", "1 hour"}, {"24h", "24 hours"}, {"7d", "7 days"}}};
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kResetDetails = {
    {{"displayName", "Display name"},
     {"avatar", "Profile picture"},
     {"activity", "Activity description"},
     {"location", "Location"},
     {"links", "Social links"}}};

// The kind strings are matched exactly, both by ownerAction() and by the tests in
// OwnerActionDialog that decide whether durations or details are shown. The array has static
// storage, so pointers to its entries stay valid for as long as a dialog holds them.
constexpr std::array<OwnerActionKind, 5> kOwnerActions = {{
    {"room-removal", "Remove {name} from this room?",
     "They will return to the lobby and cannot re-enter this room for 10 minutes.", "Remove from room"},
    {"message-mute", "Mute {name} in the room?",
     "They can remain seated, but cannot send room messages for the selected time.", "Mute messages"},
    {"profile-reset", "Reset {name}’s public profile?",
     "Selected public information will be cleared. If identity details change, they must review their profile "
     "before returning.",
     "Reset selected details"},
    {"suspension", "Suspend {name} from Lanternby?",
     "They will be removed immediately and cannot use Lanternby for the selected time.", "Suspend account"},
    {"permanent-ban", "Ban {name} permanently?",
     "They will be removed immediately, every active session will be revoked, and this installation cannot return.",
     "Ban permanently"},
}};

constexpr char kTooManyModeration[] = "Too many moderation actions were attempted. Wait a moment and try again.";

// Replaces the first "{name}" and leaves a pattern without it as it is: "Mute {name} in the room?"
// with "Wren" gives "Mute Wren in the room?". The 6 is the length of the placeholder. The inserted
// name is not searched again, so a person whose name contains "{name}" does no harm.
std::string withName(std::string_view pattern, std::string_view name) {
  std::string out(pattern);
  if (auto at = out.find("{name}"); at != std::string::npos) out.replace(at, 6, name);
  return out;
}

// Dialog-unique ids for radios and fields.
std::string uniqueId(std::string_view base) {
  // One counter serves every base, so numbers are not consecutive within a base. If a report
  // dialog is the first to ask, its group is "report-reason-1" and its options are
  // "report-reason-option-2" to "report-reason-option-5".
  static unsigned next = 0;
  return std::string(base) + "-" + std::to_string(++next);
}

}  // namespace

// Returns a pointer into the table above, or nullptr for a kind that is not in it; the caller has
// to test for that.
const OwnerActionKind* ownerAction(std::string_view kind) {
  for (const OwnerActionKind& action : kOwnerActions)
    if (action.kind == kind) return &action;
  return nullptr;
}

// --- block ---

BlockDialog::BlockDialog(SafetyServices services, NodeId roomRoot, SafetyPerson person, std::function<void()> done,
                         BlockAction blockAction)
    : SafetyDialog(services.platform, services.readiness, roomRoot, "Block " + person.name, {"safety-dialog--compact"}),
      m_action(std::move(blockAction)),
      m_done(std::move(done)) {
  if (!m_action) {
    // The reference binds to the client itself, not to the services parameter, so it stays good
    // after the constructor returns, as long as the client outlives the dialog. The id is copied
    // because the parameter does not live that long.
    m_action = [&api = services.api, id = person.id](std::function<void(Result<void>)> finished) {
      api.block(id, [finished = std::move(finished)](Result<Json> answer) {
        // Reduces the service's Json answer to plain success or failure, so that confirm() treats
        // the default action and a caller's blockAction alike.
        if (!answer) return finished(answer.error());
        finished({});
      });
    };
  }
  m_cancel = el("button", {{"type", "button"}, {"class", "safety-dialog__quiet"}, {"onclick", [this] { close(); }}},
                {"Cancel"});
  m_block = el("button", {{"type", "button"}, {"class", "safety-dialog__danger"}, {"onclick", [this] { confirm(); }}},
               {"Block"});
  m_status = el("p", {{"class", "safety-dialog__status"}, {"role", "status"}});
  dialog().append(el("h2", {{"class", "safety-dialog__title"}}, {"Block " + person.name + "?"}));
  dialog().append(el("p", {{"class", "safety-dialog__copy"}},
                     {"You will no longer see each other’s profile, activity, gestures, or room messages. Their "
                      "chair will remain occupied."}));
  dialog().append(m_status);
  dialog().append(el("div", {{"class", "safety-dialog__actions"}}, {m_cancel, m_block}));
  // With focus on Cancel, pressing Enter straight away dismisses the dialog instead of blocking.
  focusFirst(m_cancel);
}

void BlockDialog::confirm() {
  setBusy(true);
  m_block.setText("Blocking…");
  m_status.setText("");
  m_action([this, alive = m_liveness.token()](Result<void> blocked) {
    // The token is asked first, because isOpen() reads this object and it may be gone. The second
    // test is needed as well: a dialog that was closed but not yet destroyed is still alive, and
    // its done callback must not run.
    if (!alive.isAlive() || !isOpen()) return;
    if (!blocked) {
      setBusy(false);
      // The button keeps its click handler, so pressing it under the new text runs confirm() again
      // from the start.
      m_block.setText("Try again");
      m_status.setText("Could not block this person. Check your connection and try again.");
      return;
    }
    // Copied before close(), whose listener may destroy this dialog and m_done with it. Nothing
    // after close() may touch a member.
    auto done = m_done;
    close();
    if (done) done();
  });
}

// --- report ---

ReportDialog::ReportDialog(SafetyServices services, NodeId roomRoot, SafetyPerson person,
                           std::function<void(bool)> done, std::optional<SafetyEvidence> evidence)
    : SafetyDialog(services.platform, services.readiness, roomRoot, "Report " + person.name, {"safety-dialog--report"}),
      m_services(services),
      m_person(std::move(person)),
      m_evidence(std::move(evidence)),
      m_done(std::move(done)) {
  // The parameter was moved into m_person, so the body has to read the member. The shell's label
  // could still use the parameter, because a base class is initialised before the members.
  dialog().append(el("h2", {{"class", "safety-dialog__title"}}, {"Report " + m_person.name}));
  if (m_evidence) dialog().append(el("blockquote", {{"class", "safety-dialog__message"}}, {m_evidence->text}));
  dialog().append(el("p", {{"class", "safety-dialog__copy safety-dialog__copy--prompt"}},
                     {"Choose the reason that best describes what happened."}));
  // The shared name makes the radios exclude one another, and its unique number keeps them apart
  // from a group in another dialog.
  std::string group = uniqueId("report-reason");
  ui::Element reasons =
      el("fieldset", {{"class", "safety-dialog__categories"}}, {el("legend", {}, {"What happened?"})});
  for (std::string_view reason : kReportReasons) {
    std::string id = uniqueId("report-reason-option");
    ui::Element radio = el("input", {{"type", "radio"}, {"name", group}, {"id", id}, {"value", reason}});
    m_reasons.push_back(radio);
    reasons.append(el("label", {{"class", "safety-dialog__category"}, {"for", id}},
                      {radio, el("span", {}, {std::string(reason)})}));
  }
  dialog().append(reasons);
  // The field is made first because noteHead() listens to it for the counter, although the head is
  // placed above it.
  m_note = note(3, "Anything else we should know?", "Optional report note");
  dialog().append(noteHead("Add a note", m_note));
  dialog().append(m_note);
  m_status = el("p", {{"class", "safety-dialog__status"}, {"role", "status"}});
  dialog().append(m_status);
  dialog().append(el(
      "div", {{"class", "safety-dialog__actions safety-dialog__actions--report"}},
      {el("button", {{"type", "button"}, {"class", "safety-dialog__quiet"}, {"onclick", [this] { close(); }}},
          {"Cancel"}),
       el("button", {{"type", "button"}, {"class", "safety-dialog__secondary"}, {"onclick", [this] { submit(false); }}},
          {"Report only"}),
       el("button", {{"type", "button"}, {"class", "safety-dialog__danger"}, {"onclick", [this] { submit(true); }}},
          {"Report and block"})}));
  focusFirst(m_reasons.front());
}

void ReportDialog::submit(bool block) {
  // Stays empty when no radio is checked, which is how a missing choice is told from a chosen one.
  std::optional<std::string> reason;
  for (ui::Element& radio : m_reasons)
    if (m_platform.dom.checked(radio.id())) reason = radio.value();
  // Returns before setBusy(), so nothing is sent and the form stays usable, with focus on the
  // first reason.
  if (!reason) {
    m_status.setText("Choose a reason for the report.");
    m_reasons.front().focus();
    return;
  }
  // The note is trimmed but its key is present even when nothing was written: "  again and again
  // " is sent as "again and again", and blanks alone as an empty string.
  Json report = {{"accountId", m_person.id},
                 {"category", *reason},
                 {"note", std::string(text::trim(m_note.value()))},
                 {"block", block}};
  // The evidence's origin picks the key: a room message "m-1" goes out as messageId, a
  // conversation request "c-1" as conversationMessageId. A report without evidence has neither
  // key.
  if (m_evidence) report[m_evidence->conversation ? "conversationMessageId" : "messageId"] = m_evidence->id;
  setBusy(true);
  m_status.setText("Submitting report…");
  m_services.api.report(report, [this, block, alive = m_liveness.token()](Result<Json> answer) {
    if (!alive.isAlive() || !isOpen()) return;
    if (!answer) {
      setBusy(false);
      const std::string& code = answer.error().code;
      // Two error codes get their own wording; anything else, such as a 503 with an empty body,
      // falls through to the general message. The chosen reason and the note stay in the form for
      // another try.
      m_status.setText(code == "report-rate-limited" ? "You have reached the report limit for now."
                       : code == "message-evidence-expired"
                           ? "That message is too old to attach. You can still report the person from their card."
                           : "Your report was not submitted. Check your connection and try again.");
      return;
    }
    auto done = m_done;
    close();
    if (done) done(block);
  });
}

// --- owner actions ---

OwnerActionDialog::OwnerActionDialog(SafetyServices services, NodeId roomRoot, SafetyPerson person, Options options)
    : SafetyDialog(services.platform, services.readiness, roomRoot,
                   withName(ownerAction(options.kind) ? ownerAction(options.kind)->title : "{name}", person.name),
                   {"safety-dialog--owner"}),
      m_services(services),
      m_person(std::move(person)),
      m_options(std::move(options)),
      m_kind(ownerAction(m_options.kind)) {
  // m_kind is looked up from m_options, which works because m_options is declared before it in the
  // class. From here on it is not null, so the code below can read the title, copy and button text
  // without testing; whether the lookup really succeeded is kept in known.
  if (!m_kind) m_kind = &kOwnerActions.front();  // callers pass a known kind; never act on a guess
  const bool known = ownerAction(m_options.kind) != nullptr;
  dialog().append(el("h2", {{"class", "safety-dialog__title"}}, {withName(m_kind->title, m_person.name)}));
  dialog().append(el("p", {{"class", "safety-dialog__copy"}}, {std::string(m_kind->copy)}));
  if (m_options.message)
    dialog().append(el("blockquote", {{"class", "safety-dialog__message"}}, {m_options.message->text}));
  // For the other kinds m_durations stays empty, and confirm() takes that as the sign to send no
  // duration.
  if (m_kind->kind == "message-mute" || m_kind->kind == "suspension") {
    std::string group = uniqueId("owner-duration");
    ui::Element durations =
        el("fieldset", {{"class", "safety-dialog__choices"}}, {el("legend", {}, {"For how long?"})});
    for (const auto& [value, label] : kDurations) {
      std::string id = uniqueId("owner-duration-option");
      ui::Element radio = el("input", {{"type", "radio"}, {"name", group}, {"id", id}, {"value", value}});
      // Because one duration is checked from the start, confirm() needs no error message for a
      // missing one.
      if (value == "24h") m_platform.dom.setChecked(radio.id(), true);
      m_durations.push_back(radio);
      durations.append(el("label", {{"class", "safety-dialog__choice"}, {"for", id}},
                          {radio, el("span", {}, {std::string(label)})}));
    }
    dialog().append(durations);
  }
  if (m_kind->kind == "profile-reset") {
    ui::Element details =
        el("fieldset", {{"class", "safety-dialog__reset"}}, {el("legend", {}, {"Clear from their public profile"})});
    for (const auto& [value, label] : kResetDetails) {
      std::string id = uniqueId("owner-detail");
      ui::Element box = el("input", {{"type", "checkbox"}, {"id", id}, {"value", value}});
      listen(box, "change", [this, box, value = std::string(value)](DomEvent&) {
        // Erasing first and adding again only when checked keeps the values free of duplicates and
        // in the order of checking. Checking links, displayName and location and then unchecking
        // displayName leaves links, location; checking it once more would put it last.
        std::erase(m_detailOrder, value);
        if (m_platform.dom.checked(box.id())) m_detailOrder.push_back(value);
      });
      m_details.push_back(box);
      details.append(el("label", {{"class", "safety-dialog__reset-item"}, {"for", id}},
                        {box, el("span", {}, {std::string(label)})}));
    }
    dialog().append(details);
  }
  std::string group = uniqueId("owner-reason");
  ui::Element reasons = el("fieldset", {{"class", "safety-dialog__categories safety-dialog__categories--owner"}},
                           {el("legend", {}, {"Reason"})});
  for (std::string_view reason : kOwnerReasons) {
    std::string id = uniqueId("owner-reason-option");
    ui::Element radio = el("input", {{"type", "radio"}, {"name", group}, {"id", id}, {"value", reason}});
    m_reasons.push_back(radio);
    reasons.append(el("label", {{"class", "safety-dialog__category"}, {"for", id}},
                      {radio, el("span", {}, {std::string(reason)})}));
  }
  dialog().append(reasons);
  m_note = note(2, "Private note for the moderation record", "Optional private moderation note");
  dialog().append(noteHead("Private note", m_note));
  dialog().append(m_note);
  m_status = el("p", {{"class", "safety-dialog__status"}, {"role", "status"}});
  dialog().append(m_status);
  m_confirm = el("button", {{"type", "button"}, {"class", "safety-dialog__danger"}, {"onclick", [this] { confirm(); }}},
                 {std::string(m_kind->confirm)});
  // An unknown kind can be looked at but not applied: this button is the one way into confirm(),
  // and setBusy(), which could enable it again, is called from confirm() alone.
  if (!known) m_confirm.setAttr("disabled", "");
  dialog().append(
      el("div", {{"class", "safety-dialog__actions"}},
         {el("button", {{"type", "button"}, {"class", "safety-dialog__quiet"}, {"onclick", [this] { close(); }}},
             {"Cancel"}),
          m_confirm}));
  // Focus goes to the first control of the topmost group. For a suspension that is "1 hour",
  // although "24 hours" is the checked one; for a room removal it is "Harassment".
  focusFirst(!m_durations.empty() ? m_durations.front() : !m_details.empty() ? m_details.front() : m_reasons.front());
}

void OwnerActionDialog::confirm() {
  std::optional<std::string> reason;
  for (ui::Element& radio : m_reasons)
    if (m_platform.dom.checked(radio.id())) reason = radio.value();
  // The reason is checked before the details, so a profile reset that lacks both asks for the
  // reason first.
  if (!reason) {
    m_status.setText("Choose a reason for this action.");
    return;
  }
  if (m_kind->kind == "profile-reset" && m_detailOrder.empty()) {
    m_status.setText("Choose at least one detail to clear.");
    return;
  }
  Json action = {{"accountId", m_person.id},
                 {"kind", std::string(m_kind->kind)},
                 {"reason", *reason},
                 {"note", std::string(text::trim(m_note.value()))}};
  // Mute and suspension carry a duration; for the other kinds the key is left out altogether.
  if (!m_durations.empty()) {
    std::string duration = "24h";
    for (ui::Element& radio : m_durations)
      if (m_platform.dom.checked(radio.id())) duration = radio.value();
    action["duration"] = duration;
  }
  // The values go out in the order they were checked, not in the order shown.
  if (m_kind->kind == "profile-reset") action["fields"] = m_detailOrder;
  if (m_options.message) action["messageId"] = m_options.message->id;
  setBusy(true);
  m_confirm.setText("Verifying…");
  m_status.setText("");
  // A refused challenge ends in this same handler, so the messages below speak of the action as a
  // whole and not of the step that failed.
  m_services.api.moderate(action, [this, alive = m_liveness.token()](Result<Json> answer) {
    if (!alive.isAlive() || !isOpen()) return;
    if (!answer) {
      setBusy(false);
      m_confirm.setText("Try again");
      const std::string& code = answer.error().code;
      m_status.setText(code == "owner-rate-limited" ? kTooManyModeration
                       : code == "message-evidence-expired"
                           ? "That message is too old to attach. Open the person’s card and try again."
                           : "The action was not applied. Check your connection and try again.");
      return;
    }
    // The callback lives inside m_options, so it too is copied out before close() can lead to the
    // dialog's destruction.
    auto done = m_options.onDone;
    close();
    if (done) done();
  });
}

// --- ban from a message ---

BanDialog::BanDialog(SafetyServices services, NodeId roomRoot, SafetyPerson person, std::function<void()> done,
                     std::optional<SafetyEvidence> evidence)
    : SafetyDialog(services.platform, services.readiness, roomRoot, "Ban " + person.name + " permanently",
                   {"safety-dialog--compact"}),
      m_services(services),
      m_person(std::move(person)),
      m_evidence(std::move(evidence)),
      m_done(std::move(done)) {
  m_cancel = el("button", {{"type", "button"}, {"class", "safety-dialog__quiet"}, {"onclick", [this] { close(); }}},
                {"Cancel"});
  m_confirm = el("button", {{"type", "button"}, {"class", "safety-dialog__danger"}, {"onclick", [this] { confirm(); }}},
                 {"Ban permanently"});
  m_status = el("p", {{"class", "safety-dialog__status"}, {"role", "status"}});
  dialog().append(el("h2", {{"class", "safety-dialog__title"}}, {"Ban " + m_person.name + " permanently?"}));
  dialog().append(el("p", {{"class", "safety-dialog__context"}}, {"Owner-only action"}));
  dialog().append(el("p", {{"class", "safety-dialog__copy"}},
                     {"They will be removed from Lanternby immediately and every active session will be revoked."}));
  if (m_evidence) dialog().append(el("blockquote", {{"class", "safety-dialog__message"}}, {m_evidence->text}));
  dialog().append(m_status);
  dialog().append(el("div", {{"class", "safety-dialog__actions"}}, {m_cancel, m_confirm}));
  focusFirst(m_cancel);
}

void BanDialog::confirm() {
  // A ban takes no reason or note, so there is nothing to validate and the request goes out on the
  // first press.
  Json request = {{"accountId", m_person.id}};
  // The id is sent as messageId whatever the evidence's conversation flag says, so callers should
  // pass room messages here.
  if (m_evidence) request["messageId"] = m_evidence->id;
  setBusy(true);
  m_confirm.setText("Verifying…");
  m_status.setText("");
  m_services.api.banPermanently(request, [this, alive = m_liveness.token()](Result<Json> answer) {
    if (!alive.isAlive() || !isOpen()) return;
    if (!answer) {
      setBusy(false);
      m_confirm.setText("Try again");
      const std::string& code = answer.error().code;
      m_status.setText(code == "message-evidence-expired"
                           ? "That message is too old to attach. Open the person’s card to ban them directly."
                       : code == "owner-rate-limited"
                           ? kTooManyModeration
                           : "The ban was not applied. Check your connection and try again.");
      return;
    }
    auto done = m_done;
    close();
    if (done) done();
  });
}

}  // namespace lanternby
