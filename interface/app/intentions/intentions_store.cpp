/*
 * Keeps one plan per activity kind, the remembered details and the active kind in memory, and
 * mirrors them to key-value storage. The constructor settles the keys and loads once; after that
 * the maps in memory are what counts, and storage is only written. Changes end in save(), which
 * writes the record and then calls the listener, with or without storage. The four edits swap the
 * active plan for the changed copy that the plan functions return, and stop before save() when the
 * active kind has no plan.
 */
#include "intentions_store.h"

#include "plan_json.h"

namespace lanternby::intentions {

namespace {

constexpr int kRecordVersion = 2;

bool remembersDetail(ActivityKind kind) { return kind == ActivityKind::Read || kind == ActivityKind::Write; }

// Anything but an object with the number 2 as its version sends load() to the legacy key.
bool isCurrentRecord(const Json& record) {
  if (!record.is_object()) return false;
  auto version = record.find("version");
  return version != record.end() && version->is_number() && *version == kRecordVersion;
}

}  // namespace

std::string storageKey(std::string_view accountId, std::string_view placeId) {
  return "lanternby:intentions:v2:" + std::string(accountId) + ":" + std::string(placeId);
}

std::string legacyStorageKey(std::string_view accountId, std::string_view placeId) {
  return "lanternby:intentions:v1:" + std::string(accountId) + ":" + std::string(placeId);
}

IntentionsStore::IntentionsStore(KeyValueStore& storage, Random& random, std::optional<std::string> accountId,
                                 std::string placeId)
    : m_storage(storage), m_random(random) {
  // An empty account id counts as none, so both share the "local" keys.
  std::string account = accountId && !accountId->empty() ? *accountId : kLocalAccount;
  m_key = storageKey(account, placeId);
  m_legacyKey = legacyStorageKey(account, placeId);
  // Asked once: a store opened while storage is unavailable does not start writing when storage
  // comes back.
  m_persistent = storage.available();
  if (m_persistent) load();
}

// A current record settles everything, even when it holds no plans: the legacy key is read only
// when that record is missing, unreadable or of another version.
void IntentionsStore::load() {
  auto text = m_storage.get(m_key);
  auto record = text ? parseJson(*text) : std::nullopt;
  if (record && isCurrentRecord(*record)) {
    if (auto plans = record->find("plans"); plans != record->end() && plans->is_object()) {
      for (ActivityKind kind : {ActivityKind::Work, ActivityKind::Study}) {
        auto entry = plans->find(std::string(activityKindName(kind)));
        if (entry == plans->end()) continue;
        auto plan = readPlan(*entry);
        // The plan names its own kind, which must agree with its slot; a work plan found under
        // "study" is dropped.
        if (plan && plan->kind == kind) m_plans[kind] = std::move(*plan);
      }
    }
    if (auto details = record->find("details"); details != record->end() && details->is_object()) {
      for (ActivityKind kind : {ActivityKind::Read, ActivityKind::Write}) {
        auto detail = jsonText(*details, activityKindName(kind));
        if (detail && !cleanDetail(*detail).empty()) m_details[kind] = *detail;
      }
    }
    auto active = jsonText(*record, "activeKind");
    m_activeKind = active ? parseActivityKind(*active).value_or(ActivityKind::Here) : ActivityKind::Here;
    return;
  }
  // No valid version 2 record: an older one holds the plan last in use.
  if (auto text = m_storage.get(m_legacyKey)) {
    auto value = parseJson(*text);
    if (auto plan = value ? readPlan(*value) : std::nullopt) {
      // The legacy record is a bare plan with no active kind beside it, so the plan's own kind
      // becomes the active one.
      m_activeKind = plan->kind;
      m_plans[plan->kind] = std::move(*plan);
    }
  }
}

void IntentionsStore::save() {
  if (m_persistent) {
    Json plans = Json::object();
    for (const auto& [kind, plan] : m_plans) plans[std::string(activityKindName(kind))] = planToJson(plan);
    Json details = Json::object();
    for (const auto& [kind, detail] : m_details) details[std::string(activityKindName(kind))] = detail;
    Json record = {{"version", kRecordVersion},
                   {"activeKind", activityKindName(m_activeKind)},
                   {"plans", std::move(plans)},
                   {"details", std::move(details)}};
    (void)m_storage.set(m_key, writeJson(record));  // a failed write only loses the memory of it
    // While read, write or here is active there is no plan to write, and the legacy key keeps the
    // plan it last got.
    if (const Plan* plan = activePlan()) (void)m_storage.set(m_legacyKey, writeJson(planToJson(*plan)));
  }
  // Copying the shared pointer keeps the function alive through the call, even if the listener
  // resets its registration or sets another listener meanwhile.
  if (auto listener = *m_listener) (*listener)(snapshot());
}

std::string IntentionsStore::newId() {
  if (m_random.canUuid()) {
    std::string uuid = m_random.uuidV4();
    // An empty UUID counts as a failure too, so the id is never empty. The counter's first id is
    // "intention-1".
    if (!uuid.empty()) return uuid;
  }
  return "intention-" + std::to_string(++m_idCounter);
}

// Points into m_plans, so assigning through it changes the stored plan; null when the active kind
// has none.
Plan* IntentionsStore::activePlan() {
  auto it = m_plans.find(m_activeKind);
  return it == m_plans.end() ? nullptr : &it->second;
}

Registration IntentionsStore::onChange(Listener listener) {
  auto shared = std::make_shared<Listener>(std::move(listener));
  *m_listener = shared;
  (*shared)(snapshot());
  // Weak pointers let the registration outlive the store and keep no replaced listener alive.
  // Comparing the pointers stops an old registration from removing its successor.
  std::weak_ptr<std::shared_ptr<Listener>> slot = m_listener;
  std::weak_ptr<Listener> mine = shared;
  return Registration([slot, mine] {
    auto current = slot.lock();
    if (current && *current && *current == mine.lock()) current->reset();
  });
}

void IntentionsStore::begin(ActivityKind kind, const Outline& outline) {
  m_activeKind = kind;
  if (hasPlans(kind)) {
    Plan plan = createPlan(kind, outline, [this] { return newId(); });
    // Emptiness is judged after cleaning, so an outline of blank lines also leaves an existing
    // plan alone.
    if (!plan.items.empty() || !m_plans.count(kind)) m_plans[kind] = std::move(plan);
  }
  save();
}

void IntentionsStore::activate(ActivityKind kind, std::string_view detail) {
  m_activeKind = kind;
  if (hasPlans(kind) && !m_plans.count(kind)) m_plans[kind] = Plan{kind, {}};
  if (remembersDetail(kind)) {
    // Returning after this avoids a second write and a second call of the listener.
    rememberDetail(kind, detail);  // saves
    return;
  }
  save();
}

void IntentionsStore::rememberDetail(ActivityKind kind, std::string_view detail) {
  if (remembersDetail(kind)) {
    std::string cleaned = cleanDetail(detail);
    if (cleaned.empty())
      m_details.erase(kind);
    else
      m_details[kind] = std::move(cleaned);
  }
  // Runs for the other kinds as well: nothing is remembered for them, but the listener is still
  // called.
  save();
}

std::optional<std::string> IntentionsStore::detail(ActivityKind kind) const {
  auto it = m_details.find(kind);
  if (it == m_details.end()) return std::nullopt;
  return it->second;
}

PlanSnapshot IntentionsStore::snapshotFor(ActivityKind kind) const {
  auto it = m_plans.find(kind);
  return snapshotOf(it == m_plans.end() ? std::nullopt : std::optional<Plan>(it->second));
}

PlanSnapshot IntentionsStore::snapshot() const {
  return hasPlans(m_activeKind) ? snapshotFor(m_activeKind) : PlanSnapshot{};
}

// An unknown id gives back an equal plan, which is saved and announced all the same; rename and
// remove behave alike.
void IntentionsStore::toggle(std::string_view id, bool done) {
  Plan* plan = activePlan();
  if (!plan) return;
  *plan = togglePlan(*plan, id, done);
  save();
}

// The result is empty when no plan is active or when addToPlan refuses the text; in the second
// case save() still runs.
std::optional<std::string> IntentionsStore::add(std::string_view text, std::optional<std::string_view> parentId) {
  Plan* plan = activePlan();
  if (!plan) return std::nullopt;
  Added added = addToPlan(*plan, text, parentId, [this] { return newId(); });
  *plan = std::move(added.plan);
  save();
  return added.id;
}

void IntentionsStore::rename(std::string_view id, std::string_view text) {
  Plan* plan = activePlan();
  if (!plan) return;
  *plan = renameInPlan(*plan, id, text);
  save();
}

void IntentionsStore::remove(std::string_view id) {
  Plan* plan = activePlan();
  if (!plan) return;
  *plan = removeFromPlan(*plan, id);
  save();
}

}  // namespace lanternby::intentions
