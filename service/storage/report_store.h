#pragma once

// Reports people make about each other, kept for the operators: who, about whom, why, and a copy
// of the message they pointed at (it may be gone by the time someone reads the report).

#include "service/base/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanternby {

class Database;

struct ReportEvidence {
  std::string kind;  // "room-message" or "conversation-request"
  std::string messageId;
  std::string text;
  std::optional<std::string> placeId;  // where a room message was said
};

struct Report {
  std::string id;
  std::string reporterId;
  std::string targetId;
  std::string category;  // "Harassment", "Inappropriate profile", "Spam", "Other"
  std::string note;
  bool blocked = false;  // the reporter also blocked the person
  std::optional<ReportEvidence> evidence;
  std::int64_t createdAtMs = 0;
  std::optional<std::int64_t> resolvedAtMs;
  std::optional<std::string> resolution;  // the operator's note
};

class ReportStore {
 public:
  explicit ReportStore(Database&);

  ApiResult<void> add(const Report&);
  // Open reports oldest first; with `includeResolved`, every report.
  std::vector<Report> list(bool includeResolved);
  std::optional<Report> find(std::string_view id);
  // "report-not-found" (404), "report-already-resolved" (409).
  ApiResult<void> resolve(std::string_view id, std::string_view resolution, std::int64_t nowMs);

 private:
  Database& m_db;
};

}  // namespace lanternby
