// KeyedList: the rows of one container element (portraits, list rows, messages, cards), one row
// per key, in the container's order. A row is a Region (or anything with a root() that frees
// itself when destroyed); put() builds the row of a new key with the list's factory (given the
// key, or nothing) and places it, and returns the existing row otherwise, so the caller updates it
// either way:
//
//   ui::KeyedList<std::string, PersonRow> m_people{
//       m_list, [this](const std::string& id) { return std::make_unique<PersonRow>(m_platform, id); }};
//   m_people.put(person.id).show(person);  // insert or update
//   m_people.erase(person.id);             // the row's nodes, listeners and timers go with it
#pragma once

#include <algorithm>
#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "element.h"

namespace lanternby::ui {

template <class Key, class Row>
class KeyedList {
 public:
  using Factory = std::function<std::unique_ptr<Row>(const Key&)>;

  KeyedList(Element container, Factory make) : m_container(container), m_make(std::move(make)) {}
  // A factory that does not need the key.
  template <class Make>
  requires(std::invocable<Make&> && !std::invocable<Make&, const Key&>) KeyedList(Element container, Make make)
      : KeyedList(container, Factory([make = std::move(make)](const Key&) mutable { return make(); })) {}
  KeyedList(const KeyedList&) = delete;
  KeyedList& operator=(const KeyedList&) = delete;
  ~KeyedList() { clear(); }

  // The row of key: the existing one where it is, or a new one placed last.
  Row& put(const Key& key) { return place(key, nullptr); }
  // The row of key: a new one is placed before the row of `before` (last when `before` has no row).
  Row& putBefore(const Key& key, const Key& before) { return place(key, &before); }

  // Destroys the row of key; false when there is none.
  bool erase(const Key& key) {
    auto found = m_rows.find(key);
    if (found == m_rows.end()) return false;
    std::unique_ptr<Row> row = std::move(found->second);
    m_rows.erase(found);
    m_order.erase(std::find(m_order.begin(), m_order.end(), key));
    row.reset();  // last: a row's destructor may read the list
    return true;
  }
  // Keeps the rows whose key is in keys (in any order) and destroys the others.
  template <class Keys>
  void retainOnly(const Keys& keys) {
    std::vector<Key> gone;
    for (const Key& key : m_order)
      if (std::find(std::begin(keys), std::end(keys), key) == std::end(keys)) gone.push_back(key);
    for (const Key& key : gone) erase(key);
  }
  void clear() {
    while (!m_order.empty()) erase(m_order.back());
  }

  Row* find(const Key& key) {
    auto found = m_rows.find(key);
    return found == m_rows.end() ? nullptr : found->second.get();
  }
  bool contains(const Key& key) const { return m_rows.count(key) != 0; }
  std::size_t size() const { return m_order.size(); }
  bool empty() const { return m_order.empty(); }
  // The keys in the order of their rows in the container.
  const std::vector<Key>& keys() const { return m_order; }
  Element container() const { return m_container; }

 private:
  Row& place(const Key& key, const Key* before) {
    if (Row* existing = find(key)) return *existing;
    std::unique_ptr<Row> row = m_make(key);
    Row& placed = *row;
    auto next = before ? std::find(m_order.begin(), m_order.end(), *before) : m_order.end();
    Element reference = next == m_order.end() ? Element() : m_rows.at(*next)->root();
    m_container.insertBefore(row->root(), reference);
    m_order.insert(next, key);
    m_rows.emplace(key, std::move(row));
    return placed;
  }

  Element m_container;
  Factory m_make;
  std::vector<Key> m_order;
  std::map<Key, std::unique_ptr<Row>> m_rows;
};

}  // namespace lanternby::ui
