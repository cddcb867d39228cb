/*
 * Draws the items a player carries by placing their meshes on the character's skeleton.
 * AttachFromEquipment walks the local equipment, while BeginReplicated followed by
 * AttachReplicatedSlot takes slots from a caller; both paths go through SetSlotItem, which maps
 * the item's bones, and PlaceItemMesh, which computes the matrices and submits them. The slot
 * records in m_aSlots are the shared state: they keep the bone map between passes, lend a placed
 * backpack's or chest piece's bones to weapons, and feed the in-hands getters. Call
 * ResolveAttachBones whenever the character mesh changes, and place backpacks before the weapons
 * that hang from them.
 */
#include "game/player/presentation/PersoAttachments.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/EngineMatrix.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/mesh/MeshTable.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/ItemRecords.h"
#include "game/entities/items/Inventory.h"
#include "game/player/weapons/AimCodes.h"
#include "game/player/weapons/PersoEquipment.h"
#include "game/player/character/Personnage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The order is the numbering of the attach points: 0 and 1 back, 2 and 3 belt, 4 and 5 chest, 6
// and 7 leg. AttachMatrix tests these numbers directly, and the bone maps and weapon offsets use
// them too, so reordering the names breaks all three.
const char* const CPersoAttachments::kAttachBoneNames[kAttachPoints] = {
    "SK_Weapon_Slot_Back_L",  "SK_Weapon_Slot_Back_R",  "SK_Weapon_Slot_Belt_L", "SK_Weapon_Slot_Belt_R",
    "SK_Weapon_Slot_Chest_L", "SK_Weapon_Slot_Chest_R", "SK_Weapon_Slot_Leg_L",  "SK_Weapon_Slot_Leg_R"};

namespace
{
// Compared with nArmorSide of the mesh entries in SelectItemMesh; 0 there stands for a slot
// without a side.
constexpr int32_t kSideLeft = 1;
constexpr int32_t kSideRight = 2;
constexpr int32_t kCameraHoleTestSemantic = 184; // "CAMERA_HOLE_TEST" of the game list

} // namespace

// Copies the whole placement on every use, because an instance from the object record can serve
// several carriers in turn and would otherwise keep the position, floor zone or light mask of the
// previous one.
void PlaceLikeTarget(CMorvaInstance& instance, const CMorvaInstance& target)
{
    instance.m_vPosition = target.m_vPosition;
    std::memcpy(instance.m_aPosition, target.m_aPosition, sizeof(instance.m_aPosition));
    std::memcpy(instance.m_aOrientation, target.m_aOrientation, sizeof(instance.m_aOrientation));
    std::memcpy(instance.m_aScale, target.m_aScale, sizeof(instance.m_aScale));
    instance.m_nFloorZone = target.m_nFloorZone;
    // What the target casts no shadow for (the player's own flashlight), its items cast none for either.
    instance.m_nLightMask = target.m_nLightMask;
    // A fresh render item with this player's matrices.
    instance.m_nBuildFrame = -1;
    instance.m_nDrawFrame = -2;
}

namespace
{
// The skinning of each bone of the mesh from its placed bone matrix; the bone matrix itself without a bind.
void Skin(int32_t nMesh, int32_t nBones, const float* pBones, float* pSkin)
{
    // One 3x4 matrix of 12 floats per bone, so bone 2 starts at float 24 in all three arrays. The
    // product takes a vertex from the bind pose into the bone's space, then to where the bone is
    // placed.
    const float* pInverseBind = MeshGetInverseBindPose(nMesh);
    for (int32_t b = 0; b < nBones; ++b)
    {
        if (pInverseBind)
            Matrix34Multiply(pSkin + size_t(b) * 12, pBones + size_t(b) * 12, pInverseBind + size_t(b) * 12);
        else
            std::memcpy(pSkin + size_t(b) * 12, pBones + size_t(b) * 12, 12 * sizeof(float));
    }
}

// Bone b moved rigidly with bone 0 (whose placed matrix is pBone0): bone 0's placement times the bind of
// bone b relative to bone 0.
void FollowBoneZero(int32_t nMesh, int32_t b, const float* pBone0, float* pOut)
{
    // The relative matrix is inverse bind 0 times bind b. With pure translations, bone 0 bound at
    // x=1 and bone b at x=3 give an offset of 2, so placing bone 0 at x=10 puts bone b at x=12.
    // Without a bind pose the bone lands exactly on bone 0.
    const float* pInverseBind = MeshGetInverseBindPose(nMesh);
    float afBind[12], afRelative[12];
    if (!pInverseBind)
    {
        std::memcpy(pOut, pBone0, 12 * sizeof(float));
        return;
    }
    Matrix34RotationInverse(afBind, pInverseBind + size_t(b) * 12);
    Matrix34Multiply(afRelative, pInverseBind, afBind);
    Matrix34Multiply(pOut, pBone0, afRelative);
}

} // namespace

