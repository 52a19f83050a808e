// Reports: one person tells the operators about another, perhaps pointing at a message, perhaps
// blocking them in the same step. The reported person is not told.

#include "service/api/blocking.h"
#include "service/api/caller.h"
#include "service/api/responses.h"
#include "service/api/routes.h"
#include "service/api/safety_bodies.h"
#include "service/base/random.h"
#include "service/storage/conversation_store.h"
#include "service/storage/report_store.h"
#include "service/storage/room_message_store.h"
#include "service/storage/room_message_writer.h"

namespace lanternby {

namespace {

// The message the report points at, if it is one the reported person sent that the reporter
// could have seen: a room message still kept as evidence, or a message of their conversation.
ApiResult<std::optional<ReportEvidence>> evidenceFor(ApiContext& context, const Caller& caller,
                                                     const ReportRequest& report) {
  auto expired = [] { return apiError("message-evidence-expired", 410); };
  std::int64_t now = context.clock.nowMs();
  if (report.roomMessageId) {
    auto message = context.roomMessages.find(*report.roomMessageId);
    if (!message) {
      // Said a moment ago: it may still be on its way to the disk.
      context.roomMessageWriter.flush();
      message = context.roomMessages.find(*report.roomMessageId);
    }
    if (!message || message->senderId != report.accountId || message->atMs < now - RoomMessageStore::kRetentionMs)
      return expired();
    return std::optional(ReportEvidence{"room-message", message->id, message->text, message->placeId});
  }
  if (report.conversationMessageId) {
    auto conversation = context.conversations.between(caller.account.id, report.accountId, now);
    auto message =
        conversation ? context.conversations.message(conversation->id, *report.conversationMessageId) : std::nullopt;
    if (!message || message->senderId != report.accountId) return expired();
    return std::optional(ReportEvidence{"conversation-request", message->id, message->text, std::nullopt});
  }
  return std::optional<ReportEvidence>();
}

HttpResponse fileReport(ApiContext& context, const Caller& caller, const HttpRequest& request) {
  auto parsed = parseReportRequest(request.body);
  if (!parsed) return errorResponse(parsed.error());
  const std::string& reporter = caller.account.id;
  if (parsed->accountId == reporter) return errorResponse(400, "cannot-report-self");
  std::int64_t now = context.clock.nowMs();
  auto target = context.accounts.find(parsed->accountId, now);
  if (!target || target->status == AccountStatus::Deleted) return errorResponse(404, "account-not-found");
  auto evidence = evidenceFor(context, caller, *parsed);
  if (!evidence) return errorResponse(evidence.error());
  // A refused report does not count against the limit; a stored one does.
  if (context.reportLimiter.nextAllowedAt(reporter, now) > now) return errorResponse(429, "report-rate-limited");

  if (parsed->block)
    if (auto blocked = blockPerson(context, reporter, parsed->accountId); !blocked)
      return errorResponse(blocked.error());
  Report report;
  report.id = randomUuid();
  report.reporterId = reporter;
  report.targetId = parsed->accountId;
  report.category = parsed->category;
  report.note = parsed->note;
  report.blocked = parsed->block;
  report.evidence = *evidence;
  report.createdAtMs = now;
  if (auto stored = context.reports.add(report); !stored) return errorResponse(stored.error());
  (void)context.reportLimiter.allow(reporter, now);
  return jsonResponse(200, Json{{"reportId", report.id}});
}

}  // namespace

void addReportRoutes(Router& router, ApiContext& context) {
  router.add("POST", "/v1/reports", [&context](const HttpRequest& request, const RouteParams&) {
    auto caller = authenticateCaller(request, context, Access::ActiveOnly);
    if (!caller) return errorResponse(caller.error());
    return fileReport(context, *caller, request);
  });
}

}  // namespace lanternby
