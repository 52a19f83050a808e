// "Mute {name}": what the user hides of one person in the room (reactions, speech bubbles) and
// whether the room chat hides them too. Opened from the person card and the settings panel.
#pragma once

#include <functional>
#include <optional>

#include "interface/people/personal_mutes.h"
#include "interface/people/safety_dialog.h"

namespace lanternby {

class MuteDialog final : public SafetyDialog {
 public:
  // done(the stored mute, or none after unmuting) once the store has it.
  MuteDialog(Platform& platform, UpdateReadiness* readiness, PersonalMutes& store, NodeId roomRoot, SafetyPerson person,
             std::function<void(std::optional<PersonalMute>)> done);

 private:
  void refresh(ui::Element changed);
  void save();
  void unmute();
  void setControlsBusy(bool busy);
  bool reactions() const;
  bool bubbles() const;

  PersonalMutes& m_store;
  SafetyPerson m_person;
  bool m_existing = false;
  ui::Element m_reactions, m_bubbles, m_conversation, m_reveal, m_copy, m_status, m_save, m_unmute;
  bool m_busy = false;
  std::function<void(std::optional<PersonalMute>)> m_done;
  Liveness m_liveness;
};

}  // namespace lanternby