// The instance keeps pointers to pBones and pSkin, not copies, so both buffers belong to the
// caller and must outlive the instance's use of them. The order matters: skinning first, then
// Update builds the render item, then the semantic values are written on that item, then the draw
// is submitted. A negative nDiffuse leaves the mesh's own texture in place.
void SkinAndSubmit(CMorvaInstance& instance, int32_t nBones, float* pBones, float* pSkin, bool bPreview,
                   int32_t nDiffuse)
{
    Skin(instance.m_nMesh, nBones, pBones, pSkin);
    instance.m_pBoneMatrices = nBones > 0 ? pBones : nullptr;
    instance.m_pSkinMatrices = nBones > 0 ? pSkin : nullptr;
    instance.m_nMatrixCount = nBones;
    instance.Update(CMorvaInstance::e_UpdateBuildItem);
    // Without a render item or a registered game semantic list there is nowhere to write the
    // values, so they are skipped and the draw is still submitted.
    if (RenderRecord* pItem = instance.GetRenderItem(); pItem && GetGameSemanticBase() >= 0)
    {
        const float fNoHoleTest = 0.0f;
        SetSemanticValue(GameSemantic(kCameraHoleTestSemantic), pItem, &fNoHoleTest);
        const int32_t nFlags = bPreview ? kPreviewRenderFlags : kPlayerRenderFlags;
        SetSemanticValue(EngineSemantic(e_EngineRenderFlags), pItem, &nFlags);
        if (nDiffuse >= 0)
            SetSemanticValue(GameSemantic(e_GameDiffuseMap), pItem, &nDiffuse);
    }
    instance.SubmitDraw();
}

CPersoAttachments::CPersoAttachments()
{
    for (int32_t i = 0; i < kSlots; ++i)
    {
        // Set once here; ClearSlot leaves nSlot alone, and SelectItemMesh and PlaceItemMesh depend
        // on it to know which slot a record stands for.
        m_aSlots[i].nSlot = i;
        ClearSlot(m_aSlots[i]);
    }
    std::fill(m_anAttachBones, m_anAttachBones + kAttachPoints, kUnresolvedBone);
    std::fill(m_anOccupancy, m_anOccupancy + kAttachPoints, -1);
}

// Forgets the item and its bone map, so the next SetSlotItem with a real item builds the map
// again. The null instance marks the slot as not placed; the old matrices stay in memory but are
// not read while it is null.
void CPersoAttachments::ClearSlot(SSlotRecord& slot)
{
    slot.nItem = -1;
    slot.nBoneCount = 0;
    std::fill(slot.anBoneMap, slot.anBoneMap + kMaxBones, -1);
    slot.nAttachPoint = kResetAttachPoint;
    slot.pInstance = nullptr;
}

// Looks up each attach bone by name in the character's hierarchy and returns true only when all of
// them exist. A negative mesh leaves every point unresolved and logs each name. The slots must be
// cleared here because SetSlotItem returns early for an unchanged item and would keep bone numbers
// of the former skeleton.
bool CPersoAttachments::ResolveAttachBones(int32_t nCharacterMesh)
{
    const int32_t nHierarchy = nCharacterMesh >= 0 ? MeshGetHierarchy(nCharacterMesh) : -1;
    bool bAll = true;
    for (int32_t k = 0; k < kAttachPoints; ++k)
    {
        const int32_t nName = NameToId(kAttachBoneNames[k]);
        const int32_t nBone = nHierarchy >= 0 && nName >= 0 ? HierarchyFindNode(nHierarchy, nName) : -1;
        m_anAttachBones[k] = nBone >= 0 ? nBone : kUnresolvedBone;
        if (nBone < 0)
        {
            bAll = false;
            MessageBoxPrintf("Bone d'acrroche d'arme non trouvé sur mesh de perso : nom Bone %s", kAttachBoneNames[k]);
        }
    }
    // The character changed: every slot maps its bones again.
    for (SSlotRecord& slot : m_aSlots)
        ClearSlot(slot);
    return bAll;
}

