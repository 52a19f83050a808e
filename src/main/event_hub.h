// Native-event subscriptions of the pages, and delivery of events to them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanternby::host {

// Event names are letters, digits and "-", "/", ":", "_".
bool isValidEventName(std::string_view name);

class EventHub {
 public:
  struct Delivery {
    std::string windowLabel;
    std::int64_t handler;  // the page's callback id
    std::uint64_t eventId;
  };

  // A page in `windowLabel` subscribes; target empty means events for any window.
  std::uint64_t listen(std::string windowLabel, std::string event, std::optional<std::string> target,
                       std::int64_t handler);
  void unlisten(std::string_view windowLabel, std::string_view event, std::uint64_t eventId);
  // Its page was replaced: its subscriptions are gone.
  void forgetWindow(std::string_view windowLabel);

  // Where an event sent to every window goes.
  std::vector<Delivery> deliveriesToAll(std::string_view event) const;
  // Where an event sent to one window label goes: subscriptions for any window or for that label.
  std::vector<Delivery> deliveriesTo(std::string_view target, std::string_view event) const;

 private:
  struct Subscription {
    std::string windowLabel;
    std::string event;
    std::optional<std::string> target;
    std::int64_t handler;
    std::uint64_t eventId;
  };
  std::vector<Subscription> m_subscriptions;
  std::uint64_t m_nextEventId = 1;
};

}  // namespace lanternby::host
