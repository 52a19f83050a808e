/*
 * Checks the stored draft, the open composer and the sending rules against a fake platform whose
 * storage and clock the tests control. Fixture owns the platform and the update readiness, and
 * SpeechFixture adds hooks that record each text and answer from plain flags. Those hooks send
 * nothing back by themselves, so the tests play the channel by calling ownMessageArrived(),
 * throttled() and rejected() after a send.
 */
#include "room_speech.h"

#include <gtest/gtest.h>

#include "interface/core/vocabulary/json.h"
#include "interface/platform/fake/fake_platform.h"

namespace lanternby::social {
namespace {

constexpr char kPlace[] = "quiet vale/2";

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

struct Fixture {
  // A fixed wall clock lets a test compare the stored updatedAt with an exact number.
  Fixture() { fake.loop.setWallClock(1'700'000'000'000); }
  // Each call builds a new memory over the same storage, so reading through it shows what was
  // stored and not what an earlier object still holds.
  RoomDraftMemory memory() { return RoomDraftMemory(fake.storage, fake.loop, kPlace); }
  std::string stored() { return fake.storage.get(roomDraftKey(kPlace)).value_or("(none)"); }
  bool blocked() { return readiness.state().ready == false; }

  FakePlatform fake;
  UpdateReadiness readiness{fake.dom};
};

TEST(RoomDraftMemory, StoresPerPlaceAndReadsBackWithinADay) {
  Fixture f;
  EXPECT_EQ(roomDraftKey(kPlace), "lanternby:room-message-draft:v1:quiet%20vale%2F2");
  RoomDraftMemory memory = f.memory();
  EXPECT_EQ(memory.write(repeat("é", 201)), repeat("é", 200)) << "cut to 200 code points";
  auto stored = parseJson(f.stored());
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)["text"], repeat("é", 200));
  EXPECT_EQ((*stored)["updatedAt"], 1'700'000'000'000.0);

  struct Case {
    const char* what;
    double ageMs;
    const char* expected;
  };
  // The limit is exclusive: 23 hours is 82,800,000 ms and survives, while exactly 86,400,000 ms is
  // already too old.
  for (const Case& c : {Case{"23 hours old", 23 * 3'600'000.0, "later words"},
                        Case{"exactly a day old", 86'400'000, ""}, Case{"two days old", 172'800'000, ""}}) {
    f.fake.storage.set(roomDraftKey(kPlace),
                       writeJson(Json{{"text", "later words"}, {"updatedAt", f.fake.loop.nowMs() - c.ageMs}}));
    EXPECT_EQ(f.memory().read(), c.expected) << c.what;
    // An expired draft must also leave storage, so the key is expected only where text is
    // expected.
    EXPECT_EQ(f.fake.storage.has(roomDraftKey(kPlace)), std::string(c.expected) != "") << c.what;
  }

  f.fake.storage.set(roomDraftKey(kPlace), "plain words from before");
  EXPECT_EQ(f.memory().read(), "plain words from before") << "a plain-text draft is restored as text";
  f.fake.storage.set(roomDraftKey(kPlace), R"({"text":"no time"})");
  EXPECT_EQ(f.memory().read(), R"({"text":"no time"})") << "JSON without a time reads as raw text";

  // This is the first memory object again, which wrote through the same key at the start of the
  // test.
  memory.write("");
  EXPECT_FALSE(f.fake.storage.has(roomDraftKey(kPlace))) << "an empty draft removes the key";
}

TEST(RoomDraftMemory, StorageFailuresKeepTheDraftInMemory) {
  Fixture f;
  RoomDraftMemory memory = f.memory();
  // Storage can still be reached here but refuses writes; further down it is gone altogether,
  // before the second memory is even built.
  f.fake.storage.setFailWrites(true);
  EXPECT_EQ(memory.write("kept"), "kept");
  EXPECT_EQ(memory.read(), "kept");
  f.fake.storage.setAvailable(false);
  RoomDraftMemory unreachable = f.memory();
  unreachable.write("only here");
  EXPECT_EQ(unreachable.read(), "only here");
}

