/*
 * Turns a building's state into what is seen of it, mainly through Update, once per frame. Update
 * loads the meshes when the definition changes, picks the slot for the level, swaps normal and
 * broken as life crosses zero, draws, then moves lights and effects to their bones. Load and Show
 * both hang the attachments, finding their places with FindBonePosition. Deactivate gives back
 * what the building holds; Reset then restores the default state but keeps the mesh, light and
 * pieces objects for the next use. The effects pool and the services are shared by the buildings.
 */
#include "game/entities/buildings/BuildingPresentation.h"

#include <algorithm>

#include "engine/foundation/debug/Log.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "game/data/camp/BuildingRecords.h"
#include "game/entities/buildings/BuildingComponent.h"
#include "game/entities/buildings/BuildingFxPool.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"

namespace
{
// While this is null, buildings take no effects; each use checks it.
IBuildingFxPool* s_pBuildingFxPool = nullptr;                 // main thread
CNoBuildingPresentationServices s_NoPresentationServices;   // main thread
// Kept non-null: setting null brings back the default services, so callers use the reference
// without a check.
IBuildingPresentationServices* s_pPresentationServices = &s_NoPresentationServices;

// The slot whose level range holds the level among slots 1..n-1 (slot 0 is never shown); -1 when none.
int32_t ChooseSlot(const SBuildingRecord& definition, int32_t nLevel)
{
    const int32_t n = std::min(int32_t(definition.meshes.size()), CBuildingPresentation::kMeshSlots);
    // Both ends of a range count and the first match wins: with 1..3 in slot 1 and 3..5 in slot 2,
    // level 3 gives slot 1 and level 6 gives -1.
    for (int32_t i = 1; i < n; ++i)
        if (const SMaskedLevelRange& range = definition.meshes[size_t(i)].display.levels;
            range.min.Get() <= nLevel && nLevel <= range.max.Get())
            return i;
    return -1;
}
} // namespace

// Hands back the previous pool so the caller can restore it. Emitter numbers held by buildings are
// later passed to whichever pool is set then, so swap pools while none are held.
IBuildingFxPool* SetBuildingFxPool(IBuildingFxPool* pPool)
{
    IBuildingFxPool* pPrevious = s_pBuildingFxPool;
    s_pBuildingFxPool = pPool;
    return pPrevious;
}

IBuildingFxPool* GetBuildingFxPool()
{
    return s_pBuildingFxPool;
}

// The caller owns the new instance.
CMorvaInstance* CNoBuildingPresentationServices::CreateMeshInstance()
{
    return new CMorvaInstance();
}

void SetBuildingPresentationServices(IBuildingPresentationServices* pServices)
{
    s_pPresentationServices = pServices ? pServices : &s_NoPresentationServices;
}

IBuildingPresentationServices& GetBuildingPresentationServices()
{
    return *s_pPresentationServices;
}

// Assigning a fresh object would destroy the meshes, lights and pieces, so they are moved aside
// first and moved back after. The obstacles go before that, because the assignment forgets their
// handles. Effects, bone NPCs and the unique id are not given back here; Deactivate does that and
// has to run first.
void CBuildingPresentation::Reset()
{
    RemoveNavMeshObstacles();
    SwitchOffLights();
    if (m_pPieces)
        m_pPieces->Release();
    std::unique_ptr<CBuildingMeshes> pMeshes = std::move(m_pMeshes);
    if (pMeshes)
        pMeshes->Hide();
    std::unique_ptr<IBuildingLight> apLights[kMaxLights];
    for (int32_t i = 0; i < kMaxLights; ++i)
        apLights[i] = std::move(m_apLights[i]);
    std::unique_ptr<IBuildingPieces> pPieces = std::move(m_pPieces);
    *this = CBuildingPresentation{};
    m_pMeshes = std::move(pMeshes);
    for (int32_t i = 0; i < kMaxLights; ++i)
        m_apLights[i] = std::move(apLights[i]);
    m_pPieces = std::move(pPieces);
}

