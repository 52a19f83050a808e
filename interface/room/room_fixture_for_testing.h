// The room's test fixture: on a FakePlatform, a root element of a given size holding the plate,
// at a given pixel density. Tests build a Stage (and what stands on it) over root and plate.
#pragma once

#include <gtest/gtest.h>

#include "interface/platform/fake/fake_platform.h"
#include "stage_geometry.h"

namespace lanternby::room {

class RoomFixture : public ::testing::Test {
 protected:
  void layOut(Size rootSize, double devicePixelRatio = 1, bool standardDensity = true) {
    fake.page.setDevicePixelRatio(devicePixelRatio);
    fake.page.setMedia(kStandardDensityQuery, standardDensity);
    root = fake.dom.createElement("div");
    plate = fake.dom.createElement("img");
    fake.dom.appendChild(fake.dom.body(), root);
    fake.dom.appendChild(root, plate);
    fake.dom.setClientSize(root, rootSize);
  }

  FakePlatform fake;
  NodeId root = 0, plate = 0;
};

}  // namespace lanternby::room
