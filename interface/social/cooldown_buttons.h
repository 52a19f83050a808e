// The cooldown and sending states of the person card's buttons: a ring that drains while a
// gesture or action recovers, the "ready in …" label that counts down at most once a second, and
// the "sending" state between a send and the service's answer.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "interface/core/presence/records.h"
#include "interface/core/ui/element.h"
#include "interface/core/ui/timers.h"
#include "interface/platform/platform.h"

namespace lanternby::social {

inline constexpr char kActionPendingClass[] = "card__action--pending";
inline constexpr char kGesturePendingClass[] = "card__gesture--pending";

class CooldownButtons {
 public:
  // now: the service clock. changed: a button's state or countdown text changed (the card then
  // refreshes its description if that button is described).
  CooldownButtons(Platform& platform, std::function<double()> now, std::function<void(NodeId button)> changed);
  ~CooldownButtons();
  CooldownButtons(const CooldownButtons&) = delete;
  CooldownButtons& operator=(const CooldownButtons&) = delete;

  // The label the button reads when it is ready ("Action" when empty).
  void setBaseLabel(ui::Element button, std::string label);
  void apply(ui::Element button, const std::optional<presence::CooldownWindow>& cooldown, std::string_view spentClass);
  void setPending(ui::Element button, bool pending, std::string_view pendingClass);
  // Stops every running cooldown and forgets every button.
  void clear();

  bool isPending(ui::Element button) const;
  // Milliseconds left of the button's running cooldown, or nothing.
  std::optional<double> remaining(ui::Element button) const;
  static bool isDisabled(ui::Element button);

 private:
  struct Running {
    presence::CooldownWindow window;
    std::string spentClass;
    AnimationId animation = 0;
    ui::Timers::Key end = 0, tick = 0;
  };
  void stop(ui::Element button);
  void tick(ui::Element button);
  void finish(ui::Element button, std::uint64_t generation);
  std::string baseLabel(ui::Element button) const;
  static void setRing(ui::Element button, bool active, std::string_view dash);

  Platform& m_platform;
  std::function<double()> m_now;
  std::function<void(NodeId)> m_changed;
  ui::Timers m_timers;
  std::map<NodeId, Running> m_running;
  std::map<NodeId, std::string> m_baseLabels;
  std::map<NodeId, std::uint64_t> m_generation;
  std::uint64_t m_nextGeneration = 1;
};

}  // namespace lanternby::social
