/*
 * Turns each request into one host command through invokeCommand and converts the JSON answer into
 * the caller's typed result. Every completion captures a liveness token, so an answer that arrives
 * after the provider is destroyed is dropped without calling done. A host error reaches the caller
 * as it came; an error is made here only when an answer arrives but cannot be read as the expected
 * record.
 */
#include "host_session_provider.h"

#include "interface/core/api/json_fields.h"
#include "interface/core/host/host.h"

namespace lanternby {

using namespace auth_errors;

void HostSessionProvider::session(bool force, std::function<void(Result<AuthSession>)> done) {
  invokeCommand(m_platform, kAuthSessionCommand, Json{{"force", force}},
                [alive = m_liveness.token(), done = std::move(done)](Result<Json> answer) {
                  if (!alive.isAlive()) return;
                  if (!answer) return done(answer.error());
                  auto session = readAuthSession(*answer);
                  if (!session) return done(makeError(kSessionMalformed));
                  done(std::move(*session));
                });
}

void HostSessionProvider::forget(std::function<void(Result<void>)> done) {
  invokeCommand(m_platform, kAuthForgetSessionCommand,
                [alive = m_liveness.token(), done = std::move(done)](Result<Json> answer) {
                  // Here done may be empty, so a caller can forget without waiting for the
                  // outcome. The content of a successful answer is not looked at.
                  if (!alive.isAlive() || !done) return;
                  if (!answer) return done(answer.error());
                  done({});
                });
}

void HostSessionProvider::signModerationChallenge(std::string message,
                                                  std::function<void(Result<ModerationSignature>)> done) {
  invokeCommand(m_platform, kAuthSignModerationChallengeCommand, Json{{"message", message}},
                [alive = m_liveness.token(), done = std::move(done)](Result<Json> answer) {
                  if (!alive.isAlive()) return;
                  if (!answer) return done(answer.error());
                  auto publicKey = json_fields::nonEmptyText(*answer, "publicKey");
                  auto signature = json_fields::nonEmptyText(*answer, "signature");
                  // Both fields are needed: {"publicKey":"pk"} alone gives the malformed error,
                  // not a half-filled signature.
                  if (!publicKey || !signature) return done(makeError(kModerationSignatureMalformed));
                  done(ModerationSignature{std::move(*publicKey), std::move(*signature)});
                });
}

}  // namespace lanternby
