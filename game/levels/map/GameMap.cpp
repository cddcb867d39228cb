/*
 * Prepares a level's map: it measures the area covered by blocks with a mesh, sizes the fog grid,
 * then finds the map picture and binds it to a shared texture resource. Init begins with Release,
 * so it can be run again for another level. Bounds and fog are set before the picture is looked
 * for and stay usable when Init answers false. IsLoaded turns true only once a texture handle
 * exists.
 */
#include "game/levels/map/GameMap.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/File.h"
#include "engine/foundation/resources/ResourceBankHandlers.h"
#include "engine/foundation/resources/ResourceTexture.h"
#include "engine/scene/assets/AssetLoaderSettings.h"
#include "engine/scene/material/MaterialFile.h"
#include "engine/scene/texture/TextureHandle.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/items/LevelItems.h"
#include "platform/process/CallTrace.h"

#include <algorithm>
#include <string>

void CGameMap::ComputeLevelBounds(const CBlockGrid* pGrid, float* pOut4)
{
    pOut4[0] = pOut4[1] = pOut4[2] = pOut4[3] = 0.0f;
    if (!pGrid)
        return;
    const int32_t g = pGrid->GetSide();
    // The ranges start inverted so that the first block found sets both ends; iMax still at -1
    // means none was found.
    int32_t iMin = g, iMax = -1, jMin = g, jMax = -1;
    for (int32_t i = 0; i < g; ++i)
        for (int32_t j = 0; j < g; ++j)
        {
            const CBlock* pBlock = pGrid->GetCell(j, i);
            if (!pBlock || !pBlock->HasMesh())
                continue;
            iMin = std::min(iMin, i);
            iMax = std::max(iMax, i);
            jMin = std::min(jMin, j);
            jMax = std::max(jMax, j);
        }
    if (iMax < 0)
        return;
    // Blocks are 2,000 units wide and the grid is centred on the origin. With g = 4 and columns j
    // from 0 to 1, the extent is 2 x 2,000 = 4,000 and the centre 0.5 x 2,000 + 1,000 - 4,000 =
    // -2,000.
    pOut4[0] = float(iMax - iMin + 1) * 2000.0f;
    pOut4[1] = float(jMax - jMin + 1) * 2000.0f;
    pOut4[2] = float(jMin + jMax) / 2.0f * 2000.0f + 1000.0f - 1000.0f * float(g);
    pOut4[3] = float(iMin + iMax) / 2.0f * 2000.0f + 1000.0f - 1000.0f * float(g);
}

bool CGameMap::Init(const char* pLevelFolder, const CBlockGrid* pGrid)
{
    TraceCall("CGameMap::Init");
    Release();
    m_nResource = kMapResource;
    ComputeLevelBounds(pGrid, m_aBounds);
    // The fog needs only the grid's size: it is made even when the picture is missing.
    m_Fog.Init(pGrid ? pGrid->GetSide() : 0);

    // The picture, under the name the texture finder looks for (it lowers the name); checked first, since
    // the finder stops the load with an error box for a missing texture.
    const std::string sFolder = pLevelFolder ? pLevelFolder : "";
    const char* pFound = nullptr;
    for (const char* pName : {"gamemap.dds", "gamemap.tga", "gamemap.bmp"})
        if (MorvaEngine::CFile::Exists(pName, sFolder.c_str()))
        {
            pFound = pName;
            break;
        }
    if (!pFound)
    {
        LogPrintf("Level map: no GameMap picture in %s\n", sFolder.c_str());
        return false;
    }
    // Joined without a separator, so the folder has to end with one.
    m_sPath = sFolder + pFound;
    // The file found is loaded as it is named (whatever extension the search mode would ask for).
    const char* pOld = GetTextureFolder(0);
    // Copied because the pointer may not outlast the change of folder below; null is remembered
    // through pOld.
    const std::string sOld = pOld ? pOld : "";
    const int nOldMode = GetTextureSearchMode();
    SetTextureFolder(0, sFolder.c_str());
    SetTextureSearchMode(1);
    m_nBitmap = BitmapFindOrLoad(pFound, m_sPath.c_str());
    // The search settings are global, so they are put back before the result is tested, and a
    // failed load leaves them as they were.
    SetTextureSearchMode(nOldMode);
    SetTextureFolder(0, pOld ? sOld.c_str() : nullptr);
    if (m_nBitmap < 0)
    {
        LogPrintf("Level map: %s does not load\n", m_sPath.c_str());
        return false;
    }
    SResourceTexture* pResource = GetResourceTextureRecord(kMapResource);
    if (!pResource)
    {
        LogPrintf("Level map: no map texture resource %x\n", kMapResource);
        return false;
    }
    m_nTexture = AllocTextureHandle(m_nBitmap);
    if (m_nTexture < 0)
        return false;
    // The record is changed only after every check has passed, so a failed Init leaves it
    // untouched.
    pResource->m_nWidth = kMapTexels;
    pResource->m_nHeight = kMapTexels;
    pResource->m_nTextureHandle = m_nTexture;
    return true;
}

void CGameMap::Release()
{
    m_Fog.FreeBuffers();
    m_nBitmap = -1;
    m_nTexture = -1;
    m_sPath.clear();
}