TEST(RoomComposerDraft, HoldsTheUpdateBlockerWhileOpen) {
  Fixture f;
  f.memory().write("from last time");
  {
    // The inner scope ends with the composer open and text unsent, which makes the destructor do
    // both the release and the keeping of the draft.
    RoomComposerDraft draft(f.readiness, f.memory());
    EXPECT_EQ(draft.draft(), "from last time");
    draft.open();
    draft.open();
    EXPECT_TRUE(draft.active());
    EXPECT_TRUE(f.blocked());
    EXPECT_EQ(f.readiness.state().blockers, std::vector<std::string>{"room-composer"});
    draft.close(false);
    EXPECT_FALSE(f.blocked()) << "opening twice holds once";
    draft.open();
    draft.write("new words");
  }
  EXPECT_FALSE(f.blocked()) << "destroying releases the blocker";
  EXPECT_EQ(RoomComposerDraft(f.readiness, f.memory()).draft(), "new words") << "destroying keeps the draft";

  RoomComposerDraft draft(f.readiness, f.memory());
  draft.open();
  // sent() does three things at once, checked in turn below: it empties the draft, removes the
  // stored key and lets go of the blocker.
  draft.sent();
  EXPECT_EQ(draft.draft(), "");
  EXPECT_FALSE(f.fake.storage.has(roomDraftKey(kPlace)));
  EXPECT_FALSE(f.blocked());
}

// The hooks capture this fixture by pointer and read its flags at each call, so a test can change
// seated or channelOpen between sends. The fixture must be declared before the RoomSpeech it makes
// and outlive it.
struct SpeechFixture : Fixture {
  RoomSpeech make(bool withChannel = true) {
    RoomSpeech::Hooks hooks;
    hooks.seated = [this] { return seated; };
    // Without a channel the roomMessage hook stays empty, which is what sends the message down the
    // localEcho path.
    if (withChannel)
      hooks.roomMessage = [this](const std::string& text) {
        // Recorded before the answer, so a text counts as handed over even when the channel turns
        // it down.
        sent.push_back(text);
        return channelOpen;
      };
    hooks.localEcho = [this](const std::string& text) { echoed.push_back(text); };
    return RoomSpeech(readiness, memory(), std::move(hooks));
  }
  bool seated = true;
  bool channelOpen = true;
  std::vector<std::string> sent;
  std::vector<std::string> echoed;
};

TEST(RoomSpeech, RefusalsKeepTheDraftAndSayWhy) {
  SpeechFixture f;
  RoomSpeech speech = f.make();
  EXPECT_EQ(speech.send("   \n "), (SendOutcome{false, "Write something first."}));
  f.seated = false;
  EXPECT_EQ(speech.send("hello"), (SendOutcome{false, "Take a seat before speaking to the room."}));
  // The refused text became the draft although it was never typed through writeDraft(), because
  // send() stores it before checking the seat.
  EXPECT_EQ(speech.state(), (RoomComposerState{"hello", false, "Take a seat before speaking to the room."}));
  f.seated = true;
  f.channelOpen = false;
  EXPECT_EQ(speech.send("hello"), (SendOutcome{false, "The room is reconnecting. Your words are still here."}));
  EXPECT_EQ(speech.state(),
            (RoomComposerState{"hello", false, "The room is reconnecting. Your words are still here."}));
  // The single entry comes from the try with the closed channel; the earlier two stopped before
  // the hook.
  EXPECT_EQ(f.sent, std::vector<std::string>{"hello"}) << "nothing went out for a blank or while standing";
}

