/*
 * Opens the dialogs about one person and owns the one on show. Each opener first calls closeAll(),
 * then builds its dialog under the room's root; the profile pane has its own pointer, and the
 * others go through keep(). A dialog that closes itself stays owned until a posted task destroys
 * it.
 */
#include "people_dialogs.h"

#include "interface/people/safety_dialogs.h"

namespace lanternby {

template <class Dialog>
Dialog& PeopleDialogs::keep(std::unique_ptr<Dialog> dialog) {
  // Taken before the move below, which leaves `dialog` null.
  Dialog& kept = *dialog;
  // A closed dialog is destroyed on a later task, never inside its own handler.
  kept.onClosed([this, alive = m_liveness.token(), closed = &kept] {
    m_people.platform().scheduler.postTask([this, alive, closed] {
      // Another dialog may have taken the place before this task runs, so the old address is only
      // compared, never followed. The liveness test must come first, since it guards the read of
      // `m_dialog`.
      if (alive.isAlive() && m_dialog.get() == closed) m_dialog.reset();
    });
  });
  m_dialog = std::move(dialog);
  return kept;
}

void PeopleDialogs::closeAll() {
  m_pane.reset();
  m_dialog.reset();
}

// A pointer alone is not enough: a closed dialog is still held until its task runs.
bool PeopleDialogs::anyOpen() const { return (m_pane && m_pane->isOpen()) || (m_dialog && m_dialog->isOpen()); }

void PeopleDialogs::openProfile(const std::string& personId, std::function<void()> onMessage,
                                std::function<void()> restoreFocus) {
  closeAll();
  ProfilePane::Options options;
  options.api = &m_people.profiles();
  options.onMessage = std::move(onMessage);
  options.restoreFocus = std::move(restoreFocus);
  options.onClose = [this, alive = m_liveness.token()] {
    m_people.platform().scheduler.postTask([this, alive] {
      // If a new pane was opened in the meantime it is open, so this leaves it alone.
      if (alive.isAlive() && m_pane && !m_pane->isOpen()) m_pane.reset();
    });
  };
  m_pane = std::make_unique<ProfilePane>(m_people.platform(), m_root, personId, std::move(options));
}

void PeopleDialogs::mute(const SafetyPerson& person, std::function<void(std::optional<PersonalMute>)> done) {
  closeAll();
  keep(std::make_unique<MuteDialog>(m_people.platform(), m_people.readiness(), m_people.mutes(), m_root, person,
                                    std::move(done)));
}

void PeopleDialogs::block(const SafetyPerson& person, std::function<void()> done) {
  closeAll();
  keep(std::make_unique<BlockDialog>(m_people.safety(), m_root, person, [this, id = person.id, done = std::move(done)] {
    // Runs before `done`, so the caller already finds the mute gone. The id is a copy because
    // `person` is a reference that may not last until the block completes.
    m_people.mutes().discard(id);  // a block ends the mute
    if (done) done();
  }));
}

void PeopleDialogs::report(const SafetyPerson& person, std::optional<SafetyEvidence> evidence,
                           std::function<void(bool)> done) {
  closeAll();
  keep(std::make_unique<ReportDialog>(
      m_people.safety(), m_root, person,
      [this, id = person.id, done = std::move(done)](bool blocked) {
        if (blocked) m_people.mutes().discard(id);
        if (done) done(blocked);
      },
      std::move(evidence)));
}

void PeopleDialogs::ownerAction(const SafetyPerson& person, std::string kind, std::optional<SafetyEvidence> evidence,
                                std::function<void()> done) {
  closeAll();
  keep(std::make_unique<OwnerActionDialog>(
      m_people.safety(), m_root, person,
      OwnerActionDialog::Options{std::move(kind), std::move(done), std::move(evidence)}));
}

void PeopleDialogs::ban(const SafetyPerson& person, std::optional<SafetyEvidence> evidence,
                        std::function<void()> done) {
  closeAll();
  keep(std::make_unique<BanDialog>(m_people.safety(), m_root, person, std::move(done), std::move(evidence)));
}

}  // namespace lanternby
