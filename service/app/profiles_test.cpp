// Public profiles over real HTTP: the record others see, links kept in their normalised form,
// the history and who may see it, and the people a profile is not available to.

#include "service/base/clock.h"
#include "service/base/random.h"
#include "service/testing/service_fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace lanternby::testing {
namespace {

using namespace std::chrono_literals;

// Helpers for reading a profile as a given viewer and for saving links. The viewer matters: the
// same profile answers differently to its owner, to others and across a block.
class ProfilesTest : public ServiceFixture {
 protected:
  net::ClientResponse profile(const SignedIn& viewer, const std::string& id) {
    return service().authorized("GET", "/v1/profiles/" + id, viewer.token);
  }
  // Takes any Json, not just an array, so tests can also send a list of the wrong type.
  net::ClientResponse putLinks(const SignedIn& person, Json links) {
    return service().authorized("PUT", "/v1/me/profile-links", person.token, toJsonText(Json{{"links", links}}));
  }
  // The days seated are written every few seconds: wait for the first one.
  Json historyOnceRecorded(const SignedIn& viewer, const std::string& id) {
    Json history;
    // Polls for up to 40 × 200 ms, about 8 seconds. If no day is ever recorded the last answer is
    // returned, and the caller's comparison fails showing it.
    for (int i = 0; i < 40; ++i) {
      history = body(profile(viewer, id))["profile"]["history"];
      // A history without "totalDays", as others get for a hidden one, counts as 0 and keeps the
      // loop waiting.
      if (history.value("totalDays", 0) > 0) break;
      std::this_thread::sleep_for(200ms);
    }
    return history;
  }
};

// Follows two people seated at once, through the view of the other, the view of oneself, and the
// view after one stands up.
TEST_F(ProfilesTest, AProfileShowsTheRecordAndAHistoryOfDaysHere) {
  auto ann = activePerson("Ann");
  // Bob only signs in, because the test completes his profile itself with the city and country it
  // checks later.
  auto bob = signIn();
  ASSERT_EQ(service()
                .authorized("PUT", "/v1/me/profile", bob.token,
                            toJsonText(Json{{"displayName", "Bob"}, {"city", "Porto"}, {"country", "pt"}}))
                .status,
            200);
  auto annClient = enter(ann);
  auto bobClient = enter(bob);
  ASSERT_TRUE(annClient && bobClient);
  sit(*annClient, "tl1");
  sit(*bobClient, "tl2");

  Json history = historyOnceRecorded(ann, bob.id);
  // The first ten characters are the date: "2026-12-18T20:00:00Z" becomes "2026-12-18".
  std::string today = formatIso8601(SystemClock().nowMs()).substr(0, 10);
  // The whole object is compared, so an extra or missing key fails as well as a wrong value.
  EXPECT_EQ(history, (Json{{"visible", true},
                           {"recordedSince", today},
                           {"totalDays", 1},
                           {"days", Json::array({today})},
                           {"sharedDays", 1},
                           {"sharingNow", true}}));
  auto seen = profile(ann, bob.id);
  ASSERT_EQ(seen.status, 200) << seen.body;
  Json record = body(seen)["profile"];
  EXPECT_EQ(record["id"], bob.id);
  EXPECT_EQ(record["name"], "Bob");
  EXPECT_EQ(record["city"], "Porto");
  EXPECT_EQ(record["country"], "pt");
  EXPECT_TRUE(record["avatarUrl"].is_null());
  EXPECT_TRUE(parseIso8601(record["joinedAt"].get<std::string>()));
  EXPECT_EQ(record["links"], Json::array());

  // One's own history has nothing shared with oneself.
  Json own = historyOnceRecorded(bob, bob.id);
  // The key is left out altogether, not set to 0. sharingNow stays present and is false even
  // though Bob is seated.
  EXPECT_FALSE(own.contains("sharedDays"));
  EXPECT_EQ(own["sharingNow"], false);
  EXPECT_EQ(own["totalDays"], 1);

  // Standing up: no longer here together, the day stays.
  bobClient->sendText(R"({"t":"stand"})");
  // The profile is read only after the hub has confirmed the stand; asking earlier could still
  // find them together.
  ASSERT_TRUE(bobClient->receiveType("stood", 10s));
  Json later = body(profile(ann, bob.id))["profile"]["history"];
  EXPECT_EQ(later["sharingNow"], false);
  EXPECT_EQ(later["sharedDays"], 1);
}

// Covers the switch from both sides and the bodies it refuses.
TEST_F(ProfilesTest, AHiddenHistoryShowsOthersOnlyThatItIsPrivate) {
  auto ann = activePerson("Ann");
  auto bob = activePerson("Bob");
  auto hidden = service().authorized("PUT", "/v1/me/profile-history", bob.token, R"({"visible":false})");
  ASSERT_EQ(hidden.status, 200) << hidden.body;
  EXPECT_EQ(body(hidden), (Json{{"visible", false}}));

  Json seen = body(profile(ann, bob.id))["profile"]["history"];
  // Exactly two keys, "visible" and "recordedSince". Anything more would tell others about a
  // history meant to be private.
  EXPECT_EQ(seen.size(), 2u) << seen;
  EXPECT_EQ(seen["visible"], false);
  EXPECT_TRUE(seen.contains("recordedSince"));
  Json own = body(profile(bob, bob.id))["profile"]["history"];
  EXPECT_EQ(own["visible"], false);
  // The owner still gets the counts. Zero is right because Bob has not sat down in this test.
  EXPECT_EQ(own["totalDays"], 0);

  // The value must be a JSON boolean: 0 is not taken for false, nor is a string.
  for (std::string bad : {"{}", R"({"visible":"no"})", R"({"visible":0})", "nope"}) {
    auto refused = service().authorized("PUT", "/v1/me/profile-history", bob.token, bad);
    EXPECT_EQ(refused.status, 400) << bad;
    EXPECT_EQ(errorOf(refused), "invalid-profile-history") << bad;
  }
  EXPECT_EQ(body(service().authorized("PUT", "/v1/me/profile-history", bob.token, R"({"visible":true})")),
            (Json{{"visible", true}}));
}

// Saves one list in mixed spellings, then shows that refused lists leave it alone. The order of
// the links is kept.
TEST_F(ProfilesTest, LinksAreRecognisedNormalisedAndBounded) {
  auto ann = activePerson("Ann");
  auto bob = activePerson("Bob");
  auto saved = putLinks(
      ann, Json::array({Json{{"url", "https://twitter.com/ada_l"}}, Json{{"url", "https://reddit.com/u/quiet-reader"}},
                        Json{{"url", "https://mastodon.social/@ada"}}, Json{{"url", "https://Example.org"}}}));
  ASSERT_EQ(saved.status, 200) << saved.body;
  Json expected = Json::array(
      {Json{{"provider", "x"}, {"url", "https://x.com/ada_l"}, {"label", "@ada_l"}},
       Json{{"provider", "reddit"}, {"url", "https://www.reddit.com/user/quiet-reader"}, {"label", "u/quiet-reader"}},
       Json{{"provider", "mastodon"}, {"url", "https://mastodon.social/@ada"}, {"label", "@ada@mastodon.social"}},
       Json{{"provider", "website"}, {"url", "https://example.org/"}, {"label", "example.org"}}});
  EXPECT_EQ(body(saved)["links"], expected);
  // Another viewer sees the same normalised list that the save returned.
  EXPECT_EQ(body(profile(bob, ann.id))["profile"]["links"], expected);

  // Each of the five is a plain https site, so only their number can be the reason for refusal;
  // four were accepted above.
  const Json five = Json::array({Json{{"url", "https://a.example"}}, Json{{"url", "https://b.example"}},
                                 Json{{"url", "https://c.example"}}, Json{{"url", "https://d.example"}},
                                 Json{{"url", "https://e.example"}}});
  // Beyond the count: two spellings of one profile that normalise alike, plain http, a repository
  // instead of a profile, an invitation, an overlong address, and entries or lists of the wrong
  // shape.
  const Json badLists[] = {
      five,
      Json::array({Json{{"url", "https://twitter.com/ada"}}, Json{{"url", "https://x.com/ada"}}}),  // twice
      Json::array({Json{{"url", "http://example.org"}}}),
      Json::array({Json{{"url", "https://github.com/ada/repository"}}}),
      Json::array({Json{{"url", "https://discord.gg/invite"}}}),
      Json::array({Json{{"url", "https://example.org/" + std::string(500, 'a')}}}),
      Json::array({"https://example.org"}),
      Json::array({Json{{"href", "https://example.org"}}}),
      Json("https://example.org"),
  };
  for (const Json& links : badLists) {
    auto refused = putLinks(ann, links);
    EXPECT_EQ(refused.status, 400) << links;
    EXPECT_EQ(errorOf(refused), "invalid-profile-links") << links;
  }
  // A refused list changes nothing; an empty one clears them.
  EXPECT_EQ(body(profile(bob, ann.id))["profile"]["links"], expected);
  EXPECT_EQ(body(putLinks(ann, Json::array()))["links"], Json::array());
  EXPECT_EQ(body(profile(bob, ann.id))["profile"]["links"], Json::array());
}

TEST_F(ProfilesTest, ProfilesAreNotAvailableAcrossABlockOrForPeopleNotHere) {
  auto ann = activePerson("Ann");
  auto bob = activePerson("Bob");
  auto newcomer = signIn();  // still onboarding
  auto gone = activePerson("Gone");
  ASSERT_EQ(service().authorized("DELETE", "/v1/me", gone.token).status, 200);
  // Someone still onboarding, a deleted account and an id that never existed get the same answer,
  // so a viewer cannot tell them apart.
  for (const std::string& id : {newcomer.id, gone.id, randomUuid()}) {
    auto refused = profile(ann, id);
    EXPECT_EQ(refused.status, 404) << id;
    EXPECT_EQ(errorOf(refused), "profile-unavailable") << id;
  }
  // A malformed id has its own error, distinct from a well-formed id with no profile to show.
  EXPECT_EQ(errorOf(profile(ann, "not-an-id")), "invalid-account-id");

  // Establishes that the profile was visible beforehand, so the later refusal can only come from
  // the block.
  ASSERT_EQ(profile(ann, bob.id).status, 200);
  // Bob blocks Ann, and the profiles disappear in both directions. His own stays readable to him,
  // and lifting the block brings the view back.
  ASSERT_EQ(service().authorized("PUT", "/v1/me/blocks/" + ann.id, bob.token).status, 200);
  EXPECT_EQ(errorOf(profile(ann, bob.id)), "profile-unavailable");
  EXPECT_EQ(errorOf(profile(bob, ann.id)), "profile-unavailable");
  EXPECT_EQ(profile(bob, bob.id).status, 200);
  ASSERT_EQ(service().authorized("DELETE", "/v1/me/blocks/" + ann.id, bob.token).status, 200);
  EXPECT_EQ(profile(ann, bob.id).status, 200);
}

}  // namespace
}  // namespace lanternby::testing
