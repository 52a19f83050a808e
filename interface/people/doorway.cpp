/*
 * Keeps one element per person id and turns each new list into arrivals, updates and fade-outs.
 * People missing from the list move from m_people to m_leaving, which owns them until their fade
 * timer and a task posted after it have run. Both containers hold owning pointers, so moving an
 * entry between them leaves the Person at the same address. The row is hidden when m_people is
 * empty, even if someone is still fading.
 */
#include "doorway.h"

#include <algorithm>
#include <set>

#include "interface/people/small_face.h"

namespace lanternby {

class Doorway::Person : public ui::Region {
 public:
  Person(Platform& platform, const DoorwayEntry& entry) : Region(platform) {
    m_name = el("span", {{"class", "doorway__name"}, {"aria-hidden", "true"}});
    setRoot(el("span", {{"class", "doorway__person"}, {"role", "img"}, {"tabindex", "0"}},
               {smallFace(*this, platform.intl, "doorway__avatar", entry.name, entry.avatarUrl), m_name}));
    show(entry);
    // In on the second frame, so the fade runs from the start.
    nextFrame([this](double) { nextFrame([this](double) { root().addClass("doorway__person--in"); }); });
  }
  void show(const DoorwayEntry& entry) {
    root().setClass("doorway__person--you", entry.you);
    root().setAttr("aria-label",
                   entry.you ? "You are by the door — take a seat to join" : entry.name + " is by the door");
    m_name.setText(entry.you ? "You — take a seat to join" : entry.name);
  }
  void leave(std::function<void()> gone) {
    root().removeClass("doorway__person--in");
    after(kFadeMs, std::move(gone));
  }

 private:
  ui::Element m_name;
};

Doorway::Doorway(Platform& platform, NodeId roomRoot) : Region(platform), m_platform(platform) {
  setRoot(el("div", {{"class", "doorway"}, {"role", "group"}, {"aria-label", "By the door"}, {"hidden", true}}));
  mount(adopt(roomRoot));
}

Doorway::~Doorway() {
  m_destroyed = true;
  m_people.clear();
  m_leaving.clear();
}

void Doorway::set(const std::vector<DoorwayEntry>& people) {
  if (m_destroyed) return;
  std::map<std::string, const DoorwayEntry*> wanted;
  for (const DoorwayEntry& entry : people) wanted.emplace(entry.id, &entry);
  for (auto it = m_people.begin(); it != m_people.end();) {
    if (wanted.contains(it->first)) {
      ++it;
      continue;
    }
    Person* leaving = it->second.get();
    m_leaving.push_back(std::move(it->second));
    it = m_people.erase(it);
    leaving->leave([this, leaving] {
      // Destroyed on a later task: this runs inside the person's own timer.
      m_platform.scheduler.postTask([this, leaving, alive = m_liveness.token()] {
        // The task may run after the doorway is destroyed, so the token is tested before m_leaving
        // is touched.
        if (!alive.isAlive()) return;
        std::erase_if(m_leaving, [leaving](const auto& person) { return person.get() == leaving; });
      });
    });
  }
  std::set<std::string> seen;
  for (const DoorwayEntry& entry : people) {
    // For a repeated id the first entry counts: without this the second would pass through show()
    // and overwrite its name.
    if (!seen.insert(entry.id).second) continue;
    auto found = m_people.find(entry.id);
    if (found != m_people.end()) {
      found->second->show(entry);
      continue;
    }
    auto person = std::make_unique<Person>(m_platform, entry);
    person->mount(root());
    m_people.emplace(entry.id, std::move(person));
  }
  std::size_t count = m_people.size();
  if (count == 0) {
    root().setAttr("hidden", "");
  } else {
    root().removeAttr("hidden");
  }
  // Counts m_people without those fading: 8 gives an empty value, 9 to 14 snug, 15 and up stacked.
  root().setAttr("data-density", count > 14 ? "stacked" : count > 8 ? "snug" : "");
}

}  // namespace lanternby
