/*
 * Checks usage events against a fixed vocabulary and posts each accepted one in the background.
 * The validator rebuilds the record from checked parts instead of passing its input on. capture()
 * files a delivery under a fresh id; the deferred send and the response both look that id up
 * again, so either finds out when the delivery has already ended.
 */
#include "product_events.h"

#include <array>
#include <string_view>

#include "common/product_events.h"
#include "interface/core/service/service_boundary.h"

namespace lanternby::sound {

namespace {

// A text member that reads as one of the known names.
bool textIs(const Json& value, bool (*known)(std::string_view)) {
  return value.is_string() && known(value.get_ref<const std::string&>());
}

}  // namespace

std::optional<Json> validateProductEvent(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  // An unknown key drops the whole record; it is not just stripped.
  for (auto it = record.begin(); it != record.end(); ++it)
    if (it.key() != "event" && it.key() != "properties") return std::nullopt;
  auto event = record.find("event");
  if (event == record.end() || !textIs(*event, product_events::isName)) return std::nullopt;
  std::string name = event->get<std::string>();
  auto properties = record.find("properties");
  if (!product_events::carriesSource(name)) {
    // An event without a source may not have properties at all: even an empty object drops it.
    if (properties != record.end()) return std::nullopt;
    return Json{{"event", name}};
  }
  if (properties == record.end() || !properties->is_object()) return std::nullopt;
  auto source = properties->find("source");
  if (source == properties->end() || !source->is_string()) return std::nullopt;
  if (*source == "catalogue") {
    auto shelf = properties->find("shelf");
    if (properties->size() != 2 || shelf == properties->end() || !textIs(*shelf, product_events::isShelf)) return std::nullopt;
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
  // Emptied before aborting, so that a response handler run by abort() finds no entry and cannot
  // change the map being walked.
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
  // The limit runs from the capture, not from the sending. The timer holds its own copy of the
  // controller and relies on copies acting on the same signal.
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
      // The response may come after destruction, so the token is tested before any member is
      // touched.
      if (!alive.isAlive()) return;
      auto done = m_pending.find(id);
      if (done == m_pending.end()) return;
      // Success and failure end the delivery alike; the result itself is not looked at.
      m_timers.cancel(done->second->limit);
      m_pending.erase(done);
    });
  });
}

}  // namespace lanternby::sound
