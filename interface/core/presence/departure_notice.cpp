/*
 * Posts the connection id and exit kind as JSON under the bearer token, so the service learns
 * which connection is leaving without relying on the socket.
 */
#include "departure_notice.h"

#include "interface/core/vocabulary/json.h"

namespace lanternby::presence {

void sendDepartureNotice(Http& http, std::string_view apiBase, std::string_view accessToken,
                         std::string_view connectionId, outgoing::PageExitKind kind) {
  Json body = Json::object();
  body["connectionId"] = connectionId;
  body["kind"] = outgoing::pageExitKindName(kind);
  HttpRequest request;
  request.method = "POST";
  request.url = std::string(apiBase) + kDeparturePath;
  request.headers = {{"authorization", "Bearer " + std::string(accessToken)}, {"content-type", "application/json"}};
  request.body = writeJson(body);
  request.keepalive = true;
  // The callback captures nothing, so a late answer needs no living client.
  http.fetch(std::move(request), [](Result<HttpResponse>) {});
}

}  // namespace lanternby::presence