// Returns the index of the first entry that fits both the character type and the side, or -1. For
// a left arm slot and type 2, the entries (type 2, side 2) and (any type, side 1) give index 1,
// since the first fails on side. Slots without a side accept any nArmorSide. As the first match
// wins, an any-type entry hides later entries of the same side.
int32_t CPersoAttachments::SelectItemMesh(const SObjectRecord& record, int32_t nSlot, int32_t nCharacterType)
{
    int32_t nSide = 0;
    if (nSlot == e_Slot_Left_Arm || nSlot == e_Slot_Left_Leg || nSlot == e_Slot_Vanity_Left_Arm ||
        nSlot == e_Slot_Vanity_Left_Leg)
        nSide = kSideLeft;
    else if (nSlot == e_Slot_Right_Arm || nSlot == e_Slot_Right_Leg || nSlot == e_Slot_Vanity_Right_Arm ||
             nSlot == e_Slot_Vanity_Right_Leg)
        nSide = kSideRight;
    for (size_t i = 0; i < record.meshes.size(); ++i)
    {
        const SMeshEntry& entry = record.meshes[i];
        if (entry.nCharacterType != nCharacterType && entry.nCharacterType != kAnyCharacterType)
            continue;
        if (nSide != 0 && entry.nArmorSide != nSide)
            continue;
        return int32_t(i);
    }
    return -1;
}

// Rebuilds the slot's bone map only when the item changes, since the name lookups below would
// otherwise run for every slot on each pass. An item without a record, a fitting mesh or bones
// clears the slot, so callers must read slot.nItem again afterwards.
void CPersoAttachments::SetSlotItem(SSlotRecord& slot, int32_t nItem, const CMorvaInstance* pCharacter)
{
    if (nItem == slot.nItem)
        return;
    const CGameDataXML* pData = CGameDataXML::Get();
    const SObjectRecord* pRecord = pData && nItem >= 0 ? pData->GetObjectRecord(nItem) : nullptr;
    const int32_t nType = m_pPlayer ? m_pPlayer->GetCharacterType() : kAnyCharacterType;
    const int32_t nEntry = pRecord ? SelectItemMesh(*pRecord, slot.nSlot, nType) : -1;
    const CMorvaInstance* pMesh = nEntry >= 0 ? pRecord->meshes[size_t(nEntry)].pInstance : nullptr;
    const int32_t nHierarchy = pMesh && pMesh->m_nMesh >= 0 ? MeshGetHierarchy(pMesh->m_nMesh) : -1;
    if (nHierarchy < 0 || MeshGetBoneCount(pMesh->m_nMesh) <= 0)
    {
        ClearSlot(slot);
        return;
    }
    const int32_t nCharacterHierarchy = pCharacter && pCharacter->m_nMesh >= 0 ? MeshGetHierarchy(pCharacter->m_nMesh) : -1;
    // The smallest of three limits keeps every later index inside the mesh, its hierarchy and the
    // slot's arrays: 20 mesh bones with 18 hierarchy nodes map at most 18.
    slot.nBoneCount = std::min({MeshGetBoneCount(pMesh->m_nMesh), HierarchyGetNodeCount(nHierarchy), kMaxBones});
    for (int32_t b = 0; b < slot.nBoneCount; ++b)
    {
        const int32_t nName = HierarchyGetNodeNameId(nHierarchy, b);
        const char* pName = NameFromId(nName);
        // A map entry is a bone number of the character, -1 for none, or an attach code. Codes
        // count down from kAttachBoneBase, so point 3 is stored as kAttachBoneBase - 3; the base
        // must stay below -1 or an unmapped bone would read as a code. An attach name wins over a
        // character bone of the same name, so that the matrix can come from a backpack or chest
        // piece.
        int32_t nMapped = nCharacterHierarchy >= 0 ? HierarchyFindNode(nCharacterHierarchy, nName) : -1;
        for (int32_t k = 0; k < kAttachPoints && pName; ++k)
            if (std::strcmp(pName, kAttachBoneNames[k]) == 0)
                nMapped = kAttachBoneBase - k;
        slot.anBoneMap[b] = nMapped;
    }
    slot.nItem = nItem;
}

