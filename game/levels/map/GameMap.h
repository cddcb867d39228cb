#pragma once
// The level's map for the level map screen: the level's "GameMap" picture bound to the map texture resource
// (0x1001F, 2,048 texels a side), the level's playable bounds over the block grid, and the fog-of-war grid.
// Made with the level object, initialised by the level load, freed with it. Main thread only.
#include <cstdint>
#include <string>

#include "game/levels/map/FogOfWar.h"

class CBlockGrid;

class CGameMap
{
public:
    static constexpr uint32_t kMapResource = 0x1001F;
    static constexpr int32_t kMapTexels = 2048;

    CGameMap() = default;
    ~CGameMap() { Release(); }
    CGameMap(const CGameMap&) = delete;
    CGameMap& operator=(const CGameMap&) = delete;

    // The level folder's "GameMap" picture (found as the texture finder names it: "gamemap" with ".dds",
    // ".tga" or ".bmp"), the bounds of the grid and the fog grid for the grid's size. The fog grid is made
    // whatever becomes of the picture; false when the picture is missing or does not load, or the map
    // resource does not exist.
    bool Init(const char* pLevelFolder, const CBlockGrid* pGrid);
    // The fog's buffers and the picture's binding go.
    void Release();

    // Over the grid's blocks that hold a mesh: extent along z, extent along x, centre x, centre z (all 0
    // when none does).
    static void ComputeLevelBounds(const CBlockGrid* pGrid, float* pOut4);
    const float* GetLevelBounds() const { return m_aBounds; }

    bool IsLoaded() const { return m_nTexture >= 0; }
    int32_t GetBitmap() const { return m_nBitmap; }
    int32_t GetTextureHandle() const { return m_nTexture; }
    // The picture file found by the last Init (empty when none).
    const std::string& GetPath() const { return m_sPath; }
    CFogOfWar& GetFogOfWar() { return m_Fog; }
    const CFogOfWar& GetFogOfWar() const { return m_Fog; }

private:
    int32_t m_nBitmap = -1;
    int32_t m_nTexture = -1;
    uint32_t m_nResource = 0;
    float m_aView[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    float m_aBounds[4] = {};
    std::string m_sPath;
    CFogOfWar m_Fog;
};
