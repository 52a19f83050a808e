/*
 * Pins down how pasted text becomes a video id, how a catalogue refuses repeated ids, and how the
 * list of recent videos is kept. Each recents test starts from a new fake store and judges the
 * result through readRecents, so what counts is what a later read returns, not the stored text.
 */
#include "media_catalogue.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_storage.h"

namespace lanternby::screen {
namespace {

// The host has to match as a whole: a longer name that starts with it, or a path that contains it,
// gives nothing. An id that is one character short or one too long is refused, not padded or cut.
TEST(VideoLink, ReadsTheVideoIdOfEveryKindOfLink) {
  struct Case {
    const char* link;
    std::optional<std::string> id;
  };
  const std::vector<Case> cases = {
      {"dQw4w9WgXcQ", "dQw4w9WgXcQ"},
      {"  https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=30s  ", "dQw4w9WgXcQ"},
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQ.", "dQw4w9WgXcQ"},  // a sentence's full stop
      {"https://youtu.be/dQw4w9WgXcQ,", "dQw4w9WgXcQ"},
      {"http://m.youtube.com/watch?feature=share&v=dQw4w9WgXcQ", "dQw4w9WgXcQ"},
      {"https://music.youtube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ"},
      {"https://www.youtube.com/shorts/dQw4w9WgXcQ", "dQw4w9WgXcQ"},
      {"https://www.youtube.com/live/dQw4w9WgXcQ?si=x", "dQw4w9WgXcQ"},
      {"https://www.youtube.com/embed/dQw4w9WgXcQ", "dQw4w9WgXcQ"},
      {"HTTPS://WWW.YOUTUBE.COM/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ"},
      {"https://www.youtube.com/playlist?list=PL123", std::nullopt},
      {"https://youtu.be/dQw4w9WgXc", std::nullopt},  // ten characters
      {"https://www.youtube.com/watch?v=dQw4w9WgXcQQ", std::nullopt},
      {"ftp://youtu.be/dQw4w9WgXcQ", std::nullopt},
      {"https://youtube.com.evil.example/watch?v=dQw4w9WgXcQ", std::nullopt},
      {"https://evil.example/youtu.be/dQw4w9WgXcQ", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {" ;., ", std::nullopt},
  };
  // All rows share this one assertion, so the link is printed to tell which row failed.
  for (const Case& c : cases) EXPECT_EQ(parseVideoLink(c.link), c.id) << c.link;
}

TEST(MediaCatalogue, RefusesRepeatedIdsAndFindsEntriesByVideo) {
  auto twice = MediaCatalogue::build({{"a", "A", {{"one", "dQw4w9WgXcQ", "One"}, {"one", "aaaaaaaaaaa", "Two"}}}});
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.error().code, "duplicate media catalogue id one");
  // The same video sits on two shelves under different entry ids, so uniqueness has to hold across
  // the whole catalogue and not just within a shelf.
  auto sameVideo =
      MediaCatalogue::build({{"a", "A", {{"one", "dQw4w9WgXcQ", "One"}}}, {"b", "B", {{"two", "dQw4w9WgXcQ", "Two"}}}});
  ASSERT_FALSE(sameVideo.ok());
  EXPECT_EQ(sameVideo.error().code, "duplicate media video id dQw4w9WgXcQ");

  const CatalogueVideo* featured = MediaCatalogue::builtIn().find("SnUBb-FAlCY");
  ASSERT_TRUE(featured);
  EXPECT_EQ(featured->id, "nature-forest-rain");
  EXPECT_EQ(featured->title, "Forest rain");
  ASSERT_TRUE(MediaCatalogue::builtIn().find("X4VbdwhkE10"));
  EXPECT_TRUE(MediaCatalogue::builtIn().find("X4VbdwhkE10")->live);
}

TEST(Recents, NewestFirstOnePerVideoAtMostTwenty) {
  FakeStorage storage;
  for (int i = 0; i < 21; ++i) {
    // The padding keeps each id at 11 characters, "video" + "00000" + "7" or "video" + "0000" +
    // "12", because readRecents skips invalid ids.
    std::string id = "video" + std::string(i < 10 ? "00000" : "0000") + std::to_string(i);
    recordRecent(storage, {id, "Video " + std::to_string(i), std::nullopt, false}, 1000 + i);
  }
  std::vector<RecentVideo> list = readRecents(storage);
  ASSERT_EQ(list.size(), 20u);
  EXPECT_EQ(list.front().selection.videoId, "video000020");
  EXPECT_EQ(list.back().selection.videoId, "video000001");  // the oldest went

  // This video is already listed, so recording it again moves it to the front and pushes nothing
  // out.
  recordRecent(storage, {"video000005", "Video 5", std::nullopt, false}, 5000);
  list = readRecents(storage);
  EXPECT_EQ(list.size(), 20u);
  EXPECT_EQ(list.front().selection.videoId, "video000005");
}

TEST(Recents, AHandEditedListKeepsItsValidEntries) {
  FakeStorage storage;
  (void)storage.set(kRecentsKey, R"([
    {"videoId": "short", "title": "Bad id", "channel": null, "live": false, "playedAt": 5},
    {"videoId": "dQw4w9WgXcQ", "title": "  Good  ", "channel": "  Someone ", "live": false, "playedAt": 3},
    {"videoId": "aaaaaaaaaaa", "title": "", "channel": null, "live": false, "playedAt": 9},
    {"videoId": "bbbbbbbbbbb", "title": "Later", "channel": null, "live": true, "playedAt": 7},
    "nonsense"])");
  std::vector<RecentVideo> list = readRecents(storage);
  // The five-character id, the empty title and the bare string are dropped. The two left are
  // ordered by playedAt, 7 before 3, not by their place in the text.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].selection.videoId, "bbbbbbbbbbb");
  EXPECT_EQ(list[1].selection.title, "Good");
  EXPECT_EQ(list[1].selection.channel, "Someone");

  (void)storage.set(kRecentsKey, "{not json");
  // Text that does not parse reads as an empty list, not as an error.
  EXPECT_TRUE(readRecents(storage).empty());
}

TEST(Recents, DetailsOfAPastedVideoReplaceItsPlaceholder) {
  FakeStorage storage;
  recordRecent(storage, {"dQw4w9WgXcQ", "From your link", std::nullopt, false}, 1);
  updateRecentDetails(storage, "dQw4w9WgXcQ", "  A song ", std::string("  "));
  std::vector<RecentVideo> list = readRecents(storage);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].selection.title, "A song");
  EXPECT_EQ(list[0].selection.channel, std::nullopt);
  updateRecentDetails(storage, "dQw4w9WgXcQ", "   ", std::string("X"));  // a blank title changes nothing
  EXPECT_EQ(readRecents(storage)[0].selection.title, "A song");
}

}  // namespace
}  // namespace lanternby::screen
