// The desktop update card driven through a scripted updater, and the host's updater through the
// fake host bridge.
#include "native_update_card.h"

#include <gtest/gtest.h>

#include <deque>

#include "card_reader_for_testing.h"
#include "dismissals.h"
#include "interface/platform/fake/fake_platform.h"

namespace lanternby::update {
namespace {

// An updater whose checks, downloads, installs and relaunches the test answers.
class ScriptedUpdater final : public NativeUpdater {
 public:
  // Each handle writes its requests into its owner's queues and touches the owner again when
  // destroyed, so the updater must outlive it. The card keeps that order by declaring m_updater
  // before m_handle: members are destroyed in reverse, the handle first.
  struct Handle final : UpdateHandle {
    // Only the offered version varies between tests; the current one stays at 0.1.10, and the date
    // and notes are empty.
    Handle(ScriptedUpdater& owner, std::string version) : owner(owner), m_release{"0.1.10", version, "", ""} {}
    // Counts handles let go, which is how the tests tell that the card dropped a refused or
    // replaced update.
    ~Handle() override { ++*owner.closed; }
    const Release& release() const override { return m_release; }
    // Nothing completes here. Both callbacks wait in the queue until the test drives them, so a
    // test can stop in the middle of a download.
    void download(DownloadProgress progress, std::function<void(Result<void>)> done) override {
      owner.downloads.push_back({std::move(progress), std::move(done)});
    }
    void install(std::function<void(Result<void>)> done) override { owner.installs.push_back(std::move(done)); }
    ScriptedUpdater& owner;
    Release m_release;
  };
  struct Download {
    DownloadProgress progress;
    std::function<void(Result<void>)> done;
  };

  // The queue's size is the number of checks still unanswered, so a second call that shares the
  // one in flight leaves it at 1.
  void check(std::function<void(Result<std::unique_ptr<UpdateHandle>>)> done) override {
    checks.push_back(std::move(done));
  }
  // A restart is only counted. There is no success callback to keep, and a test reports failure by
  // calling relaunchFailed itself.
  void relaunch(std::function<void(Error)> failed) override {
    ++relaunches;
    relaunchFailed = std::move(failed);
  }

  // Answers the oldest check.
  void find(const std::string& version) {
    // The callback leaves the queue before it runs, so a check it starts in turn is not mistaken
    // for the one being answered. A check must be pending: front() on an empty deque is undefined.
    auto done = std::move(checks.front());
    checks.pop_front();
    done(std::unique_ptr<UpdateHandle>(std::make_unique<Handle>(*this, version)));
  }
  void findNothing() { answer(std::unique_ptr<UpdateHandle>()); }
  void failCheck() { answer(Error{"authentication server is unavailable"}); }
  void answer(Result<std::unique_ptr<UpdateHandle>> result) {
    auto done = std::move(checks.front());
    checks.pop_front();
    done(std::move(result));
  }
  // With no argument the result is a success; pass an Error to make the download fail. The whole
  // entry goes with it, so references into its progress callbacks end here.
  void finishDownload(Result<void> result = {}) {
    auto download = std::move(downloads.front());
    downloads.pop_front();
    download.done(std::move(result));
  }
  void finishInstall(Result<void> result = {}) {
    auto done = std::move(installs.front());
    installs.pop_front();
    done(std::move(result));
  }

  std::deque<std::function<void(Result<std::unique_ptr<UpdateHandle>>)>> checks;
  std::deque<Download> downloads;
  std::deque<std::function<void(Result<void>)>> installs;
  int relaunches = 0;
  std::function<void(Error)> relaunchFailed;
  // Shared so that a test can keep a copy and still read the count after the card, and the updater
  // it owns, are destroyed.
  std::shared_ptr<int> closed = std::make_shared<int>(0);  // outlives the updater
};

class NativeCardTest : public ::testing::Test {
 protected:
  NativeCardTest() {
    // A fixed start for the wall clock, so the times at which a version is dismissed are the same
    // on every run.
    fake.loop.setWallClock(1'800'000'000'000);
    fake.host.setInHost(true);
    auto owned = std::make_unique<ScriptedUpdater>();
    // The raw pointer is taken before ownership moves into the card. It is valid only as long as
    // that card is.
    updater = owned.get();
    card = std::make_unique<NativeUpdateCard>(fake.platform(), fake.dom.body(), std::move(owned));
    // A new card assumes the user is in a room, so without this call the tests of silent
    // installing would start from the wrong state.
    card->setRoomActive(false);  // as the start sequence does
    fake.loop.runTasks();
  }

