// The places file with its one-place fallback, and the portal's count line.
#include "places.h"

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_platform.h"

namespace lanternby {
namespace {

TEST(ReadPlaces, KeepsValidRecordsTrimmedAndFallsBackOtherwise) {
  // Spelled out instead of taken from fallbackPlaces, so a changed built-in place fails this test.
  const std::vector<Place> fallback = {{"reading-room", "reading-room", "Quiet Vale"}};
  struct Case {
    const char* body;
    std::vector<Place> expected;
  } cases[] = {
      {R"({"places":[{"id":" a ","roomId":"r","name":" A "},{"id":"b","roomId":"r","name":"B"}]})",
       {{"a", "r", "A"}, {"b", "r", "B"}}},
      {R"({"places":[{"id":"a","roomId":"r","name":"   "},{"id":"b","roomId":"r","name":"B"}]})", {{"b", "r", "B"}}},
      {R"({"places":[{"id":"a","roomId":"","name":"A"},{"id":3,"roomId":"r","name":"C"},"x",null]})", fallback},
      {R"({"places":[]})", fallback},
      {R"({"places":{"id":"a"}})", fallback},
      {R"([1,2])", fallback},
      {"not json", fallback},
      {"", fallback},
  };
  // All rows share this assertion, so the body is printed to tell which one failed.
  for (const Case& c : cases) EXPECT_EQ(readPlaces(c.body), c.expected) << c.body;
}

TEST(LoadPlaces, FetchesPastTheCacheAndFallsBackWhenTheRequestFails) {
  FakePlatform fake;
  std::vector<Place> loaded;
  fake.http.respondOnce("GET", "/places.json", {200, R"({"places":[{"id":"x","roomId":"r","name":"X"}]})"});
  loadPlaces(fake.platform(), nullptr, [&](std::vector<Place> places) { loaded = std::move(places); });
  // loadPlaces reports through a callback, so the queued tasks have to run before the result is
  // read.
  fake.loop.runTasks();
  EXPECT_EQ(loaded, (std::vector<Place>{{"x", "r", "X"}}));
  EXPECT_TRUE(fake.http.requests().back().noStore);

  // The two ways to fail: a completed response with status 404, and an error with no response at
  // all. They reach different halves of the condition in loadPlaces.
  for (auto answer :
       {Result<HttpResponse>(HttpResponse{404, "missing"}), Result<HttpResponse>(makeError(kNetworkError))}) {
    fake.http.clearScript();
    fake.http.setHandler([answer](const HttpRequest&) { return std::optional(answer); });
    // Without this, the fallback left by the first round would let the second pass even if its
    // callback never ran.
    loaded.clear();
    loadPlaces(fake.platform(), nullptr, [&](std::vector<Place> places) { loaded = std::move(places); });
    fake.loop.runTasks();
    EXPECT_EQ(loaded, fallbackPlaces());
  }
}

TEST(LoadPlaces, SaysNothingOnceCancelled) {
  FakePlatform fake;
  // Held so that the request is still unanswered when the abort comes.
  fake.http.hold("GET", "/places.json");
  AbortController controller;
  bool called = false;
  loadPlaces(fake.platform(), controller.signal(), [&](std::vector<Place>) { called = true; });
  controller.abort();
  // Gives a late completion its chance to call back, which is what the check below rules out.
  fake.loop.runTasks();
  EXPECT_FALSE(called);
}

TEST(CountText, ReadsAsTheLobbyWritesIt) {
  EXPECT_EQ(countText(0, false), "Quiet for now");
  EXPECT_EQ(countText(1, false), "1 person here");
  EXPECT_EQ(countText(7, false), "7 people here");
  // The same count as the line before, so only the flag can account for the different text.
  EXPECT_EQ(countText(7, true), "Full for now");
  EXPECT_EQ(countText(-2, false), "Quiet for now");
}

}  // namespace
}  // namespace lanternby
