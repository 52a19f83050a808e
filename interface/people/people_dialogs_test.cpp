/*
 * Runs the dialogs against fake HTTP answers and counts what is in the document. One test opens
 * three dialogs in turn to show that each replaces the last; the other follows a block through to
 * the discarded mute. Closing finishes in a posted task, so both settle before checking that
 * nothing is left.
 */
#include "people_dialogs.h"

#include <gtest/gtest.h>

#include "interface/people/people_fixture_for_testing.h"

namespace lanternby {
namespace {

using namespace lanternby::testing;

class PeopleDialogsTest : public ::testing::Test, public PeopleFixture {
 protected:
  PeopleDialogsTest() {
    room = fake.dom.createElement("div");
    fake.dom.appendChild(body(), room);
  }
  // Each test's PeopleDialogs is a local, so it is destroyed before its root node is removed and
  // released here.
  ~PeopleDialogsTest() override {
    fake.dom.removeNode(room);
    fake.dom.release(room);
  }
  std::size_t open(std::string_view selector) { return fake.dom.querySelectorAll(kDocumentTarget, selector).size(); }
  NodeId room = 0;
  SafetyPerson wren{kWrenId, "Wren"};
};

TEST_F(PeopleDialogsTest, KeepsOnePrivateDialogOpenAtATime) {
  // Holding the request keeps the pane open without an answer while the next dialog replaces it.
  fake.http.hold("GET", apiUrl(std::string("/v1/profiles/") + kWrenId));
  PeopleDialogs dialogs(*people, room);
  dialogs.openProfile(kWrenId);
  EXPECT_EQ(open(".room-profile__pane"), 1u);
  dialogs.mute(wren);
  // No settle() is needed here: opening another dialog destroys the pane directly, unlike Escape
  // below.
  EXPECT_EQ(open(".room-profile__pane"), 0u);
  EXPECT_EQ(open(".personal-mute-dialog"), 1u);
  dialogs.report(wren, std::nullopt);
  EXPECT_EQ(open(".safety-dialog"), 1u);
  EXPECT_EQ(open(".safety-dialog--report"), 1u);
  fake.user.press("Escape");
  settle();
  EXPECT_FALSE(dialogs.anyOpen());
  EXPECT_EQ(open(".safety-dialog"), 0u);
}

TEST_F(PeopleDialogsTest, ABlockDiscardsThePersonsMute) {
  fake.http.respond("GET", apiUrl("/v1/me/mutes"),
                    json(200, {{"mutes", Json::array({Json{{"id", kWrenId},
                                                           {"name", "Wren"},
                                                           {"reactions", true},
                                                           {"roomMessages", false},
                                                           {"hideFromRoomConversation", false},
                                                           {"createdAt", "2026-12-01T10:00:00Z"},
                                                           {"updatedAt", "2026-12-01T10:00:00Z"}}})}}));
  fake.http.respond("PUT", apiUrl(std::string("/v1/me/blocks/") + kWrenId), json(200, {{"ok", true}}));
  // The mute has to be loaded first; otherwise its absence after the block would prove nothing.
  people->mutes().load(false, [](Result<PersonalMutes::Mutes>) {});
  settle();
  ASSERT_TRUE(people->mutes().get(kWrenId));
  bool blocked = false;
  PeopleDialogs dialogs(*people, room);
  dialogs.block(wren, [&] { blocked = true; });
  fake.user.click(fake.dom.querySelector(kDocumentTarget, ".safety-dialog__danger"));
  settle();
  EXPECT_TRUE(blocked);
  EXPECT_FALSE(people->mutes().get(kWrenId));
  EXPECT_FALSE(dialogs.anyOpen());
}

}  // namespace
}  // namespace lanternby