  NodeId find(std::string_view selector) { return reader.find(selector); }
  bool shown() { return reader.shown(); }
  std::string text(std::string_view selector) { return reader.text(selector); }
  std::vector<std::string> buttons() { return reader.buttons(); }
  void press(std::string_view label) { reader.press(label); }
  // In a room, a release is found and downloaded: the ready card.
  void readyInRoom(const std::string& version = "0.1.11") {
    // The room is made active before the check, so the finished download ends in the ready card.
    // Outside a room the same steps would go straight on to an install.
    card->setRoomActive(true);
    card->checkNow();
    updater->find(version);
    updater->finishDownload();
  }

  FakePlatform fake;
  CardReader reader{fake};
  ScriptedUpdater* updater = nullptr;
  // Declared last and so destroyed first, while the fake platform it refers to still exists.
  std::unique_ptr<NativeUpdateCard> card;
};

TEST_F(NativeCardTest, ChecksOnItsOwnAfterTwelveSecondsThenEveryFifteenMinutesAndQuietly) {
  // One millisecond short of the 12,000 ms delay, then the last one, which pins the boundary
  // exactly.
  fake.loop.advance(11'999);
  EXPECT_TRUE(updater->checks.empty());
  fake.loop.advance(1);
  ASSERT_EQ(updater->checks.size(), 1u);
  updater->findNothing();
  EXPECT_FALSE(shown()) << "an automatic check that finds nothing shows nothing";
  // 900,000 ms is the fifteen minutes. The earlier check was answered and left the queue, so a
  // size of 1 means a new one.
  fake.loop.advance(900'000);
  ASSERT_EQ(updater->checks.size(), 1u);
  updater->failCheck();
  EXPECT_FALSE(shown()) << "nor does one that fails";

  // Waking the window checks too, but not more than once per two seconds.
  fake.dom.dispatch(kWindowTarget, DomEvent{.type = "focus"});
  // Two wakes at the same instant give one check. The timer's check ran at this instant too and
  // did not hold back the first wake, so the two-second limit counts from wake to wake.
  fake.dom.dispatch(kWindowTarget, DomEvent{.type = "online"});
  EXPECT_EQ(updater->checks.size(), 1u);
  updater->findNothing();
  fake.loop.advance(2'000);
  fake.dom.dispatch(kWindowTarget, DomEvent{.type = "pageshow", .persisted = false});
  EXPECT_TRUE(updater->checks.empty()) << "a first page show is not a wake";
  // A persisted page show means the page came back from the browser's cache, which counts as a
  // wake, and the two seconds since the last one have passed.
  fake.dom.dispatch(kWindowTarget, DomEvent{.type = "pageshow", .persisted = true});
  EXPECT_EQ(updater->checks.size(), 1u);
}

TEST_F(NativeCardTest, TheTrayCheckWithNoReleaseSaysUpToDateForAWhile) {
  // The tray's request arrives as a host event, so the queued tasks must run before the check can
  // be seen.
  fake.host.emit("lanternby-check-update");
  fake.loop.runTasks();
  ASSERT_EQ(updater->checks.size(), 1u);
  card->checkNow();  // shares the check in flight
  EXPECT_EQ(updater->checks.size(), 1u);
  updater->findNothing();
  ASSERT_TRUE(shown());
  EXPECT_EQ(text(".update-card__title"), "You’re up to date.");
  EXPECT_EQ(text(".update-card__copy"), "You already have the newest version.");
  EXPECT_EQ(buttons(), std::vector<std::string>{"Close"});
  // 3,799 ms and then 1 more make kUpToDateShownMs, 3,800: the card closes by itself exactly then.
  fake.loop.advance(3'799);
  EXPECT_TRUE(shown());
  fake.loop.advance(1);
  EXPECT_FALSE(shown());
}

// Each answer sets off the next step: the found release starts a download, its end starts the
// install, and that starts the restart. The card must stay hidden at every stage, not just at the
// end.
TEST_F(NativeCardTest, OutsideARoomAReleaseInstallsAndRestartsWithoutACard) {
  card->checkNow();
  updater->find("0.1.11");
  EXPECT_FALSE(shown());
  updater->finishDownload();
  EXPECT_FALSE(shown());
  ASSERT_EQ(updater->installs.size(), 1u);
  updater->finishInstall();
  EXPECT_EQ(updater->relaunches, 1);
  EXPECT_FALSE(shown());
}

TEST_F(NativeCardTest, AFailedSilentInstallOffersLaterAndTryAgain) {
  card->checkNow();
  updater->find("0.1.11");
  updater->finishDownload();
  // A failed install drops the handle together with its download, so a retry has nothing to reuse
  // and must go through a new check.
  updater->finishInstall(Error{"signature does not match"});
  ASSERT_TRUE(shown());
  EXPECT_EQ(text(".update-card__title"), "Couldn’t finish the update.");
  EXPECT_EQ(text(".update-card__copy"), "Your place is untouched. Check your connection and try once more.");
  EXPECT_EQ(buttons(), (std::vector<std::string>{"Later", "Try again"}));
  EXPECT_EQ(*updater->closed, 1) << "the refused update is let go";
  press("Try again");
  ASSERT_EQ(updater->checks.size(), 1u) << "the release is asked for again";
  updater->find("0.1.11");
  ASSERT_EQ(updater->downloads.size(), 1u) << "and downloaded afresh";
  updater->finishDownload();
  ASSERT_EQ(updater->installs.size(), 1u);
  // The second failure releases the second handle, which is why the count below is 2.
  updater->finishInstall(Error{"still broken"});
  press("Later");
  EXPECT_FALSE(shown());
  EXPECT_EQ(*updater->closed, 2);
  // By now the handle is gone, so the version to silence has to come from the one remembered when
  // it was let go.
  EXPECT_TRUE(dismissedRecently(fake.storage, nativeDismissalKey("0.1.11"), fake.loop.nowMs()));
}

TEST_F(NativeCardTest, InARoomTheReadyCardWaitsAndLaterSilencesThatVersionForAnHour) {
  readyInRoom();
  ASSERT_TRUE(shown());
  EXPECT_EQ(text(".update-card__title"), "An update is ready");
  EXPECT_EQ(text(".update-card__copy"), "Restart when you’re ready. You’ll return to your place automatically.");
  EXPECT_EQ(buttons(), (std::vector<std::string>{"Later", "Restart now"}));
  EXPECT_TRUE(updater->installs.empty()) << "nothing installs while the user sits";

  // Later stores a dismissal for 0.1.11 but keeps the downloaded release, which is why finding it
  // again needs no download.
  press("Later");
  EXPECT_FALSE(shown());
  // 900,000 ms covers the first automatic check at 12,000 ms and is still well within the hour of
  // 3,600,000 ms, so the dismissal holds when the answer comes.
  fake.loop.advance(900'000);  // an automatic check: the same version again
  ASSERT_EQ(updater->checks.size(), 1u);
  updater->find("0.1.11");
  EXPECT_TRUE(updater->downloads.empty()) << "the same release is not downloaded again";
  EXPECT_FALSE(shown());

  // A newer version shows at once.
  card->checkNow();
  // Dismissals are kept per version, so the one for 0.1.11 does not cover 0.1.12. The new release
  // replaces the kept one and needs its own download.
  updater->find("0.1.12");
  updater->finishDownload();
  EXPECT_TRUE(shown());
  EXPECT_EQ(text(".update-card__title"), "An update is ready");

  // Leaving the room installs it.
  card->setRoomActive(false);
  EXPECT_FALSE(shown());
  EXPECT_EQ(updater->installs.size(), 1u);
}

TEST_F(NativeCardTest, RestartNowInstallsAndRelaunchesAndATryAfterAFailureDownloadsAfresh) {
  readyInRoom();
  // The release was downloaded before the card appeared, so this goes directly to installing. The
  // buttons are disabled meanwhile, which stops a second press from starting another install.
  press("Restart now");
  EXPECT_EQ(text(".update-card__progress-label"), "Opening the new version…");
  for (NodeId id : fake.dom.querySelectorAll(kDocumentTarget, ".update-card__button"))
    EXPECT_TRUE(fake.dom.getAttribute(id, "disabled"));
  EXPECT_EQ(text(".update-card__button--primary"), "Installing…");
  updater->finishInstall(Error{"the update's signature is not valid"});
  EXPECT_EQ(text(".update-card__title"), "Couldn’t finish the update.");
  EXPECT_EQ(text(".update-card__copy"), "Your room is untouched. Check your connection and try once more.");
  // After an install the user started, the card says "Not now" and speaks of the room; the silent
  // kind says "Later" and speaks of the place.
  EXPECT_EQ(buttons(), (std::vector<std::string>{"Not now", "Try again"}));

  press("Try again");
  EXPECT_EQ(text(".update-card__button--primary"), "Downloading…");
  updater->find("0.1.11");  // asked for afresh: it may have been published anew
  ASSERT_EQ(updater->downloads.size(), 1u);
  // A reference into the front of the queue, usable only until finishDownload removes that entry.
  DownloadProgress& progress = updater->downloads.front().progress;
  NodeId fill = find(".update-card__progress-fill");
  // With 0 of 4,000 bytes the true share is 0%, and the bar is raised to its minimum of 2%.
  progress.started(4000);
  EXPECT_EQ(text(".update-card__progress-label"), "Downloading the update…");
  EXPECT_EQ(fake.dom.getStyle(fill, "width"), "2%") << "clamped at the low end";
  progress.received(1000);
  // Each call carries the size of one chunk, not a running total: 1,000 + 1,000 of 4,000 gives
  // 50%.
  progress.received(1000);
  EXPECT_EQ(text(".update-card__progress-label"), "Downloading · 50%");
  EXPECT_EQ(fake.dom.getStyle(fill, "width"), "50%");
  // The end of the byte stream only changes the label. Installing waits for the download's own
  // result, which finishDownload gives next.
  progress.finished();
  EXPECT_EQ(text(".update-card__progress-label"), "Download complete");
  updater->finishDownload();
  EXPECT_EQ(text(".update-card__progress-label"), "Opening the new version…");
  updater->finishInstall();
  EXPECT_EQ(updater->relaunches, 1);
  // The install succeeded and only the restart failed, yet the user gets the same failure card.
  updater->relaunchFailed(Error{"cannot restart"});
  EXPECT_EQ(text(".update-card__title"), "Couldn’t finish the update.") << "a failed restart is not silence";
}

TEST_F(NativeCardTest, ATryAfterAFailedInstallThatFindsNoReleaseSaysItFailed) {
  readyInRoom();
  press("Restart now");
  updater->finishInstall(Error{"bad archive"});
  press("Try again");
  // The same answer to a plain check from the user would say "up to date". Here the user was
  // retrying a failed install, so finding nothing counts as that failure.
  updater->findNothing();
  EXPECT_EQ(text(".update-card__title"), "Couldn’t finish the update.");
  EXPECT_EQ(buttons(), (std::vector<std::string>{"Not now", "Try again"}));
}

TEST_F(NativeCardTest, ADownloadOfUnknownSizeShowsAMovingBarThroughout) {
  readyInRoom();
  press("Restart now");
  updater->finishInstall(Error{"interrupted"});
  press("Try again");
  updater->find("0.1.11");
  DownloadProgress& progress = updater->downloads.front().progress;
  // Without a total no percentage can be worked out, so the 5,000 bytes received below leave the
  // label as it is and the bar keeps a fixed 18% width.
  progress.started(std::nullopt);
  progress.received(5000);
  EXPECT_EQ(text(".update-card__progress-label"), "Downloading the update…");
  EXPECT_TRUE(fake.dom.hasClass(find(".update-card__progress"), "update-card__progress--indeterminate"));
  EXPECT_EQ(fake.dom.getStyle(find(".update-card__progress-fill"), "width"), "18%");
  updater->finishDownload(Error{"connection reset"});
  EXPECT_EQ(text(".update-card__title"), "Couldn’t finish the update.");
}

TEST_F(NativeCardTest, ARequiredUpdateCannotBePutOffAndSaysWhenItIsUnreachable) {
  card->setRoomActive(true);
  card->setNotificationDeferred(true);  // the settings are open
  // Requiring an update starts a check by itself, which is the one failed on the next line. The
  // version given here is the one named in the card's text.
  card->requireUpdate(std::string("0.2.0"));
  updater->failCheck();
  ASSERT_TRUE(shown()) << "a required update shows even over an open panel";
  EXPECT_EQ(text(".update-card__title"), "The update is not reachable yet.");
  EXPECT_EQ(text(".update-card__copy"), "Lanternby 0.2.0, but the release service could not be reached.");
  EXPECT_EQ(buttons(), std::vector<std::string>{"Try again"});

  press("Try again");
  updater->find("0.2.0");
  updater->finishDownload();
  EXPECT_EQ(text(".update-card__copy"), "Restart Lanternby to return to your place with the required update.");
  EXPECT_EQ(buttons(), std::vector<std::string>{"Restart now"});
  // An ordinary downloaded update would install at this point, as leaving the room does elsewhere.
  // A required one stays on its card.
  card->setRoomActive(false);
  EXPECT_TRUE(updater->installs.empty()) << "a required update waits for the user's restart";
  press("Restart now");
  updater->finishInstall(Error{"bad archive"});
  // Even after a failed install there is no button to put a required update off.
  EXPECT_EQ(buttons(), std::vector<std::string>{"Try again"});
}

TEST_F(NativeCardTest, AnOpenPanelHoldsTheCardBackUntilItCloses) {
  card->setRoomActive(true);
  // Deferring holds back only the card. The check and the download below run as usual, so the card
  // is ready to appear once the panel closes.
  card->setNotificationDeferred(true);
  card->checkNow();
  updater->find("0.1.11");
  updater->finishDownload();
  EXPECT_FALSE(shown());
  card->setNotificationDeferred(false);
  EXPECT_TRUE(shown());
  EXPECT_EQ(text(".update-card__title"), "An update is ready");
  // Deferring also hides a card already on screen.
  card->setNotificationDeferred(true);
  EXPECT_FALSE(shown());
}

TEST_F(NativeCardTest, ClosingGivesTheFocusBackAndDestroyingLeavesNothing) {
  // The fixture's own card goes first, so the counts taken below are a baseline without any card.
  // Until the new updater is assigned, the pointer to the old one is dangling.
  card.reset();
  fake.loop.runTasks();
  fake.dom.collectGarbage();
  std::size_t nodesBefore = fake.dom.liveNodeCount();
  std::size_t listenersBefore = fake.dom.listenerCount();
  auto owned = std::make_unique<ScriptedUpdater>();
  updater = owned.get();
  card = std::make_unique<NativeUpdateCard>(fake.platform(), fake.dom.body(), std::move(owned));
  NodeId field = fake.dom.createElement("input");
  fake.dom.appendChild(fake.dom.body(), field);
  fake.dom.focus(field);
  readyInRoom();
  // Focus is moved into the card on purpose: closing it must return focus to the field that had it
  // before the card opened.
  fake.dom.focus(find(".update-card__button--primary"));
  press("Later");
  EXPECT_EQ(fake.dom.activeElement(), field);

  card->checkNow();
  updater->find("0.1.12");  // downloading when the card goes
  // The counter is copied now because resetting the card destroys the updater that holds it.
  std::shared_ptr<int> closed = updater->closed;
  card.reset();
  fake.loop.runTasks();
  // One handle is the 0.1.11 that the newer release displaced, the other the 0.1.12 still
  // downloading.
  EXPECT_EQ(*closed, 2) << "both handles are released";
  fake.dom.removeNode(field);
  // The test's own field must be removed and released too, or it would count as a leftover node.
  fake.dom.release(field);
  fake.dom.collectGarbage();
  EXPECT_EQ(fake.dom.liveNodeCount(), nodesBefore);
  EXPECT_EQ(fake.dom.listenerCount(), listenersBefore);
  EXPECT_EQ(fake.loop.pendingTimers(), 0u);
  EXPECT_EQ(find(".update-card"), 0u);
}

// The host's updater: the commands it sends, the progress it hears, the handles it closes.
TEST(HostUpdaterTest, SpeaksTheHostsUpdateCommands) {
  FakePlatform fake;
  fake.host.setInHost(true);
  auto updater = hostUpdater(fake.platform());
  // The reply is set up before the check is made; running the tasks then delivers it.
  fake.host.answerOnce("update_check",
                       std::string(R"({"rid":7,"currentVersion":"0.1.10","version":"0.1.11","date":null,)"
                                   R"("body":"Notes","rawJson":{}})"));
  std::unique_ptr<UpdateHandle> handle;
  updater->check([&](Result<std::unique_ptr<UpdateHandle>> found) {
    ASSERT_TRUE(found);
    handle = std::move(found).value();
  });
  fake.loop.runTasks();
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle->release().version, "0.1.11");
  EXPECT_EQ(handle->release().body, "Notes");
  auto checkArgs = parseJson(fake.host.invocationsOf("update_check").at(0).argsJson).value();
  EXPECT_EQ(checkArgs["timeoutMs"], 15'000);

  std::optional<Result<void>> installed;
  handle->install([&](Result<void> r) { installed = r; });
  // No tasks are run before this line: an install without a download is refused at once, inside
  // the call.
  ASSERT_TRUE(installed && !*installed);
  EXPECT_EQ(installed->error().code, "Update.install called before Update.download");

  std::vector<std::string> heard;
  DownloadProgress progress{[&](std::optional<std::uint64_t> total) { heard.push_back("started " + std::to_string(total.value_or(0))); },
                            [&](std::uint64_t chunk) { heard.push_back("chunk " + std::to_string(chunk)); },
                            [&] { heard.push_back("finished"); }};
  std::optional<Result<void>> downloaded;
  handle->download(progress, [&](Result<void> r) { downloaded = r; });
  auto download = fake.host.invocationsOf("update_download").at(0);
  auto args = parseJson(download.argsJson).value();
  EXPECT_EQ(args["rid"], 7);
  // The channel travels as text with its callback id after a colon. The test cuts that id out so
  // that it can send events as the host would.
  std::string channel = args["onEvent"].get<std::string>();
  CallbackId callback = std::stoul(channel.substr(channel.find(':') + 1));
  fake.host.fire(callback, R"({"index":0,"message":{"event":"Started","data":{"contentLength":10}}})");
  fake.host.fire(callback, R"({"index":1,"message":{"event":"Progress","data":{"chunkLength":10}}})");
  fake.host.fire(callback, R"({"index":2,"message":{"event":"Finished"}})");
  fake.host.fire(callback, R"({"index":3,"end":true})");
  // The download's answer is the id of the downloaded bytes, 8, separate from the update's own id,
  // 7. The install must send both.
  fake.host.resolve(download.id, "8");
  fake.loop.runTasks();
  EXPECT_EQ(heard, (std::vector<std::string>{"started 10", "chunk 10", "finished"}));
  ASSERT_TRUE(downloaded && *downloaded);

  handle->install([](Result<void>) {});
  auto installArgs = parseJson(fake.host.invocationsOf("update_install").at(0).argsJson).value();
  EXPECT_EQ(installArgs["rid"], 7);
  EXPECT_EQ(installArgs["bytesRid"], 8);

  handle.reset();
  std::vector<int> closedRids;
  for (const auto& closing : fake.host.invocationsOf("close_resource"))
    closedRids.push_back(parseJson(closing.argsJson).value()["rid"].get<int>());
  EXPECT_EQ(closedRids, (std::vector<int>{8, 7})) << "the bytes first, then the handle";

  fake.host.answerOnce("update_check", std::string("null"));
  bool none = false;
  // A null reply is a successful check with an empty handle, so both halves are tested: a result
  // and no release in it.
  updater->check([&](Result<std::unique_ptr<UpdateHandle>> found) { none = found && !found.value(); });
  fake.loop.runTasks();
  EXPECT_TRUE(none);
}

}  // namespace
}  // namespace lanternby::update