// Writes the world placement of attach point nPoint, or returns false and leaves pOut12 untouched.
// nPoint must be within 0..kAttachPoints-1 and pTarget must not be null, as neither is checked.
// With bBackpack false, every point comes from the character's own bones.
bool CPersoAttachments::AttachMatrix(int32_t nPoint, const CMorvaInstance* pTarget, bool bBackpack, float* pOut12) const
{
    // The backpack carries the back points, the chest armour the chest points, when their meshes name them.
    if (bBackpack && nPoint <= 5 && nPoint != 2 && nPoint != 3)
    {
        // Points 4 and 5 try the chest slot alone; points 0 and 1 try the vanity backpack first,
        // then the real one.
        int32_t aCarriers[2] = {e_Slot_Chest, -1};
        if (nPoint <= 1)
        {
            aCarriers[0] = e_Slot_Vanity_Backpack;
            aCarriers[1] = e_Slot_Backpack;
        }
        for (int32_t nCarrier : aCarriers)
        {
            const SSlotRecord* pCarrier = nCarrier >= 0 ? &m_aSlots[nCarrier] : nullptr;
            if (!pCarrier || !pCarrier->pInstance || pCarrier->nBoneCount <= 0)
                continue;
            // The bone index found on the instance is used in the slot's own matrices, of which
            // only the first nBoneCount are filled, hence the range test.
            const int32_t nBone = pCarrier->pInstance->FindBone(kAttachBoneNames[nPoint]);
            if (nBone >= 0 && nBone < pCarrier->nBoneCount)
            {
                std::memcpy(pOut12, pCarrier->afBones + size_t(nBone) * 12, 12 * sizeof(float));
                return true;
            }
        }
    }
    // The character's own bone is the fallback when no carrier names the point.
    const int32_t nBone = m_anAttachBones[nPoint];
    if (nBone < 0 || !pTarget->m_pBoneMatrices || nBone >= pTarget->m_nMatrixCount)
        return false;
    std::memcpy(pOut12, pTarget->m_pBoneMatrices + size_t(nBone) * 12, 12 * sizeof(float));
    return true;
}

