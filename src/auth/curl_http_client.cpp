/*
 * Sends each POST through a fresh libcurl easy handle and reports either a response or a transport
 * error. create() checks that libcurl works before handing out a client. During a transfer libcurl
 * calls back into onBody to collect the answer and onProgress to ask whether to stop. The abort
 * flag is the only state that changes after construction, and it is atomic because another thread
 * may set it.
 */
#include "curl_http_client.h"

#include <curl/curl.h>

namespace lanternby::auth {

namespace {

struct EasyHandleDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// curl_global_init is not thread-safe; it runs once, on the thread that builds the first client.
CURLcode initCurlOnce() {
  // The static keeps the first result, so a failed initialisation is reported again on later
  // calls, not retried.
  static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  return code;
}

}  // namespace

std::string hostUserAgent() { return std::string("Lanternby/") + LANTERNBY_VERSION; }

CurlHttpClient::CurlHttpClient(std::string userAgent) : m_userAgent(std::move(userAgent)) {}

Result<std::unique_ptr<CurlHttpClient>> CurlHttpClient::create(std::string userAgent) {
  if (CURLcode code = initCurlOnce(); code != CURLE_OK)
    return Error{std::string("failed to build auth client: ") + curl_easy_strerror(code)};
  // The probe handle is thrown away; it only shows that a transfer can be created.
  std::unique_ptr<CURL, EasyHandleDeleter> probe(curl_easy_init());
  if (!probe) return Error{"failed to build auth client: libcurl could not create a transfer"};
  return std::unique_ptr<CurlHttpClient>(new CurlHttpClient(std::move(userAgent)));
}

int CurlHttpClient::onProgress(void* self, long long, long long, long long, long long) {
  // A non-zero return makes libcurl end the transfer.
  return static_cast<CurlHttpClient*>(self)->m_aborted.load() ? 1 : 0;
}

size_t CurlHttpClient::onBody(char* data, size_t size, size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  // libcurl treats any other count as a write error and stops.
  return size * count;
}

HttpResult CurlHttpClient::post(const std::string& url, const std::vector<HttpHeader>& headers, std::string_view body) {
  // Nothing resets the flag, so after abortAll() every later post ends here.
  if (m_aborted) return HttpTransportError{"the request was aborted"};
  std::unique_ptr<CURL, EasyHandleDeleter> handle(curl_easy_init());
  if (!handle) return HttpTransportError{"libcurl could not create a transfer"};

  // libcurl would label a POST body as a form unless told otherwise; a request without a
  // content type of its own is sent without one.
  std::vector<std::string> lines;
  bool hasContentType = false;
  for (const HttpHeader& header : headers) {
    lines.push_back(header.name + ": " + header.value);
    hasContentType = hasContentType || curl_strequal(header.name.c_str(), "content-type");
  }
  // A header name with a colon and no value tells libcurl to leave that header out.
  if (!hasContentType) lines.emplace_back("Content-Type:");

  std::unique_ptr<curl_slist, HeaderListDeleter> headerList;
  for (const std::string& line : lines) {
    curl_slist* extended = curl_slist_append(headerList.get(), line.c_str());
    // A failed append leaves the old list untouched and still owned by headerList. After success
    // the old pointer is part of the extended list, so it must be released, not freed, before the
    // reset.
    if (!extended) return HttpTransportError{"libcurl could not build the request headers"};
    headerList.release();
    headerList.reset(extended);
  }

  HttpResponse response;
  char errorText[CURL_ERROR_SIZE] = {};
  CURL* easy = handle.get();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_USERAGENT, m_userAgent.c_str());
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  // A null pointer would make libcurl ask a read callback for the body, and an empty view may hold
  // one. The explicit size below is needed because a view has no terminator.
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlHttpClient::onBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &response.body);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
  // Worker threads: no signals for name resolution time-outs.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Progress reporting is off by default; without this line onProgress would not run and an abort
  // would go unnoticed.
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CurlHttpClient::onProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);

  CURLcode code = curl_easy_perform(easy);
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  // With no status the server never answered, which is a transport error. If a 200 arrived and the
  // connection then broke, the response is kept and marked incomplete.
  if (code != CURLE_OK && status == 0)
    return HttpTransportError{errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code))};
  response.status = status;
  response.bodyIncomplete = code != CURLE_OK;
  return response;
}

}  // namespace lanternby::auth
