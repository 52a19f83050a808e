// What a person sees of the update card on the fake DOM, and pressing its buttons: shared by the
// native and web card tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "interface/platform/fake/fake_platform.h"

namespace lanternby::update {

class CardReader {
 public:
  explicit CardReader(FakePlatform& fake) : m_fake(fake) {}

  NodeId find(std::string_view selector) { return m_fake.dom.querySelector(kDocumentTarget, selector); }
  bool shown() {
    NodeId card = find(".update-card");
    return card && !m_fake.dom.getAttribute(card, "hidden");
  }
  std::string text(std::string_view selector) { return m_fake.dom.textContent(find(selector)); }
  std::vector<std::string> buttons() {
    std::vector<std::string> labels;
    for (NodeId id : m_fake.dom.querySelectorAll(kDocumentTarget, ".update-card__button"))
      labels.push_back(m_fake.dom.textContent(id));
    return labels;
  }
  void press(std::string_view label) {
    for (NodeId id : m_fake.dom.querySelectorAll(kDocumentTarget, ".update-card__button"))
      if (m_fake.dom.textContent(id) == label) {
        m_fake.user.click(id);
        m_fake.loop.runTasks();
        return;
      }
    ADD_FAILURE() << "no button " << label;
  }

 private:
  FakePlatform& m_fake;
};

}  // namespace lanternby::update