void CBuildingPresentation::SwitchOffLights()
{
    for (std::unique_ptr<IBuildingLight>& pLight : m_apLights)
        if (pLight)
            pLight->SwitchOff();
}

// Finds a bone's world position in one of three ways: from the services when no mesh is shown,
// from the current bone matrix when the mesh is posed, or from the bind pose otherwise. When the
// shown mesh lacks the bone it returns false and leaves pOut3 untouched.
bool CBuildingPresentation::FindBonePosition(CGameEntity& entity, const SBoneAttachmentList& bones, uint32_t nBoneId,
                                             float* pOut3) const
{
    const CMorvaInstance* pInstance = GetShownInstance();
    if (!pInstance || pInstance->m_nMesh < 0)
        return GetBuildingPresentationServices().FindBonePosition(entity, nBoneId, pOut3);
    const SBoneAttachment* pBone = nullptr;
    for (int32_t i = 0; i < bones.nCount && i < SBoneAttachmentList::kCapacity && !pBone; ++i)
        if (bones.aEntries[i].nNameId == nBoneId)
            pBone = &bones.aEntries[i];
    const int32_t nNode = pBone ? pInstance->FindBone(pBone->sBone) : -1;
    if (nNode < 0)
        return false;
    // Each bone matrix is 12 floats, three rows of four, with the translation at 3, 7 and 11.
    if (pInstance->m_pBoneMatrices && nNode < pInstance->m_nMatrixCount)
    {
        // The node's current matrix, in the world.
        const float* m = pInstance->m_pBoneMatrices + size_t(nNode) * 12;
        pOut3[0] = m[3], pOut3[1] = m[7], pOut3[2] = m[11];
        return true;
    }
    // An unposed mesh: the bone at rest (the inverse of its inverse bind), placed as the instance stands.
    float afRest[3] = {0.0f, 0.0f, 0.0f};
    // For an inverse bind with rotation R and translation t, the bone rests at minus R transposed
    // times t. With no rotation and t = (0, -2, 0) that is (0, 2, 0), and a building standing
    // unturned at (10, 0, 5) puts it at (10, 2, 5). Without bind data the rest point stays zero,
    // which is the building's own origin.
    const float* pInverseBind = MeshGetInverseBindPose(pInstance->m_nMesh);
    if (pInverseBind && nNode < MeshGetBoneCount(pInstance->m_nMesh))
    {
        const float* b = pInverseBind + size_t(nNode) * 12;
        for (int i = 0; i < 3; ++i)
            afRest[i] = -(b[0 * 4 + i] * b[3] + b[1 * 4 + i] * b[7] + b[2 * 4 + i] * b[11]);
    }
    float w[12];
    pInstance->GetWorldMatrix(w);
    for (int i = 0; i < 3; ++i)
        pOut3[i] = w[i * 4] * afRest[0] + w[i * 4 + 1] * afRest[1] + w[i * 4 + 2] * afRest[2] + w[i * 4 + 3];
    return true;
}

// Null until Show has run for the loaded definition, since Load and Deactivate clear
// m_bMeshesReady.
CMorvaInstance* CBuildingPresentation::GetSlotInstance(int32_t nSlot) const
{
    return m_bMeshesReady && m_pMeshes ? m_pMeshes->GetNormal(nSlot) : nullptr;
}

// Exact comparison works here because Show copied these four values from the state unchanged.
bool CBuildingPresentation::IsPlacedAt(const SBuildingState& state) const
{
    return m_afShownAt[0] == state.afPosition[0] && m_afShownAt[1] == state.afPosition[1] &&
           m_afShownAt[2] == state.afPosition[2] && m_afShownAt[3] == state.fAngle;
}

// Reading clears the mark, so one request is reported once.
bool CBuildingPresentation::TakeHighlight()
{
    const bool b = m_bHighlight != 0;
    m_bHighlight = 0;
    return b;
}

