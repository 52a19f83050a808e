// Product events: a closed vocabulary of anonymous usage events about the screen and the room's
// sound, each sent once to the service in the background. A record outside the vocabulary is
// dropped, never sent; a delivery that fails is lost (no queue, no retry).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "interface/core/api/api_client.h"
#include "interface/core/ui/timers.h"
#include "interface/core/vocabulary/json.h"

namespace lanternby::sound {

// Where a screen video came from: {source "catalogue", shelf}, {source "recent"} or {source "link"}.
struct VideoOrigin {
  std::string source;
  std::string shelf;  // only for "catalogue"
  bool operator==(const VideoOrigin&) const = default;
};

struct ProductEvent {
  std::string event;
  std::optional<VideoOrigin> properties;
  bool operator==(const ProductEvent&) const = default;
};

using ProductEventSink = std::function<void(const ProductEvent&)>;

// The record as sent, or nothing when it breaks the vocabulary.
std::optional<Json> validateProductEvent(const Json& record);
Json productEventJson(const ProductEvent& event);

class ProductEvents {
 public:
  static constexpr double kDeliveryLimitMs = 10000;

  ProductEvents(Platform& platform, ApiClient& api);
  ~ProductEvents();  // aborts every delivery under way
  ProductEvents(const ProductEvents&) = delete;
  ProductEvents& operator=(const ProductEvents&) = delete;

  void capture(const Json& record);
  void capture(const ProductEvent& event) { capture(productEventJson(event)); }
  ProductEventSink sink() {
    return [this](const ProductEvent& event) { capture(event); };
  }
  std::size_t pending() const { return m_pending.size(); }

 private:
  struct Delivery;
  Platform& m_platform;
  ApiClient& m_api;
  std::map<int, std::unique_ptr<Delivery>> m_pending;
  int m_next = 1;
  bool m_destroyed = false;
  Liveness m_liveness;
  ui::Timers m_timers;
};

}  // namespace lanternby::sound
