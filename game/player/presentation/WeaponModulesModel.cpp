/*
 * Draws a weapon's modules on a weapon instance that stands as a rigid model. For each module
 * item, the shared instance from its game-data record is posed from the weapon's world matrix, the
 * weapon bone's rest pose and the module's inverse bind, then submitted before the next one is
 * handled. Position, orientation, scale and light mask stay overwritten on that instance
 * afterwards; only its two matrix pointers are restored.
 */
#include "game/player/presentation/WeaponModulesModel.h"

#include "engine/foundation/math/EngineMatrix.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/mesh/MeshTable.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/ItemRecords.h"

#include <cstring>

namespace
{
constexpr int32_t kModuleCount = 5;
constexpr float kIdentity34[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

// Where bone b of the mesh stands in the mesh's own space at rest: the inverse of its inverse bind
// (identity without one).
void RestBone(int32_t nMesh, int32_t b, float* pOut)
{
    const float* pInverseBind = MeshGetInverseBindPose(nMesh);
    // Each bone takes twelve floats, so bone 3 starts at float 36.
    if (pInverseBind && b >= 0 && b < MeshGetBoneCount(nMesh))
        Matrix34RotationInverse(pOut, pInverseBind + size_t(b) * 12);
    else
        std::memcpy(pOut, kIdentity34, sizeof(kIdentity34));
}
} // namespace

// pModules must hold five entries, a negative one meaning no module. Returns how many modules were
// submitted, 0 when the weapon has no mesh or a zero first scale.
int32_t ApplyWeaponModulesToModel(const CMorvaInstance& weapon, const int16_t* pModules, int32_t nRenderFlags)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    // The first scale component is a divisor further down, so zero has to stop here.
    if (!pData || !pModules || weapon.m_nMesh < 0 || !(weapon.m_aScale[0] != 0.0f))
        return 0;
    float afWeapon[12];
    weapon.GetWorldMatrix(afWeapon);
    int32_t nShown = 0;
    for (int32_t i = 0; i < kModuleCount; ++i)
    {
        const SObjectRecord* pRecord = pModules[i] >= 0 ? pData->GetObjectRecord(pModules[i]) : nullptr;
        CMorvaInstance* pInstance = pRecord && !pRecord->meshes.empty() ? pRecord->meshes.front().pInstance : nullptr;
        const int32_t nHierarchy = pInstance && pInstance->m_nMesh >= 0 ? MeshGetHierarchy(pInstance->m_nMesh) : -1;
        if (nHierarchy < 0)
            continue;
        // The module's root bone sits on the weapon's bone of the same name.
        const int32_t nWeaponBone = weapon.FindBone(NameFromId(HierarchyGetNodeNameId(nHierarchy, 0)));
        if (nWeaponBone < 0)
            continue;
        float afBone[12], afPlaced[12];
        RestBone(weapon.m_nMesh, nWeaponBone, afBone);
        Matrix34Multiply(afPlaced, afWeapon, afBone);
        const float* pModuleInverseBind = MeshGetInverseBindPose(pInstance->m_nMesh);
        // Read right to left: module mesh space to its root bone (matrix 0 of the array), to the
        // weapon's bone at rest, to the world.
        Matrix34Multiply(afPlaced, afPlaced, pModuleInverseBind ? pModuleInverseBind : kIdentity34);
        // A rigid placement at the weapon's scale: the axes are the matrix's columns.
        const float fScale = weapon.m_aScale[0];
        // Rows of four become consecutive axes: axis 1, c 2 copies element 9 to orientation 5. The
        // division takes out the scale, which m_aScale carries separately.
        for (int32_t axis = 0; axis < 3; ++axis)
            for (int32_t c = 0; c < 3; ++c)
                pInstance->m_aOrientation[3 * axis + c] = afPlaced[4 * c + axis] / fScale;
        for (int32_t c = 0; c < 3; ++c)
            pInstance->m_aPosition[c] = afPlaced[4 * c + 3];
        pInstance->m_vPosition = SVec3(pInstance->m_aPosition[0], pInstance->m_aPosition[1], pInstance->m_aPosition[2]);
        pInstance->m_aScale[0] = pInstance->m_aScale[1] = pInstance->m_aScale[2] = fScale;
        pInstance->m_nLightMask = weapon.m_nLightMask;
        // The model is shared with the modules worn in the world: drawn rigid here, their skinning put back.
        float* pBones = pInstance->m_pBoneMatrices;
        float* pSkin = pInstance->m_pSkinMatrices;
        pInstance->m_pBoneMatrices = nullptr;
        pInstance->m_pSkinMatrices = nullptr;
        pInstance->m_nBuildFrame = -1;
        pInstance->m_nDrawFrame = -2;
        pInstance->m_nBoundsFrame = -2;
        pInstance->Update(CMorvaInstance::e_UpdateBuildItem);
        // The flags go in between Update and SubmitDraw, on the item the instance holds by then.
        if (RenderRecord* pItem = pInstance->GetRenderItem())
            SetSemanticValue(EngineSemantic(e_EngineRenderFlags), pItem, &nRenderFlags);
        pInstance->SubmitDraw();
        // Every path from the saving of these pointers must reach this point, or the shared
        // instance would stay without its matrices.
        pInstance->m_pBoneMatrices = pBones;
        pInstance->m_pSkinMatrices = pSkin;
        ++nShown;
    }
    return nShown;
}
