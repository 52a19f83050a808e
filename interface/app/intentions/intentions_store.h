// IntentionsStore: the plans and remembered details of one account in one place, kept in local
// storage under "lanternby:intentions:v2:{accountId}:{placeId}" (and the active plan, for older
// readers, under the version 1 key). Without readable storage it keeps them for its own life.
//
//   IntentionsStore store(platform.storage, platform.random, presence.accountId(), place.id);
//   m_offPlan = store.onChange([this](const PlanSnapshot& plan) { showPlan(plan); });
//   store.begin(ActivityKind::Work, editor.value());
//   store.toggle(stepId, true);  // saved; the listener hears the new snapshot
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "interface/platform/random.h"
#include "interface/platform/registration.h"
#include "interface/platform/storage.h"
#include "plan.h"

namespace lanternby::intentions {

inline constexpr char kLocalAccount[] = "local";

std::string storageKey(std::string_view accountId, std::string_view placeId);
std::string legacyStorageKey(std::string_view accountId, std::string_view placeId);

class IntentionsStore {
 public:
  using Listener = std::function<void(const PlanSnapshot&)>;

  // Without an account id (no presence client, or none known yet) the plans are the device's own.
  IntentionsStore(KeyValueStore& storage, Random& random, std::optional<std::string> accountId, std::string placeId);

  // The one listener, called at once with the snapshot; a new one replaces it. The registration
  // removes it only while it is still the listener.
  [[nodiscard]] Registration onChange(Listener listener);

  // The active kind becomes `kind`; for work and study a plan made from the outline replaces the
  // stored one when it has items or when none was stored.
  void begin(ActivityKind kind, const Outline& outline = {});
  // The active kind becomes `kind`: work and study without a plan get an empty one; for read and
  // write the detail is remembered (an empty one removes it).
  void activate(ActivityKind kind, std::string_view detail = {});
  void rememberDetail(ActivityKind kind, std::string_view detail);
  std::optional<std::string> detail(ActivityKind kind) const;

  ActivityKind activeKind() const { return m_activeKind; }
  PlanSnapshot snapshotFor(ActivityKind kind) const;
  // The active kind's plan; a snapshot without a state for read, write and here.
  PlanSnapshot snapshot() const;

  // On the active plan, saved; nothing happens when the active kind has no plan.
  void toggle(std::string_view id, bool done);
  std::optional<std::string> add(std::string_view text, std::optional<std::string_view> parentId = std::nullopt);
  void rename(std::string_view id, std::string_view text);
  void remove(std::string_view id);

 private:
  void load();
  void save();
  std::string newId();
  Plan* activePlan();

  KeyValueStore& m_storage;
  Random& m_random;
  std::string m_key;
  std::string m_legacyKey;
  bool m_persistent = false;
  ActivityKind m_activeKind = ActivityKind::Here;
  std::map<ActivityKind, Plan> m_plans;           // work, study
  std::map<ActivityKind, std::string> m_details;  // read, write
  int m_idCounter = 0;
  // The listener's slot, shared with the registration that removes it.
  std::shared_ptr<std::shared_ptr<Listener>> m_listener = std::make_shared<std::shared_ptr<Listener>>();
};

}  // namespace lanternby::intentions
