#pragma once

// A GoogleTest fixture that starts a fresh service per test and signs people in.

#include "service/base/json.h"
#include "service/testing/service_process.h"
#include "service/testing/test_identity.h"
#include "service/testing/presence_steps.h"

#include <gtest/gtest.h>

namespace lanternby::testing {

struct SignedIn {
  TestIdentity identity;
  std::string token;
  std::string id;
  Json session;  // the whole answer
};

class ServiceFixture : public ::testing::Test {
 protected:
  // Extra `serve` arguments for this fixture's service.
  virtual std::vector<std::string> serveArgs() const { return {}; }
  virtual std::optional<std::filesystem::path> webDir() const { return std::nullopt; }

  void SetUp() override {
    std::string why;
    ServiceProcess::Options options;
    options.extraArgs = serveArgs();
    options.webDir = webDir();
    m_service = ServiceProcess::start(options, why);
    ASSERT_TRUE(m_service) << why;
  }

  ServiceProcess& service() { return *m_service; }

  SignedIn signIn(TestIdentity identity = TestIdentity::generate()) {
    auto answer = m_service->signIn(identity);
    EXPECT_EQ(answer.status, 200) << answer.body;
    Json session = parseJsonObject(answer.body).value_or(Json::object());
    SignedIn person{identity, jsonText(session, "accessToken").value_or(""), {}, session};
    if (const Json* account = jsonMember(session, "account")) person.id = jsonText(*account, "id").value_or("");
    return person;
  }

  // Signed in and through onboarding with this name.
  SignedIn activePerson(const std::string& name) {
    SignedIn person = signIn();
    auto saved = m_service->authorized("PUT", "/v1/me/profile", person.token, toJsonText(Json{{"displayName", name}}));
    EXPECT_EQ(saved.status, 200) << saved.body;
    return person;
  }

  static Json body(const net::ClientResponse& response) {
    return parseJsonObject(response.body).value_or(Json::object());
  }
  static std::string errorOf(const net::ClientResponse& response) {
    return jsonText(body(response), "error").value_or("");
  }

  // A presence connection, authenticated and scoped to the place, its welcome and doorway read.
  std::unique_ptr<WebSocketClient> enter(const SignedIn& person, const std::string& placeId = "reading-room") {
    std::string why;
    auto client = enterPlace(m_service->port(), person.token, placeId, why);
    EXPECT_TRUE(client) << why;
    return client;
  }

  void sit(WebSocketClient& client, const std::string& seat) { EXPECT_TRUE(sitOn(client, seat)) << seat; }

  // The next message of that type, or an empty object (and a failure) when none came.
  static Json next(WebSocketClient& client, std::string_view type) {
    using namespace std::chrono_literals;
    auto text = client.receiveType(type, 10s);
    EXPECT_TRUE(text) << "no \"" << type << "\"";
    return text ? parseJsonObject(*text).value_or(Json::object()) : Json::object();
  }

  // `lanternby-service admin --data <this service's data> args…`
  CommandResult admin(std::vector<std::string> args) {
    std::vector<std::string> full{"admin", "--data", m_service->dataDir().string(), "--assets", LANTERNBY_DATA_DIR};
    full.insert(full.end(), args.begin(), args.end());
    return runServiceCommand(full);
  }

  std::unique_ptr<ServiceProcess> m_service;
};

}  // namespace lanternby::testing
