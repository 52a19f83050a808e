/*
 * Exercises the client against real loopback sockets, so the checks see the exact bytes libcurl
 * sends. Each server takes one connection on its own thread, hands the request text to the test
 * through a promise, and then replies or stays silent. The tests cover headers and bodies, answers
 * that break off, refused connections and aborting.
 */
#include "curl_http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace lanternby::auth {
namespace {

using namespace std::chrono_literals;

// A loopback server for one connection: it reads one request and answers with `reply` (or holds
// the connection open without answering while `reply` is empty).
class OneShotServer {
 public:
  explicit OneShotServer(std::string reply) : m_reply(std::move(reply)) {
    // The address keeps port 0, so the system picks a free port and getsockname reads it back.
    // Listening starts before the thread does, so a client can connect as soon as the constructor
    // returns.
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(m_listener, 1);
    socklen_t length = sizeof address;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
  }

  ~OneShotServer() {
    // The order matters: the promise frees a thread holding a silent connection, the shutdown
    // wakes one still waiting in accept, and the socket is closed only after the join, when nobody
    // uses it.
    m_stop.set_value();
    shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
    close(m_listener);
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/v1/auth/challenge"; }
  // A promise gives out its future once, so call this at most once per server.
  std::string request() { return m_request.get_future().get(); }

 private:
  void serve() {
    int connection = accept(m_listener, nullptr, nullptr);
    if (connection < 0) {
      // Even without a connection the promise is set, so request() cannot wait forever.
      m_request.set_value({});
      return;
    }
    std::string request;
    char chunk[4096];
    // Headers, then as many body bytes as Content-Length says.
    for (;;) {
      size_t end = request.find("\r\n\r\n");
      if (end != std::string::npos) {
        // Without the header the body counts as empty. For a 20-byte body, reading goes on until
        // 20 bytes follow the blank line, which itself takes 4; 16 is the length of
        // "Content-Length: ".
        size_t length = 0;
        if (size_t at = request.find("Content-Length: "); at != std::string::npos)
          length = std::stoul(request.substr(at + 16));
        if (request.size() >= end + 4 + length) break;
      }
      ssize_t got = read(connection, chunk, sizeof chunk);
      if (got <= 0) break;
      request.append(chunk, static_cast<size_t>(got));
    }
    // Set before replying, so a test can learn that the request arrived while the client still
    // waits.
    m_request.set_value(request);
    if (m_reply.empty())
      m_stop.get_future().wait();  // hold the connection until the test ends
    else
      (void)!write(connection, m_reply.data(), m_reply.size());
    close(connection);
  }

  std::string m_reply;
  int m_listener = -1;
  int m_port = 0;
  std::promise<std::string> m_request;
  std::promise<void> m_stop;
  std::thread m_thread;
};

std::unique_ptr<CurlHttpClient> makeClient() {
  auto created = CurlHttpClient::create(hostUserAgent());
  if (!created) {
    ADD_FAILURE() << created.error().code;
    return nullptr;
  }
  return std::move(created).value();
}

TEST(CurlHttpClient, PostsWithTheHostsUserAgentAndOnlyTheHeadersGiven) {
  // The version is spelled out here, so this test has to change along with the application
  // version.
  EXPECT_EQ(hostUserAgent(), "Lanternby/0.1.10");
  auto client = makeClient();
  ASSERT_TRUE(client);

  OneShotServer empty("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
  HttpResult result = client->post(empty.url(), {}, {});
  std::string request = empty.request();
  EXPECT_TRUE(request.starts_with("POST /v1/auth/challenge HTTP/1.1\r\n")) << request;
  EXPECT_NE(request.find("\r\nUser-Agent: Lanternby/0.1.10\r\n"), std::string::npos) << request;
  // Without the client's empty Content-Type line, libcurl would add its form type here.
  EXPECT_EQ(request.find("Content-Type"), std::string::npos) << request;
  EXPECT_NE(request.find("\r\nContent-Length: 0\r\n"), std::string::npos) << request;
  ASSERT_TRUE(std::holds_alternative<HttpResponse>(result));
  EXPECT_EQ(std::get<HttpResponse>(result).status, 200);
  EXPECT_EQ(std::get<HttpResponse>(result).body, "{}");
  EXPECT_FALSE(std::get<HttpResponse>(result).bodyIncomplete);

  OneShotServer json("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  std::string body = R"({"challengeId":"c1"})";
  result = client->post(json.url(), {{"content-type", "application/json"}}, body);
  request = json.request();
  EXPECT_NE(request.find("\r\ncontent-type: application/json\r\n"), std::string::npos) << request;
  // The body must follow the blank line directly and be the last thing sent.
  EXPECT_TRUE(request.ends_with("\r\n\r\n" + body)) << request;
  ASSERT_TRUE(std::holds_alternative<HttpResponse>(result));
  EXPECT_EQ(std::get<HttpResponse>(result).status, 401);
}

TEST(CurlHttpClient, ABodyCutShortIsMarkedAndNoConnectionIsATransportError) {
  auto client = makeClient();
  ASSERT_TRUE(client);
  // Promises 100 bytes, sends 14 and closes, so the status arrives but the body does not.
  OneShotServer cut("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n{\"challengeId\"");
  HttpResult result = client->post(cut.url(), {}, {});
  ASSERT_TRUE(std::holds_alternative<HttpResponse>(result));
  EXPECT_EQ(std::get<HttpResponse>(result).status, 200);
  EXPECT_TRUE(std::get<HttpResponse>(result).bodyIncomplete);

  // Relies on nothing listening on port 9 of the loopback address.
  EXPECT_TRUE(std::holds_alternative<HttpTransportError>(client->post("http://127.0.0.1:9/", {}, {})));
}

TEST(CurlHttpClient, AbortEndsARequestThatGetsNoAnswer) {
  auto client = makeClient();
  ASSERT_TRUE(client);
  OneShotServer silent("");
  auto pending = std::async(std::launch::async, [&] { return client->post(silent.url(), {}, {}); });
  // Waiting for the request first makes sure the abort hits a running transfer, not the check at
  // the start of post.
  silent.request();  // the request arrived; no answer will come
  client->abortAll();
  // libcurl calls the progress function only about once a second on an idle transfer, so the abort
  // is not instant; the limit leaves room for that.
  ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(std::holds_alternative<HttpTransportError>(pending.get()));
  // The client stays aborted, so this call fails without needing the server.
  EXPECT_TRUE(std::holds_alternative<HttpTransportError>(client->post(silent.url(), {}, {})));
}

}  // namespace
}  // namespace lanternby::auth
