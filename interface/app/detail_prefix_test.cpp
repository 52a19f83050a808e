// The prefix laid over a detail field: where it goes, what it copies, when it hides.
#include "detail_prefix.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_platform.h"

namespace lanternby {
namespace {

// Follows one prefix through its life: the first placement, a second one when the fonts load,
// hiding on scroll, a press on the words and removal.
TEST(DetailPrefix, LiesAtTheFieldsContentOriginInItsTypeAndIndentsTheText) {
  FakePlatform fake;
  // Holding the fonts back separates the placement made by the constructor from the one made when
  // they load.
  fake.dom.setFontsReady(false);
  NodeId box = fake.dom.createElement("div");
  NodeId input = fake.dom.createElement("textarea");
  fake.dom.appendChild(fake.dom.body(), box);
  fake.dom.appendChild(box, input);
  fake.dom.collectGarbage();
  // The baseline is counted with the box and the field already there, so whatever is above it at
  // the end belongs to the prefix.
  std::size_t baseNodes = fake.dom.liveNodeCount();
  fake.dom.setRect(box, {100, 50, 300, 80});
  fake.dom.setRect(input, {110, 60, 280, 60});
  for (auto [property, value] : {std::pair{"border-left-width", "1px"},
                                 {"padding-left", "9px"},
                                 {"border-top-width", "2px"},
                                 {"padding-top", "6.5px"},
                                 {"font-family", "\"Instrument Sans\""},
                                 {"font-size", "14px"},
                                 {"font-weight", "500"},
                                 {"line-height", "20px"},
                                 {"letter-spacing", "normal"}})
    fake.dom.setComputedStyle(input, property, value);

  auto prefix = std::make_unique<DetailPrefix>(fake.platform(), ui::Element(fake.dom, input), "reading");
  NodeId span = prefix->span().id();
  EXPECT_EQ(fake.dom.childrenOf(box), (std::vector<NodeId>{span, input}));
  EXPECT_EQ(fake.dom.textContent(span), "reading\u00a0");
  EXPECT_EQ(fake.dom.getAttribute(span, "aria-hidden"), "true");
  // Left is 110 - 100 for the field within its box, plus 1 of border and 9 of padding: 20. Top is
  // 60 - 50 + 2 + 6.5 = 18.5.
  EXPECT_EQ(fake.dom.getStyle(span, "left"), "20px");
  EXPECT_EQ(fake.dom.getStyle(span, "top"), "18.5px");
  EXPECT_EQ(fake.dom.getStyle(span, "font-size"), "14px");
  EXPECT_EQ(fake.dom.getStyle(span, "font-weight"), "500");

  // The fonts arrive and the words get wider: placed again.
  fake.dom.setRect(span, {120, 68, 61.25, 20});
  fake.dom.setFontsReady(true);
  // The callback comes through the loop. place() then measures the span again and indents the text
  // by its new width, 61.25.
  fake.loop.advance(0);
  EXPECT_EQ(fake.dom.getStyle(input, "text-indent"), "61.25px");

  fake.dom.setScrollExtent(input, 120, 280, 60, 280);
  // Any scroll offset above 0 hides the span, since it does not move with the field's text.
  fake.dom.scrollTo(input, 20, std::nullopt, false);
  fake.loop.advance(0);
  EXPECT_EQ(fake.dom.getStyle(span, "visibility"), "hidden");
  fake.dom.scrollTo(input, 0, std::nullopt, false);
  fake.loop.advance(0);
  EXPECT_EQ(fake.dom.getStyle(span, "visibility"), "");

  // Pressing the words puts the caret in the field.
  fake.user.click(span);
  EXPECT_EQ(fake.dom.activeElement(), input);

  // The field outlives the prefix, so the destructor must clear the indent, or the text would stay
  // shifted with no words before it.
  prefix.reset();
  fake.dom.collectGarbage();
  EXPECT_EQ(fake.dom.childrenOf(box), (std::vector<NodeId>{input}));
  EXPECT_EQ(fake.dom.getStyle(input, "text-indent"), "");
  EXPECT_EQ(fake.dom.liveNodeCount(), baseNodes);
  EXPECT_EQ(fake.dom.listenerCount(), 0u);
}

}  // namespace
}  // namespace lanternby
