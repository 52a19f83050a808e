/*
 * Runs identity loading, saving and clearing against a fake store and a fake random source, then
 * the two remembered choices that use the same kind of store. The fixture gives each test its own
 * store and random source, so neither records nor queued draws carry over. Most tests put raw JSON
 * under the identity key, load it, and compare the resulting struct or the text left in the store.
 */
#include "identity.h"

#include <regex>

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_random.h"
#include "interface/platform/fake/fake_storage.h"
#include "remembered_choices.h"

namespace lanternby {
namespace {

// Accepts lower-case hex only. The third group must start with 4 (the version) and the fourth with
// 8, 9, a or b (the variant), so a random id that lacks those fixed bits fails.
bool isUuidV4(const std::string& text) {
  static const std::regex kPattern("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  return std::regex_match(text, kPattern);
}

class IdentityTest : public ::testing::Test {
 protected:
  FakeStorage storage;
  FakeRandom random;
};

TEST_F(IdentityTest, AStoredIdentityIsReturnedWithAllItsFields) {
  ASSERT_TRUE(storage.set(kIdentityKey, R"({"id":"acc-1","name":"Ines","avatarUrl":"/v1/avatars/a.webp",
      "place":"Porto","origin":"pt","onboarded":true})"));
  LocalIdentity identity = loadIdentity(storage, random);
  EXPECT_EQ(identity, (LocalIdentity{"acc-1", "Ines", "/v1/avatars/a.webp", "Porto", "pt", true}));
  EXPECT_TRUE(isOnboarded(identity));
  // A usable record must be returned without drawing a new id.
  EXPECT_EQ(random.uuidCount(), 0);
}

TEST_F(IdentityTest, DamagedOrIncompleteRecordsAreReplacedByAFreshIdentity) {
  // The cases are malformed text, a numeric name, an empty id, a missing id, an array and a bare
  // string. Each pass overwrites the key, because the load in the pass before has stored a fresh,
  // usable identity there.
  for (const char* stored : {"{not json", R"({"id":"x","name":7})", R"({"id":"","name":"Ines"})", R"({"name":"Ines"})",
                             R"(["x","Ines"])", R"("x")"}) {
    ASSERT_TRUE(storage.set(kIdentityKey, stored));
    LocalIdentity fresh = loadIdentity(storage, random);
    EXPECT_TRUE(isUuidV4(fresh.id)) << stored << " gave id " << fresh.id;
    EXPECT_NE(std::find(std::begin(kBuiltInNames), std::end(kBuiltInNames), fresh.name), std::end(kBuiltInNames));
    // This tests that the optional is unset; one holding false would fail here.
    EXPECT_FALSE(fresh.onboarded);
    // Written at once, so the next load returns the same identity.
    EXPECT_EQ(loadIdentity(storage, random), fresh) << stored;
  }
}

TEST_F(IdentityTest, TheBuiltInNameIsChosenByTheRandomDraw) {
  // Scaled to the eight names, 0.0 falls on index 0 (Wren) and 0.999999 on 7.99, so index 7
  // (Sable). A draw of 1.0 would scale to 8, one past the end, and must still give the last name.
  random.queueValues({0.0});
  EXPECT_EQ(loadIdentity(storage, random).name, "Wren");
  // Loading stored the identity it made, so without this removal the next load would return Wren
  // again and leave the queued draw unused.
  storage.remove(kIdentityKey);
  random.queueValues({0.999999});
  EXPECT_EQ(loadIdentity(storage, random).name, "Sable");
  storage.remove(kIdentityKey);
  random.queueValues({1.0});  // a generator at its bound still picks a name
  EXPECT_EQ(loadIdentity(storage, random).name, "Sable");
}

TEST_F(IdentityTest, WithoutPlatformUuidsTheIdIsBuiltFromRandomBytes) {
  random.setCanUuid(false);
  LocalIdentity fresh = loadIdentity(storage, random);
  EXPECT_TRUE(isUuidV4(fresh.id)) << fresh.id;
  // The count stays at 0, so the valid id above did not come from the platform's generator.
  EXPECT_EQ(random.uuidCount(), 0);
}

TEST_F(IdentityTest, OptionalMembersOfTheWrongTypeAreDropped) {
  ASSERT_TRUE(storage.set(kIdentityKey, R"({"id":"a","name":"Fen","avatarUrl":5,"onboarded":"yes"})"));
  LocalIdentity identity = loadIdentity(storage, random);
  // A wrong type costs only that member here, whereas a name that is not text makes the whole
  // record unusable.
  EXPECT_EQ(identity, (LocalIdentity{"a", "Fen"}));
  EXPECT_FALSE(isOnboarded(identity));
}

TEST_F(IdentityTest, SaveReplacesTheRecordAndOnboardedNeedsANonBlankName) {
  LocalIdentity identity{"acc-2", "  ", std::nullopt, std::nullopt, "fr", true};
  ASSERT_TRUE(saveIdentity(storage, identity));
  // nlohmann-json keeps object keys sorted, so the text is alphabetical whatever order the members
  // were added in. The unset avatarUrl and place are left out, not written as null.
  EXPECT_EQ(storage.get(kIdentityKey), R"({"id":"acc-2","name":"  ","onboarded":true,"origin":"fr"})");
  // The flag is true but the name is two spaces, so the flag alone is not enough; the checks below
  // vary one condition at a time.
  EXPECT_FALSE(isOnboarded(identity));
  identity.name = "Cove";
  EXPECT_TRUE(isOnboarded(identity));
  identity.onboarded = false;
  EXPECT_FALSE(isOnboarded(identity));

  storage.setFailWrites(true);
  EXPECT_FALSE(saveIdentity(storage, identity));
}

TEST_F(IdentityTest, ClearLegacyCredentialRemovesOnlyThatEntry) {
  ASSERT_TRUE(storage.set(kLegacyCredentialKey, "old"));
  ASSERT_TRUE(storage.set(kIdentityKey, R"({"id":"a","name":"Fen"})"));
  clearLegacyCredential(storage);
  EXPECT_FALSE(storage.has(kLegacyCredentialKey));
  EXPECT_TRUE(storage.has(kIdentityKey));
}

TEST(RememberedChoices, StoreThePlaceAndTheKindAsPlainText) {
  FakeStorage storage;
  LastRoomStore lastRoom = lastRoomStore(storage);
  EXPECT_FALSE(lastRoom.get());
  lastRoom.set("reading-room-2");
  // Reading the key directly pins the stored form: the bare text, with no JSON quotes.
  EXPECT_EQ(storage.get(kLastRoomKey), "reading-room-2");
  EXPECT_EQ(lastRoom.get(), "reading-room-2");
  lastRoom.clear();
  EXPECT_FALSE(lastRoom.get());

  LastActivityStore lastActivity = lastActivityStore(storage);
  lastActivity.set(ActivityKind::Study);
  EXPECT_EQ(storage.get(kLastActivityKey), "study");
  EXPECT_EQ(lastActivity.get(), ActivityKind::Study);
  // Text that names no activity kind must read as nothing, the same as an unset entry.
  ASSERT_TRUE(storage.set(kLastActivityKey, "nap"));
  EXPECT_FALSE(lastActivity.get());
}

}  // namespace
}  // namespace lanternby