void CBuildingPresentation::Update(CGameEntity& entity, const SBuildingState& state, const SBuildingRecord* pDefinition,
                                   int32_t nDefinition, bool bStateApplied, float fLife, float fFrameTime)
{
    if (!pDefinition)
        return;
    IBuildingPresentationServices& services = GetBuildingPresentationServices();
    // Required quest 0 or -1 means no condition. While the quest is not started here the building
    // holds no lights, effects or obstacles. Afterwards it is shown at the next applied state, or
    // at once if it has not yet had a full update.
    if (state.nRequiredQuest != 0 && state.nRequiredQuest != -1 && !services.IsQuestStartedLocally(state.nRequiredQuest))
    {
        ReleaseAttachments(&entity);
        m_bVisible = false;
        return;
    }
    // Load clears m_bVisible, so the check below shows the new meshes even when the slot number
    // stays the same.
    if (nDefinition != m_nDefinition)
    {
        m_nDefinition = nDefinition;
        Load(entity, *pDefinition);
    }
    if (bStateApplied || !m_bFirstUpdateDone)
    {
        // The slot is chosen again just when a state arrives or on the first full update. A level
        // outside the ranges gives -1 and leaves the current mesh standing.
        const int32_t nSlot = ChooseSlot(*pDefinition, state.GetLevel());
        // A building moved by its state (its placement arriving after it was first shown) is shown again there.
        if (nSlot > 0 && (nSlot != m_nSlot || !m_bVisible || !IsPlacedAt(state)))
            Show(entity, state, *pDefinition, nSlot, m_bBrokenShown);
        // Stays set once the building has been shown, until a defence runs out of life or the
        // building is deactivated.
        m_bInGrid = m_bVisible || m_bInGrid;
    }
    m_bFirstUpdateDone = true;
    if (m_bMenuOpen)
    {
        // A negative value means no life has been recorded, so that frame just records it. Storing
        // at least 0 keeps a building with negative life from looking unrecorded.
        if (m_fMenuLastLife >= 0.0f)
        {
            services.OpenInteractionMenu(entity, -1, false, fLife, m_fMenuLastLife);
            m_bMenuOpen = services.IsInteractionMenuOpen();
        }
        m_fMenuLastLife = std::max(fLife, 0.0f);
    }

    const bool bDefence = entity.GetEntityType() == kEntityTypeCampTrap;
    // Slot 0 stands for no mesh chosen, so its record is not read.
    const bool bHasBroken = m_nSlot > 0 && pDefinition->meshes[size_t(m_nSlot)].bHasBroken;
    if (!bDefence)
    {
        // m_bBrokenShown follows life even when there is no broken mesh, so Show runs once per
        // crossing and not every frame: life going from 5 to 0 brings up the broken mesh, and
        // going back to 20 the normal one.
        if (fLife <= 0.0f && !m_bBrokenShown)
        {
            m_bBrokenShown = true;
            if (bHasBroken && m_bVisible)
                Show(entity, state, *pDefinition, m_nSlot, true);
        }
        else if (fLife > 0.0f && m_bBrokenShown)
        {
            m_bBrokenShown = false;
            if (bHasBroken && m_bVisible)
                Show(entity, state, *pDefinition, m_nSlot, false);
        }
        // A building without a broken mesh is tinted instead when its life is gone.
        const bool bTint = fLife <= 0.0f && !bHasBroken;
        for (int i = 0; i < 3; ++i)
            m_afTint[i] = bTint ? kBrokenTint[i] : 1.0f;
        if (m_pMeshes)
            m_pMeshes->SetTint(m_afTint);
    }
    else if (fLife <= 0.0f)
    {
        // A defence has no broken look: it vanishes at zero life. If life returns, the cleared
        // m_bVisible makes the next applied state show it again.
        m_bInGrid = false;
        m_bVisible = false;
        if (m_pMeshes)
            m_pMeshes->Hide();
        // Just the machine that simulates the defence asks for its recycling, and m_bRecycleAsked
        // limits that to one request. The time compared is the total up to the previous frame, as
        // this frame's share is added further down.
        if (entity.IsSimulatedHere() && m_fZeroLifeSeconds > kDefenceRecycleSeconds && !m_bRecycleAsked)
        {
            m_bRecycleAsked = true;
            if (CGameEntityManager* pManager = CGameEntityManager::Get())
                pManager->RequestRecycle(entity.GetNetworkId());
            return;
        }
    }
    m_fLastLife = fLife;
    if (m_nSlot != 0 && m_bVisible && m_pMeshes)
        m_pMeshes->Draw();
    // The level-1 mesh's pieces follow the life, as a share of the building's current maximum (upgrades raise it).
    if (m_nSlot == 1 && m_bPiecesSetUp && m_pPieces)
        m_pPieces->Update(std::max(fLife, 0.0f), float(state.nMaxLife));
    // Counts unbroken time without life: two frames of 0.02 s make 0.04, and one frame with life
    // above zero starts again from 0.
    m_fZeroLifeSeconds = fLife <= 0.0f ? m_fZeroLifeSeconds + fFrameTime : 0.0f;

    float afAt[3];
    // Done after Draw, which refreshes the bone matrices, so lights and effects follow this
    // frame's pose.
    for (int32_t i = 0; i < m_nLights; ++i)
        if (m_apLights[i] && FindBonePosition(entity, pDefinition->bones, m_anLightBones[i], afAt))
            m_apLights[i]->PlaceAndUpdate(afAt);
    for (int32_t i = 0; i < m_nEffects; ++i)
        if (m_aEffects[i] >= 0 && s_pBuildingFxPool && FindBonePosition(entity, pDefinition->bones, m_anEffectBones[i], afAt))
            s_pBuildingFxPool->PlaceAndUpdate(m_aEffects[i], afAt);
}

