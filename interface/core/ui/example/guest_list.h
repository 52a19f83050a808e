// GuestList: the model component the interface README walks through. A heading that counts the
// people here and one row per person, keyed by account id; a row that just arrived carries
// "guest--arriving" for 1.1 s; each row's button hands its person to the owner.
//
// It shows the shape every screen follows: a Region subclass that builds its markup in the
// constructor, keeps the elements it changes later, updates them from typed records, and owns
// its rows through a KeyedList so a row that goes frees everything it made.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "interface/core/ui/keyed_list.h"
#include "interface/core/ui/region.h"

namespace lanternby::ui::example {

struct Guest {
  std::string accountId;
  std::string displayName;
  bool away = false;
};

class GuestRow : public Region {
 public:
  GuestRow(Platform& platform, std::function<void()> onWave);
  void show(const Guest& guest);

 private:
  Element m_name;
  Element m_wave;
};

class GuestList : public Region {
 public:
  static constexpr double kArrivalMs = 1100;

  GuestList(Platform& platform, std::function<void(const std::string& accountId)> onWave);

  // Adds the guest, or updates the row already shown for the same account.
  void arrive(const Guest& guest);
  void leave(const std::string& accountId);

 private:
  void showCount();

  Platform& m_platform;
  std::function<void(const std::string&)> m_onWave;
  Element m_count;
  Element m_rows;
  KeyedList<std::string, GuestRow> m_guests;
};

}  // namespace lanternby::ui::example
