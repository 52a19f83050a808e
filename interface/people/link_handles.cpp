/*
 * Turns what a person types for a service into a profile link, and a link back into the handle to
 * show. Handles are cleaned and built into an address, then passed to recognizeLink, whose result
 * counts only if it names the requested provider. Tables give the services that accept handles and
 * the display names, the latter a wider set.
 */
#include "link_handles.h"

#include <array>

#include "common/text.h"

namespace lanternby {

namespace {

constexpr std::array<HandleService, 5> kHandleServices = {{
    {"github", "GitHub", "username", "github.com/"},
    {"x", "X", "handle", "x.com/"},
    {"bluesky", "Bluesky", "name.bsky.social", "bsky.app/profile/"},
    {"instagram", "Instagram", "handle", "instagram.com/"},
    {"reddit", "Reddit", "username", "reddit.com/u/"},
}};

// Instagram is the fallback, so the caller must first have checked the provider with
// handleService, as linkFromHandle does.
std::string canonicalAddress(std::string_view provider, std::string_view rest) {
  std::string name(rest);
  if (provider == "reddit") return "https://www.reddit.com/user/" + name;
  if (provider == "x") return "https://x.com/" + name;
  if (provider == "github") return "https://github.com/" + name;
  if (provider == "bluesky") return "https://bsky.app/profile/" + name;
  return "https://www.instagram.com/" + name;
}

}  // namespace

std::span<const HandleService> handleServices() { return kHandleServices; }

const HandleService* handleService(std::string_view provider) {
  for (const HandleService& service : kHandleServices)
    if (service.provider == provider) return &service;
  return nullptr;
}

std::string providerName(std::string_view provider) {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"website", "Website"},     {"x", "X"},
      {"reddit", "Reddit"},       {"github", "GitHub"},
      {"bluesky", "Bluesky"},     {"mastodon", "Mastodon"},
      {"instagram", "Instagram"}, {"youtube", "YouTube"},
      {"twitch", "Twitch"}};
  for (const auto& [key, name] : kNames)
    if (key == provider) return std::string(name);
  return std::string(provider);
}

std::optional<ProfileLink> linkFromHandle(std::string_view provider, std::string_view handle) {
  if (!handleService(provider)) return std::nullopt;
  std::string_view rest = text::trim(handle);
  if (rest.empty()) return std::nullopt;
  // A pasted address must belong to the requested provider: one that recognizeLink assigns to
  // github yields nothing for reddit.
  if (text::startsWithIgnoringAsciiCase(rest, "https:")) {
    auto link = recognizeLink(rest);
    if (link && link->provider == provider) return link;
    return std::nullopt;
  }
  // One leading @ goes before the u/ test, so @u/wren becomes wren; both are stripped for every
  // service.
  if (rest.starts_with("@")) rest.remove_prefix(1);
  if (text::startsWithIgnoringAsciiCase(rest, "u/")) rest.remove_prefix(2);
  // A handle is one name: anything that would change the address's shape is not one.
  if (rest.empty() || rest.find_first_of("/?#@ \t") != std::string_view::npos) return std::nullopt;
  auto link = recognizeLink(canonicalAddress(provider, rest));
  if (link && link->provider == provider) return link;
  return std::nullopt;
}

// The path starts at the first slash after the host. A path of /user/wren/ loses its trailing
// slash and gives wren; a bare / gives an empty handle.
std::string handleOfLink(const ProfileLink& link) {
  std::string_view url = link.url;
  std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::size_t path = url.find('/', scheme + 3);
  if (path == std::string_view::npos) return {};
  std::string_view rest = url.substr(path);
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  std::size_t last = rest.rfind('/');
  return std::string(last == std::string_view::npos ? rest : rest.substr(last + 1));
}

}  // namespace lanternby
