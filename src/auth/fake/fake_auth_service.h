// A stand-in for the service's two authentication endpoints, answering through a
// ScriptedHttpClient: it hands out challenges, checks each signature with the public key it is
// given, and answers with a session whose account is tied to that key.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "scripted_http_client.h"

namespace lanternby::auth {

class FakeAuthService {
 public:
  // Routes the client's requests here; this object must outlive the client's use.
  void attach(ScriptedHttpClient&);

  HttpResult handle(const RecordedRequest&);

  // Both endpoints fail in transport while unreachable.
  void setUnreachable(bool);
  // Challenge requests wait inside the client until released.
  void holdChallenges();
  void releaseChallenges();
  void waitForChallengeRequests(int count);

  int challengeRequests();
  int sessionRequests();
  // The account id the service gives to a public key (base64url).
  static std::string accountIdFor(const std::string& publicKey);

 private:
  HttpResult answerChallenge();
  HttpResult answerSession(const RecordedRequest&);

  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_unreachable = false;
  bool m_holding = false;
  int m_challengeRequests = 0;
  int m_sessionRequests = 0;
  std::map<std::string, std::string> m_openChallenges;  // id -> challenge text
};

}  // namespace lanternby::auth
