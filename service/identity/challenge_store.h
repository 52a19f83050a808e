#pragma once

// Authentication challenges, in memory: single use, short-lived, bounded in number.
// A restart forgets them, which only makes a client that was mid-exchange ask again.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lanternby {

struct IssuedChallenge {
  std::string challengeId;  // a UUID
  std::string challenge;    // 32 random bytes, URL-safe base64: never contains ":"
};

class ChallengeStore {
 public:
  static constexpr std::int64_t kLifetimeMs = 120'000;
  static constexpr std::size_t kMaxOutstanding = 10'000;

  // Nothing when too many challenges are outstanding.
  std::optional<IssuedChallenge> issue(std::int64_t nowMs);

  // Removes the challenge whatever happens next (one attempt per challenge) and returns its
  // text when it existed and had not expired.
  std::optional<std::string> take(std::string_view challengeId, std::int64_t nowMs);

  void purgeExpired(std::int64_t nowMs);
  std::size_t outstanding();

 private:
  struct Entry {
    std::string challenge;
    std::int64_t issuedAtMs;
  };
  std::mutex m_mutex;
  std::unordered_map<std::string, Entry> m_entries;
};

}  // namespace lanternby
