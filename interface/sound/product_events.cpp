#include "product_events.h"

#include <array>
#include <string_view>

#include "interface/core/service/service_boundary.h"

namespace lanternby::sound {

namespace {

constexpr std::array<std::string_view, 16> kEvents = {"screen opened",
                                                      "screen video selected",
                                                      "screen playback started",
                                                      "screen paused",
                                                      "screen resumed",
                                                      "screen stopped",
                                                      "shared screen selected",
                                                      "shared screen playback started",
                                                      "screen sharing enabled",
                                                      "screen sharing disabled",
                                                      "screen muted",
                                                      "screen unmuted",
                                                      "room music muted",
                                                      "room music unmuted",
                                                      "room sounds muted",
                                                      "room sounds unmuted"};
constexpr std::array<std::string_view, 9> kShelves = {"lofi",   "nature",  "firelight", "games",   "anime",
                                                      "movies", "fantasy", "music",     "journeys"};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, const Json& value) {
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  for (std::string_view name : names)
    if (name == text) return true;
  return false;
}

bool carriesOrigin(const std::string& event) {
  return event == "screen video selected" || event == "screen playback started";
}

}  // namespace

std::optional<Json> validateProductEvent(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  for (auto it = record.begin(); it != record.end(); ++it)
    if (it.key() != "event" && it.key() != "properties") return std::nullopt;
  auto event = record.find("event");
  if (event == record.end() || !among(kEvents, *event)) return std::nullopt;
  std::string name = event->get<std::string>();
  auto properties = record.find("properties");
  if (!carriesOrigin(name)) {
    if (properties != record.end()) return std::nullopt;
    return Json{{"event", name}};
  }
  if (properties == record.end() || !properties->is_object()) return std::nullopt;
  auto source = properties->find("source");
  if (source == properties->end() || !source->is_string()) return std::nullopt;
  if (*source == "catalogue") {
    auto shelf = properties->find("shelf");
    if (properties->size() != 2 || shelf == properties->end() || !among(kShelves, *shelf)) return std::nullopt;
    return Json{{"event", name}, {"properties", {{"source", "catalogue"}, {"shelf", *shelf}}}};
  }
  if ((*source == "recent" || *source == "link") && properties->size() == 1)
    return Json{{"event", name}, {"properties", {{"source", *source}}}};
  return std::nullopt;
}

Json productEventJson(const ProductEvent& event) {
  Json record = {{"event", event.event}};
  if (event.properties) {
    Json properties = {{"source", event.properties->source}};
    if (event.properties->source == "catalogue") properties["shelf"] = event.properties->shelf;
    record["properties"] = properties;
  }
  return record;
}

struct ProductEvents::Delivery {
  AbortController abort;
  ui::Timers::Key limit = 0;
};

ProductEvents::ProductEvents(Platform& platform, ApiClient& api)
    : m_platform(platform), m_api(api), m_timers(platform.scheduler) {}

ProductEvents::~ProductEvents() {
  m_destroyed = true;
  m_timers.clear();
  auto pending = std::move(m_pending);
  m_pending.clear();
  for (auto& [id, delivery] : pending) delivery->abort.abort();
}

void ProductEvents::capture(const Json& record) {
  if (m_destroyed) return;
  std::optional<Json> body = validateProductEvent(record);
  if (!body) return;
  int id = m_next++;
  auto delivery = std::make_unique<Delivery>();
  AbortController abort = delivery->abort;
  delivery->limit = m_timers.after(kDeliveryLimitMs, [abort]() mutable { abort.abort(); });
  m_pending.emplace(id, std::move(delivery));
  // After the current task, as a background report should be.
  m_timers.after(0, [this, id, text = writeJson(*body)] {
    auto it = m_pending.find(id);
    if (it == m_pending.end()) return;
    RequestOptions options;
    options.method = "POST";
    options.headers = {{"content-type", "application/json"}};
    options.body = text;
    options.signal = it->second->abort.signal();
    m_api.request(service::path::kProductActions, options, [this, id, alive = m_liveness.token()](Result<Json>) {
      if (!alive.isAlive()) return;
      auto done = m_pending.find(id);
      if (done == m_pending.end()) return;
      m_timers.cancel(done->second->limit);
      m_pending.erase(done);
    });
  });
}

}  // namespace lanternby::sound
