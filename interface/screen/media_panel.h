// The media panel: the glass dialog under the screen trigger. It shows what the screen holds and
// its controls (volume, mute, play or pause, off, seek), the switch that shares what the person
// watches with the room, shelves of videos (their recent ones and the catalogue), and a field to
// paste a link. It plays nothing itself: it reports choices to the screen player and shows the
// state it is given.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "interface/core/ui/region.h"
#include "interface/sound/product_events.h"
#include "audio_state.h"
#include "media_catalogue.h"

namespace lanternby::screen {

using sound::VideoOrigin;

inline constexpr char kSharingNoteKey[] = "lanternby:open-watching-note:v1";
inline constexpr char kLinkRefused[] = "Paste a link to a single YouTube video.";

struct MediaPanelActions {
  std::function<void(const ScreenSelection&, const VideoOrigin&)> onSelect;
  std::function<void()> onPlayPause;
  std::function<void(double value, double valueToRestore)> onVolume;
  std::function<void()> onMuteToggle;
  std::function<void(bool)> onSharingChange;
  std::function<void(const std::string& videoId, const std::string& title, std::optional<std::string> channel)>
      onLinkDetails;
  std::function<void(double seconds)> onSeek;
  std::function<void()> onOff;
  std::function<void()> onClose;
  std::function<void()> onSettle;
};

// "m:ss", or "h:mm:ss" from one hour; seconds rounded, never negative.
std::string formatPlayTime(double seconds);

class MediaPanel : public ui::Region {
 public:
  static constexpr double kDetailsLimitMs = 8000;

  // The panel goes into parent; anchor is the trigger it drops from.
  MediaPanel(Platform& platform, NodeId parent, NodeId anchor, MediaPanelActions actions,
             const MediaCatalogue& catalogue = MediaCatalogue::builtIn());
  ~MediaPanel() override;

  ui::Element element() const { return root(); }
  bool isOpen() const { return m_open; }
  void open();
  void focusFirst();
  void close();
  void setSelection(const std::optional<ScreenSelection>& selection);
  void setPlaying(bool playing);
  void setPlaybackAvailable(bool available, std::string reason = "Play unavailable");
  void setVolume(const AudioLevels& levels);
  void setProgress(double position, double duration);
  void setShared(bool shared);
  void setProviderNotice(const std::optional<std::string>& notice);
  void recordPlayed(const ScreenSelection& selection);
  bool holdsOpen() const { return m_typing; }

 private:
  void renderShelves();
  void selectShelf(const std::string& id, bool focus);
  void place();
  void submitLink();
  void lookUpDetails(const std::string& videoId);
  void showPlayControl();
  void showSeek();
  void seekBy(double seconds);
  double seekFractionAt(double clientX);

  Platform& m_platform;
  NodeId m_anchor;
  MediaPanelActions m_actions;
  const MediaCatalogue& m_catalogue;
  Liveness m_liveness;

  ui::Element m_now, m_poster, m_title, m_live, m_mute, m_range, m_play, m_playIcon, m_pauseIcon;
  ui::Element m_seek, m_seekFill, m_seekText, m_notice, m_switch, m_note, m_chips, m_rows, m_field, m_status;
  std::unique_ptr<ui::Region> m_shelfView;

  bool m_open = false;
  bool m_typing = false;
  bool m_playing = false;
  bool m_available = true;
  std::string m_unavailableReason = "Play unavailable";
  bool m_shared = true;
  std::optional<ScreenSelection> m_selection;
  std::string m_shelf;
  std::optional<double> m_volumeBeforeDrag;
  AudioLevels m_levels;
  double m_position = 0, m_duration = 0;
  std::optional<double> m_seekDrag;  // the fraction shown while dragging
  Registrations m_openListeners;
};

}  // namespace lanternby::screen
