/*
 * Keeps one value per material and semantic, in the material's own list when the table holds the
 * material and otherwise in a side map. Lookups test the table first, so a side value is seen only
 * while the table lacks that index.
 */
#include "engine/scene/material/MaterialSemantics.h"

#include <map>
#include <utility>

#include "engine/foundation/resources/MaterialTable.h"
#include "engine/scene/material/Semantic.h"

namespace
{
// (material, semantic) -> value for materials outside the table; main thread. Node-based, so value
// addresses stay valid.
std::map<std::pair<int32_t, int32_t>, float> s_aValues;
} // namespace

const void* GetMaterialSemanticValue(int32_t nSemantic, int32_t nMaterial)
{
    if (GetMaterial(nMaterial))
        return GetMaterialListSemanticValue(nSemantic, nMaterial);
    auto it = s_aValues.find({nMaterial, nSemantic});
    return it == s_aValues.end() ? nullptr : &it->second;
}

void SetMaterialSemanticFloat(int32_t nMaterial, int32_t nSemantic, float fValue)
{
    // Must come first, since the list refuses an id whose row has no type yet.
    RegisterEngineSemanticsOnce();
    if (GetMaterial(nMaterial) && AddMaterialSemanticValue(nSemantic, nMaterial, &fValue))
        return;
    s_aValues[{nMaterial, nSemantic}] = fValue;
}

void ClearMaterialSemanticValues()
{
    s_aValues.clear();
}
