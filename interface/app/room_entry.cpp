// The room window's entry point, called by the loader once the module has started: it runs the
// start sequence on the page's stage.
#include <emscripten.h>

#include <memory>

#include "interface/app/application.h"
#include "interface/lobby/scene_hooks.h"
#include "interface/people/onboarding.h"
#include "interface/people/people_services.h"
#include "interface/people/room_people_parts.h"
#include "interface/people/settings_mount.h"
#include "interface/platform/web/web_frames.h"
#include "interface/platform/web/web_platform.h"
#include "interface/room/room_chrome.h"
#include "interface/room/room_mount.h"
#include "interface/room/scene_parts.h"
#include "interface/social/conversation_neighbour.h"
#include "interface/social/room_social_part.h"
#include "interface/update/update_mount.h"
#include "interface/screen/room_screen_parts.h"
#include "interface/sound/product_events.h"

extern "C" EMSCRIPTEN_KEEPALIVE void lanternby_start_room() {
  static std::unique_ptr<lanternby::Application> application;  // lives as long as the page
  if (application) return;                                     // started once
  lanternby::Platform& platform = lanternby::webPlatform();
  lanternby::AppScreens screens;
  screens.onboarding = [&platform](lanternby::NodeId stage, const lanternby::LocalIdentity& identity,
                                   lanternby::OnboardingComplete complete) -> std::unique_ptr<lanternby::Screen> {
    return std::make_unique<lanternby::Onboarding>(platform, stage, identity, std::move(complete));
  };
  screens.updateCard = lanternby::update::updateCardMount(platform);
  // The people services live as long as the page, beside the application whose API they use;
  // they are made with the settings panel, before any room.
  static std::unique_ptr<lanternby::PeopleServices> people;
  screens.room = lanternby::room::roomMount(platform, [&platform] {
    // The window's one reporter of product events, made once the start sequence has its API client.
    static std::unique_ptr<lanternby::sound::ProductEvents> productEvents;
    if (!productEvents) productEvents = std::make_unique<lanternby::sound::ProductEvents>(platform, application->api());
    lanternby::room::RoomParts parts;
    lanternby::room::addScenePicture(parts);
    parts.personCard = lanternby::social::roomSocialPart();
    lanternby::room::addRoomChrome(parts);  // the top bar and the session popover
    parts.conversation = [](lanternby::room::RoomContext& context) {
      return lanternby::social::makeConversationNeighbour(context, &application->api(), [](std::string_view address) {
        return application->auth().avatarAddress(address);
      });
    };
    lanternby::screen::addScreenAndSound(
        parts, {productEvents->sink(), [] { return application->auth().apiBase(); }, &lanternby::webScreenPorts()});
    parts.doorway = lanternby::doorwayPart();
    parts.mutes = lanternby::safetyPart([] { return people.get(); });
    return parts;
  });
  screens.lobbyHooks = lanternby::sceneLobbyHooks(platform);
  screens.settings = [&platform](lanternby::SettingsRequest request) -> std::unique_ptr<lanternby::SettingsPanel> {
    if (!request.api || !request.auth) return nullptr;
    if (!people)
      people = std::make_unique<lanternby::PeopleServices>(platform, *request.api, *request.auth, request.readiness);
    return lanternby::mountSettingsPanel(*people, std::move(request));
  };
  application = std::make_unique<lanternby::Application>(platform, std::move(screens));
  if (auto started = application->start(); !started) platform.page.log(started.error().code);
}
