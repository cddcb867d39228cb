/*
 * Maps a kind keyword to a shared default item that callers clone. The table is built by the first
 * lookup, and a linear search over it gives both the prototype and, as the row's index, the kind.
 */
#include "game/levels/items/ItemPrototypes.h"

#include "game/levels/items/LevelItems.h"
#include "game/levels/items/LightSource.h"
#include "game/levels/instances/MeshInstance.h"

#include <cstring>
#include <memory>

namespace
{
struct SPrototypeRow
{
    const char* pKeyword;
    std::unique_ptr<CEditorItem> pPrototype;
};

// Built on first use and kept for the process.
SPrototypeRow* GetRows()
{
    // Rows must stand in the order of the enum values, because the index is the kind. A count
    // raised without its row would leave a null keyword for strcmp to read.
    static SPrototypeRow s_aRows[e_ItemKindCount] = {
        {"mesh", std::make_unique<CMeshInstance>()},
        {"surface", std::make_unique<CGameplaySurface>()},
        {"light", std::make_unique<CLightSource>()},
        {"fx", std::make_unique<CFxSource>()},
        {"trigger", std::make_unique<CGameplayTrigger>()},
        {"Pspawn", std::make_unique<CPlayerSpawn>()},
        {"NMspawn", std::make_unique<CNavMeshSpawn>()},
        {"door", std::make_unique<CSpawnPoint>()},
        {"movable", std::make_unique<CSpawnPoint>()},
    };
    return s_aRows;
}
} // namespace

const CEditorItem& FindItemPrototype(const char* pKeyword, int32_t* pKind)
{
    SPrototypeRow* pRows = GetRows();
    int32_t nKind = e_ItemKindMesh;
    if (pKeyword)
        for (int32_t i = 0; i < e_ItemKindCount; ++i)
            if (std::strcmp(pRows[i].pKeyword, pKeyword) == 0)
            {
                nKind = i;
                break;
            }
    if (pKind)
        *pKind = nKind;
    return *pRows[nKind].pPrototype;
}
