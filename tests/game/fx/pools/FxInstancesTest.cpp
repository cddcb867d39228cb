// The effect objects' game types, handed to the game-object factory at start-up.
#include "game/fx/pools/FxInstances.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/levels/instances/GameObjectFactory.h"

namespace
{
// Each case pairs a type id with the class name its object must report. GetClassName is compared
// because the factory returns a CInstance_Game pointer whatever it made.
TEST(FxInstances, TheEffectTypesMakeTheEffectObjectsOnceRegistered)
{
    const struct
    {
        int64_t nType;
        const char* pClass;
    } cases[] = {{e_GameType_WaterLevel, "CFX_WaterLevelInstance"},
                 {e_GameType_WaterSplash, "CFX_Instance_WaterSplash"},
                 {e_GameType_ParticleGenerator, "CFX_PartGenerator"}};
    RegisterFxGameObjectTypes();
    for (const auto& c : cases)
    {
        std::unique_ptr<CInstance_Game> p(NewGameObjectOfType(c.nType));
        ASSERT_NE(p, nullptr) << c.nType;
        EXPECT_EQ(std::string(p->GetClassName()), c.pClass);
    }
    // Registering nullptr takes a type's maker away again, so the factory no longer makes effect
    // objects for it. The same type id then falls back to a plain CInstance_Game.
    for (const auto& c : cases)
        RegisterGameObjectType(c.nType, nullptr);
    std::unique_ptr<CInstance_Game> pPlain(NewGameObjectOfType(e_GameType_ParticleGenerator));
    EXPECT_EQ(std::string(pPlain->GetClassName()), "CInstance_Game");
}
} // namespace
