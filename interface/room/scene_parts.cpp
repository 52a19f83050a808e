#include "scene_parts.h"

#include "ambient_layer.h"
#include "anima_manifest.h"
#include "environment_renderer.h"

namespace lanternby::room {
namespace {

class EnvironmentPart final : public RoomNeighbour {
 public:
  explicit EnvironmentPart(RoomContext& context)
      : m_lake(context.platform, context.root, context.stage, context.manifest.environment, context.fixedTime),
        m_serverNow(context.serverNow) {}
  // A welcome gathered during the crossing is handed over after it, so its own time is that much
  // behind: the service's time now (from the offset taken when the welcome arrived) is used.
  void welcomed(const std::vector<presence::Occupant>&, const std::vector<std::string>&, double serverTime) override {
    m_lake.synchronize(m_serverNow ? m_serverNow() : serverTime);
  }
  void startEnvironment() override { m_lake.start(); }

 private:
  EnvironmentRenderer m_lake;
  std::function<double()> m_serverNow;
};

class AmbientPart final : public RoomNeighbour {
 public:
  explicit AmbientPart(RoomContext& context)
      : m_layer(context.platform, context.root, context.stage,
                context.anima ? readAnimaManifest(*context.anima) : std::nullopt, context.manifest.plate.value_or(""),
                context.fixedTime) {}
  void startAmbient() override { m_layer.start(); }

 private:
  AmbientLayer m_layer;
};

}  // namespace

void addScenePicture(RoomParts& parts) {
  parts.environment = [](RoomContext& context) { return std::make_unique<EnvironmentPart>(context); };
  parts.ambient = [](RoomContext& context) { return std::make_unique<AmbientPart>(context); };
}

}  // namespace lanternby::room
