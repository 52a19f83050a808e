// The window's key-value store (localStorage). Reads fail soft: absence and errors both read as
// nothing; writes report whether they took (quota, private mode).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lanternby {

class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;
  virtual bool available() = 0;  // the store answers at all (its length can be read)
  virtual std::optional<std::string> get(std::string_view key) = 0;
  virtual bool set(std::string_view key, std::string_view value) = 0;
  virtual void remove(std::string_view key) = 0;
};

}  // namespace lanternby