TEST(RoomSpeech, OneMessageAtATimeUntilItsEchoReturns) {
  SpeechFixture f;
  RoomSpeech speech = f.make();
  // The padding shows the order of the two steps: cutting first would keep two spaces and 198
  // letters, and trimming would then leave only 198.
  EXPECT_EQ(speech.send("  " + repeat("a", 201) + "  "), (SendOutcome{true, ""}));
  ASSERT_EQ(f.sent.size(), 1u);
  EXPECT_EQ(f.sent[0], repeat("a", 200)) << "trimmed, then cut to 200";
  EXPECT_TRUE(speech.state().pending);
  // The first send has had no answer yet, so this one is refused without reaching the hook.
  EXPECT_EQ(speech.send("second"), (SendOutcome{false, "Sending…"}));
  EXPECT_EQ(f.sent.size(), 1u);

  EXPECT_TRUE(speech.ownMessageArrived());
  EXPECT_EQ(speech.state(), (RoomComposerState{"", false, ""}));
  EXPECT_FALSE(f.fake.storage.has(roomDraftKey(kPlace))) << "the spent draft is gone from storage";
  // The first echo already ended the pending send, so a second one finds nothing to finish and
  // returns false.
  EXPECT_FALSE(speech.ownMessageArrived()) << "an echo from another window of the user changes nothing";
}

TEST(RoomSpeech, ThrottleAndRejectionWords) {
  struct Case {
    double inMs;
    const char* status;
  };
  // Times round up to whole seconds with a floor of one: 1001 ms gives 2, 12,400 ms gives 13, and
  // an end already past still gives 1.
  for (const Case& c : {Case{200, "Ready in 1s"}, Case{0, "Ready in 1s"}, Case{-3000, "Ready in 1s"},
                        Case{1000, "Ready in 1s"}, Case{1001, "Ready in 2s"}, Case{12'400, "Ready in 13s"}}) {
    EXPECT_EQ(readyInStatus(50'000 + c.inMs, 50'000), c.status) << c.inMs;
  }
  SpeechFixture f;
  RoomSpeech speech = f.make();
  ASSERT_TRUE(speech.send("hi").accepted);
  speech.throttled(10'200, 10'000);
  EXPECT_EQ(speech.state(), (RoomComposerState{"hi", false, "Ready in 1s"}));
  ASSERT_TRUE(speech.send("hi").accepted) << "a throttle ends the pending send";
  speech.rejected("moderator-muted");
  EXPECT_EQ(speech.state().status, "Room messages are temporarily unavailable for this account.");
  // Any reason other than "moderator-muted" gets the length message, and no send needs to be
  // pending for the status to change.
  speech.rejected("too-long");
  EXPECT_EQ(speech.state().status, "Keep it to 200 characters and try again.");
  EXPECT_EQ(speech.state().draft, "hi");
}

TEST(RoomSpeech, PreviewDeliversLocally) {
  SpeechFixture f;
  RoomSpeech speech = f.make(false);
  EXPECT_TRUE(speech.send("only here").accepted);
  EXPECT_EQ(f.echoed, std::vector<std::string>{"only here"});
}

TEST(RoomSpeech, CancelDropsTheWordsEscapeKeepsThem) {
  SpeechFixture f;
  RoomSpeech speech = f.make();
  // Focus opens the draft, and the open draft is what blocks an update until dismiss() or cancel()
  // closes it.
  speech.composerFocus(true);
  speech.writeDraft("half a thought");
  EXPECT_TRUE(f.blocked());
  speech.dismiss();
  EXPECT_FALSE(f.blocked());
  EXPECT_EQ(speech.state().draft, "half a thought");
  // Reopened so that cancel() starts from the same place as dismiss() did: an open composer with
  // the words still in it.
  speech.composerFocus(true);
  speech.cancel();
  EXPECT_FALSE(f.blocked());
  EXPECT_EQ(speech.state().draft, "");
  EXPECT_FALSE(f.fake.storage.has(roomDraftKey(kPlace)));
}

}  // namespace
}  // namespace lanternby::social
