// The room's sound panel: a small popover under the top bar's sound button with one fader per
// source — the shared screen (while one plays), the room music (when the room has some), the
// sounds, and on request one per sound — and the hush: one click on the button silences
// whatever is audible and the next brings exactly that back.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "audio_channel.h"
#include "interface/core/ui/region.h"
#include "product_events.h"
#include "room_music.h"
#include "sound_player.h"
#include "sound_preferences.h"

namespace lanternby::sound {

// Slider positions (0–100) and levels (0–1): the perceptual scale is position = round(√level × 100).
int perceptualPosition(double level);
double perceptualLevel(int position);

class Fader;

struct SoundPanelOptions {
  NodeId root = 0;         // the panel goes in here
  NodeId soundAnchor = 0;  // the top bar's sound button
  RoomMusic* music = nullptr;
  std::function<void(bool silent)> onSilenceChange;
  ProductEventSink productActionSink;
  SoundPlayer* player = nullptr;  // the previews' player; the panel makes its own without one
};

class SoundPanel : public ui::Region {
 public:
  static constexpr double kCloseDelayMs = 320;
  static constexpr int kSnapDistance = 4;

  SoundPanel(Platform& platform, SoundPanelOptions options);
  ~SoundPanel() override;

  void setScreenChannel(AudioChannel* channel);
  void sync();
  bool isOpen() const { return m_open; }
  void toggleRoomHush();

 private:
  enum class Source { Screen, Music, Sounds };
  std::unique_ptr<Fader> makeScreenRow();
  std::unique_ptr<Fader> makeMusicRow();
  std::unique_ptr<Fader> makeSoundsRow();
  std::unique_ptr<Fader> makeCueRow(Cue cue);
  void open();
  void close();
  void scheduleClose();
  void place();
  void setTrimsOpen(bool open, bool store);
  bool soundsMuted();
  void report(const char* event);

  Platform& m_platform;
  SoundPanelOptions m_options;
  std::unique_ptr<SoundPlayer> m_ownPlayer;
  SoundPlayer& m_player;
  AudioChannel* m_channel = nullptr;
  Registration m_channelSubscription;
  std::unique_ptr<Fader> m_screenRow, m_musicRow, m_soundsRow;
  std::vector<std::unique_ptr<Fader>> m_cueRows;
  ui::Element m_rows, m_bloom, m_disclosure;
  bool m_open = false;
  bool m_trimsOpen = false;
  bool m_touchTap = false;
  std::optional<std::set<Source>> m_hushed;
  ui::Timers::Key m_closeTimer = 0;
  Registrations m_openListeners;
};

}  // namespace lanternby::sound