// The attachments are hung here before a mesh is shown, and again in Show, when the mesh's own
// bones can give their places. Repeating is harmless because each attach step reuses or replaces
// what is held.
void CBuildingPresentation::Load(CGameEntity& entity, const SBuildingRecord& definition)
{
    m_bLoaded = true;
    if (!m_pMeshes)
        m_pMeshes = std::make_unique<CBuildingMeshes>();
    m_pMeshes->Load(definition, entity.GetNetworkId());
    m_bVisible = false; // the new meshes are shown with the next chosen slot
    m_bMeshesReady = false;
    if (entity.IsSimulatedHere())
        SpawnBoneNpcs(entity, definition);
    AttachLights(entity, definition);
    AttachEffects(entity, definition);
    if (definition.bUnique)
    {
        // Kept so that Deactivate, which gets no definition, can remove the same id; 0 means
        // nothing was added.
        m_nUniqueId = definition.nId;
        GetBuildingPresentationServices().AddUniqueBuilding(definition.nId);
    }
}

// The mesh comes up first, because the obstacles are built from the shown instance and the
// attachments read its bones. nSlot must be a valid index into the definition's meshes.
void CBuildingPresentation::Show(CGameEntity& entity, const SBuildingState& state, const SBuildingRecord& definition,
                                 int32_t nSlot, bool bBroken)
{
    m_nSlot = nSlot;
    m_bBrokenMesh = bBroken && definition.meshes[size_t(nSlot)].bHasBroken;
    m_bVisible = true;
    std::copy(state.afPosition, state.afPosition + 3, m_afShownAt);
    m_afShownAt[3] = state.fAngle;
    if (m_pMeshes)
    {
        m_pMeshes->Show(nSlot, m_bBrokenMesh, state.afPosition, state.fAngle, entity.GetNetworkId());
        // The instance just brought up may be a different one and still carry an older tint.
        m_pMeshes->SetTint(m_afTint);
    }
    CreateNavMeshObstacles(state);
    // The level-1 mesh's pieces are set up once it first stands in its place (their bodies start there).
    if (nSlot == 1 && !m_bPiecesSetUp && m_pMeshes && m_pMeshes->GetNormal(1))
    {
        // Pieces kept through Reset are set up again instead of made anew. If the services give
        // none, m_bPiecesSetUp stays false and a later Show tries again.
        if (!m_pPieces)
            m_pPieces = GetBuildingPresentationServices().CreatePieces();
        if (m_pPieces)
        {
            m_pPieces->Setup(*m_pMeshes->GetNormal(1), float(state.nMaxLife));
            m_bPiecesSetUp = true;
        }
    }
    m_bMeshesReady = true;
    if (entity.IsSimulatedHere())
        SpawnBoneNpcs(entity, definition);
    AttachLights(entity, definition);
    AttachEffects(entity, definition);
}

