/*
 * Downloads one URL into memory with libcurl, within a size limit and with optional progress
 * reports. get sets up a handle and blocks in curl_easy_perform, while onBody collects the answer
 * and onProgress watches for an abort. Both callbacks share a Transfer on get's stack, and the
 * reason for stopping is worked out from it once the transfer is over. abortAll sets an atomic
 * flag that stops running transfers and makes later calls to get fail at once.
 */
#include "curl_release_fetcher.h"

#include <curl/curl.h>

#include <mutex>

#include "release_manifest.h"

namespace lanternby::update {
namespace {

// Callback state for one call of get. The pointers are borrowed and must outlive
// curl_easy_perform; progress may be null, and so may the functions in it.
struct Transfer {
  CURL* curl;
  std::string body;
  std::size_t limit;
  const FetchProgress* progress;
  const std::atomic<bool>* aborted;
  bool started = false;
  bool overLimit = false;
};

// libcurl treats a return value other than the length it passed as a failure and ends the
// transfer, so returning 0 is how this callback refuses a body.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::size_t length = size * count;
  if (!transfer->started) {
    transfer->started = true;
    long status = 0;
    curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) return 0;  // not the file: the status is reported, not the body
    // Stays -1 when the server announces no length; started is then told nullopt.
    curl_off_t announced = -1;
    curl_easy_getinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced > static_cast<curl_off_t>(transfer->limit)) {
      transfer->overLimit = true;
      return 0;
    }
    if (transfer->progress && transfer->progress->started)
      transfer->progress->started(announced >= 0 ? std::optional<std::uint64_t>(announced) : std::nullopt);
  }
  // The announced length may be absent, so the bytes received are counted too: with a limit of 100
  // and 90 held, a piece of 20 is refused before it is appended.
  if (transfer->body.size() + length > transfer->limit) {
    transfer->overLimit = true;
    return 0;
  }
  transfer->body.append(data, length);
  if (transfer->progress && transfer->progress->received) transfer->progress->received(length);
  return length;
}

// libcurl also calls this while no data arrives, so an abort takes effect on a stalled connection.
// A nonzero return ends the transfer with CURLE_ABORTED_BY_CALLBACK.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->aborted->load() ? 1 : 0;
}

}  // namespace

CurlReleaseFetcher::CurlReleaseFetcher(std::string userAgent) : m_userAgent(std::move(userAgent)) {
  // The flag is shared by all fetchers, so the process-wide libcurl setup runs once however many
  // are constructed.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Result<std::string> CurlReleaseFetcher::get(const std::string& url, std::chrono::milliseconds timeout,
                                            std::size_t limit, const FetchProgress* progress) {
  if (!isAllowedReleaseUrl(url)) return Error{"not an https address (or http on this machine): " + url};
  if (m_aborted) return Error{"the application is closing"};
  CURL* curl = curl_easy_init();
  if (!curl) return Error{"the HTTP library cannot start"};
  Transfer transfer{curl, {}, limit, progress, &m_aborted};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, m_userAgent.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https,http");
  // Plain http is accepted for the first address only; a redirect to it fails.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  // Keeps libcurl from using signals for its timeouts, which matters in a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
  // A timeout of zero or less sets no overall limit; the connect and stall limits still apply.
  if (timeout.count() > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  // A transfer that stalls for a minute is given up.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  // libcurl calls the progress function only when NOPROGRESS is off.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);

  // The order of these checks matters. A body refused by onBody also makes code a write error, so
  // the size limit and the HTTP status are reported before the general failure. Status 0 means no
  // answer came, which leaves the explanation to code.
  if (transfer.overLimit) return Error{"the answer is larger than " + std::to_string(limit) + " bytes"};
  if (status != 0 && status != 200) return Error{"the release host answered " + std::to_string(status)};
  if (code == CURLE_ABORTED_BY_CALLBACK) return Error{"the application is closing"};
  if (code != CURLE_OK) return Error{std::string("the release host cannot be reached: ") + curl_easy_strerror(code)};
  // An empty 200 answer never calls onBody.
  if (!transfer.started && progress && progress->started) progress->started(0);
  return std::move(transfer.body);
}

}  // namespace lanternby::update
