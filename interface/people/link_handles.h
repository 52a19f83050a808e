// Profile links written as handles: the five services whose profile address can be built from a
// user name, their names as shown, and the handle a link carries.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/profile_link.h"

namespace lanternby {

struct HandleService {
  std::string_view provider;     // "github", "x", "bluesky", "instagram", "reddit"
  std::string_view name;         // "GitHub"
  std::string_view placeholder;  // the input's placeholder
  std::string_view prefix;       // shown in front of the input: host and profile path
};

// GitHub, X, Bluesky, Instagram, Reddit, in this order.
std::span<const HandleService> handleServices();
const HandleService* handleService(std::string_view provider);

// "Website", "X", "GitHub", … ; the provider itself when unknown.
std::string providerName(std::string_view provider);

// The link of that provider the handle (or a full https address of that provider) names, or
// nothing.
std::optional<ProfileLink> linkFromHandle(std::string_view provider, std::string_view handle);

// The last non-empty path segment of the link's address, or empty.
std::string handleOfLink(const ProfileLink& link);

}  // namespace lanternby
