#include "detail_prefix.h"

#include <cstdlib>

#include "element_state.h"

namespace lanternby {

namespace {

// The copied type: the span must measure exactly as the field's own text would.
constexpr std::string_view kTypeProperties[] = {"font-family", "font-size", "font-weight", "line-height",
                                                "letter-spacing"};

double pixels(const std::string& value) { return std::strtod(value.c_str(), nullptr); }

}  // namespace

DetailPrefix::DetailPrefix(Platform& platform, ui::Element input, std::string_view prefix)
    : Region(platform), m_platform(platform), m_input(input) {
  setRoot(el("span", {{"class", "detail-prefix"}, {"aria-hidden", "true"}}, {std::string(prefix) + "\u00a0"}));
  // A press on the words reaches the field, as a press on a label would.
  listen(root(), "mousedown", [this](DomEvent& event) {
    event.preventDefault();
    m_input.focus();
  });
  listen(m_input, "scroll", [this](DomEvent&) {
    bool scrolled = m_platform.dom.scrollState(m_input.id()).top > 0;
    root().setStyle("visibility", scrolled ? "hidden" : "");
  });
  mount(m_input.parent(), m_input);
  place();
  m_platform.dom.whenFontsReady([this, alive = m_liveness.token()] {
    if (alive.isAlive()) place();
  });
}

DetailPrefix::~DetailPrefix() { m_input.setStyle("text-indent", ""); }

void DetailPrefix::place() {
  Dom& dom = m_platform.dom;
  ui::Element span = root();
  for (std::string_view property : kTypeProperties) span.setStyle(property, dom.computedStyle(m_input.id(), property));
  // The field's content origin, in its parent's box.
  Rect field = m_input.rect();
  Rect box = m_input.parent().rect();
  double left = field.left - box.left + pixels(dom.computedStyle(m_input.id(), "border-left-width")) +
                pixels(dom.computedStyle(m_input.id(), "padding-left"));
  double top = field.top - box.top + pixels(dom.computedStyle(m_input.id(), "border-top-width")) +
               pixels(dom.computedStyle(m_input.id(), "padding-top"));
  span.setStyle("left", px(left));
  span.setStyle("top", px(top));
  m_input.setStyle("text-indent", px(span.rect().width));
}

}  // namespace lanternby
