// The videos the media panel offers: the built-in catalogue's shelves, the link a person pastes,
// and the person's own recent videos.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "interface/platform/storage.h"

namespace lanternby::screen {

struct ScreenSelection {
  std::string videoId;
  std::string title;
  std::optional<std::string> channel;
  bool live = false;
  bool operator==(const ScreenSelection&) const = default;
};

struct CatalogueVideo {
  std::string id;       // unique in the catalogue
  std::string videoId;  // unique in the catalogue
  std::string title;
  std::optional<std::string> channel;
  bool live = false;
  ScreenSelection selection() const { return {videoId, title, channel, live}; }
};

struct Shelf {
  std::string id, label;
  std::vector<CatalogueVideo> videos;
};

class MediaCatalogue {
 public:
  // Fails with "duplicate media catalogue id <id>" or "duplicate media video id <videoId>".
  static Result<MediaCatalogue> build(std::vector<Shelf> shelves);
  static const MediaCatalogue& builtIn();

  const std::vector<Shelf>& shelves() const { return m_shelves; }
  const CatalogueVideo* find(std::string_view videoId) const;

 private:
  std::vector<Shelf> m_shelves;
};

// 11 characters of A–Z, a–z, 0–9, "_" and "-".
bool isVideoId(std::string_view text);
// The video id of a pasted link (or of a bare id), or nothing.
std::optional<std::string> parseVideoLink(std::string_view text);

inline constexpr char kRecentsKey[] = "lanternby:screen-recents:v1";
inline constexpr std::size_t kMaxRecents = 20;

struct RecentVideo {
  ScreenSelection selection;
  double playedAt = 0;  // ms since the epoch
};

// Newest first, one per video, at most 20; invalid entries are skipped.
std::vector<RecentVideo> readRecents(KeyValueStore& storage);
void recordRecent(KeyValueStore& storage, const ScreenSelection& selection, double nowMs);
// The title (cut to 160) and channel (cut to 120, empty becomes none) of a video already there.
void updateRecentDetails(KeyValueStore& storage, std::string_view videoId, std::string_view title,
                         std::optional<std::string> channel);

// The video service's medium-size poster of a video.
std::string posterUrl(std::string_view videoId);

}  // namespace lanternby::screen
