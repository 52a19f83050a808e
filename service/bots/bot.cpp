/*
 * Plays a person in a room: signs in, opens a presence socket, takes a free seat, acts at random
 * for a while, leaves and later returns. Everything runs as callbacks on the client loop, from
 * arrive through connect and onMessage to chooseSeat, sit and act. m_stage says which frames and
 * timers still matter. m_epoch goes up whenever a connection is replaced or ends, which makes the
 * timers and socket callbacks of the earlier one do nothing.
 */
#include "service/bots/bot.h"

#include <algorithm>

namespace lanternby::bots {

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// A null detail or focus is left out of the frame; kind must be set.
struct ActivityIdea {
  const char* kind;
  const char* detail;
  const char* focus;
};
// Entries are picked with equal chance, so repeating a kind makes it likelier: work comes up three
// times in ten, "here" once.
constexpr ActivityIdea kActivities[] = {
    {"work", "the quarterly report", "Q3 numbers"},
    {"work", "a side project", nullptr},
    {"work", "tidying the inbox", nullptr},
    {"study", "thermodynamics", "entropy"},
    {"study", "Spanish verbs", nullptr},
    {"read", "Middlemarch", nullptr},
    {"read", "Dune", nullptr},
    {"write", "a short story", nullptr},
    {"write", "letters home", nullptr},
    {"here", nullptr, nullptr},
};

constexpr const char* kRoomLines[] = {
    "Good morning, all.",
    "Back to it.",
    "Nice and quiet in here today.",
    "Taking it one page at a time.",
    "Third coffee, anyone else?",
    "Almost done with this part.",
};

// A missing member, one that is not a string, and a parent that is no object all give empty text,
// so frames can be read without checking first.
std::string text(const Json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Bot::Bot(ClientLoop& loop, ServiceAddress service, std::string placeId, std::vector<std::string> seatIds,
         BotProfile profile, double speed, unsigned seed, Log log)
    : m_loop(loop),
      m_service(std::move(service)),
      m_placeId(std::move(placeId)),
      m_seatIds(std::move(seatIds)),
      m_profile(std::move(profile)),
      m_speed(speed),
      m_random(seed),
      m_log(std::move(log)),
      m_installation(std::make_unique<Installation>()) {}

Bot::~Bot() {
  if (m_socket) {
    m_socket->detach();
    m_socket->close();
  }
}

// Both ends are included and the pick is in milliseconds: between(2, 6) gives 2000 to 6000. The
// result is not yet scaled by m_speed.
std::chrono::milliseconds Bot::between(int lowSeconds, int highSeconds) {
  std::uniform_int_distribution<int> pick(lowSeconds * 1000, highSeconds * 1000);
  return std::chrono::milliseconds(pick(m_random));
}

// Runs work after the delay divided by m_speed, so 60 s at speed 10 becomes 6 s; m_speed must be
// above zero. The work is dropped if the epoch has moved on or the bot has stopped. The timer
// holds this, so the bot must still exist when the loop runs it.
void Bot::later(std::chrono::milliseconds delay, std::function<void()> work) {
  auto scaled = std::chrono::milliseconds(static_cast<long long>(static_cast<double>(delay.count()) / m_speed));
  unsigned epoch = m_epoch;
  m_loop.after(scaled, [this, epoch, work = std::move(work)] {
    if (epoch == m_epoch && m_stage != Stage::Stopped) work();
  });
}

void Bot::start(std::chrono::milliseconds delay) {
  m_wantSeat = true;
  later(delay, [this] { arrive(); });
}

// Returns true with m_session and m_me ready for use. False has two meanings that arrive tells
// apart by m_stage: a failed request may be tried again, while an account that is still not active
// after onboarding sets Stopped.
bool Bot::ensureSession() {
  // Tokens last an hour; take a new one well before that.
  if (m_session && std::chrono::steady_clock::now() - m_sessionTakenAt < 45min) return true;
  m_session.reset();
  auto session = signIn(m_service, *m_installation);
  if (!session) {
    m_log(m_profile.name + ": sign-in failed (" + session.error().code + ")");
    return false;
  }
  // An account that is not active yet gets its profile saved first, and the account in that answer
  // is what the second check looks at.
  if (text(session->account, "status") != "active") {
    auto account = saveProfile(m_service, session->accessToken, m_profile.name, m_profile.city, m_profile.country);
    if (!account) {
      m_log(m_profile.name + ": onboarding failed (" + account.error().code + ")");
      return false;
    }
    session->account = *account;
  }
  if (text(session->account, "status") != "active") {
    m_log(m_profile.name + ": the account is " + text(session->account, "status"));
    m_stage = Stage::Stopped;
    return false;
  }
  // The id has to be read before the session is moved away on the next line.
  m_me = text(session->account, "id");
  m_session = std::move(*session);
  m_sessionTakenAt = std::chrono::steady_clock::now();
  return true;
}

void Bot::arrive() {
  if (m_stage == Stage::Stopped) return;
  if (!ensureSession()) {
    if (m_stage == Stage::Stopped) return;
    ++m_failures;
    // The failure is counted first, so the pauses are 10, 20, 40 and then 60 seconds, before
    // scaling by m_speed.
    later(std::chrono::seconds(std::min(5 << std::min(m_failures, 4), 60)), [this] { arrive(); });
    return;
  }
  connect();
}

void Bot::connect() {
  // Raised before the old socket is closed, so whatever that socket still reports is ignored.
  // m_seatId is kept on purpose: the welcome branch uses it to return to the same seat.
  ++m_epoch;
  if (m_socket) {
    m_socket->detach();
    m_socket->close();
  }
  m_stage = Stage::Connecting;
  m_occupants.clear();
  m_hiddenSeats.clear();
  unsigned epoch = m_epoch;
  m_socket = PresenceSocket::connect(m_loop, m_service.host, m_service.port,
                                     {[this, epoch] {
                                        if (epoch != m_epoch) return;
                                        send({{"t", "authenticate"},
                                              {"accessToken", m_session->accessToken},
                                              {"clientVersion", "0.1.10"},
                                              {"protocolVersion", 1}});
                                      },
                                      [this, epoch](const std::string& message) {
                                        if (epoch == m_epoch) onMessage(message);
                                      },
                                      [this, epoch](int code, const std::string&) {
                                        if (epoch == m_epoch) onClosed(code);
                                      }});
}

void Bot::onClosed(int code) {
  m_socket.reset();
  if (m_stage == Stage::Stopped) return;
  // In these two stages the close was expected, so the bot takes its long break instead of
  // reconnecting quickly.
  if (m_stage == Stage::Leaving || m_stage == Stage::Away) return finishLeaving();
  // Dropped: come back like the app does, with growing pauses.
  ++m_failures;
  m_stage = Stage::Connecting;
  // Must come before later, which records the current epoch; raised afterwards, it would cancel
  // the reconnect itself. The pauses are 1, 2, 4, 8 and then 15 seconds, before scaling.
  ++m_epoch;
  later(std::chrono::milliseconds(std::min(500 << std::min(m_failures, 5), 15'000)), [this] { arrive(); });
}

// Without a socket the frame is dropped silently; nothing is queued for the next connection.
void Bot::send(const Json& frame) {
  if (m_socket) m_socket->send(frame.dump());
}

void Bot::onMessage(const std::string& raw) {
  // Broken JSON gives a discarded value, which is no object, so it is ignored like any unknown
  // frame type.
  Json frame = Json::parse(raw, nullptr, false);
  if (!frame.is_object()) return;
  std::string type = text(frame, "t");

  if (type == "authenticated") {
    // Cleared here and not when the socket opens, so connections that open but never authenticate
    // keep lengthening the pauses.
    m_failures = 0;
    send({{"t", "hello"}, {"roomId", m_placeId}, {"zone", m_profile.zone}});
  } else if (type == "welcome" || type == "room-state") {
    // Both frames carry the whole room, so the old picture is replaced and not merged.
    m_occupants.clear();
    m_hiddenSeats.clear();
    bool mine = false;
    if (frame.contains("occupants") && frame["occupants"].is_array())
      for (auto& occupant : frame["occupants"]) {
        if (!occupant.is_object()) continue;
        m_occupants[text(occupant, "id")] = text(occupant, "seatId");
        if (text(occupant, "id") == m_me) mine = true;
      }
    if (frame.contains("hiddenSeats") && frame["hiddenSeats"].is_array())
      for (auto& seat : frame["hiddenSeats"])
        if (seat.is_string()) m_hiddenSeats.insert(seat.get<std::string>());
    // Only the first welcome of a connection leads to a seat; later snapshots just refresh the
    // lists.
    if (type == "room-state" || m_stage != Stage::Connecting) return;
    m_stage = Stage::AtTheDoor;
    if (mine && m_seatId) {
      sit(*m_seatId);  // back after a drop or a hand-off: the seat waited
    } else if (m_wantSeat) {
      later(between(2, 6), [this] { chooseSeat(); });
    }
  } else if (type == "you-sat") {
    const Json& occupant = frame["occupant"];
    // Read before the stage changes. A repeated confirmation while seated must not start a second
    // chain of actions beside the running one.
    bool wasSeated = m_stage == Stage::Seated;
    m_seatId = text(occupant, "seatId");
    m_occupants[m_me] = *m_seatId;
    m_stage = Stage::Seated;
    if (!wasSeated) {
      // A stay that has not run out survives a reconnect, so a dropped connection does not prolong
      // it.
      if (m_seatedUntil <= std::chrono::steady_clock::now()) {
        // Dividing by m_speed gives a floating-point duration, hence the cast. A 15 minute stay at
        // speed 10 lasts 90 seconds.
        auto stay = std::chrono::duration_cast<std::chrono::steady_clock::duration>(between(8 * 60, 25 * 60) / m_speed);
        m_seatedUntil = std::chrono::steady_clock::now() + stay;
      }
      scheduleNextAction();
    }
  } else if (type == "seat-taken") {
    if (m_stage == Stage::AtTheDoor) {
      // sit noted the seat before the service agreed, so the note is withdrawn before another try.
      m_seatId.reset();
      later(between(1, 3), [this] { chooseSeat(); });
    }
  } else if (type == "sat") {
    m_occupants[text(frame["occupant"], "id")] = text(frame["occupant"], "seatId");
  } else if (type == "moved") {
    m_occupants[text(frame, "id")] = text(frame, "seatId");
  } else if (type == "left") {
    m_occupants.erase(text(frame, "id"));
    if (text(frame, "id") == m_me && m_stage == Stage::Seated) {
      m_stage = Stage::AtTheDoor;
      m_seatId.reset();
    }
  } else if (type == "hidden-seats") {
    m_hiddenSeats.clear();
    if (frame.contains("hiddenSeats") && frame["hiddenSeats"].is_array())
      for (auto& seat : frame["hiddenSeats"])
        if (seat.is_string()) m_hiddenSeats.insert(seat.get<std::string>());
  } else if (type == "stood") {
    if (m_stage == Stage::Leaving) {
      if (m_socket) m_socket->close();
    }
  } else if (type == "error") {
    std::string reason = text(frame, "reason");
    if (reason == "room-full" || reason == "room-closed") {
      m_log(m_profile.name + ": " + reason + ", trying again later");
      m_seatId.reset();
      // Set before closing so that onClosed goes to finishLeaving and its break of minutes, not to
      // the quick reconnect.
      m_stage = Stage::Away;
      if (m_socket) m_socket->close();
    }
  } else if (type == "room-removed") {
    m_seatId.reset();
    m_stage = Stage::Away;
    if (m_socket) m_socket->close();
  } else if (type == "auth-required") {
    // Dropping the session makes ensureSession sign in again even if the token is younger than 45
    // minutes.
    m_session.reset();
    if (m_socket) m_socket->close();  // the close reconnects with a new token
  } else if (type == "server-handoff") {
    long long wait = frame.contains("retryAfterMs") && frame["retryAfterMs"].is_number()
                         ? std::clamp<long long>(frame["retryAfterMs"].get<long long>(), 0, 5'000)
                         : 0;
    unsigned epoch = m_epoch;
    // Uses the loop directly because later would divide the service's wait by m_speed, so the
    // epoch and stage are checked by hand. If the socket drops first, onClosed raises the epoch
    // and reconnects in its place.
    m_loop.after(std::chrono::milliseconds(wait), [this, epoch] {
      if (epoch == m_epoch && m_stage != Stage::Stopped && m_stage != Stage::Leaving) arrive();
    });
  } else if (type == "account-banned" || type == "account-deleted" || type == "profile-reset-required" ||
             type == "upgrade-required") {
    m_log(m_profile.name + ": stopped by the service (" + type + ")");
    // Stopped comes before the close so that onClosed does not reconnect. A pending leaveForGood
    // is answered here, since finishLeaving will not run.
    m_stage = Stage::Stopped;
    if (m_socket) m_socket->close();
    if (m_onLeft) std::exchange(m_onLeft, nullptr)();
  }
}

void Bot::chooseSeat() {
  // Checked again because the stage may have changed while the timer waited.
  if (m_stage != Stage::AtTheDoor || !m_wantSeat) return;
  std::vector<std::string> free;
  for (auto& seatId : m_seatIds) {
    bool taken = m_hiddenSeats.count(seatId) != 0;
    for (auto& [person, seat] : m_occupants)
      if (seat == seatId) taken = true;
    if (!taken) free.push_back(seatId);
  }
  // Leave a couple of seats for the people trying the app.
  if (free.size() <= 2) {
    m_log(m_profile.name + ": the room is nearly full, waiting at the door");
    later(between(60, 120), [this] { chooseSeat(); });
    return;
  }
  // At least three seats are free here, so size() - 1 cannot wrap around.
  std::uniform_int_distribution<std::size_t> pick(0, free.size() - 1);
  m_activity = randomActivity();
  m_presence = "here";
  sit(free[pick(m_random)]);
}

void Bot::sit(const std::string& seatId) {
  // Noted before the service answers: you-sat overwrites it with the confirmed seat and seat-taken
  // clears it. The activity is kept over a reconnect and is null after finishLeaving, when a new
  // one is drawn.
  m_seatId = seatId;
  if (m_activity.is_null()) m_activity = randomActivity();
  send({{"t", "sit"}, {"seatId", seatId}, {"activity", m_activity}, {"presence", m_presence}});
}

Json Bot::randomActivity() {
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kActivities) - 1);
  const ActivityIdea& idea = kActivities[pick(m_random)];
  Json activity = {{"kind", idea.kind}, {"source", "manual"}};
  if (idea.detail) activity["detail"] = idea.detail;
  if (idea.focus) activity["focus"] = idea.focus;
  return activity;
}

void Bot::scheduleNextAction() {
  later(between(45, 120), [this] { act(); });
}

// One step of the chain that scheduleNextAction continues. Returning early ends the chain until
// the next you-sat starts another.
void Bot::act() {
  if (m_stage != Stage::Seated) return;
  if (std::chrono::steady_clock::now() >= m_seatedUntil) return beginLeaving(false);
  std::uniform_int_distribution<int> percent(0, 99);
  int roll = percent(m_random);
  // Out of 100 rolls, 30 change the activity, 15 step away, 15 greet the room, 15 react to one
  // person, 10 send a line, and 15 do nothing.
  if (roll < 30) {
    m_activity = randomActivity();
    send({{"t", "activity"}, {"activity", m_activity}});
  } else if (roll < 45) {
    if (m_presence == "here") {
      m_presence = "away";
      send({{"t", "presence"}, {"state", "away"}});
      later(between(60, 180), [this] {
        if (m_stage != Stage::Seated || m_presence != "away") return;
        m_presence = "here";
        send({{"t", "presence"}, {"state", "here"}});
      });
    }
  } else if (roll < 60) {
    send({{"t", "react"}, {"to", nullptr}, {"kind", "hello"}});
  } else if (roll < 75) {
    std::vector<std::string> others;
    for (auto& [person, seat] : m_occupants)
      if (person != m_me) others.push_back(person);
    // With nobody else in the room the pick below would have no valid range.
    if (!others.empty()) {
      static constexpr const char* kinds[] = {"hello", "love", "keep"};
      std::uniform_int_distribution<std::size_t> who(0, others.size() - 1), kind(0, 2);
      send({{"t", "react"}, {"to", others[who(m_random)]}, {"kind", kinds[kind(m_random)]}});
    }
  } else if (roll < 85) {
    std::uniform_int_distribution<std::size_t> line(0, std::size(kRoomLines) - 1);
    send({{"t", "room-message"}, {"text", kRoomLines[line(m_random)]}});
  }
  scheduleNextAction();
}

// "Say bye", stand 900 ms later (as the app does), then disconnect and come back later.
void Bot::beginLeaving(bool forGood) {
  if (m_stage == Stage::Seated) send({{"t", "react"}, {"to", nullptr}, {"kind", "bye"}});
  bool wasConnected = m_socket && m_socket->isOpen();
  m_stage = Stage::Leaving;
  m_wantSeat = !forGood;
  // With no open connection there is nobody to tell, so the goodbye is skipped.
  if (!wasConnected) return finishLeaving();
  unsigned epoch = m_epoch;
  // Not scaled by m_speed. If the socket drops meanwhile, finishLeaving raises the epoch and no
  // stand frame is sent.
  m_loop.after(forGood ? 300ms : 900ms, [this, epoch] {
    if (epoch != m_epoch) return;
    send({{"t", "stand"}});
  });
}

// Every departure ends here, whether for a break or for good. m_onLeft decides which: when set,
// the bot stops and reports; otherwise it comes back after 2 to 6 minutes, scaled.
void Bot::finishLeaving() {
  if (m_socket) {
    m_socket->detach();
    m_socket->close();
    m_socket.reset();
  }
  // Cancels the timers of the visit, and so must come before the return is scheduled below.
  ++m_epoch;
  m_seatId.reset();
  m_activity = nullptr;
  m_presence = "here";
  if (m_onLeft) {
    m_stage = Stage::Stopped;
    // The callback is taken out of the member before it runs, so it runs only once.
    std::exchange(m_onLeft, nullptr)();
    return;
  }
  m_stage = Stage::Away;
  m_wantSeat = true;
  later(between(2 * 60, 6 * 60), [this] { arrive(); });
}

void Bot::leaveForGood(std::function<void()> done) {
  if (m_stage == Stage::Stopped) return done();
  // Stored before either path, because finishLeaving looks at it; a break already under way thus
  // becomes final. If no socket is open, done runs before this method returns.
  m_onLeft = std::move(done);
  if (!m_socket || !m_socket->isOpen()) return finishLeaving();
  beginLeaving(true);
}

}  // namespace lanternby::bots
