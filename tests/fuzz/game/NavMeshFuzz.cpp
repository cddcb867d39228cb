// A level's navigation file (".nvm") up to its reachable-item index: every file ends in that fixed table of
// 1.6 MB, so the input is what comes before it and the target adds a blank index. The file is loaded as a
// level load does; a navigation that loads then answers a path query across it, takes an obstacle, rebuilds
// its tiles and answers again.
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "game/levels/navigation/NavAreas.h"
#include "game/levels/navigation/NavMeshFile.h"
#include "game/levels/navigation/NavMeshManager.h"
#include "game/levels/navigation/ReachableItemIndex.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/game/levels/navigation/NavFixture.h"

namespace fuzz_nav_mesh
{
// The index's size field, then the index.
constexpr size_t kIndexRecordBytes = 4 + sizeof(SReachableItemIndex);

std::vector<uint8_t> ReadAll(const std::string& sPath)
{
    std::ifstream in(sPath, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A navigation file the writer made, without its index.
std::vector<uint8_t> WithoutIndex(CNavMeshManager& manager)
{
    const std::string sPath = fuzzsupport::FuzzFolder() + "seed.nvm";
    if (!WriteNavMeshFile(manager, sPath.c_str()))
        return {};
    std::vector<uint8_t> bytes = ReadAll(sPath);
    bytes.resize(bytes.size() >= kIndexRecordBytes ? bytes.size() - kIndexRecordBytes : 0);
    return bytes;
}
} // namespace fuzz_nav_mesh

ROOKFIELD_FUZZ_SEEDS(NavMesh)
{
    using namespace fuzz_nav_mesh;
    // A corridor of two tiles, without and with two off-mesh links.
    CNavMeshManager built;
    CNavMeshBuilder builder(built);
    navtest::AddGround(builder, 0.0f, 0.0f, 1200.0f, 300.0f, 0.0f);
    if (!builder.BuildTiledNavigation())
        return {};
    fuzzsupport::FuzzSeeds seeds = {WithoutIndex(built)};
    SOffMeshConnections& table = built.GetOffMeshConnections();
    table.nCount = 2;
    for (int32_t i = 0; i < 2; ++i)
    {
        for (int32_t k = 0; k < 6; ++k)
            table.afEndpoints[i * 6 + k] = float(i * 100 + k * 50);
        table.afRadius[i] = 37.5f;
        table.anDirection[i] = uint8_t(i);
        table.anArea[i] = i ? e_NavAreaTwoWayLink : e_NavAreaOneWayLink;
        table.anFlags[i] = i ? e_NavFlagTwoWayLink : e_NavFlagOneWayLink;
        table.anUserId[i] = uint32_t(i);
    }
    seeds.push_back(WithoutIndex(built));
    return seeds;
}

ROOKFIELD_FUZZ_TARGET(NavMesh)
{
    using namespace fuzz_nav_mesh;
    static std::vector<uint8_t> s_file;
    s_file.assign(pData, pData + nSize);
    const uint32_t nIndexBytes = uint32_t(sizeof(SReachableItemIndex));
    const size_t nAt = s_file.size();
    s_file.resize(nAt + kIndexRecordBytes, 0);
    std::memcpy(&s_file[nAt], &nIndexBytes, 4);
    const std::string sPath = fuzzsupport::WriteFuzzFile("level.nvm", s_file.data(), s_file.size());
    CNavMeshManager manager;
    manager.LoadNavMesh(sPath.c_str());
    if (!manager.HasNavigation())
        return 0;
    dtQueryFilter filter;
    SetQueryFilterNpcCosts(filter);
    const float from[3] = {80, 0, 150}, to[3] = {1120, 0, 150};
    navtest::PathReaches(manager, from, to, filter);
    const navtest::SBoxHull wall(560.0f, -50.0f, 620.0f, 350.0f, -20.0f);
    if (dtStatusSucceed(manager.AddConvexObstacle(wall.afCentre, wall.afPoints, 4, 100.0f, 0, nullptr)))
        manager.FlushObstacleRequests();
    navtest::PathReaches(manager, from, to, filter);
    return 0;
}
