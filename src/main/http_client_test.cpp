/*
 * Runs the client's create and send over real loopback sockets. A one-shot server thread takes a
 * single connection, keeps the request text and sends a fixed reply. The first test reads that
 * text back once finish() has joined the thread; the second sends to a port that refuses the
 * connection and expects an error.
 */
#include "http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "app_identity.h"

namespace lanternby::host {
namespace {

// One HTTP exchange on a loopback port: records the request, answers 200 "ok".
class OneShotServer {
 public:
  OneShotServer() {
    m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0 in the zeroed address, so the system picks a free one; getsockname below
    // reads back which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_socket, 1);
    socklen_t length = sizeof address;
    ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // The socket already listens when the thread starts, so a client that connects before accept()
    // is reached waits in the queue.
    m_thread = std::thread([this] {
      int client = ::accept(m_socket, nullptr, nullptr);
      char buffer[4096];
      // One read may bring just part of the request, so reading goes on until the blank line that
      // ends the headers, or until the peer closes or the read fails.
      while (m_request.find("\r\n\r\n") == std::string::npos) {
        ssize_t got = ::read(client, buffer, sizeof buffer);
        if (got <= 0) break;
        m_request.append(buffer, static_cast<std::size_t>(got));
      }
      std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
      ::write(client, reply.data(), reply.size());
      ::close(client);
    });
  }
  ~OneShotServer() {
    finish();
    ::close(m_socket);
  }
  int port() const { return m_port; }
  // Waits for the exchange to end and returns the request as received.
  const std::string& finish() {
    // The join makes m_request, written by the server thread, readable here. A second call, such
    // as the destructor's after a test called finish(), finds nothing to join.
    if (m_thread.joinable()) m_thread.join();
    return m_request;
  }

 private:
  int m_socket = -1;
  int m_port = 0;
  std::string m_request;
  std::thread m_thread;
};

TEST(HttpClient, SendsTheProductUserAgent) {
  auto client = HttpClient::create(kUserAgent);
  ASSERT_FALSE(client.isError()) << client.error();
  EXPECT_EQ(client.value()->userAgent(), "Lanternby/0.1.10");
  OneShotServer server;
  auto response =
      client.value()->send({"GET", "http://127.0.0.1:" + std::to_string(server.port()) + "/v1/ping", {}, ""});
  ASSERT_FALSE(response.isError()) << response.error();
  EXPECT_EQ(response.value().status, 200);
  EXPECT_EQ(response.value().body, "ok");
  const std::string& request = server.finish();
  EXPECT_TRUE(request.starts_with("GET /v1/ping HTTP/1.1\r\n")) << request;
  EXPECT_NE(request.find("\r\nUser-Agent: Lanternby/0.1.10\r\n"), std::string::npos) << request;
}

TEST(HttpClient, AnUnreachableServiceIsAnError) {
  auto client = HttpClient::create(kUserAgent);
  ASSERT_FALSE(client.isError());
  // Port 9 on loopback (discard) is closed here; the connection is refused at once.
  auto response = client.value()->send({"GET", "http://127.0.0.1:9/", {}, ""});
  EXPECT_TRUE(response.isError());
}

}  // namespace
}  // namespace lanternby::host