// Expects a slot prepared by SetSlotItem, with its attach point already set, and a valid target.
// pModules may be null for items that take none.
void CPersoAttachments::PlaceItemMesh(SSlotRecord& slot, const SObjectRecord& record, const CMorvaInstance* pTarget,
                                      bool bPreview, bool bBackpack, const int16_t* pModules)
{
    // 1: nothing shows for an empty slot or an ammunition slot.
    if (slot.nItem < 0 || slot.nSlot == e_Slot_Ammo_01 || slot.nSlot == e_Slot_Ammo_02 ||
        slot.nSlot == e_Slot_LastStandAmmo)
        return;
    const bool bInHands = m_pPlayer && slot.nSlot == m_pPlayer->GetEquipment().GetInHands();
    // 3: the item's mesh for the character type.
    const int32_t nType = m_pPlayer ? m_pPlayer->GetCharacterType() : kAnyCharacterType;
    // The same inputs as in SetSlotItem, so this is the entry the bone map was made from. The map
    // came from entry.pInstance, so a holder copy must have the same bone order.
    const int32_t nEntry = SelectItemMesh(record, slot.nSlot, nType);
    if (nEntry < 0)
        return;
    const SMeshEntry& entry = record.meshes[size_t(nEntry)];
    // The clamp keeps the index inside apHolderCopies: a player slot past the last copy uses the
    // last one, and no player means copy 0.
    const int32_t nPlayerSlot = m_pPlayer ? std::clamp(m_pPlayer->GetSlot(), 0, kMeshHolderCopies - 1) : 0;
    CMorvaInstance* pInstance = bInHands && !bPreview && entry.apHolderCopies[nPlayerSlot]
                                    ? entry.apHolderCopies[nPlayerSlot]
                                    : entry.pInstance;
    if (!pInstance || pInstance->m_nMesh < 0)
        return;
    // 4: the mesh placed like its target.
    PlaceLikeTarget(*pInstance, *pTarget);
    float afWorld[12];
    pTarget->GetWorldMatrix(afWorld);
    // 2 and 5: a weapon carried on the body hangs from its attach point.
    if (record.nKind == e_ItemWeapon && !bInHands)
    {
        // An attach point out of range, such as one not yet assigned, falls back to point 0. When
        // two weapons share a point, m_anOccupancy keeps the one placed last.
        int32_t p = slot.nAttachPoint;
        if (p < 0 || p >= kAttachPoints)
            p = 0;
        m_anOccupancy[p] = slot.nSlot;
        // The weapon can hold an offset for each of two attach points. With offsets for points 0
        // and 4 and p = 4 the second is taken; with p = 6 neither matches and the first one
        // serves.
        const SWeapon3DBone* pOffset = &record.weapon.aBones[0];
        for (int32_t b = 0; b < std::min(record.weapon.nBoneCount, 2); ++b)
            if (record.weapon.aBones[b].nBone == p)
            {
                pOffset = &record.weapon.aBones[b];
                break;
            }
        float afAttach[12], afOffset[12];
        if (!AttachMatrix(p, pTarget, bBackpack, afAttach))
            std::memcpy(afAttach, afWorld, sizeof(afAttach));
        // The record keeps the offset as axes, then translation.
        for (int r = 0; r < 3; ++r)
        {
            // Turns the stored axes into the rows of a 3x4 matrix: afOffset[1] comes from
            // afMatrix[3], afOffset[4] from afMatrix[1], and the translation in afMatrix[9..11]
            // goes to afOffset[3], [7] and [11].
            for (int a = 0; a < 3; ++a)
                afOffset[r * 4 + a] = pOffset->afMatrix[a * 3 + r];
            afOffset[r * 4 + 3] = pOffset->afMatrix[9 + r];
        }
        // The offset applies in the attach bone's space, so it turns and moves with the body. The
        // remaining bones follow bone 0 rigidly and the bone map is not consulted, since a carried
        // weapon does not bend with the skeleton.
        Matrix34Multiply(slot.afBones, afAttach, afOffset);
        for (int32_t b = 1; b < slot.nBoneCount; ++b)
            FollowBoneZero(pInstance->m_nMesh, b, slot.afBones, slot.afBones + size_t(b) * 12);
    }
    else
    {
        // Each mapped bone takes the target's matrix of its bone; the others keep their place about bone 0.
        bool bZeroPlaced = false;
        for (int32_t b = 0; b < slot.nBoneCount; ++b)
        {
            const int32_t nMapped = slot.anBoneMap[b];
            float* pOut = slot.afBones + size_t(b) * 12;
            // Undoes the coding of SetSlotItem: kAttachBoneBase - nMapped is the attach point
            // again. When that point has no matrix, the bone falls through to the choices below.
            if (nMapped <= kAttachBoneBase && AttachMatrix(kAttachBoneBase - nMapped, pTarget, bBackpack, pOut))
                continue;
            if (nMapped >= 0 && pTarget->m_pBoneMatrices && nMapped < pTarget->m_nMatrixCount)
                std::memcpy(pOut, pTarget->m_pBoneMatrices + size_t(nMapped) * 12, 12 * sizeof(float));
            else if (b > 0 && bZeroPlaced)
                FollowBoneZero(pInstance->m_nMesh, b, slot.afBones, pOut);
            else
            {
                // The bone keeps its bind pose relative to the target as a whole: the target's
                // world matrix times the bone's bind, or the plain world matrix without a bind
                // pose.
                const float* pInverseBind = MeshGetInverseBindPose(pInstance->m_nMesh);
                float afBind[12];
                if (pInverseBind)
                {
                    Matrix34RotationInverse(afBind, pInverseBind + size_t(b) * 12);
                    Matrix34Multiply(pOut, afWorld, afBind);
                }
                else
                    std::memcpy(pOut, afWorld, sizeof(afWorld));
            }
            bZeroPlaced = bZeroPlaced || b == 0;
        }
    }
    // 6: skinned and submitted for drawing.
    SkinAndSubmit(*pInstance, slot.nBoneCount, slot.afBones, slot.afSkin, bPreview);
    // Set before PlaceModules, which skips every module while the weapon has no instance. It also
    // tells AttachMatrix and the in-hands getters that the slot's matrices are valid.
    slot.pInstance = pInstance;
    if (bInHands && pModules)
        PlaceModules(slot, pModules, pTarget, bPreview);
}

