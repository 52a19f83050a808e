// Personal mutes: what the user has chosen not to see of another person (their reactions, their
// speech bubbles, and optionally the same in the room chat). The service keeps them per account;
// this store holds the user's own, follows the signed-in account, and makes sure an answer that
// was overtaken (a slow load after a save) never overwrites what is newer.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "interface/core/api/api_client.h"

namespace lanternby {

namespace mute_errors {
inline constexpr char kInvalidMutes[] = "invalid-personal-mutes";
inline constexpr char kInvalidMute[] = "invalid-personal-mute";
inline constexpr char kUnauthorized[] = "unauthorized";
inline constexpr char kAccountChanged[] = "account-changed";
}  // namespace mute_errors

struct PersonalMute {
  std::string id;  // the muted person's account
  std::string name;
  bool reactions = false;
  bool roomMessages = false;
  bool hideFromRoomConversation = false;
  std::string createdAt, updatedAt;
  bool operator==(const PersonalMute&) const = default;
};

struct MuteSettings {
  bool reactions = false;
  bool roomMessages = false;
  bool hideFromRoomConversation = false;
};

std::optional<PersonalMute> readPersonalMute(const Json& value, const std::function<bool(std::string_view)>& isDate);

enum class MuteChannel { Reactions, RoomMessages };

// What a mute (or none) means for one kind of activity of its person.
struct MuteEffect {
  bool inRoom = true;
  bool inRoomConversation = true;
  bool drawsAttention = true;
};
MuteEffect muteEffect(const PersonalMute* mute, MuteChannel channel);

class PersonalMutes {
 public:
  using Mutes = std::vector<PersonalMute>;
  // Both borrowed; the store lives for the whole run.
  PersonalMutes(Platform& platform, ApiClient& api, std::function<std::optional<std::string>()> accountId);

  const PersonalMute* get(std::string_view personId) const;
  Mutes values() const;  // the most recently updated first
  [[nodiscard]] Registration watch(std::function<void()> listener);

  void load(bool force, std::function<void(Result<Mutes>)> done);
  void save(const std::string& personId, MuteSettings settings, std::function<void(Result<PersonalMute>)> done);
  void remove(const std::string& personId, std::function<void(Result<void>)> done);
  void discard(const std::string& personId);

 private:
  void adopt(const std::optional<std::string>& account);
  void changed();

  Platform& m_platform;
  ApiClient& m_api;
  std::function<std::optional<std::string>()> m_accountId;
  std::map<std::string, PersonalMute> m_mutes;
  std::optional<std::string> m_loadedFor;
  struct PendingLoad {
    std::string account;
    std::vector<std::function<void(Result<Mutes>)>> waiting;
  };
  std::shared_ptr<PendingLoad> m_pending;
  std::uint64_t m_revision = 0;
  std::map<int, std::function<void()>> m_listeners;
  int m_nextListener = 0;
  Liveness m_liveness;
};

// Applies the store to a room: at once and after every change, the room chat's filter is set and
// the muted people's marks and bubbles are cleared.
struct RoomMuteHooks {
  // (person id, channel) → shown in the room chat; may become unseen.
  std::function<void(std::function<MuteEffect(const std::string& personId, MuteChannel)>)> setConversationFilter;
  std::function<void(const std::string& personId)> clearReactionsFrom;
  std::function<void(const std::string& personId)> clearMessagesFrom;
};
[[nodiscard]] Registration bindMutesToRoom(PersonalMutes& store, RoomMuteHooks hooks);

}  // namespace lanternby
