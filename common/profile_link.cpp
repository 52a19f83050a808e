#include "common/profile_link.h"

#include <array>
#include <vector>

#include "common/text.h"

namespace lanternby {

namespace {

// "website" and "mastodon" have no host constant below: recognizeLink gives them to hosts without
// a rule of their own.
constexpr std::array<std::string_view, 9> kProviders = {"website",  "x",         "reddit",  "github", "bluesky",
                                                        "mastodon", "instagram", "youtube", "twitch"};

// The host names of the services we recognise, without "www.".
constexpr std::string_view kXHost = "x.com";
// Accepted as input only; knownService writes x.com for both, so either spelling gives an equal
// link.
constexpr std::string_view kFormerXHost = "twitter.com";
constexpr std::string_view kRedditHost = "reddit.com";
constexpr std::string_view kGitHubHost = "github.com";
constexpr std::string_view kBlueskyHost = "bsky.app";
constexpr std::string_view kInstagramHost = "instagram.com";
constexpr std::string_view kYouTubeHost = "youtube.com";
constexpr std::string_view kTwitchHost = "twitch.tv";

// Owns its text. recognizeLink keeps views into both strings, so the parsed address must outlive
// them.
struct ParsedAddress {
  std::string host;  // lower case, as written otherwise
  std::string path;  // begins with "/", dot segments resolved, percent-encoded
};

bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool isDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Gives at least one part and keeps empty ones: "a//b" gives "a", "" and "b". The parts are views
// into the text passed in.
std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    std::size_t at = s.find(separator);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

bool isDotSegment(std::string_view s) { return s == "." || text::equalsIgnoringAsciiCase(s, "%2e"); }
bool isDoubleDotSegment(std::string_view s) {
  return s == ".." || text::equalsIgnoringAsciiCase(s, ".%2e") || text::equalsIgnoringAsciiCase(s, "%2e.") ||
         text::equalsIgnoringAsciiCase(s, "%2e%2e");
}

// The path as a browser writes it: dot segments resolved, unsafe bytes percent-encoded.
std::string normalisePath(std::string_view path) {
  // The path must begin with "/", since the first byte is dropped unread. "/a/./b/../c d" splits
  // into "a", ".", "b", ".." and "c d", keeps "a" and "c d", and comes out as "/a/c%20d".
  std::vector<std::string_view> segments = split(path.substr(1), '/');
  std::vector<std::string_view> kept;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    bool last = i + 1 == segments.size();
    if (isDotSegment(segments[i]) || isDoubleDotSegment(segments[i])) {
      // A ".." at the root has nothing to remove, so "/../a" becomes "/a".
      if (isDoubleDotSegment(segments[i]) && !kept.empty()) kept.pop_back();
      // A dot segment at the end leaves a directory, and the empty segment keeps its final slash:
      // "/a/b/.." becomes "/a/".
      if (last) kept.push_back("");
      continue;
    }
    kept.push_back(segments[i]);
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::string_view segment : kept) {
    out += '/';
    for (char c : segment) {
      auto byte = static_cast<unsigned char>(c);
      // "%" is left alone, so an escape already present, such as "%20", is not encoded a second
      // time.
      bool encode = byte < 0x21 || byte > 0x7E || c == '"' || c == '<' || c == '>' || c == '`' || c == '{' || c == '}';
      if (!encode) {
        out += c;
        continue;
      }
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out.empty() ? "/" : out;
}

std::optional<ParsedAddress> parseSecureAddress(std::string_view input) {
  // Trimming comes before the control character check, so a newline around the address is forgiven
  // while a tab inside it refuses the whole address.
  std::string_view address = text::trim(input);
  for (char c : address)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
  if (!text::startsWithIgnoringAsciiCase(address, "https://")) return std::nullopt;
  address.remove_prefix(8);
  // A backslash ends the host just as a slash does, the way browsers read https addresses; it is
  // turned into "/" further down.
  std::size_t authorityEnd = address.find_first_of("/?#\\");
  std::string_view authority = address.substr(0, authorityEnd);
  std::string_view rest = authorityEnd == std::string_view::npos ? std::string_view() : address.substr(authorityEnd);
  // A user name or password, a port, an IPv6 literal: none belongs in a profile link.
  if (authority.empty() || authority.find_first_of("@:[]") != std::string_view::npos) return std::nullopt;
  // Even a bare "?" or "#" with nothing after it refuses the address.
  if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;

  std::string host = text::asciiLower(authority);
  for (char c : host)
    if (!isAsciiAlnum(c) && c != '-' && c != '.') return std::nullopt;
  // An empty label means a leading, trailing or doubled dot, so "example.org." is refused.
  std::vector<std::string_view> labels = split(host, '.');
  for (std::string_view label : labels)
    if (label.empty()) return std::nullopt;
  // A numeric last label makes the whole host read as an IPv4 address.
  if (isDigits(labels.back())) return std::nullopt;

  // With "?" and "#" ruled out, what is left is empty or starts with a slash or backslash. After
  // the two steps below it begins with "/", which normalisePath relies on.
  std::string path(rest);
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.empty()) path = "/";
  return ParsedAddress{std::move(host), normalisePath(path)};
}

bool refusedHost(std::string_view host) {
  // The character before the domain must be a dot, so "chat.discord.com" matches and
  // "mydiscord.com" does not. The size comparison comes first and keeps the index from wrapping
  // below zero.
  auto isOrUnder = [&](std::string_view domain) {
    return host == domain ||
           (host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.');
  };
  return isOrUnder("discord.com") || host == "discord.gg" || isOrUnder("linkedin.com") || host == "lnkd.in" ||
         host.find('.') == std::string_view::npos || host.ends_with(".local");
}

// Every character of `s` is an ASCII letter or digit or one of `extra`, and there are min to max.
bool nameOf(std::string_view s, std::size_t min, std::size_t max, std::string_view extra) {
  // Sizes are bytes, which equal characters here because a non-ASCII byte fails the loop below,
  // provided `extra` is ASCII.
  if (s.size() < min || s.size() > max) return false;
  for (char c : s)
    if (!isAsciiAlnum(c) && extra.find(c) == std::string_view::npos) return false;
  return true;
}

// nameOf demands at least one character, so front() and back() are reached only on non-empty text.
bool isGitHubName(std::string_view s) { return nameOf(s, 1, 39, "-") && s.front() != '-' && s.back() != '-'; }

// The URL is measured in bytes and the label in code points; a link exactly at a limit passes.
std::optional<ProfileLink> bounded(ProfileLink link) {
  if (link.url.size() > kProfileLinkUrlMax || text::codePointCount(link.label) > kProfileLinkLabelMax)
    return std::nullopt;
  return link;
}

// Nothing returned here is final: recognizeLink does not fall back to "website" for these hosts,
// so a repository or video address is refused. Segments arrive non-empty, so a trailing slash
// makes no difference.
std::optional<ProfileLink> knownService(std::string_view host, const std::vector<std::string_view>& segments) {
  auto one = [&](std::size_t min, std::size_t max, std::string_view extra) {
    return segments.size() == 1 && nameOf(segments[0], min, max, extra);
  };
  if (host == kXHost || host == kFormerXHost) {
    if (!one(1, 15, "_")) return std::nullopt;
    return ProfileLink{"x", "@" + std::string(segments[0]), "https://x.com/" + std::string(segments[0])};
  }
  if (host == kRedditHost) {
    // Both "u" and "user" are taken in any letter case and written as "/user/": "/USER/abc/" gives
    // label "u/abc" and a URL ending in "/user/abc". "/r/books" fails here.
    if (segments.size() != 2 ||
        !(text::equalsIgnoringAsciiCase(segments[0], "u") || text::equalsIgnoringAsciiCase(segments[0], "user")))
      return std::nullopt;
    if (!nameOf(segments[1], 3, 20, "_-")) return std::nullopt;
    std::string name(segments[1]);
    return ProfileLink{"reddit", "u/" + name, "https://www.reddit.com/user/" + name};
  }
  if (host == kGitHubHost) {
    if (segments.size() != 1 || !isGitHubName(segments[0])) return std::nullopt;
    return ProfileLink{"github", std::string(segments[0]), "https://github.com/" + std::string(segments[0])};
  }
  if (host == kBlueskyHost) {
    // Unlike the Reddit prefix, "profile" must be in lower case. The colon lets an identifier such
    // as "did:plc:abc" pass beside dotted handles.
    if (segments.size() != 2 || segments[0] != "profile" || !nameOf(segments[1], 3, 100, ":._-")) return std::nullopt;
    std::string handle(segments[1]);
    return ProfileLink{"bluesky", "@" + handle, "https://bsky.app/profile/" + handle};
  }
  if (host == kInstagramHost) {
    if (!one(1, 30, "._")) return std::nullopt;
    return ProfileLink{"instagram", "@" + std::string(segments[0]),
                       "https://www.instagram.com/" + std::string(segments[0])};
  }
  if (host == kYouTubeHost) {
    // The length limits leave out the "@", but the label and URL keep it.
    if (segments.size() == 1 && segments[0].starts_with("@") && nameOf(segments[0].substr(1), 3, 30, "_.-"))
      return ProfileLink{"youtube", std::string(segments[0]), "https://www.youtube.com/" + std::string(segments[0])};
    // The first segment is carried into the URL, so "channel" and "c" addresses stay distinct.
    if (segments.size() == 2 && (segments[0] == "channel" || segments[0] == "c") && nameOf(segments[1], 3, 100, "_.-"))
      return ProfileLink{"youtube", std::string(segments[1]),
                         "https://www.youtube.com/" + std::string(segments[0]) + "/" + std::string(segments[1])};
    return std::nullopt;
  }
  if (host == kTwitchHost) {
    if (!one(4, 25, "_")) return std::nullopt;
    return ProfileLink{"twitch", std::string(segments[0]), "https://www.twitch.tv/" + std::string(segments[0])};
  }
  return std::nullopt;
}

// Must list the same hosts that knownService handles. A host listed only here would have every
// address refused; one handled only there would never reach its rule.
bool isKnownServiceHost(std::string_view host) {
  for (std::string_view known :
       {kXHost, kFormerXHost, kRedditHost, kGitHubHost, kBlueskyHost, kInstagramHost, kYouTubeHost, kTwitchHost})
    if (host == known) return true;
  return false;
}

}  // namespace

bool isProfileLinkProvider(std::string_view provider) {
  for (std::string_view known : kProviders)
    if (provider == known) return true;
  return false;
}

std::optional<ProfileLink> recognizeLink(std::string_view address) {
  auto parsed = parseSecureAddress(address);
  if (!parsed) return std::nullopt;
  std::string_view host = parsed->host;
  if (host.starts_with("www.")) host.remove_prefix(4);
  if (refusedHost(host)) return std::nullopt;

  std::vector<std::string_view> segments;
  // Dropping empty segments makes "/ada", "/ada/" and "//ada" read alike.
  for (std::string_view segment : split(std::string_view(parsed->path).substr(1), '/'))
    if (!segment.empty()) segments.push_back(segment);

  if (isKnownServiceHost(host)) {
    auto link = knownService(host, segments);
    return link ? bounded(std::move(*link)) : std::nullopt;
  }
  // A segment that fails this test, such as a lone "@", is kept as a website instead of being
  // refused.
  if (segments.size() == 1 && segments[0].starts_with("@") && nameOf(segments[0].substr(1), 1, 100, "_.-")) {
    std::string name(segments[0].substr(1));
    return bounded(
        ProfileLink{"mastodon", "@" + name + "@" + std::string(host), "https://" + std::string(host) + "/@" + name});
  }
  return bounded(ProfileLink{"website", std::string(host), "https://" + parsed->host + parsed->path});
}

}  // namespace lanternby
