/*
 * Checks reconnectDelay against the range of each attempt, then against exact values.
 */
#include "reconnect_delay.h"

#include <gtest/gtest.h>

namespace lanternby::presence {
namespace {

TEST(ReconnectDelay, StaysWithinTheJitterRangeForAttemptsZeroToSeven) {
  struct Range {
    double low, high;
  };
  // The last two rows repeat because attempts 6 and 7 clamp to the final base: 15000 * 0.8 = 12000
  // and 15000 * 1.2 = 18000.
  const Range ranges[] = {{400, 600},   {800, 1200},    {1600, 2400},   {3200, 4800},
                          {6400, 9600}, {12000, 18000}, {12000, 18000}, {12000, 18000}};
  for (int attempt = 0; attempt < 8; ++attempt) {
    for (double random : {0.0, 0.25, 0.5, 0.999999}) {
      double delay = reconnectDelay(attempt, random);
      EXPECT_GE(delay, ranges[attempt].low) << attempt << " " << random;
      EXPECT_LE(delay, ranges[attempt].high) << attempt << " " << random;
      EXPECT_EQ(delay, static_cast<double>(static_cast<long long>(delay))) << "whole milliseconds";
    }
  }
  EXPECT_EQ(reconnectDelay(0, 0.0), 400);
  // 500 * 1.1999996 is 599.9998, which rounds up to 600.
  EXPECT_EQ(reconnectDelay(0, 0.999999), 600);
  EXPECT_EQ(reconnectDelay(3, 0.5), 4000);
}

}  // namespace
}  // namespace lanternby::presence
