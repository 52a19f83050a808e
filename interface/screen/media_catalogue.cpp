/*
 * Finds a video id in typed or pasted text, holds the catalogue of shelves, and keeps the list of
 * recently played videos as JSON in a key-value store. The recents functions share one pattern:
 * readRecents loads and checks the whole list, the caller changes it in memory, and writeRecents
 * stores it whole again. Entries that fail the checks are skipped on reading, so they disappear
 * from the store at the next write.
 */
#include "media_catalogue.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "interface/core/vocabulary/json.h"

namespace lanternby::screen {

namespace {

std::string trimmed(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \t\r\n\f\v");
  // Without this, text that is empty or all blanks would go on to substr with npos as its start.
  if (start == std::string_view::npos) return {};
  std::size_t end = text.find_last_not_of(" \t\r\n\f\v");
  return std::string(text.substr(start, end - start + 1));
}

// The first n code points.
std::string cut(std::string_view text, std::size_t n) {
  // The lead byte tells how long a code point is, so the cut never splits one: "né!" cut to 2
  // steps over 1 and then 2 bytes and returns the 3 bytes of "né". If the last sequence is
  // incomplete, at runs past the end and the whole text is returned.
  std::size_t points = 0, at = 0;
  while (at < text.size()) {
    if (points == n) return std::string(text.substr(0, at));
    unsigned char c = static_cast<unsigned char>(text[at]);
    at += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++points;
  }
  return std::string(text);
}

std::size_t codePoints(std::string_view text) {
  std::size_t points = 0;
  // Continuation bytes have the form 10xxxxxx and are not counted, so the three bytes of "né" make
  // 2.
  for (char c : text) points += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return points;
}

CatalogueVideo video(std::string id, std::string videoId, std::string title, bool live = false) {
  return {std::move(id), std::move(videoId), std::move(title), std::nullopt, live};
}

std::string lowered(std::string_view text) {
  std::string out(text);
  // tolower needs a value in the range of unsigned char; a negative char would be undefined.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The query parameter name of a query ("a=1&v=x"), percent-decoding left out: ids need none.
std::optional<std::string> queryParameter(std::string_view query, std::string_view name) {
  // Takes one pair per round, and the first match wins. For "a=1&v=x" and the name "v", "a=1" does
  // not match, four characters are removed and "v=x" gives "x". A name without "=" gives an empty
  // value.
  while (!query.empty()) {
    std::size_t end = query.find('&');
    std::string_view pair = query.substr(0, end);
    std::size_t equals = pair.find('=');
    if (pair.substr(0, equals) == name)
      return std::string(equals == std::string_view::npos ? "" : pair.substr(equals + 1));
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return std::nullopt;
}

// Empty segments are dropped, so "/watch" and "//watch/" both give just "watch".
std::vector<std::string> segments(std::string_view path) {
  std::vector<std::string> list;
  std::size_t at = 0;
  while (at < path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    if (end > at) list.emplace_back(path.substr(at, end - at));
    at = end + 1;
  }
  return list;
}

}  // namespace

bool isVideoId(std::string_view text) {
  if (text.size() != 11) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; });
}

std::optional<std::string> parseVideoLink(std::string_view input) {
  std::string text = trimmed(input);
  while (!text.empty() && (text.back() == ';' || text.back() == ',' || text.back() == '.')) text.pop_back();
  if (text.empty()) return std::nullopt;
  // A bare id is accepted before any link parsing, as it has no scheme to find.
  if (isVideoId(text)) return text;

  std::size_t scheme = text.find("://");
  // A link needs its scheme: "youtu.be/" followed by an id is refused when nothing stands before
  // it.
  if (scheme == std::string::npos) return std::nullopt;
  std::string protocol = lowered(text.substr(0, scheme));
  if (protocol != "http" && protocol != "https") return std::nullopt;
  // This and the views below point into text, which must not change from here on.
  std::string_view rest(text);
  rest.remove_prefix(scheme + 3);
  std::size_t hostEnd = rest.find_first_of("/?#");
  std::string host = lowered(rest.substr(0, hostEnd));
  if (std::size_t at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
  if (std::size_t colon = host.find(':'); colon != std::string::npos) host = host.substr(0, colon);
  if (host.rfind("www.", 0) == 0)
    host = host.substr(4);
  else if (host.rfind("m.", 0) == 0)
    host = host.substr(2);
  std::string_view afterHost = hostEnd == std::string_view::npos ? std::string_view() : rest.substr(hostEnd);
  // The fragment is cut first, since a "?" after "#" belongs to the fragment and not to the query.
  std::size_t fragment = afterHost.find('#');
  if (fragment != std::string_view::npos) afterHost = afterHost.substr(0, fragment);
  std::size_t question = afterHost.find('?');
  std::string_view path = afterHost.substr(0, question);
  std::string_view query = question == std::string_view::npos ? std::string_view() : afterHost.substr(question + 1);
  std::vector<std::string> parts = segments(path);

  std::optional<std::string> id;
  if (host == "youtu.be") {
    if (!parts.empty()) id = parts[0];
  } else if (host == "youtube.com" || host == "music.youtube.com") {
    // A watch link carries the id in its query and must have no further segments; the other forms
    // carry it in the second segment, and whatever follows is ignored.
    if (parts.size() == 1 && parts[0] == "watch") {
      id = queryParameter(query, "v");
    } else if (parts.size() >= 2 &&
               (parts[0] == "shorts" || parts[0] == "live" || parts[0] == "embed" || parts[0] == "v")) {
      id = parts[1];
    }
  }
  // The one check that all link forms pass through; a segment or parameter of the wrong length or
  // with other characters gives no id.
  if (id && isVideoId(*id)) return id;
  return std::nullopt;
}

Result<MediaCatalogue> MediaCatalogue::build(std::vector<Shelf> shelves) {
  // Both kinds of id must be unique across all shelves, not just within one. find relies on this,
  // as it returns the first entry with a video id.
  std::set<std::string> ids, videoIds;
  for (const Shelf& shelf : shelves)
    for (const CatalogueVideo& entry : shelf.videos) {
      if (!ids.insert(entry.id).second) return makeError("duplicate media catalogue id " + entry.id);
      if (!videoIds.insert(entry.videoId).second) return makeError("duplicate media video id " + entry.videoId);
    }
  MediaCatalogue catalogue;
  catalogue.m_shelves = std::move(shelves);
  return catalogue;
}

// Built on the first call and shared from then on, so the reference, and pointers that find
// returns from it, last until the program ends. The list goes through build and so obeys the same
// rule on duplicates.
const MediaCatalogue& MediaCatalogue::builtIn() {
  // Only videos whose ids are known to be right are listed; a shelf without videos is not shown.
  static const MediaCatalogue catalogue =
      build(
          {
              {"lofi",
               "Lofi",
               {video("lofi-classic-live", "X4VbdwhkE10", "Classic lofi", true),
                video("lofi-synthwave-live", "4xDzrJKXOOY", "Synthwave radio", true)}},
              {"nature", "Nature", {video("nature-forest-rain", "SnUBb-FAlCY", "Forest rain")}},
              {"firelight", "Firelight", {video("firelight-fireplace", "L_LUpnjgPso", "Fireplace")}},
              {"journeys", "Journeys", {video("journey-glacier-express", "rbW4-x6vJmk", "Glacier Express in winter")}},
          })
          .value();
  return catalogue;
}

// The pointer leads into this catalogue and must not outlive it; null means that no shelf has the
// video.
const CatalogueVideo* MediaCatalogue::find(std::string_view videoId) const {
  for (const Shelf& shelf : m_shelves)
    for (const CatalogueVideo& entry : shelf.videos)
      if (entry.videoId == videoId) return &entry;
  return nullptr;
}

std::vector<RecentVideo> readRecents(KeyValueStore& storage) {
  std::vector<RecentVideo> list;
  std::optional<std::string> text = storage.get(kRecentsKey);
  // A missing key, unreadable JSON and a value that is not an array all count as an empty list.
  if (!text) return list;
  std::optional<Json> value = parseJson(*text);
  if (!value || !value->is_array()) return list;
  std::set<std::string> seen;
  for (const Json& entry : *value) {
    // The cap counts accepted entries, so skipped ones take no place.
    if (list.size() == kMaxRecents) break;
    if (!entry.is_object()) continue;
    std::optional<std::string> videoId = jsonText(entry, "videoId");
    std::optional<std::string> title = jsonText(entry, "title");
    auto playedAt = entry.find("playedAt");
    auto live = entry.find("live");
    auto channel = entry.find("channel");
    if (!videoId || !isVideoId(*videoId) || !title) continue;
    std::string cleanTitle = trimmed(*title);
    // A title over 160 code points drops the entry, whereas a long channel is merely shortened
    // further down.
    if (cleanTitle.empty() || codePoints(cleanTitle) > 160) continue;
    if (playedAt == entry.end() || !playedAt->is_number()) continue;
    if (live == entry.end() || !live->is_boolean()) continue;
    // The key must be there even when the channel is unknown, in which case it holds null, as
    // writeRecents stores it.
    if (channel == entry.end() || !(channel->is_null() || channel->is_string())) continue;
    // Comes after the other checks, so that a malformed entry does not block a later good one for
    // the same video; the first good one is kept.
    if (!seen.insert(*videoId).second) continue;
    RecentVideo recent;
    recent.selection = {*videoId, cleanTitle, std::nullopt, live->get<bool>()};
    if (channel->is_string()) {
      std::string cleanChannel = cut(trimmed(channel->get<std::string>()), 120);
      if (!cleanChannel.empty()) recent.selection.channel = cleanChannel;
    }
    recent.playedAt = playedAt->get<double>();
    list.push_back(std::move(recent));
  }
  // Newest first; entries with equal times keep their stored order.
  std::stable_sort(list.begin(), list.end(),
                   [](const RecentVideo& a, const RecentVideo& b) { return a.playedAt > b.playedAt; });
  return list;
}

namespace {
// Writes the keys that readRecents requires, with an explicit null for no channel. The result of
// set is dropped, so callers do not learn of a failed write.
void writeRecents(KeyValueStore& storage, const std::vector<RecentVideo>& list) {
  Json out = Json::array();
  for (const RecentVideo& recent : list)
    out.push_back({{"videoId", recent.selection.videoId},
                   {"title", recent.selection.title},
                   {"channel", recent.selection.channel ? Json(*recent.selection.channel) : Json(nullptr)},
                   {"live", recent.selection.live},
                   {"playedAt", recent.playedAt}});
  (void)storage.set(kRecentsKey, writeJson(out));
}
}  // namespace

void recordRecent(KeyValueStore& storage, const ScreenSelection& selection, double nowMs) {
  // The new entry goes first and any older one for the same video is left out below, so playing a
  // video again moves it to the front. As the rest arrives newest first, the oldest falls off when
  // the cap is reached.
  std::vector<RecentVideo> list{{selection, nowMs}};
  for (RecentVideo& recent : readRecents(storage))
    if (recent.selection.videoId != selection.videoId && list.size() < kMaxRecents) list.push_back(std::move(recent));
  writeRecents(storage, list);
}

void updateRecentDetails(KeyValueStore& storage, std::string_view videoId, std::string_view title,
                         std::optional<std::string> channel) {
  // A blank title leaves the entry as it was, channel included. Cutting to 160 keeps the title
  // within what readRecents accepts.
  std::string cleanTitle = cut(trimmed(title), 160);
  if (cleanTitle.empty()) return;
  std::vector<RecentVideo> list = readRecents(storage);
  bool found = false;
  for (RecentVideo& recent : list) {
    if (recent.selection.videoId != videoId) continue;
    found = true;
    recent.selection.title = cleanTitle;
    // Here a missing or blank channel clears the stored one. The time of play is left alone, so
    // the order of the list does not change.
    std::string cleanChannel = channel ? cut(trimmed(*channel), 120) : std::string();
    recent.selection.channel = cleanChannel.empty() ? std::nullopt : std::optional<std::string>(cleanChannel);
  }
  // A video that is not in the list causes no write.
  if (found) writeRecents(storage, list);
}

std::string posterUrl(std::string_view videoId) {
  // The id goes in unescaped, which suits ids that isVideoId accepts, as their characters need no
  // escaping in a URL.
  return "https://i.ytimg.com/vi/" + std::string(videoId) + "/mqdefault.jpg";
}

}  // namespace lanternby::screen
