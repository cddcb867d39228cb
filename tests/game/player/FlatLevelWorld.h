#pragma once
// A level world for the player's tests: one wide floor at y = 0, 7,800 units a side around the origin, and
// the polygons given (walls, each its vertices), with an empty 64-entry instance table.
#include "engine/render/effects/GameSemantics.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/Rasterizer.h"
#include "engine/scene/world/WorldFixture.h"
#include "game/levels/instances/MorvaInstanceTable.h"

#include <memory>
#include <vector>

inline std::unique_ptr<CKelvarWorld> MakeFlatLevelWorld(const std::vector<std::vector<SVec3>>& aPolygons = {})
{
    CWorldBuilder builder({-4000, -800, -4000}, {4000, 800, 4000}, 8, 2, 8);
    builder.AddFloor(0.0f, -3900, 3900, -3900, 3900);
    for (const std::vector<SVec3>& polygon : aPolygons)
        builder.AddPolygon(polygon);
    auto pWorld = std::make_unique<CKelvarWorld>(nullptr);
    pWorld->LoadFromData(builder.Build(), "test");
    pWorld->InitInstanceTable(64);
    pWorld->SetInstanceCount(0);
    return pWorld;
}

// The flat level and what drawing characters in it asks for: the game semantics registered, a rasterizer at
// frame 1000, the world and the instance table made.
inline void OpenFlatLevel(std::unique_ptr<CRasterizer>& pRasterizer, std::unique_ptr<CKelvarWorld>& pWorld)
{
    if (GetGameSemanticBase() < 0)
        GetGameSemanticList()->RegisterAll();
    pRasterizer = std::make_unique<CRasterizer>(16);
    pRasterizer->m_nFrameCounter = 1000;
    pWorld = MakeFlatLevelWorld();
    CMorvaInstanceTable::Create().Init();
}
