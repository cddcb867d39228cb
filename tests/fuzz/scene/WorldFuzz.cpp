// A world file (".gel") decoded and loaded as a level's world, then asked every query the game asks of it
// at points around its cells.
#include <string>

#include "engine/scene/contact/WorldCollision.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/WorldFile.h"
#include "tests/fuzz/FuzzTarget.h"

ROOKFIELD_FUZZ_SEEDS(World)
{
    // The collision build's worlds of the sample levels: the walled menu floor and the camp's blocks.
    return {fuzzsupport::DataSeed("Raids/Lvl_Menu/save.gel"), fuzzsupport::DataSeed("Raids/Camp/Camp/save.gel")};
}

ROOKFIELD_FUZZ_TARGET(World)
{
    SWorldFileData data;
    std::string sError;
    if (!ReadWorldFile(pData, nSize, data, sError))
        return 0;
    CKelvarWorld world(nullptr);
    if (!world.LoadFromData(data, "fuzz"))
        return 0;
    const float afRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const SVec3& p : {SVec3(0, 0, 0), SVec3(150, 40, 150), SVec3(-900, 100, 700), SVec3(1e6f, -1e6f, 3)})
    {
        world.FindFloorZone(p);
        world.FindSector(p);
        world.FindGroundHeight(p);
        world.QuerySegment(p, SVec3(200, 50, 200));
        world.CollideSphere(p, 30, false);
        world.CollideEllipsoid(p, 25, 82.5f, 41.25f, false);
        CollideOrientedBox(world, p, afRotation, SVec3(20, 20, 20));
    }
    return 0;
}