// Hangs the modules on the weapon just placed, so weapon.afBones must already be filled. pModules
// must hold kModules item numbers, a negative one meaning no module. Each module uses the first
// mesh entry of its record, whatever the character type, and only its bone 0 is placed.
void CPersoAttachments::PlaceModules(const SSlotRecord& weapon, const int16_t* pModules, const CMorvaInstance* pTarget,
                                     bool bPreview)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    const int32_t nPlayerSlot = m_pPlayer ? std::clamp(m_pPlayer->GetSlot(), 0, kMeshHolderCopies - 1) : 0;
    for (int32_t i = 0; i < kModules; ++i)
    {
        SModule& module = m_aModules[i];
        // Emptied first, so a module that was removed or cannot be placed does not keep last
        // pass's instance and item.
        module = SModule{};
        const SObjectRecord* pRecord = pData && pModules[i] >= 0 ? pData->GetObjectRecord(pModules[i]) : nullptr;
        if (!pRecord || pRecord->meshes.empty())
            continue;
        const SMeshEntry& entry = pRecord->meshes[0];
        CMorvaInstance* pInstance = !bPreview && entry.apHolderCopies[nPlayerSlot] ? entry.apHolderCopies[nPlayerSlot]
                                                                                   : entry.pInstance;
        const int32_t nHierarchy = pInstance && pInstance->m_nMesh >= 0 ? MeshGetHierarchy(pInstance->m_nMesh) : -1;
        if (nHierarchy < 0 || !weapon.pInstance)
            continue;
        // Bone 0 follows the weapon's bone named like the module's first bone.
        const int32_t nWeaponBone = weapon.pInstance->FindBone(NameFromId(HierarchyGetNodeNameId(nHierarchy, 0)));
        if (nWeaponBone < 0 || nWeaponBone >= weapon.nBoneCount)
            continue;
        PlaceLikeTarget(*pInstance, *pTarget);
        std::memcpy(module.afBones, weapon.afBones + size_t(nWeaponBone) * 12, sizeof(module.afBones));
        SkinAndSubmit(*pInstance, 1, module.afBones, module.afSkin, bPreview);
        module.pInstance = pInstance;
        module.nItem = pModules[i];
    }
}

// Runs one full pass over the local player's equipment. Occupancy is rebuilt from nothing each
// time, while the slot records carry their bone maps over from the previous pass.
void CPersoAttachments::AttachFromEquipment(CMorvaInstance* pTarget, bool bPreview)
{
    // 1: nothing for a dead or missing player or target.
    if (!m_pPlayer || !pTarget || m_pPlayer->IsDead())
        return;
    std::fill(m_anOccupancy, m_anOccupancy + kAttachPoints, -1);
    const CPersoEquipment& equipment = m_pPlayer->GetEquipment();
    const SInventory* pInventory = equipment.GetInventory();
    const CGameDataXML* pData = CGameDataXML::Get();
    const bool bBackpack = equipment.IsSlotVisible(e_Slot_Backpack);
    m_nInHandsSlot = equipment.GetInHands();
    // 2: the backpacks first (the weapons on the back hang from them), then every other slot but the pet's.
    int32_t anOrder[kSlots];
    int32_t nCount = 0;
    // The list ends up with kSlots - 1 entries: the two backpacks, then every slot except those
    // two and the pet's.
    anOrder[nCount++] = e_Slot_Backpack;
    anOrder[nCount++] = e_Slot_Vanity_Backpack;
    for (int32_t i = 0; i < kSlots; ++i)
        if (i != e_Slot_Backpack && i != e_Slot_Vanity_Backpack && i != e_Slot_Pet)
            anOrder[nCount++] = i;
    for (int32_t n = 0; n < nCount; ++n)
    {
        const int32_t i = anOrder[n];
        SSlotRecord& slot = m_aSlots[i];
        // 3: a slot hidden by its vanity piece, a weapon drawn by the last-stand slot.
        if (i < CPersoEquipment::kVanityOffset && equipment.GetSlotItem(i + CPersoEquipment::kVanityOffset) != -1)
            continue;
        // A handle of -1 means an empty slot. The test against -1 below keeps an empty weapon slot
        // from matching an empty last-stand slot.
        const int32_t nHandle = equipment.GetSlotItem(i);
        if ((i == e_Slot_Weapon_01 || i == e_Slot_Weapon_02) && nHandle != -1 &&
            nHandle == equipment.GetSlotItem(e_Slot_LastStandWeapon))
            continue;
        const SItemStack* pStack = pInventory && nHandle != -1 ? pInventory->GetItem(nHandle) : nullptr;
        const CAimCode* pCode = m_pPlayer->GetAimCode();
        // Hides only the item in the hands, from the moment the aim code reports its projectile as
        // released; items in other slots are not affected.
        const bool bReleased = i == m_nInHandsSlot && pCode && pCode->IsProjectileReleased() == 1;
        if (!pStack || !equipment.IsSlotVisible(i) || bReleased)
        {
            // Clearing only when an item is recorded avoids refilling the map of an empty slot on
            // each pass.
            if (slot.nItem != -1)
                ClearSlot(slot);
            slot.pInstance = nullptr;
            continue;
        }
        SetSlotItem(slot, pStack->nDefinition, pTarget);
        // Must follow SetSlotItem, which resets the attach point when it clears the slot. It is
        // refreshed on each pass because a weapon can change its point while the item stays the
        // same.
        slot.nAttachPoint = equipment.GetAttachPoint(i);
        const SObjectRecord* pRecord = pData && slot.nItem >= 0 ? pData->GetObjectRecord(slot.nItem) : nullptr;
        if (!pRecord)
            continue;
        // The weapon part of the stack's state is read only for weapon stacks; other kinds pass
        // null, which skips PlaceModules.
        const int16_t* pModules = pStack->nKind == e_StackWeapon ? pStack->state.weapon.aModules : nullptr;
        PlaceItemMesh(slot, *pRecord, pTarget, bPreview, bBackpack, pModules);
    }
}

