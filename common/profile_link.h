// Links on a public profile: which service an address belongs to, its label, and the one written
// form it is kept in. The service re-runs these rules on every link it stores, and the profile
// editor uses the same ones, so both sides always agree about what a link is.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lanternby {

inline constexpr std::size_t kProfileLinkUrlMax = 512;
inline constexpr std::size_t kProfileLinkLabelMax = 100;
inline constexpr std::size_t kProfileLinksMax = 4;

// "website", "x", "reddit", "github", "bluesky", "mastodon", "instagram", "youtube", "twitch".
struct ProfileLink {
  std::string provider;
  std::string label;
  std::string url;  // https, normalised

  bool operator==(const ProfileLink&) const = default;
};

bool isProfileLinkProvider(std::string_view provider);

// The link an address is, or nothing when it is not an https address without user name,
// password, port, query or fragment, when its host is refused (Discord, LinkedIn, a host without
// a dot, ".local", an IPv4 address), or when it names a known service with a path that is not a
// profile there. An unknown host with one "@name" segment is a Mastodon profile; any other
// address is a website.
std::optional<ProfileLink> recognizeLink(std::string_view address);

}  // namespace lanternby
