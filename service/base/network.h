#pragma once

// The network a client address belongs to, for limits that people behind one network share:
// the /24 of an IPv4 address, the /64 of an IPv6 one (one household or one provider's customer).

#include <string>
#include <string_view>

namespace lanternby {

// "203.0.113.0/24", "2001:db8:1:2::/64"; an IPv4 address mapped into IPv6 counts as IPv4.
// A text that is no address is its own network.
std::string networkOf(std::string_view address);

}  // namespace lanternby