void CBuildingPresentation::AttachLights(CGameEntity& entity, const SBuildingRecord& definition)
{
    // The lights held are switched off before the new set is hung, so a changed definition leaks none.
    SwitchOffLights();
    m_nLights = 0;
    float afAt[3];
    for (int32_t i = 0; i < definition.lights.nCount && m_nLights < kMaxLights; ++i)
    {
        const SLightAttachment& setting = definition.lights.aEntries[i];
        // Skipped entries leave no gap: bones 7, 0 and 9 give light 0 on bone 7 and light 1 on
        // bone 9, if both are found.
        if (setting.nBoneId == 0 || !FindBonePosition(entity, definition.bones, setting.nBoneId, afAt))
            continue;
        if (!m_apLights[m_nLights])
            m_apLights[m_nLights] = GetBuildingPresentationServices().CreateLight();
        if (m_apLights[m_nLights])
            m_apLights[m_nLights]->Set(setting);
        // The bone is recorded even if no light could be made; Update checks the pointer before it
        // places the light.
        m_anLightBones[m_nLights++] = setting.nBoneId;
    }
}

void CBuildingPresentation::AttachEffects(CGameEntity& entity, const SBuildingRecord& definition)
{
    // The emitters held go back first, otherwise the second attach in Show would take another set
    // on top of the one from Load.
    for (int32_t i = 0; i < m_nEffects; ++i)
        if (m_aEffects[i] >= 0 && s_pBuildingFxPool)
            s_pBuildingFxPool->Release(m_aEffects[i]);
    m_nEffects = 0;
    float afAt[3];
    for (int32_t i = 0; i < definition.effects.nCount && m_nEffects < kMaxEffects; ++i)
    {
        const SEffectAttachment& effect = definition.effects.aEntries[i];
        if (!FindBonePosition(entity, definition.bones, effect.nBoneId, afAt))
            continue; // no such bone in the definition or the mesh
        const int32_t nEmitter = s_pBuildingFxPool ? s_pBuildingFxPool->Take(effect.nKind) : -1;
        if (nEmitter < 0)
        {
            // Reported once per building until Reset, since a short pool would otherwise repeat
            // the message box at every attach.
            if (!m_bFxMessageShown)
            {
                m_bFxMessageShown = true;
                const int32_t nMax = s_pBuildingFxPool ? s_pBuildingFxPool->GetCapacity() : 0;
                MessageBoxPrintf("Not enough FXs of the same type available for buildings use. Current max : %d", nMax);
                LogPrintf("Not enough FXs of the same type available for buildings use. Current max : %d\n", nMax);
            }
            // The effects already taken stay; the rest of the list is left out until the next
            // attach.
            return;
        }
        m_anEffectBones[m_nEffects] = effect.nBoneId;
        m_aEffects[m_nEffects++] = nEmitter;
    }
}

