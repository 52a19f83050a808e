/*
 * Sends one HTTP request at a time through libcurl and returns the status and body, or an error
 * text. create sets up the library and proves that a handle can be made before it hands out a
 * client. Each send then uses its own handle and header list, so the user agent is the only client
 * state it reads.
 */
#include "http_client.h"

#include <mutex>

#include <curl/curl.h>

namespace lanternby::host {
namespace {

// libcurl may call this many times per response, and takes any return value other than the full
// byte count as a failed write.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// The static runs the setup once, even with several threads, and keeps a failure for later calls
// too.
CURLcode initialiseLibraryOnce() {
  static CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  return result;
}

}  // namespace

ErrorOr<std::unique_ptr<HttpClient>> HttpClient::create(std::string userAgent) {
  if (CURLcode code = initialiseLibraryOnce(); code != CURLE_OK)
    return Error{std::string("failed to build auth client: ") + curl_easy_strerror(code)};
  CURL* probe = curl_easy_init();
  if (!probe) return Error{"failed to build auth client: the HTTP library could not create a handle"};
  curl_easy_cleanup(probe);
  return std::unique_ptr<HttpClient>(new HttpClient(std::move(userAgent)));
}

ErrorOr<HttpResponse> HttpClient::send(const HttpRequest& request) const {
  CURL* handle = curl_easy_init();
  if (!handle) return Error{"the HTTP library could not create a handle"};
  HttpResponse response;
  curl_slist* headers = nullptr;
  for (auto& [name, value] : request.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());

  curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, m_userAgent.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &response.body);
  if (request.method == "POST" || !request.body.empty()) {
    // libcurl keeps this pointer without copying, so the body must live until the transfer ends.
    // The explicit size lets it contain zero bytes.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.c_str());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  // For a PUT with a body, this replaces only the verb of the POST set up above.
  if (request.method != "GET" && request.method != "POST")
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());

  CURLcode code = curl_easy_perform(handle);
  // A 404 still counts as CURLE_OK, so callers must check the status themselves.
  if (code == CURLE_OK) curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
  // The list is freed only now because the transfer reads it; both outcomes pass through here.
  curl_slist_free_all(headers);
  curl_easy_cleanup(handle);
  if (code != CURLE_OK) return Error{curl_easy_strerror(code)};
  return response;
}

}  // namespace lanternby::host
