/*
 * Appends usage events to one table and counts them by group. Each insert is followed by a trim in
 * the same transaction, so a committed record leaves the table within its bound, and the summary
 * counts only rows that the trim has spared.
 */
#include "service/storage/product_event_store.h"

#include "service/storage/database.h"

namespace lanternby {

ProductEventStore::ProductEventStore(Database& db) : m_db(db) {}

ApiResult<void> ProductEventStore::record(const ProductEvent& event, std::int64_t atMs) {
  auto guard = m_db.lock();
  Database::Transaction transaction(m_db);
  Statement insert = m_db.prepare("INSERT INTO product_events (event, source, shelf, at_ms) VALUES (?1, ?2, ?3, ?4)");
  insert.bind(1, event.event).bind(2, event.source).bind(3, event.shelf).bind(4, atMs);
  if (auto inserted = insert.run(); !inserted) return inserted;
  // Row ids only grow: everything more than kMaxKept behind the newest is the oldest.
  Statement trim = m_db.prepare("DELETE FROM product_events WHERE seq <= last_insert_rowid() - ?1");
  // With the newest row at 200,005, rows up to 5 go. This must directly follow the insert, because
  // last_insert_rowid() gives the connection's latest insert into any table.
  trim.bind(1, kMaxKept);
  if (auto trimmed = trim.run(); !trimmed) return trimmed;
  return transaction.commit();
}

std::vector<ProductEventCount> ProductEventStore::summary(std::int64_t sinceMs) {
  auto guard = m_db.lock();
  Statement statement = m_db.prepare(
      "SELECT event, source, shelf, COUNT(*) AS n FROM product_events WHERE at_ms >= ?1 "
      "GROUP BY event, source, shelf ORDER BY n DESC, event, source, shelf");
  statement.bind(1, sinceMs);
  std::vector<ProductEventCount> counts;
  while (statement.step())
    counts.push_back({statement.text(0), statement.optionalText(1), statement.optionalText(2), statement.integer(3)});
  return counts;
}

}  // namespace lanternby
