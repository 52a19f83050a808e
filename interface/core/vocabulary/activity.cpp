/*
 * Holds the texts and glyphs of the activity kinds and turns a typed detail into a phrase.
 * activityPhrase() trims the detail, stripActivityPrefix() takes repeated lead words off it by
 * running stripOnce() up to three times, and the rest is paired with the row's verb and
 * preposition. Kinds whose row has no preposition pass through unstripped. The functions share one
 * constant table and change no state.
 */
#include "activity.h"

#include <vector>

#include "common/text.h"

namespace lanternby {

namespace {

// Table rows keep spans over these arrays, not copies, so the arrays need static storage.
constexpr std::string_view kWorkGlyph[] = {"M5 5.9h14v9.2H5z", "M2.8 18.1h18.4"};
constexpr std::string_view kStudyGlyph[] = {"M4.2 13.9h15.5v3.5H4.2z", "M7.4 13.9v3.5",
                                            "M5.8 10.3h14v3.5h-14z",   "M9 10.3v3.5",
                                            "M4.9 6.7h13.3v3.5H4.9z",  "M8.1 6.7v3.5"};
constexpr std::string_view kReadGlyph[] = {
    "M12 7C10.4 5.7 8.5 5 6 5v12c2.5 0 4.4.7 6 2 1.6-1.3 3.5-2 6-2V5c-2.5 0-4.4.7-6 2Z", "M12 7v12"};
constexpr std::string_view kWriteGlyph[] = {
    "M4 20l4.6-1.2L20 7.4a2 2 0 0 0 0-2.8l-.6-.6a2 2 0 0 0-2.8 0L5.2 15.4 4 20Z"};
constexpr std::string_view kHereGlyph[] = {"M4.4 9.4h11.2V15a4.6 4.6 0 0 1-4.6 4.6H9A4.6 4.6 0 0 1 4.4 15z",
                                           "M15.6 11h1.6a2.4 2.4 0 0 1 0 4.8h-1.6", "M8.2 6.2c.7-.8.7-1.5 0-2.3",
                                           "M11.8 6.2c.7-.8.7-1.5 0-2.3"};

// Rows must stand in the order of the ActivityKind values, because activityTable() uses the value
// as the index and does not look at the kind field.
const std::array<ActivityRow, 5> kTable = {{
    {ActivityKind::Work, "work", "Work", "working", "on", "working on", "What are you working on?", "side project",
     kWorkGlyph},
    {ActivityKind::Study, "study", "Study", "studying", std::nullopt, "studying", "What are you studying?",
     "thermodynamics", kStudyGlyph},
    {ActivityKind::Read, "read", "Read", "reading", std::nullopt, "reading", "What are you reading?", "Dune",
     kReadGlyph},
    {ActivityKind::Write, "write", "Write", "writing", std::nullopt, "writing", "What are you writing?",
     "a sci-fi short story", kWriteGlyph},
    {ActivityKind::Here, "here", "Just here", "just here", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
     kHereGlyph},
}};

// Lower-case letters as the stripping rule reads them: ASCII and Latin-1 (the plan texts people
// type in the languages the interface is written for).
bool isLowerCaseLetterOrDigit(char32_t c) {
  // 0xDF to 0xFF is the Latin-1 block of small letters, except 0xF7, which is the division sign.
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 0xDF && c <= 0xFF && c != 0xF7);
}

// One stripping pass; returns whether it changed the text.
bool stripOnce(const ActivityRow& row, std::string& text) {
  // Requires a row with a preposition; stripActivityPrefix() returns early for the others.
  std::string preposition(*row.detailPreposition);
  // For work these are "working on " and "work on ".
  const std::string candidates[] = {std::string(row.verb) + " " + preposition + " ",
                                    text::asciiLower(row.label) + " " + preposition + " "};
  // Lowering ASCII letters keeps the byte count, so a length matched here can be erased from the
  // original text, whose own case survives.
  std::string lowered = text::asciiLower(text);
  for (const std::string& candidate : candidates) {
    if (lowered.starts_with(candidate)) {
      text.erase(0, candidate.size());
      return true;
    }
  }
  std::string bare = preposition + " ";
  if (lowered.starts_with(bare) && text.size() > bare.size()) {
    // Four bytes are enough to hold the first UTF-8 code point, and that is the one tested.
    std::vector<char32_t> next = text::codePoints(std::string_view(text).substr(bare.size(), 4));
    // "on my thesis" loses its "on", but "On Writing" keeps it, since a capital suggests a title.
    if (!next.empty() && isLowerCaseLetterOrDigit(next.front())) {
      text.erase(0, bare.size());
      return true;
    }
  }
  return false;
}

}  // namespace

const ActivityRow& activityTable(ActivityKind kind) { return kTable[static_cast<std::size_t>(kind)]; }

std::string stripActivityPrefix(ActivityKind kind, std::string_view input) {
  const ActivityRow& row = activityTable(kind);
  std::string text(input);
  if (!row.detailPreposition) return text;
  // "Working on working on the report" takes two passes, and the third finds nothing and ends the
  // loop.
  for (int pass = 0; pass < 3; ++pass)
    if (!stripOnce(row, text)) break;
  return text;
}

ActivityPhrase activityPhrase(ActivityKind kind, std::optional<std::string_view> detail) {
  const ActivityRow& row = activityTable(kind);
  // Trimming comes first so that a prefix after leading spaces is still found at the start.
  std::string rest = detail ? stripActivityPrefix(kind, text::trim(*detail)) : std::string();
  // Without a detail the preposition is left off too: "working", not "working on".
  if (rest.empty()) return {std::string(row.verb), std::nullopt};
  std::string lead(row.verb);
  if (row.detailPreposition) lead += " " + std::string(*row.detailPreposition);
  return {std::move(lead), std::move(rest)};
}

}  // namespace lanternby
