// Product events over real HTTP: the sixteen names and their two shapes of properties are
// stored (without the account), anything else is refused, and the operator's summary counts them.

#include "service/storage/database.h"
#include "service/testing/service_fixture.h"

#include <gtest/gtest.h>

namespace lanternby::testing {
namespace {

using ProductEventsTest = ServiceFixture;

// Sends good and bad events through one account, then checks the table's columns and the
// operator's totals. The counts expected at the end depend on the exact contents of the accepted
// list, so adding an entry there means adjusting them.
TEST_F(ProductEventsTest, ValidEventsAreStoredAnonymouslyAndSummarised) {
  auto ada = activePerson("Ada");
  const std::vector<Json> accepted = {
      {{"event", "screen opened"}},
      {{"event", "screen opened"}, {"properties", nullptr}},
      {{"event", "screen video selected"}, {"properties", {{"source", "catalogue"}, {"shelf", "lofi"}}}},
      {{"event", "screen playback started"}, {"properties", {{"source", "catalogue"}, {"shelf", "lofi"}}}},
      {{"event", "screen playback started"}, {"properties", {{"source", "recent"}}}},
      {{"event", "screen video selected"}, {"properties", {{"source", "link"}}}},
      {{"event", "room sounds unmuted"}},
  };
  for (const Json& event : accepted) {
    auto answer = service().authorized("POST", "/v1/product-actions", ada.token, toJsonText(event));
    EXPECT_EQ(answer.status, 204) << event.dump() << " " << answer.body;
  }
  // Raw strings, because some of these are not valid JSON objects. Each breaks one rule: an
  // unknown name, wrong case, properties where none belong or missing where needed, a catalogue
  // source without a known shelf, a shelf with another source, an extra field, or a wrong type.
  const std::vector<std::string> refused = {
      R"({"event":"screen exploded"})",
      R"({"event":"Screen Opened"})",
      R"({"event":"screen opened","properties":{"source":"recent"}})",
      R"({"event":"screen video selected"})",
      R"({"event":"screen video selected","properties":{"source":"catalogue"}})",
      R"({"event":"screen video selected","properties":{"source":"catalogue","shelf":"horror"}})",
      R"({"event":"screen video selected","properties":{"source":"recent","shelf":"lofi"}})",
      R"({"event":"screen video selected","properties":{"source":"elsewhere"}})",
      R"({"event":"screen video selected","properties":"link"})",
      R"({"event":"screen opened","accountId":"someone"})",
      R"({"event":42})",
      R"([])",
      "{",
  };
  for (const std::string& event : refused) {
    auto answer = service().authorized("POST", "/v1/product-actions", ada.token, event);
    EXPECT_EQ(answer.status, 400) << event;
    EXPECT_EQ(errorOf(answer), "invalid-product-action") << event;
  }
  EXPECT_EQ(service().request("POST", "/v1/product-actions", R"({"event":"screen opened"})").status, 401);

  // Nothing that names Ada is kept with them.
  {
    // Reads the service's own database file directly. The enclosing block ends the statement, the
    // lock and the connection, in that order, before the admin command runs.
    auto db = Database::open(service().dataDir() / "lanternby.db");
    ASSERT_TRUE(db);
    auto guard = (*db)->lock();
    // Comparing the whole column list makes any added column fail here, so a new one has to be
    // weighed against the promise of anonymity.
    Statement columns = (*db)->prepare("SELECT group_concat(name) FROM pragma_table_info('product_events')");
    ASSERT_TRUE(columns.step());
    EXPECT_EQ(columns.text(0), "seq,event,source,shelf,at_ms");
  }

  auto summary = admin({"product-events"});
  ASSERT_EQ(summary.status, 0) << summary.err;
  // Two of the accepted entries open the screen, one without properties and one with null, and
  // both land in the same line.
  EXPECT_NE(summary.out.find("       2  screen opened\n"), std::string::npos) << summary.out;
  EXPECT_NE(summary.out.find("       1  screen playback started (catalogue: lofi)\n"), std::string::npos);
  EXPECT_NE(summary.out.find("       1  screen video selected (link)\n"), std::string::npos);
  // Seven accepted events and nothing more: neither the refused ones nor the request without a
  // token were stored.
  EXPECT_NE(summary.out.find("       7  in all\n"), std::string::npos);
  // A start in the far future matches no event, yet the total line is still printed, with zero.
  auto recent = admin({"product-events", "--since", "2999-01-01T00:00:00Z"});
  EXPECT_NE(recent.out.find("       0  in all\n"), std::string::npos) << recent.out;
  // "soon" is not a duration; exit status 2 tells a bad argument from a failed command.
  EXPECT_EQ(admin({"product-events", "--for", "soon"}).status, 2);
}

// Asks only that some of the 80 quick requests get 429, which leaves the exact allowance free to
// change.
TEST_F(ProductEventsTest, OneAccountCannotFloodThem) {
  auto ada = activePerson("Ada");
  int limited = 0;
  for (int i = 0; i < 80; ++i)
    if (service().authorized("POST", "/v1/product-actions", ada.token, R"({"event":"screen opened"})").status == 429)
      ++limited;
  EXPECT_GT(limited, 0);
}

}  // namespace
}  // namespace lanternby::testing
