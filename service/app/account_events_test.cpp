// Account changes made through the API and the operator commands reach the presence channel at
// once: the person's own connections hear about their account, the room they sit in sees the
// changed occupant, and later snapshots hold the change.

#include "common/base64.h"
#include "service/testing/service_fixture.h"
#include "service/testing/websocket_client.h"

#include <gtest/gtest.h>

namespace lanternby::testing {
namespace {

using namespace std::chrono_literals;

// The helpers keep no state. A change is checked twice: first in the frame pushed to a connection,
// then in a snapshot asked for afterwards, which shows that the room's stored state changed too
// and not just the frame.
class AccountEventsTest : public ServiceFixture {
 protected:
  // A fresh snapshot, as the viewer's "Try again" asks for.
  static Json snapshot(WebSocketClient& viewer) {
    viewer.sendText(R"({"t":"hello","roomId":"reading-room"})");
    return next(viewer, "welcome");
  }

  // The account's occupant in a snapshot, or null.
  static Json occupantOf(const Json& snapshot, const std::string& id) {
    // A snapshot with no occupants member gives null just as one without the id does, so tests
    // that go on to read fields check is_object() first.
    if (const Json* occupants = jsonMember(snapshot, "occupants"))
      for (auto& occupant : *occupants)
        if (jsonText(occupant, "id") == id) return occupant;
    return nullptr;
  }
};

TEST_F(AccountEventsTest, ProfileAndAvatarChangesReachSeatedViewersAndTheirSnapshots) {
  auto ann = activePerson("Ann");
  auto bob = activePerson("Bob");
  auto annClient = enter(ann);
  auto bobClient = enter(bob);
  ASSERT_TRUE(annClient && bobClient);
  sit(*annClient, "tl1");
  // Bob has to see Ann seated before she changes anything, otherwise the later frames would not
  // show what a seated occupant's viewers get.
  ASSERT_TRUE(bobClient->receiveType("sat", 10s));

  auto saved = service().authorized("PUT", "/v1/me/profile", ann.token,
                                    toJsonText(Json{{"displayName", "Annie"}, {"city", "Lisbon"}, {"country", "pt"}}));
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(next(*annClient, "account")["account"]["displayName"], "Annie");
  Json own = next(*annClient, "updated")["occupant"];
  EXPECT_EQ(own["name"], "Annie");
  EXPECT_EQ(own["you"], true);
  Json seen = next(*bobClient, "updated")["occupant"];
  EXPECT_EQ(seen["id"], ann.id);
  EXPECT_EQ(seen["name"], "Annie");
  EXPECT_EQ(seen["place"], "Lisbon");
  EXPECT_EQ(seen["origin"], "pt");
  // Only the frame sent to the person's own connection carries the "you" mark, so the same change
  // goes out in two forms.
  EXPECT_FALSE(seen.contains("you"));
  Json inSnapshot = occupantOf(snapshot(*bobClient), ann.id);
  ASSERT_TRUE(inSnapshot.is_object());
  EXPECT_EQ(inSnapshot["name"], "Annie");
  EXPECT_EQ(inSnapshot["place"], "Lisbon");

  // The bytes FF D8 FF are how a JPEG begins; the other 61 are filler, so the upload is accepted
  // without holding a picture that could be shown.
  std::vector<std::uint8_t> jpeg(64, 0x42);
  jpeg[0] = 0xFF, jpeg[1] = 0xD8, jpeg[2] = 0xFF;
  auto uploaded =
      service().authorized("POST", "/v1/me/avatar", ann.token,
                           toJsonText(Json{{"dataUrl", "data:image/jpeg;base64," + base64::encodeStandard(jpeg)}}));
  ASSERT_EQ(uploaded.status, 200) << uploaded.body;
  std::string avatarUrl = jsonText(body(uploaded)["account"], "avatarUrl").value_or("");
  // Without this check, a missing URL would become "" and could match an equally empty value in
  // the frames below.
  ASSERT_FALSE(avatarUrl.empty());
  EXPECT_EQ(next(*annClient, "account")["account"]["avatarUrl"], avatarUrl);
  EXPECT_EQ(next(*bobClient, "updated")["occupant"]["avatarUrl"], avatarUrl);
  inSnapshot = occupantOf(snapshot(*bobClient), ann.id);
  ASSERT_TRUE(inSnapshot.is_object());
  EXPECT_EQ(inSnapshot["avatarUrl"], avatarUrl);
}

TEST_F(AccountEventsTest, SuspensionAndDeletionTakeThePersonOutOfTheRoom) {
  struct Case {
    const char* what;
    const char* stoppingFrame;  // what the person's own connection gets
    const char* leftReason;     // what the room sees
  };
  // Suspension and permanent ban look the same to both sides; only the operator command differs.
  // Deletion has its own frame and its own reason.
  const Case cases[] = {
      {"suspension", "account-banned", "banned"},
      {"permanent ban", "account-banned", "banned"},
      {"deletion", "account-deleted", "deleted"},
  };
  auto bob = activePerson("Bob");
  auto bobClient = enter(bob);
  ASSERT_TRUE(bobClient);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round needs a new Ann, since the previous one ends up banned or deleted. Bob stays
    // connected throughout, and each new Ann takes seat w1 again.
    auto ann = activePerson("Ann");
    auto annClient = enter(ann);
    ASSERT_TRUE(annClient);
    sit(*annClient, "w1");
    ASSERT_TRUE(bobClient->receiveType("sat", 10s));

    // The field is a plain C string, so it is wrapped in a string_view to compare the text and not
    // the pointers.
    if (std::string_view(c.what) == "deletion") {
      ASSERT_EQ(service().authorized("DELETE", "/v1/me", ann.token).status, 200);
    } else {
      auto done =
          std::string_view(c.what) == "suspension" ? admin({"suspend", ann.id, "--for", "1h"}) : admin({"ban", ann.id});
      // This is the command's exit status, where 0 means success, unlike the HTTP status 200
      // expected for the deletion.
      ASSERT_EQ(done.status, 0) << done.err;
    }
    EXPECT_TRUE(annClient->receiveType(c.stoppingFrame, 10s));
    EXPECT_TRUE(annClient->waitClosed(5s));
    Json left = next(*bobClient, "left");
    EXPECT_EQ(left["id"], ann.id);
    EXPECT_EQ(left["reason"], c.leftReason);
    // The snapshot is asked for after the "left" frame has arrived, so the removal has already
    // happened by then.
    EXPECT_TRUE(occupantOf(snapshot(*bobClient), ann.id).is_null());
  }
}

}  // namespace
}  // namespace lanternby::testing
