/*
 * Carries frame messages, visibility ratios and video player events from the page to C++ handlers,
 * and posts and commands the other way. Incoming paths register a lambda with Callbacks, hand its
 * id to an lb_ function and turn the later Completion into typed arguments. Listeners return a
 * Registration that stops the page side and removes the entry. Player events have no Registration,
 * so their ids sit in m_eventCallbacks from create until destroy.
 */
#include "web_frames.h"

#include <string>

#include <nlohmann/json.hpp>
#include "web_bindings.h"
#include "web_callbacks.h"

namespace lanternby::web {

void WebFrames::post(NodeId frame, std::string_view json, std::string_view targetOrigin) {
  lb_frame_post(frame, LB_TEXT(json), LB_TEXT(targetOrigin));
}

Registration WebFrames::listen(NodeId frame, std::function<void(const FrameMessage&)> handler) {
  std::uint32_t id = Callbacks::instance().add(
      [handler = std::move(handler)](Completion& c) {
        // A missing first text becomes an empty string, but a missing second one becomes the word
        // null, so the handler gets text in both fields.
        handler(FrameMessage{c.a.value_or(""), c.b.value_or("null")});
      },
      false);
  lb_frame_listen(frame, id);
  return Registration([id] {
    lb_frame_unlisten(id);
    Callbacks::instance().remove(id);
  });
}

Registration WebFrames::observeIntersection(NodeId node, std::vector<double> thresholds,
                                            std::function<void(double)> handler) {
  std::uint32_t id =
      Callbacks::instance().add([handler = std::move(handler)](Completion& c) { handler(c.number); }, false);
  // The thresholds cross as JSON text: {0, 0.5} is sent as [0.0,0.5].
  std::string list = nlohmann::json(thresholds).dump();
  lb_intersection_observe(node, LB_TEXT(list), id);
  return Registration([id] {
    // The call that ends listen() also ends an observer. It gets nothing but the id, so the id
    // must identify either kind.
    lb_frame_unlisten(id);
    Callbacks::instance().remove(id);
  });
}

Registration WebVideoService::loadApi(std::string_view scriptUrl, std::function<void(ApiLoadOutcome)> done) {
  std::uint32_t id = Callbacks::instance().add(
      [done = std::move(done)](Completion& c) {
        // An empty done is allowed. Any status other than 1 or 2 counts as a failed script.
        if (done)
          done(c.status == 1   ? ApiLoadOutcome::Loaded
               : c.status == 2 ? ApiLoadOutcome::NoConstructor
                               : ApiLoadOutcome::ScriptFailed);
      },
      true);
  lb_vs_load_api(LB_TEXT(scriptUrl), id);
  // Ending the registration drops the callback but does not stop the script from loading.
  return Registration([id] { Callbacks::instance().remove(id); });
}

void WebVideoService::forgetPendingApi() { lb_vs_forget_api(); }

VideoPlayerCreated WebVideoService::create(std::string_view hostElementId, std::string_view videoId,
                                           std::string_view playerVarsJson, VideoPlayerEvents events) {
  // Event kinds of lb_vs_create: 1 ready, 2 state, 3 error, 4 autoplay blocked.
  std::uint32_t id = Callbacks::instance().add(
      [events = std::move(events)](Completion& c) {
        // Converted for every event, though just the state and error handlers receive it. Handlers
        // are tested one by one, so a caller may leave any of them empty.
        int number = static_cast<int>(c.number);
        if (c.status == 1 && events.onReady) events.onReady();
        if (c.status == 2 && events.onState) events.onState(number);
        if (c.status == 3 && events.onError) events.onError(number);
        if (c.status == 4 && events.onAutoplayBlocked) events.onAutoplayBlocked();
      },
      false);
  VideoPlayerId player = lb_vs_create(LB_TEXT(hostElementId), LB_TEXT(videoId), LB_TEXT(playerVarsJson), id);
  // Player id 0 means creation failed. The entry was added first because its id is an argument of
  // lb_vs_create, so it has to be taken out again here.
  if (!player) {
    Callbacks::instance().remove(id);
    return {0, takeText(lb_vs_last_error())};
  }
  m_eventCallbacks[player] = id;
  return {player, ""};
}

void WebVideoService::command(VideoPlayerId player, VideoCommand command, double value) {
  lb_vs_command(player, static_cast<int>(command), value);
}

double WebVideoService::read(VideoPlayerId player, VideoReading reading) {
  return lb_vs_read(player, static_cast<int>(reading));
}

NodeId WebVideoService::frame(VideoPlayerId player) { return lb_vs_frame(player); }

void WebVideoService::destroy(VideoPlayerId player) {
  lb_vs_destroy(player);
  // An unknown or already destroyed player has no entry, so the callback id is not removed twice.
  // The page call above is made in either case.
  auto it = m_eventCallbacks.find(player);
  if (it == m_eventCallbacks.end()) return;
  Callbacks::instance().remove(it->second);
  m_eventCallbacks.erase(it);
}

}  // namespace lanternby::web

namespace lanternby {

ScreenPorts& webScreenPorts() {
  // Created on the first call, in this order because the ports are built from the other two. Plain
  // pointers mean no destructor runs for them at exit.
  static auto* frames = new web::WebFrames();
  static auto* videos = new web::WebVideoService();
  static auto* ports = new ScreenPorts{*frames, *videos};
  return *ports;
}

}  // namespace lanternby
