/*
 * Turns an item keyword into a shared prototype and a kind number. A linear search runs over a
 * table whose row index is itself the kind. The table keeps ownership, so callers get a const
 * reference that must not be deleted.
 */
#include "game/levels/ItemPrototypes.h"

#include "game/levels/LevelItems.h"

#include <cstring>
#include <memory>

namespace
{
struct SPrototypeRow
{
    const char* pKeyword;
    std::unique_ptr<CEditorItem> pPrototype;
};

std::unique_ptr<CEditorItem> MakeItem(uint16_t nCategory)
{
    auto p = std::make_unique<CEditorItem>();
    p->m_nCategory = nCategory;
    return p;
}

// Built on first use and kept for the process.
SPrototypeRow* GetRows()
{
    // Row order must follow the item kind enumeration, and each kind needs a row: a missing one
    // would leave a null keyword for strcmp to read.
    static SPrototypeRow s_aRows[e_ItemKindCount] = {
        {"mesh", MakeItem(0)},
        {"surface", std::make_unique<CGameplaySurface>()},
        {"light", MakeItem(0)},
        {"fx", MakeItem(0)},
        {"trigger", std::make_unique<CGameplayTrigger>()},
        {"Pspawn", std::make_unique<CPlayerSpawn>()},
        {"NMspawn", std::make_unique<CNavMeshSpawn>()},
        {"door", MakeItem(3)},
        {"movable", MakeItem(3)},
    };
    return s_aRows;
}
} // namespace

const CEditorItem& FindItemPrototype(const char* pKeyword, int32_t* pKind)
{
    SPrototypeRow* pRows = GetRows();
    // A null or unmatched keyword keeps this default. Matching is case-sensitive, so "door" stops
    // at row 7 while "Door" ends up as mesh.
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
