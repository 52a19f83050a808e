// The vocabulary of markup a View builds from: attributes (text, flags, event handlers) and
// children (elements, texts, ranges of elements), and the class-list helper.
//
// An event handler's key is checked when the code compiles: it must be "on" followed by the
// event's name ("onclick" listens for "click"); {"click", handler} does not build.
#pragma once

#include <concepts>
#include <functional>
#include <initializer_list>
#include <ranges>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "element.h"

namespace lanternby::ui {

// Never defined: reaching it while a key is checked at compile time makes the build fail here.
void eventAttributeKeyMustStartWithOn();

// The key of an event attribute, "on" + the event type, known when the code compiles.
class EventKey {
 public:
  consteval EventKey(const char* key) : m_type(key) {
    if (key[0] != 'o' || key[1] != 'n' || key[2] == '\0') eventAttributeKeyMustStartWithOn();
    m_type = std::string_view(key + 2);
  }
  std::string_view type() const { return m_type; }

 private:
  std::string_view m_type;
};

struct Attr {
  struct Handler {
    std::string type;  // the event type, without "on"
    EventHandler handler;
  };
  using Value = std::variant<std::string, bool, Handler>;

  Attr(std::string_view name, const char* text) : name(name), value(std::string(text)) {}
  Attr(std::string_view name, std::string_view text) : name(name), value(std::string(text)) {}
  Attr(std::string_view name, const std::string& text) : name(name), value(text) {}
  Attr(std::string_view name, bool flag) : name(name), value(flag) {}
  template <class F>
  requires std::invocable<F&, DomEvent&> Attr(EventKey key, F handler)
      : name(key.type()), value(Handler{std::string(key.type()), EventHandler(std::move(handler))}) {}
  template <class F>
  requires(std::invocable<F&> && !std::invocable<F&, DomEvent&>) Attr(EventKey key, F handler)
      : name(key.type()),
        value(Handler{std::string(key.type()),
                      EventHandler([handler = std::move(handler)](DomEvent&) mutable { handler(); })}) {}

  std::string name;  // the attribute's name, or the event type of a handler
  Value value;
};

struct Child {
  Child(const Element& element) : value(element) {}
  Child(const char* text) : value(std::string(text)) {}
  Child(std::string_view text) : value(std::string(text)) {}
  Child(const std::string& text) : value(text) {}
  // A range of elements (rows, cards, portraits), appended in order.
  template <std::ranges::input_range R>
  requires std::convertible_to<std::ranges::range_reference_t<R>, Element> &&
      (!std::convertible_to<R, std::string_view>)Child(R&& elements)
      : value(std::vector<Element>(std::ranges::begin(elements), std::ranges::end(elements))) {}

  std::variant<Element, std::string, std::vector<Element>> value;
};

// One entry of a class list: a name, or a name that is present only when its condition holds.
struct ClassName {
  ClassName(const char* name) : name(name) {}
  ClassName(std::string_view name) : name(name) {}
  ClassName(const std::string& name) : name(name) {}
  ClassName(std::string_view name, bool present) : name(name), present(present) {}

  std::string_view name;
  bool present = true;
};

// The value of a class attribute: the present, non-empty names, separated by single spaces.
//   {"class", classes({"portal", {"portal--arriving", arriving}})}
std::string classes(std::initializer_list<ClassName> names);

}  // namespace lanternby::ui
