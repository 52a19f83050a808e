// A room window on the fake platform for the lobby's and the app's tests: a page with its stage,
// a session manager over a scripted provider, the shipped places and room manifest served, and a
// way to play the presence service.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "interface/core/auth/auth_session_manager.h"
#include "interface/core/auth/scripted_session_provider_for_testing.h"
#include "interface/core/vocabulary/json.h"
#include "interface/platform/fake/fake_platform.h"

namespace lanternby::testing {

// The account id that the scripted provider signs in with.
inline constexpr char kMe[] = "0b6c3c5e-0000-4000-8000-000000000001";
// Three places share one roomId, so a single room manifest serves them all.
inline constexpr char kShippedPlaces[] = R"({"overflowAt":0.9,"places":[
  {"id":"reading-room","roomId":"reading-room","name":"Quiet Vale"},
  {"id":"reading-room-2","roomId":"reading-room","name":"Quiet Vale II"},
  {"id":"reading-room-3","roomId":"reading-room","name":"Quiet Vale III"}]})";
// Has a depth map but no vanishing point; the porthole tests serve a manifest of their own that
// adds one.
inline constexpr char kRoomManifest[] =
    R"({"id":"reading-room","name":"Quiet Vale","plate":"/rooms/reading-room/plate.png","plateSize":{"w":2560,"h":1600},
        "depth":"/rooms/reading-room/depth-dolly.png","music":{"src":"/rooms/reading-room/audio/loop.mp3"}})";

// One entry of a "lobby" message.
inline Json lobbyRoom(const std::string& id, std::int64_t count, bool full = false, bool recommended = false) {
  // An id other than the first two gets the third name, so a new place needs a case here.
  std::string name = id == "reading-room" ? "Quiet Vale" : id == "reading-room-2" ? "Quiet Vale II" : "Quiet Vale III";
  return Json{{"id", id},     {"roomId", "reading-room"},  {"name", name}, {"count", count}, {"capacity", 18},
              {"full", full}, {"recommended", recommended}};
}

// Signs in one active account and leaves the presence connection to the test. Tests that need it
// start a client and then call acceptPresence().
class WindowFixture : public ::testing::Test {
 protected:
  WindowFixture() {
    stage = fake.dom.createElement("div");
    fake.dom.setAttribute(stage, "id", "stage");
    fake.dom.appendChild(fake.dom.body(), stage);
    fake.http.respond("GET", "/places.json", {200, kShippedPlaces, "application/json"});
    fake.http.respond("GET", "/rooms/reading-room/room.json", {200, kRoomManifest, "application/json"});
    auto scripted = std::make_unique<ScriptedSessionProvider>(fake.loop, fake.loop);
    // Taken before the move below empties `scripted`. The pointer doesn't own the provider; it
    // lets tests and acceptPresence() reach the account.
    provider = scripted.get();
    provider->account = accountJson(kMe, "active", "Wren");
    auth = std::make_unique<AuthSessionManager>(fake.platform(), ServiceSettings{}, std::move(scripted));
  }

  // Opens the presence connection that the code under test asked for and authenticates it.
  FakeSocketPeer& acceptPresence() {
    // Runs the queued tasks first, so that a connection requested in one of them exists before the
    // last socket is picked.
    fake.loop.runTasks();
    FakeSocketPeer& peer = fake.sockets.last();
    peer.accept();
    // Reports the provider's current account, so a test that changes it before this call sees the
    // change in the message.
    peer.deliver(writeJson(Json{{"t", "authenticated"}, {"connectionId", "c1"}, {"account", provider->account}}));
    return peer;
  }
  static void sendLobby(FakeSocketPeer& peer, std::vector<Json> rooms) {
    peer.deliver(writeJson(Json{{"t", "lobby"}, {"rooms", rooms}}));
  }
  static std::vector<std::string> sentTypes(const FakeSocketPeer& peer) {
    std::vector<std::string> types;
    // A message without a "t" shows up as an empty string, which keeps the positions in step with
    // what was sent. Each frame must be valid JSON, as the parse result is used unchecked.
    for (const std::string& frame : peer.sent()) types.push_back(parseJson(frame)->value("t", ""));
    return types;
  }

  // Searches the whole document, so it also finds elements outside the stage.
  NodeId query(const std::string& selector) { return fake.dom.querySelector(kDocumentTarget, selector); }
  std::vector<NodeId> queryAll(const std::string& selector) {
    return fake.dom.querySelectorAll(kDocumentTarget, selector);
  }
  std::string text(const std::string& selector) { return fake.dom.visibleText(query(selector)); }
  std::optional<std::string> attr(const std::string& selector, const std::string& name) {
    return fake.dom.getAttribute(query(selector), name);
  }
  // Goes by place id, not room id, because the shipped places have the same room.
  NodeId portal(const std::string& placeId) { return query(".portal[data-place-id=" + placeId + "]"); }

  // Declared first and so destroyed last, after the session manager that was built on it.
  FakePlatform fake;
  NodeId stage = 0;
  ScriptedSessionProvider* provider = nullptr;
  std::unique_ptr<AuthSessionManager> auth;
};

}  // namespace lanternby::testing
