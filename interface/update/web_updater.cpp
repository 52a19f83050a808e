/*
 * Asks the server which web build is deployed and reloads the page into it. check() builds a fresh
 * address, fetches it and passes the text to readWebBuildRecord(). A failed request or a status
 * outside 200 to 299 reaches the caller as an error, while an unusable record arrives as an empty
 * success, so callers can tell the two apart.
 */
#include "web_updater.h"

#include <cmath>

#include "interface/core/presence/presence_client.h"
#include "interface/core/vocabulary/json.h"
#include "common/text.h"

namespace lanternby::update {

namespace {

constexpr char kInvalidRecordError[] = "invalid-web-build-record";
constexpr std::size_t kLongestBuildId = 160;

// "web-version.json" beside the page, asked afresh each time.
std::string recordUrl(const PageLocation& location, double nowMs) {
  std::string_view path = location.pathname;
  // The last slash of "/app/index.html" is at index 4, so the first five characters, "/app/", are
  // kept; a path without a slash counts as the root.
  std::size_t slash = path.rfind('/');
  std::string directory = slash == std::string_view::npos ? "/" : std::string(path.substr(0, slash + 1));
  return location.origin + directory + "web-version.json?check=" + std::to_string(std::llround(nowMs));
}

class PageWebUpdater final : public WebUpdater {
 public:
  explicit PageWebUpdater(Platform& platform) : m_platform(platform) {}

  void check(std::function<void(Result<std::optional<WebBuildRecord>>)> done) override {
    HttpRequest request;
    request.url = recordUrl(m_platform.page.location(), m_platform.clock.nowMs());
    request.headers = {{"Accept", "application/json"}};
    request.noStore = true;
    request.sameOriginCredentials = true;
    auto alive = m_liveness.token();
    m_platform.http.fetch(std::move(request), [alive, done = std::move(done)](Result<HttpResponse> answer) {
      // Once the updater is destroyed an answer is dropped and done is never called.
      if (!alive.isAlive()) return;
      if (!answer) return done(answer.error());
      if (answer->status < 200 || answer->status > 299)
        return done(Error{"web-update-check-" + std::to_string(answer->status)});
      auto record = readWebBuildRecord(answer->body);
      done(record ? std::optional(std::move(record).value()) : std::nullopt);
    });
  }

  void reload() override {
    m_platform.dom.dispatchCustomEvent(kWindowTarget, presence::kWebUpdateReloadEvent, "null");
    m_platform.page.reload();
  }

 private:
  Platform& m_platform;
  Liveness m_liveness;
};

}  // namespace

Result<WebBuildRecord> readWebBuildRecord(std::string_view text) {
  auto parsed = parseJson(text);
  if (!parsed || !parsed->is_object()) return Error{kInvalidRecordError};
  auto id = jsonText(*parsed, "buildId");
  if (!id) return Error{kInvalidRecordError};
  std::string buildId(text::trim(*id));
  // Measured after trimming and in code points, so 160 letters of two bytes each still pass.
  std::size_t length = text::codePoints(buildId).size();
  if (length == 0 || length > kLongestBuildId) return Error{kInvalidRecordError};
  // Only the id is required; a missing version or generatedAt is left empty.
  return WebBuildRecord{std::move(buildId), jsonText(*parsed, "version"), jsonText(*parsed, "generatedAt")};
}

std::unique_ptr<WebUpdater> pageWebUpdater(Platform& platform) { return std::make_unique<PageWebUpdater>(platform); }

}  // namespace lanternby::update
