/*
 * Files reports, lists them for reading and marks them resolved. Both read paths share one column
 * list and one row reader, so a report looks the same from either. A report is open while its
 * resolved time is null; resolving looks the report up first and writes only when it is still
 * open.
 */
#include "service/storage/report_store.h"

#include "service/storage/database.h"

namespace lanternby {

namespace {

// readReport takes these columns by index, so a column added or moved here must be changed there
// too.
constexpr std::string_view kSelect =
    "SELECT id, reporter_id, target_id, category, note, blocked, evidence_kind, evidence_message_id, "
    "evidence_text, evidence_place_id, created_at_ms, resolved_at_ms, resolution FROM reports";

Report readReport(const Statement& row) {
  Report report;
  report.id = row.text(0);
  report.reporterId = row.text(1);
  report.targetId = row.text(2);
  report.category = row.text(3);
  report.note = row.text(4);
  report.blocked = row.integer(5) != 0;
  // The kind column alone decides whether there is evidence, which works because add() sets all
  // four evidence columns to null when there is none.
  if (!row.isNull(6)) report.evidence = ReportEvidence{row.text(6), row.text(7), row.text(8), row.optionalText(9)};
  report.createdAtMs = row.integer(10);
  report.resolvedAtMs = row.optionalInteger(11);
  report.resolution = row.optionalText(12);
  return report;
}

}  // namespace

ReportStore::ReportStore(Database& db) : m_db(db) {}

ApiResult<void> ReportStore::add(const Report& report) {
  auto guard = m_db.lock();
  Statement statement = m_db.prepare(
      "INSERT INTO reports (id, reporter_id, target_id, category, note, blocked, evidence_kind, "
      "evidence_message_id, evidence_text, evidence_place_id, created_at_ms) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
  statement.bind(1, report.id)
      .bind(2, report.reporterId)
      .bind(3, report.targetId)
      .bind(4, report.category)
      .bind(5, report.note)
      .bind(6, std::int64_t(report.blocked));
  if (report.evidence) {
    statement.bind(7, report.evidence->kind)
        .bind(8, report.evidence->messageId)
        .bind(9, report.evidence->text)
        .bind(10, report.evidence->placeId);
  } else {
    statement.bindNull(7).bindNull(8).bindNull(9).bindNull(10);
  }
  statement.bind(11, report.createdAtMs);
  return statement.run();
}

std::vector<Report> ReportStore::list(bool includeResolved) {
  auto guard = m_db.lock();
  // With ?1 as 1 the condition holds for every row; with 0 only rows without a resolved time pass.
  // The rowid settles the order of reports made in the same millisecond.
  Statement statement = m_db.prepare(std::string(kSelect) +
                                     " WHERE ?1 OR resolved_at_ms IS NULL "
                                     "ORDER BY created_at_ms, rowid");
  statement.bind(1, std::int64_t(includeResolved));
  std::vector<Report> reports;
  while (statement.step()) reports.push_back(readReport(statement));
  return reports;
}

std::optional<Report> ReportStore::find(std::string_view id) {
  auto guard = m_db.lock();
  Statement statement = m_db.prepare(std::string(kSelect) + " WHERE id = ?1");
  statement.bind(1, id);
  if (!statement.step()) return std::nullopt;
  return readReport(statement);
}

ApiResult<void> ReportStore::resolve(std::string_view id, std::string_view resolution, std::int64_t nowMs) {
  auto guard = m_db.lock();
  // find() takes the database lock again while it is held here, so that lock must allow nesting.
  // Holding it through the update keeps another thread from resolving the report between the check
  // and the write.
  auto report = find(id);
  if (!report) return apiError("report-not-found", 404);
  if (report->resolvedAtMs) return apiError("report-already-resolved", 409);
  Statement statement = m_db.prepare("UPDATE reports SET resolved_at_ms = ?2, resolution = ?3 WHERE id = ?1");
  statement.bind(1, id).bind(2, nowMs).bind(3, resolution);
  return statement.run();
}

}  // namespace lanternby
