/*
 * Performs authenticated JSON calls and delivers each outcome as a Result<Json> through a
 * completion. Control in request() runs from a session of m_auth, through send(), which assembles
 * the headers, to the response step, which renews the token, reports an error or hands back the
 * body. The account operations mostly choose a method, path and body for request(); owner actions
 * chain two requests with a signature between them. Continuations hold a liveness token and test
 * it before they touch the client, since it may be destroyed while they wait.
 */
#include "api_client.h"

#include <algorithm>

#include "common/text.h"
#include "json_fields.h"
#include "response_body.h"

namespace lanternby {

namespace {

// Names match in any ASCII casing, so a caller's "Content-Type" counts as "content-type".
bool hasHeader(const std::vector<std::pair<std::string, std::string>>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& header) { return text::equalsIgnoringAsciiCase(header.first, name); });
}

}  // namespace

void ApiClient::send(const std::string& url, const std::string& token, const RequestOptions& options,
                     std::function<void(Result<HttpResponse>)> done) {
  HttpRequest request;
  request.method = options.method;
  request.url = url;
  // A caller's own authorization header is dropped in any casing, so exactly one goes out, with
  // the session's token.
  for (const auto& header : options.headers)
    if (!text::equalsIgnoringAsciiCase(header.first, "authorization")) request.headers.push_back(header);
  request.headers.emplace_back("authorization", "Bearer " + token);
  // Runs after the caller's headers are copied, so their content type wins over the default. The
  // test is for presence, so an empty body string still gets a type.
  if (options.body && !hasHeader(request.headers, "content-type"))
    request.headers.emplace_back("content-type", "application/json");
  request.body = options.body;
  request.signal = options.signal;
  m_platform.http.fetch(std::move(request), std::move(done));
}

void ApiClient::request(std::string path, RequestOptions options, BodyDone done, bool retryOnUnauthorized) {
  // False asks for a session without forcing a renewal; the 401 branch below passes true.
  m_auth.session(false, [this, alive = m_liveness.token(), path = std::move(path), options = std::move(options),
                         done = std::move(done), retryOnUnauthorized](Result<AuthSession> obtained) mutable {
    if (!alive.isAlive()) return;
    if (!obtained) return done(obtained.error());
    std::string url = m_auth.apiBase() + path;
    // The options are copied into the callback, not moved: send() reads them by reference, and the
    // callback is built before it runs, so a move would leave it emptied headers and body. The
    // path can be moved because the URL is already built.
    send(url, obtained->accessToken, options,
         [this, alive, path = std::move(path), options, done = std::move(done),
          retryOnUnauthorized](Result<HttpResponse> response) mutable {
           if (!alive.isAlive()) return;
           if (!response) return done(response.error());
           if (response->status == 401 && retryOnUnauthorized) {
             // The token is no longer accepted: renew it and try the same request once more.
             m_auth.session(true, [this, alive, path = std::move(path), options = std::move(options),
                                   done = std::move(done)](Result<AuthSession> renewed) mutable {
               if (!alive.isAlive()) return;
               if (!renewed) return done(renewed.error());
               // Passing false ends the cycle: a second 401 skips this branch and is reported like
               // other failures. The retry asks for a session again, which is how it picks up the
               // renewed token.
               request(std::move(path), std::move(options), std::move(done), false);
             });
             return;
           }
           // Parsed before the status is judged, because a failure's body may carry the error
           // text. A 404 whose "error" is the number 404 yields no text and becomes
           // "request-failed-404".
           Json body = readResponseBody(response->body);
           if (!isSuccessStatus(response->status))
             return done(
                 makeError(serviceErrorText(body).value_or("request-failed-" + std::to_string(response->status))));
           if (json_fields::truthy(json_fields::member(body, "account"))) {
             if (auto account = readAccount(body["account"])) {
               // The caller receives the account as the manager returns it, not as the service
               // sent it.
               body["account"] = m_auth.updateAccount(std::move(*account)).raw;
               // Account listeners can run inside updateAccount() and may destroy the client, so
               // liveness is tested again before completing.
               if (!alive.isAlive()) return;
             } else {
               body.erase("account");  // not an account: no screen sees it
             }
           }
           done(std::move(body));
         });
  });
}

// --- account operations ---

