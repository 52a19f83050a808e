/*
 * Joins fixed directives with the source lists for resources, frames and connections. Of these,
 * the frame and connection lists depend on the service passed in.
 */
#include "content_security_policy.h"

#include "app_identity.h"

namespace lanternby::host {

std::string buildContentSecurityPolicy(const ServiceOrigin& service) {
  std::string resources = std::string(kResourceScheme) + ": " + kResourceHttpOrigin;
  std::string frames = std::string(kVideoServiceOrigin) + " " + service.http;
  std::string connect = "'self' wss: https:";
  // Plain http: and ws: are not covered by the two scheme-wide sources, so a loopback service is
  // named here; an https service already matches them.
  if (service.loopback) connect += " " + service.http + " " + service.websocket;
  // WebAssembly cannot be compiled under script-src 'self' alone: 'wasm-unsafe-eval' allows exactly
  // that and nothing of eval().
  return std::string("default-src 'self'; ") + "object-src 'none'; " + "base-uri 'none'; " +
         "script-src 'self' 'wasm-unsafe-eval' " + kVideoServiceOrigin + "; " + "frame-src " + frames + "; " +
         "img-src 'self' data: blob: " + resources + " https:; " + "media-src 'self' " + resources + "; " +
         "style-src 'self' 'unsafe-inline'; " + "font-src 'self'; " + "connect-src " + connect;
}

}  // namespace lanternby::host
