// libFuzzer: every frame the presence service could send goes through the one reader the client
// uses. It must never crash, and a valid frame must be a complete message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "interface/core/auth/service_address.h"
#include "server_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto frame = lanternby::presence::readServerFrame(
      text, [](std::string_view address) { return lanternby::avatarAddress(address, "https://service.test"); });
  bool hasMessage = frame.message.has_value();
  if ((frame.kind == lanternby::presence::FrameKind::Valid) != hasMessage) std::abort();
  return 0;
}
