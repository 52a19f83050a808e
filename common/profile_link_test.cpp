/*
 * Checks recognizeLink with two tables: addresses that must give one exact link, and addresses
 * that must give nothing. An accepted row compares the whole ProfileLink, so provider, label and
 * rewritten URL all have to match. Two further addresses, too long to write out, are built in code
 * to cross the size limits.
 */
#include "common/profile_link.h"

#include <gtest/gtest.h>

namespace lanternby {
namespace {

TEST(RecognizeLink, KnownServicesTakeOnlyTheirProfileAddresses) {
  struct Case {
    std::string address;
    // Filled by position: provider, label, url.
    ProfileLink expected;
  } cases[] = {
      {"https://twitter.com/ada_l", {"x", "@ada_l", "https://x.com/ada_l"}},
      {"https://www.x.com/Ada", {"x", "@Ada", "https://x.com/Ada"}},
      {"https://reddit.com/u/quiet-reader", {"reddit", "u/quiet-reader", "https://www.reddit.com/user/quiet-reader"}},
      {"https://www.reddit.com/USER/abc/", {"reddit", "u/abc", "https://www.reddit.com/user/abc"}},
      {"https://GitHub.com/ada-l", {"github", "ada-l", "https://github.com/ada-l"}},
      {"https://bsky.app/profile/ada.bsky.social",
       {"bluesky", "@ada.bsky.social", "https://bsky.app/profile/ada.bsky.social"}},
      {"https://instagram.com/ada.l_", {"instagram", "@ada.l_", "https://www.instagram.com/ada.l_"}},
      {"https://youtube.com/@ada-reads", {"youtube", "@ada-reads", "https://www.youtube.com/@ada-reads"}},
      {"https://www.youtube.com/channel/UC123abc", {"youtube", "UC123abc", "https://www.youtube.com/channel/UC123abc"}},
      {"https://twitch.tv/ada_live", {"twitch", "ada_live", "https://www.twitch.tv/ada_live"}},
      {"https://mastodon.social/@ada", {"mastodon", "@ada@mastodon.social", "https://mastodon.social/@ada"}},
      {"https://www.example.org/@ada", {"mastodon", "@ada@example.org", "https://example.org/@ada"}},
      {"https://Example.org", {"website", "example.org", "https://example.org/"}},
      {"https://www.example.org/a/./b/../c d", {"website", "example.org", "https://www.example.org/a/c%20d"}},
      {"  https://example.org/caf\xC3\xA9  ", {"website", "example.org", "https://example.org/caf%C3%A9"}},
  };
  for (const Case& c : cases) {
    auto link = recognizeLink(c.address);
    // Must be an ASSERT, because the next line dereferences the link; a row that is not recognised
    // ends the test there.
    ASSERT_TRUE(link) << c.address;
    EXPECT_EQ(*link, c.expected) << c.address;
  }
}

// Several rows sit just past a rule: "abc" has three characters where Twitch needs four, and the
// x.com name has 21 where 15 are allowed. EXPECT lets one run report every address wrongly
// accepted.
TEST(RecognizeLink, RefusesWhatCannotBeAProfileLink) {
  for (std::string_view address : {
           "http://example.org",                 // not secure
           "javascript:alert(1)",                //
           "https://user:pw@example.org/",       // credentials
           "https://example.org:8443/",          // port
           "https://example.org/?q=1",           // query
           "https://example.org/#top",           // fragment
           "https://localhost/",                 // no dot
           "https://printer.local/",             //
           "https://192.168.1.10/",              // IPv4
           "https://discord.gg/abc",             // refused services
           "https://www.discord.com/invite/x",   //
           "https://chat.discord.com/x",         //
           "https://linkedin.com/in/ada",        //
           "https://lnkd.in/x",                  //
           "https://github.com/ada/repository",  // a known host, not a profile
           "https://github.com/-ada",            //
           "https://x.com/this_name_is_too_long",
           "https://reddit.com/r/books",
           "https://youtube.com/watch",
           "https://twitch.tv/abc",  // too short
           "https://exa mple.org/",
           "https://example.org/a\tb",
           "https://[::1]/",
           "",
       })
    EXPECT_FALSE(recognizeLink(address)) << address;
  // 20 characters of prefix and 500 of path make 520, over the limit of 512.
  EXPECT_FALSE(recognizeLink("https://example.org/" + std::string(500, 'a'))) << "longer than 512";
  // The host, which is also the label, has 104 characters, while the URL has only 113, so the
  // label limit alone refuses it.
  EXPECT_FALSE(recognizeLink("https://" + std::string(100, 'a') + ".org/")) << "label longer than 100";
}

}  // namespace
}  // namespace lanternby
