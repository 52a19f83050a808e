/*
 * Checks that profilePath leaves a plain id unchanged and percent-encodes the slash, question mark
 * and equals sign.
 */
#include "service_boundary.h"

#include <gtest/gtest.h>

namespace lanternby::service {
namespace {

TEST(ServiceBoundary, ProfilePathsCarryTheIdAsOneSegment) {
  EXPECT_EQ(profilePath("3f2b9c1e-7d4a-4c8e-9b2f-1a2b3c4d5e6f"), "/v1/profiles/3f2b9c1e-7d4a-4c8e-9b2f-1a2b3c4d5e6f");
  EXPECT_EQ(profilePath("../me?x=1"), "/v1/profiles/..%2Fme%3Fx%3D1");
}

}  // namespace
}  // namespace lanternby::service