// Runs from both Load and Show, so it first looks for an NPC already held for each place and moves
// that one instead of taking a second.
void CBuildingPresentation::SpawnBoneNpcs(CGameEntity& entity, const SBuildingRecord& definition)
{
    IBuildingPresentationServices& services = GetBuildingPresentationServices();
    bool abMatched[kMaxNpcs] = {};
    for (int32_t e = 0; e < definition.npcPlaces.nCount && e < kMaxNpcs; ++e)
    {
        const SNpcPlace& place = definition.npcPlaces.aEntries[e];
        int32_t nSlot = -1;
        // A held NPC serves one place per call. With two places for NPC id 4 and none held, the
        // first fills slot 0; the second finds slot 0 matched and fills slot 1. The next call
        // pairs both again.
        for (int32_t s = 0; s < m_nNpcs && nSlot < 0; ++s)
            if (!abMatched[s] && m_aNpcs[s].nNpcId == place.nNpcId)
                nSlot = s;
        float afAt[3];
        if (!FindBonePosition(entity, definition.bones, place.nBoneId, afAt))
            continue;
        if (nSlot >= 0 && !services.IsNpcAlive(m_aNpcs[nSlot].nNetworkId))
            m_aNpcs[nSlot].nNetworkId = -1; // the NPC is gone: its slot takes the new one
        if (nSlot < 0 || m_aNpcs[nSlot].nNetworkId < 0)
        {
            const int32_t nNpc = services.TakeBoneNpc(place.nNpcId);
            // None to be had: the place stays empty and is tried again on the next call.
            if (nNpc < 0)
                continue;
            if (nSlot < 0)
            {
                if (m_nNpcs >= kMaxNpcs)
                    continue;
                nSlot = m_nNpcs++;
            }
            m_aNpcs[nSlot] = {place.nNpcId, nNpc};
        }
        abMatched[nSlot] = true;
        services.PlaceBoneNpc(m_aNpcs[nSlot].nNetworkId, afAt);
    }
}

// A null entity is allowed and just skips the NPCs, which are recycled by the machine that
// simulates the building.
void CBuildingPresentation::ReleaseAttachments(CGameEntity* pEntity)
{
    if (pEntity && pEntity->IsSimulatedHere())
        if (CGameEntityManager* pManager = CGameEntityManager::Get())
            for (int32_t i = 0; i < m_nNpcs; ++i)
                if (m_aNpcs[i].nNetworkId >= 0)
                    pManager->RequestRecycle(m_aNpcs[i].nNetworkId);
    for (int32_t i = 0; i < m_nEffects; ++i)
        if (m_aEffects[i] >= 0 && s_pBuildingFxPool)
        {
            s_pBuildingFxPool->Release(m_aEffects[i]);
            // m_nEffects is left as it is, so the -1 is what stops a later pass over the list from
            // releasing the same emitter twice.
            m_aEffects[i] = -1;
        }
    SwitchOffLights();
    m_nLights = 0;
    m_bVisible = false;
    RemoveNavMeshObstacles();
    if (m_pMeshes)
        m_pMeshes->Hide();
}

void CBuildingPresentation::CreateNavMeshObstacles(const SBuildingState& state)
{
    RemoveNavMeshObstacles();
    // The count bounds later loops over m_anObstacles, so the returned value is clamped to the
    // array whatever the services report.
    m_nObstacles = std::clamp(GetBuildingPresentationServices().AddMeshObstacles(GetShownInstance(), state.afPosition,
                                                                                 m_anObstacles, kMaxObstacles),
                              0, kMaxObstacles);
}

void CBuildingPresentation::RemoveNavMeshObstacles()
{
    IBuildingPresentationServices& services = GetBuildingPresentationServices();
    // A handle of 0 means no obstacle. Clearing the count afterwards makes a repeated call do
    // nothing.
    for (int32_t i = 0; i < m_nObstacles; ++i)
        if (m_anObstacles[i] != 0)
            services.RemoveObstacle(m_anObstacles[i]);
    m_nObstacles = 0;
}

void CBuildingPresentation::Deactivate(CGameEntity* pEntity)
{
    if (m_nUniqueId)
        GetBuildingPresentationServices().RemoveUniqueBuilding(m_nUniqueId);
    m_nUniqueId = 0;
    m_bInGrid = false;
    ReleaseAttachments(pEntity);
    // The pieces were set up from slot 1's instance, so they are released before the meshes leave
    // the world.
    if (m_pPieces)
        m_pPieces->Release();
    m_bPiecesSetUp = false;
    if (m_pMeshes)
        m_pMeshes->Release();
    m_bMeshesReady = false;
}