namespace {

RequestOptions withJsonBody(std::string method, const Json& body) {
  RequestOptions options;
  options.method = std::move(method);
  options.body = writeJson(body);
  return options;
}

// Leaves the body unset, so send() adds no content type.
RequestOptions withMethod(std::string method) {
  RequestOptions options;
  options.method = std::move(method);
  return options;
}

// Encoding keeps an id within one path segment: "a/b c" becomes "a%2Fb%20c".
std::string personPath(std::string_view base, std::string_view personId) {
  return std::string(base) + text::encodeUriComponent(personId);
}

}  // namespace

void ApiClient::profile(const Json& fields, BodyDone done) {
  request("/v1/me/profile", withJsonBody("PUT", fields), std::move(done));
}

void ApiClient::avatar(std::string dataUrl, BodyDone done) {
  // A refusal completes at once, before avatar() returns, and sends nothing.
  if (!dataUrl.starts_with("data:image/")) return done(makeError("invalid-avatar"));
  Json body = Json::object();
  body["dataUrl"] = std::move(dataUrl);
  request("/v1/me/avatar", withJsonBody("POST", body), std::move(done));
}

void ApiClient::blocks(BodyDone done) { request("/v1/me/blocks", {}, std::move(done)); }

void ApiClient::block(std::string_view personId, BodyDone done) {
  request(personPath("/v1/me/blocks/", personId), withMethod("PUT"), std::move(done));
}

void ApiClient::unblock(std::string_view personId, BodyDone done) {
  request(personPath("/v1/me/blocks/", personId), withMethod("DELETE"), std::move(done));
}

void ApiClient::mutes(BodyDone done) { request("/v1/me/mutes", {}, std::move(done)); }

void ApiClient::mute(std::string_view personId, const Json& settings, BodyDone done) {
  request(personPath("/v1/me/mutes/", personId), withJsonBody("PUT", settings), std::move(done));
}

void ApiClient::unmute(std::string_view personId, BodyDone done) {
  request(personPath("/v1/me/mutes/", personId), withMethod("DELETE"), std::move(done));
}

void ApiClient::report(const Json& report, BodyDone done) {
  request("/v1/reports", withJsonBody("POST", report), std::move(done));
}

void ApiClient::banPermanently(const Json& request, BodyDone done) {
  signedOwnerAction(request, "/v1/moderation/ban", std::move(done));
}

void ApiClient::moderate(const Json& request, BodyDone done) {
  signedOwnerAction(request, "/v1/moderation/action", std::move(done));
}

// The action itself goes only into the challenge request; the final request carries just the
// proof. An error at either earlier step ends the chain, so the action path is never called
// without a signature.
void ApiClient::signedOwnerAction(const Json& action, std::string_view actionPath, BodyDone done) {
  auto alive = m_liveness.token();
  request("/v1/moderation/challenge", withJsonBody("POST", action),
          [this, alive, actionPath = std::string(actionPath), done = std::move(done)](Result<Json> challenge) mutable {
            if (!alive.isAlive()) return;
            if (!challenge) return done(challenge.error());
            auto challengeId = json_fields::nonEmptyText(*challenge, "challengeId");
            auto message = json_fields::text(*challenge, "message");
            if (!challengeId || !message) return done(makeError("moderation-challenge-malformed"));
            m_auth.signModerationChallenge(
                std::move(*message),
                [this, alive, actionPath = std::move(actionPath), challengeId = std::move(*challengeId),
                 done = std::move(done)](Result<ModerationSignature> signature) mutable {
                  if (!alive.isAlive()) return;
                  if (!signature) return done(signature.error());
                  Json proof = Json::object();
                  proof["challengeId"] = challengeId;
                  proof["publicKey"] = signature->publicKey;
                  proof["signature"] = signature->signature;
                  // This is an ordinary request(), so a 401 here resends the same proof with a
                  // renewed token.
                  request(actionPath, withJsonBody("POST", proof), std::move(done));
                });
          });
}

void ApiClient::deleteAccount(BodyDone done) {
  auto alive = m_liveness.token();
  request("/v1/me", withMethod("DELETE"), [this, alive, done = std::move(done)](Result<Json> answer) {
    if (!alive.isAlive()) return;
    // The session is forgotten before the completion runs, so the caller already sees the
    // signed-out state; a failed deletion leaves it in place.
    if (answer.ok()) m_auth.forget();
    done(std::move(answer));
  });
}

}  // namespace lanternby
