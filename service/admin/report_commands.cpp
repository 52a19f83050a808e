/*
 * Prints stored reports as lines of JSON and marks single reports as resolved. The caller asks
 * isReportCommand first, then runReportCommand opens a ReportStore on the given database and
 * passes it to the matching handler. Mistakes go through problem to stderr, so stdout carries only
 * results and can be piped.
 */
#include "service/admin/report_commands.h"

#include "common/text.h"
#include "service/base/clock.h"
#include "service/base/json.h"
#include "service/base/random.h"
#include "service/storage/report_store.h"

#include <cstdio>

namespace lanternby {

namespace {

// Counted in code points after trimming, not in bytes. The message in resolveReport spells the
// number out, so change both together.
constexpr std::size_t kResolutionMax = 300;

int problem(int status, const std::string& text) {
  std::fprintf(stderr, "lanternby-service admin: %s\n", text.c_str());
  return status;
}

// Evidence, its placeId and the resolution members are left out when absent, not written as null.
// A report resolved without a note still gets "resolution", as empty text.
Json reportJson(const Report& report) {
  Json json{{"id", report.id},
            {"createdAt", formatIso8601(report.createdAtMs)},
            {"reporterId", report.reporterId},
            {"targetId", report.targetId},
            {"category", report.category},
            {"note", report.note},
            {"blocked", report.blocked}};
  if (report.evidence) {
    Json evidence{
        {"kind", report.evidence->kind}, {"messageId", report.evidence->messageId}, {"text", report.evidence->text}};
    if (report.evidence->placeId) evidence["placeId"] = *report.evidence->placeId;
    json["evidence"] = std::move(evidence);
  }
  if (report.resolvedAtMs) {
    json["resolvedAt"] = formatIso8601(*report.resolvedAtMs);
    json["resolution"] = report.resolution.value_or("");
  }
  return json;
}

// One report per line, as JSON: the oldest open one first.
int listReports(const std::vector<std::string>& words, ReportStore& reports) {
  bool all = words.size() == 2 && words[1] == "--all";
  if (words.size() > 2 || (words.size() == 2 && !all)) return problem(2, "reports [--all]");
  for (const auto& report : reports.list(all)) std::printf("%s\n", toJsonText(reportJson(report)).c_str());
  return 0;
}

int resolveReport(const std::vector<std::string>& words, ReportStore& reports) {
  // The note must arrive as a single argument, so a text with spaces needs shell quotes; unquoted,
  // the word count is no longer 4 and the usage text is shown.
  bool withNote = words.size() == 4 && words[2] == "--note";
  if (words.size() != 2 && !withNote) return problem(2, "resolve-report REPORT [--note TEXT]");
  if (!isUuid(words[1])) return problem(2, "REPORT is a report id (a UUID)");
  std::string note = withNote ? std::string(text::trim(words[3])) : std::string();
  if (text::codePointCount(note) > kResolutionMax) return problem(2, "the note holds at most 300 characters");
  std::string id = text::asciiLower(words[1]);
  auto resolved = reports.resolve(id, note, SystemClock().nowMs());
  if (!resolved)
    return problem(
        1, resolved.error().code == "report-not-found" ? "no report " + id : "report " + id + " was already resolved");
  std::printf("report %s resolved\n", id.c_str());
  return 0;
}

}  // namespace

bool isReportCommand(const std::string& command) { return command == "reports" || command == "resolve-report"; }

// Expects a command that isReportCommand accepts: words must not be empty, and anything other than
// "reports" is handled as resolve-report.
int runReportCommand(const std::vector<std::string>& words, Database& db) {
  ReportStore reports(db);
  return words[0] == "reports" ? listReports(words, reports) : resolveReport(words, reports);
}

}  // namespace lanternby
