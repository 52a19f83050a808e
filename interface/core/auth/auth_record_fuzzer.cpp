// libFuzzer: the answers of the authentication exchange and of the API, read as the client reads
// them (response body, session record, account, ISO 8601 instants).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "account.h"
#include "interface/core/api/response_body.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  lanternby::Json body = lanternby::readResponseBody(text);
  if (!body.is_object()) std::abort();
  (void)lanternby::serviceErrorText(body);
  if (auto session = lanternby::readAuthSession(body)) {
    if (session->accessToken.empty() || session->account.id.empty() || !std::isfinite(session->expiresAtMs))
      std::abort();
    (void)lanternby::writeJson(session->raw);
  }
  if (auto account = lanternby::readAccount(body)) {
    auto normalised = lanternby::normaliseAccount(*account, [](std::string_view a) { return std::string(a) + "/"; });
    (void)lanternby::writeJson(normalised.raw);
  }
  if (auto instant = lanternby::parseIsoInstant(text); instant && !std::isfinite(*instant)) std::abort();
  return 0;
}
