#pragma once

// Authentication challenges, in memory: single use, short-lived, bounded in number.
// A restart forgets them, which only makes a client that was mid-exchange ask again.
//
// The outstanding challenges are shared between networks (base/network.h): one network holds
// at most kMaxPerNetwork, and when the store is full the network holding the most gives up its
// oldest. So a few addresses asking for challenges as fast as they may can only crowd out
// each other, never lock everyone else out of signing in.

#include <cstddef>
#include <cstdint>
#include <list>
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
  static constexpr std::size_t kMaxPerNetwork = 256;

  // Always issues; may drop an older challenge of the busiest network to make room.
  IssuedChallenge issue(std::string_view network, std::int64_t nowMs);

  // Removes the challenge whatever happens next (one attempt per challenge) and returns its
  // text when it existed and had not expired.
  std::optional<std::string> take(std::string_view challengeId, std::int64_t nowMs);

  void purgeExpired(std::int64_t nowMs);
  std::size_t outstanding();
  std::size_t outstandingFor(std::string_view network);

 private:
  using IssueOrder = std::list<std::string>;  // challenge ids of one network, oldest first
  struct Entry {
    std::string challenge;
    std::int64_t issuedAtMs;
    std::string network;
    IssueOrder::iterator position;
  };

  void dropExpired(std::int64_t nowMs);
  void erase(std::unordered_map<std::string, Entry>::iterator);
  void dropOldestOf(const std::string& network);
  const std::string& busiestNetwork() const;

  std::mutex m_mutex;
  std::unordered_map<std::string, Entry> m_entries;
  std::unordered_map<std::string, IssueOrder> m_byNetwork;
};

}  // namespace lanternby
