#pragma once

// Internal to service/net: hands an upgraded HTTP connection to a presence WebSocket session.
// Includes Boost.Beast; only the two Beast translation units include it.

#include "service/net/connection_registry.h"
#include "service/net/server.h"

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <memory>

namespace lanternby::net {

void startWebSocketSession(boost::beast::tcp_stream stream,
                           boost::beast::http::request<boost::beast::http::string_body> upgrade,
                           std::unique_ptr<ConnectionTicket>, ConnectionRegistry&, PresenceTransport&,
                           const ServerLimits&);

}  // namespace lanternby::net
