#include "service/api/responses.h"
#include "service/api/routes.h"
#include "service/api/static_files.h"
#include "service/api/video_bridge.h"

#include <memory>

namespace lanternby {

namespace {

constexpr std::string_view kPlayerApi = "https://www.youtube.com/iframe_api";
constexpr std::string_view kStandInApi = "/v1/youtube-player/stand-in/iframe_api.js";

// The address is put into the attribute without escaping, which suits the two constants passed
// here; a value from a request would need escaping first.
std::string page(std::string_view playerApi) {
  return "<!doctype html>\n<html lang=\"en\" data-player-api=\"" + std::string(playerApi) +
         "\">\n<head>\n<meta charset=\"utf-8\">\n<meta name=\"referrer\" content=\"strict-origin-when-cross-origin\">\n"
         "<title>Lanternby video</title>\n"
         "<style>html,body,#player{margin:0;width:100%;height:100%;overflow:hidden;background:#000}</style>\n"
         "<script src=\"/v1/youtube-player/bridge.js\" defer></script>\n</head>\n"
         "<body><div id=\"player\"></div></body>\n</html>\n";
}

// Framed by the app's pages only; scripts and frames of the video service (or, in test runs, of
// this service alone).
std::string securityPolicy(const VideoBridgeSettings& settings) {
  // 'self' comes first and each configured origin follows after a space, so an empty list still
  // leaves a valid directive.
  std::string ancestors = "'self'";
  for (const std::string& origin : settings.frameAncestors) ancestors += " " + origin;
  if (settings.standInClip)
    return "default-src 'none'; script-src 'self'; media-src 'self'; style-src 'unsafe-inline'; frame-ancestors " +
           ancestors;
  // What is not listed falls back to 'none', so a new kind of resource on the page needs its own
  // directive. 'unsafe-inline' is there for the page's own style element.
  return "default-src 'none'; script-src 'self' https://www.youtube.com https://s.ytimg.com; "
         "frame-src https://www.youtube.com https://www.youtube-nocookie.com; img-src https://i.ytimg.com; "
         "style-src 'unsafe-inline'; frame-ancestors " +
         ancestors;
}

HttpResponse text(std::string_view body, std::string_view type) {
  HttpResponse response;
  response.body = std::string(body);
  response.setHeader("content-type", std::string(type));
  response.setHeader("x-content-type-options", "nosniff");
  response.setHeader("cache-control", "no-cache");
  return response;
}

}  // namespace

void addVideoBridgeRoutes(Router& router, ApiContext& context) {
  // The handlers keep this reference, so the context must outlive the router.
  const VideoBridgeSettings& settings = context.videoBridge;
  router.add("GET", "/v1/youtube-player", [&settings](const HttpRequest&, const RouteParams&) {
    HttpResponse response = text(page(settings.standInClip ? kStandInApi : kPlayerApi), "text/html; charset=utf-8");
    response.setHeader("content-security-policy", securityPolicy(settings));
    return response;
  });
  router.add("GET", "/v1/youtube-player/bridge.js", [](const HttpRequest&, const RouteParams&) {
    return text(video_scripts::kBridge, "text/javascript; charset=utf-8");
  });
  // Decided once, at registration: a clip set later would change the page but not add these two
  // routes.
  if (!settings.standInClip) return;  // a default serve never offers the stand-in

  router.add("GET", "/v1/youtube-player/stand-in/iframe_api.js", [](const HttpRequest&, const RouteParams&) {
    return text(video_scripts::kPlayerStandIn, "text/javascript; charset=utf-8");
  });
  // The clip with byte ranges and revalidation, as media elements ask for it.
  auto clipDirectory = std::make_shared<StaticFiles>(settings.standInClip->parent_path());
  // The handler shares ownership of the file server, which keeps it alive after this function
  // returns and lets the handler be copied.
  router.add("GET", "/v1/youtube-player/stand-in/clip.mp4",
             [&settings, clipDirectory](const HttpRequest& request, const RouteParams&) {
               // A copy with only the path replaced, so the range and revalidation headers still
               // reach serve(). A clip at /media/loop.mp4 is asked for as "/loop.mp4" below
               // /media.
               HttpRequest file = request;
               file.path = "/" + settings.standInClip->filename().string();
               return clipDirectory->serve(file);
             });
}

}  // namespace lanternby
