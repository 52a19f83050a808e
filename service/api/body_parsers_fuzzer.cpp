// Feeds arbitrary bytes to every API body parser, and the static path and range readers: none
// may crash, and whatever they accept must hold to their rules.

#include "service/api/body_parsers.h"
#include "service/api/conversation_bodies.h"
#include "service/api/profile_bodies.h"
#include "service/api/safety_bodies.h"
#include "service/api/moderation_bodies.h"
#include "service/api/product_events.h"
#include "service/identity/moderation_challenges.h"
#include "service/base/random.h"
#include "service/api/router.h"
#include "service/api/static_files.h"
#include "service/base/text.h"

#include <cstdlib>
#include <string_view>

using namespace lanternby;

// The fuzzer reports an abort as a crash, so each check below aborts when a parser accepts
// something its rules forbid. Refused input is a normal outcome and simply moves on to the next
// parser.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The same bytes go to every reader. The view has no terminating zero, so a reader that ran past
  // its length would leave the fuzzer's buffer.
  std::string_view input(reinterpret_cast<const char*>(data), size);

  if (auto session = parseSessionRequest(input)) {
    if (session->publicKey.size() != 32 || session->signature.size() != 64 || session->challengeId.empty())
      std::abort();
  }
  (void)challengeIdOf(input);

  if (auto profile = parseProfileRequest(input)) {
    std::size_t length = text::codePointCount(profile->displayName);
    if (length < kDisplayNameMin || length > kDisplayNameMax ||
        service_text::hasControlCharacters(profile->displayName))
      std::abort();
    // The city is not checked here; the country must be exactly two bytes when present.
    if (profile->country && profile->country->size() != 2) std::abort();
  }

  if (auto avatar = parseAvatarRequest(input)) {
    if (avatar->bytes.empty() || avatar->bytes.size() > kAvatarMaxBytes) std::abort();
  }

  // Trimming an accepted text again must change nothing, which shows that the parser returned the
  // cleaned text and not the raw one.
  if (auto message = parseSendMessageRequest(input)) {
    std::size_t length = text::codePointCount(message->text);
    if (length == 0 || length > 2000 || !isUuid(message->accountId) || !isUuid(message->clientMessageId) ||
        text::trim(message->text) != message->text)
      std::abort();
  }
  (void)parseRequestAnswer(input);
  if (auto policy = parseConversationPolicy(input); policy && *policy != "nobody" && *policy != "sharing-a-place")
    std::abort();

  // A recognised link is https, bounded, and already in the one form it is kept in.
  auto checkLink = [](const ProfileLink& link) {
    // Recognising an accepted address again must give an equal link. If it did not, a stored link
    // would change each time it was read back.
    if (!link.url.starts_with("https://") || link.url.size() > kProfileLinkUrlMax ||
        text::codePointCount(link.label) > kProfileLinkLabelMax || !isProfileLinkProvider(link.provider) ||
        recognizeLink(link.url) != link)
      std::abort();
  };
  if (auto link = recognizeLink(input)) checkLink(*link);
  if (auto links = parseProfileLinksRequest(input)) {
    if (links->size() > kProfileLinksMax) std::abort();
    for (const auto& link : *links) checkLink(link);
  }
  (void)parseProfileHistoryRequest(input);
  if (auto moderation = parseModerationChallengeRequest(input)) {
    // What is accepted always makes a signed text the clients take: ASCII, colon-separated.
    ModerationChallenge challenge{"c", "a", *moderation, {}, 1};
    std::string text = moderationText(challenge, "n");
    if (text.size() > 2048 || !isUuid(moderation->targetId)) std::abort();
    // Where char is signed, bytes from 0x80 up are negative and are caught by the first
    // comparison; where it is unsigned, by the second. Spaces are refused too.
    for (char c : text)
      if (c <= 0x20 || c >= 0x7F) std::abort();
    bool timed = moderation->action == "message-mute" || moderation->action == "suspension";
    // A duration must be there for the two timed actions and absent for all others.
    if (timed != moderation->duration.has_value()) std::abort();
    // The two sides are equal exactly when the rule is broken: a profile reset without fields, or
    // another action with some.
    if ((moderation->action == "profile-reset") == moderation->fields.empty()) std::abort();
    if (text::codePointCount(moderation->note) > kModerationNoteMax) std::abort();
  }

  if (auto event = parseProductEvent(input)) {
    bool carries = event->event == "screen video selected" || event->event == "screen playback started";
    // A source must come with these two events and with no other, and a shelf may only accompany
    // the source "catalogue".
    if (carries != event->source.has_value() || (event->shelf && event->source != "catalogue")) std::abort();
  }

  // A mute that silences neither reactions nor room messages would do nothing, so it must not be
  // accepted.
  if (auto mute = parseMuteRequest(input); mute && !mute->reactions && !mute->roomMessages) std::abort();
  if (auto report = parseReportRequest(input)) {
    if (!isUuid(report->accountId) || text::codePointCount(report->note) > kReportNoteMax ||
        text::trim(report->note) != report->note || (report->roomMessageId && report->conversationMessageId))
      std::abort();
  }

  // Looks for a slash followed by two dots anywhere in the result, so a path that climbs out of
  // the root aborts, and so would a name that merely begins with two dots.
  if (auto path = resolveStaticPath("/srv/web", input)) {
    if (path->string().find("/..") != std::string::npos) std::abort();
  }
  // The file is taken to be 1000 bytes long. A partial range must be non-empty and end inside it:
  // offset 990 with length 10 just fits, length 11 does not.
  ByteRange range;
  if (parseRange(input, 1000, range) == RangeRequest::Partial &&
      (range.length == 0 || range.offset + range.length > 1000))
    std::abort();
  (void)decodePathSegment(input);
  return 0;
}