// Call once before the AttachReplicatedSlot calls of a pass, which fill the occupancy again. The
// slot given here serves the in-hands getters; PlaceItemMesh asks the player's equipment instead.
void CPersoAttachments::BeginReplicated(int32_t nInHandsSlot)
{
    std::fill(m_anOccupancy, m_anOccupancy + kAttachPoints, -1);
    m_nInHandsSlot = nInHandsSlot;
}

// Places one slot from plain values instead of the inventory. Visibility, vanity and last-stand
// rules are not applied here, so the caller must leave out hidden slots, and must pass the
// backpack slots before weapons on the back. A negative or unknown item empties the slot.
void CPersoAttachments::AttachReplicatedSlot(int32_t nSlot, int32_t nItem, const int16_t* pModules,
                                             int32_t nAttachPoint, bool bBackpack, CMorvaInstance* pTarget)
{
    if (nSlot < 0 || nSlot >= kSlots || !pTarget)
        return;
    SSlotRecord& slot = m_aSlots[nSlot];
    const CGameDataXML* pData = CGameDataXML::Get();
    const SObjectRecord* pRecord = pData && nItem >= 0 ? pData->GetObjectRecord(nItem) : nullptr;
    if (!pRecord)
    {
        if (slot.nItem != -1)
            ClearSlot(slot);
        slot.pInstance = nullptr;
        return;
    }
    SetSlotItem(slot, nItem, pTarget);
    slot.nAttachPoint = nAttachPoint;
    PlaceItemMesh(slot, *pRecord, pTarget, false, bBackpack, pModules);
}

// Null when the in-hands slot is out of range or nothing is placed in it. The other two getters
// call this first, which also protects their index into m_aSlots.
CMorvaInstance* CPersoAttachments::GetInHandsMesh() const
{
    return m_nInHandsSlot >= 0 && m_nInHandsSlot < kSlots ? m_aSlots[m_nInHandsSlot].pInstance : nullptr;
}

// Points into the slot record, 12 floats per bone, and is overwritten by the next placement, so
// callers that need the matrices longer must copy them. pCount may be null.
const float* CPersoAttachments::GetInHandsBones(int32_t* pCount) const
{
    const SSlotRecord* pSlot = GetInHandsMesh() ? &m_aSlots[m_nInHandsSlot] : nullptr;
    if (pCount)
        *pCount = pSlot ? pSlot->nBoneCount : 0;
    return pSlot ? pSlot->afBones : nullptr;
}

int32_t CPersoAttachments::GetInHandsItem() const
{
    return GetInHandsMesh() ? m_aSlots[m_nInHandsSlot].nItem : -1;
}
