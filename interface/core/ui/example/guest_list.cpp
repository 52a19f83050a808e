/*
 * Rows are built once per account id and refilled afterwards: arrive() puts the key and calls
 * show() on the row that comes back, new or old. Clicks travel the other way, from a row's button
 * through the factory's lambda to the owner's callback.
 */
#include "guest_list.h"

namespace lanternby::ui::example {

GuestRow::GuestRow(Platform& platform, std::function<void()> onWave) : Region(platform) {
  m_name = el("span", {{"class", "guest__name"}});
  m_wave = el("button", {{"type", "button"}, {"class", "guest__wave"}, {"onclick", std::move(onWave)}}, {"Wave"});
  setRoot(el("li", {{"class", classes({"guest", "guest--arriving"})}}, {m_name, m_wave}));
  // The timer belongs to this row's content, so erasing the row earlier cancels it and the
  // callback cannot reach a destroyed row.
  after(GuestList::kArrivalMs, [this] { root().removeClass("guest--arriving"); });
}

void GuestRow::show(const Guest& guest) {
  m_name.setText(guest.displayName);  // text, never markup
  m_wave.setAttr("aria-label", "Wave to " + guest.displayName);
  root().setClass("guest--away", guest.away);
}

GuestList::GuestList(Platform& platform, std::function<void(const std::string& accountId)> onWave)
    : Region(platform),
      m_platform(platform),
      m_onWave(std::move(onWave)),
      m_count(el("h2", {{"class", "guests__count"}})),
      m_rows(el("ul", {{"class", "guests__rows"}})),
      m_guests(m_rows, [this](const std::string& accountId) {
        // accountId is copied into the handler, since the button outlives the put() call that
        // passed the reference.
        return std::make_unique<GuestRow>(m_platform, [this, accountId] { m_onWave(accountId); });
      }) {
  setRoot(el("section", {{"class", "guests"}, {"aria-label", "People here"}}, {m_count, m_rows}));
  showCount();
}

void GuestList::arrive(const Guest& guest) {
  m_guests.put(guest.accountId).show(guest);
  showCount();
}

void GuestList::leave(const std::string& accountId) {
  // An unknown id erases nothing, so the heading is left alone.
  if (m_guests.erase(accountId)) showCount();
}

void GuestList::showCount() {
  m_count.setText(m_guests.size() == 1 ? "1 here" : std::to_string(m_guests.size()) + " here");
}

}  // namespace lanternby::ui::example
