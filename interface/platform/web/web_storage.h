// KeyValueStore over localStorage, and Random over Math.random / crypto.
#pragma once

#include "interface/platform/random.h"
#include "interface/platform/storage.h"

namespace lanternby::web {

// Keeps no copy of the stored values, so each get asks the browser again.
class WebStorage final : public KeyValueStore {
 public:
  bool available() override;
  std::optional<std::string> get(std::string_view key) override;
  // Returns false when the browser did not store the value, so callers can react to the failure.
  bool set(std::string_view key, std::string_view value) override;
  void remove(std::string_view key) override;
};

class WebRandom final : public Random {
 public:
  double next01() override;
  void fill(std::span<std::uint8_t> bytes) override;
  bool canUuid() override;
  // Empty when canUuid() is false; check that before using the result as an id.
  std::string uuidV4() override;
};

}  // namespace lanternby::web
