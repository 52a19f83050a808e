// What the room picture's tests share: the shipped room data served by the fake HTTP, and the
// browser's side of loading the pictures a component asked for.
#pragma once

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "interface/platform/fake/fake_platform.h"

namespace lanternby::room {

inline std::string shippedRoomFile(const std::string& path) {
  std::ifstream file(std::string(LANTERNBY_SOURCE_DIR) + "/data/rooms/reading-room/" + path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Every <img> that was given a source and has not answered yet loads (or fails, for the sources
// the test names), as the browser would; images need not be in the document.
inline int answerImages(FakePlatform& fake, const std::vector<std::string>& failing = {}) {
  int answered = 0;
  for (NodeId id = 1; id < 20000; ++id) {
    if (!fake.dom.isAlive(id) || fake.dom.tagName(id) != "img") continue;
    auto src = fake.dom.getAttribute(id, "src");
    if (!src || fake.dom.getAttribute(id, "data-test-answered")) continue;
    fake.dom.setAttribute(id, "data-test-answered", "");
    bool fails = std::find(failing.begin(), failing.end(), *src) != failing.end();
    if (!fails) fake.graphics.setHasPicture(id);
    DomEvent event;
    event.type = fails ? "error" : "load";
    event.cancelable = false;
    fake.dom.dispatchEvent(id, event, false);
    ++answered;
  }
  return answered;
}

// Runs tasks, idle callbacks and image loads until nothing more happens.
inline void settleLoading(FakePlatform& fake, const std::vector<std::string>& failing = {}) {
  for (int round = 0; round < 20; ++round) {
    fake.loop.runTasks();
    fake.loop.runIdle();
    if (answerImages(fake, failing) == 0 && fake.loop.pendingIdle() == 0) {
      fake.loop.runTasks();
      if (fake.loop.pendingIdle() == 0) return;
    }
  }
}

}  // namespace lanternby::room
