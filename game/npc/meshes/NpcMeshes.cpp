/*
 * Shows an NPC's body and keeps it posed. One draw half serves four kinds of mesh component, which
 * differ in how their bodies are listed and chosen. Reset loads the bodies if that was not tried
 * yet and clears the running state; each Update then settles the shown body, places it on the
 * entity, builds its pose, lets a ragdoll overwrite the bones and writes values into the render
 * item. Messages between updates set flags and start, freeze or stop the physics. The components
 * forward to this draw half, and the free functions at the end carry texture choices and poses
 * over to instances.
 */
#include "game/npc/meshes/NpcMeshes.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/render/frame/passes/TextureOverride.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/anim/MeshSkeleton.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/material/MaterialSemantics.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/instances/GameObject.h"
#include "game/npc/meshes/NpcBodyInstance.h"
#include "game/npc/meshes/NpcRagdoll.h"
#include "game/npc/movement/MovementSteps.h"
#include "engine/render/frame/handoff/LevelRenderList.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
constexpr int32_t kFirstRandomDiffuse = 187;    // game semantic of "DIFFUSEMAP_RANDOM_01"
constexpr float kMeshPresenceDistance = 300.0f; // the presence distance's default (3 metres)

// Without a rasterizer the frame is always 0, so an instance whose build frame is 0 then counts as
// posed in this frame.
int32_t MeshRenderFrame()
{
    return g_pRasterizer ? g_pRasterizer->m_nFrameCounter : 0;
}

std::string MeshText(const SNpcParams& params, const char* pName)
{
    const char* p = params.Text(pName);
    return p ? std::string(p) : std::string();
}
} // namespace

// One body of a mesh component: its files, its instance and skeleton, and the conditions that choose it.
struct SNpcBody
{
    std::string sFile;
    std::string sAnim;
    std::vector<CCondition> conditions;
    std::unique_ptr<CMorvaInstance> pInstance;
    std::unique_ptr<CMeshAnimSkeleton> pSkeleton;
    bool bLoaded = false; // the mesh loaded: shown and queried
    // The chosen diffuse texture of each distinct material, numbered in the order the submeshes
    // first use them; -1 is no choice.
    int32_t anDiffuse[CNpcMeshComponent::kMaxMaterials];
    CNpcRagdoll ragdoll;  // the death's physics (multiple and physics meshes)
};

// The draw half behind the mesh components. m_nShown selects one of m_Bodies, and ShownInstance
// gives null for a body that did not load, so callers need one null test for both cases. The
// level's render list is changed through ShowOnly alone, which keeps at most one of the bodies in
// it.
class CNpcMeshDraw : public CGC_DrawInterface
{
public:
    // Reads the description and lists the bodies without touching a file; the files wait for Load,
    // which needs the instance table.
    CNpcMeshDraw(CNpcMeshComponent::EMeshKind eKind, const SNpcParams& params) : m_eKind(eKind)
    {
        m_fRay = params.Float("rayCollide");
        m_fHeight = params.Float("heightCollide");
        m_fScale = params.Float("scale", 1.0f);
        m_sMoverFile = MeshText(params, "moverFile");
        m_sMoverAnim = MeshText(params, "moverAnimFile");
        m_sHeightBone = MeshText(params, "heightCollideBone");
        const auto add = [this](std::string sFile, std::string sAnim, std::vector<CCondition> conditions) {
            auto body = std::make_unique<SNpcBody>();
            body->sFile = std::move(sFile);
            body->sAnim = std::move(sAnim);
            body->conditions = std::move(conditions);
            std::fill(std::begin(body->anDiffuse), std::end(body->anDiffuse), -1);
            m_Bodies.push_back(std::move(body));
        };
        switch (eKind)
        {
        case CNpcMeshComponent::e_MeshSimple:
            add(MeshText(params, "file"), MeshText(params, "anim"), {});
            break;
        case CNpcMeshComponent::e_MeshPhysic:
            add(MeshText(params, "normalMesh"), MeshText(params, "anim"), {});
            break;
        case CNpcMeshComponent::e_MeshCondition:
            // Each alternative keeps its own conditions. The first one listed is shown until the
            // conditions of another hold.
            for (const SNpcParams& alternative : params.List("alternatives"))
                add(MeshText(alternative, "file"), MeshText(alternative, "anim"), alternative.conditions);
            if (m_Bodies.empty())
                LogPrintf("No mesh has been given to the NPC's 'Mesh_Condition' tag in xml definition\n");
            break;
        case CNpcMeshComponent::e_MeshMultiple:
            for (const SNpcParams& mesh : params.List("meshes"))
                add(MeshText(mesh, "file"), MeshText(mesh, "anim"), {});
            break;
        }
        // The -1 of an empty list makes Shown return null, and the update then draws nothing.
        m_nShown = m_Bodies.empty() ? -1 : 0;
    }

    // ---- bodies ----
    SNpcBody* Shown() const
    {
        return m_nShown >= 0 && m_nShown < int32_t(m_Bodies.size()) ? m_Bodies[size_t(m_nShown)].get() : nullptr;
    }
    CMorvaInstance* ShownInstance() const
    {
        const SNpcBody* p = Shown();
        return p && p->bLoaded ? p->pInstance.get() : nullptr;
    }
    CMorvaInstance* Mover() const { return m_bMoverLoaded ? m_pMover.get() : nullptr; }
    int32_t GetShown() const { return m_nShown; }
    int32_t GetBodyCount() const { return int32_t(m_Bodies.size()); }
    float GetRay() const { return m_fRay; }
    // The described height is given until an update has run with the height bone found; from then
    // on the measured one replaces it.
    float GetHeight() const { return m_bHeightBone ? m_fBoneHeight : m_fHeight; }
    int32_t GetDiffuse(int32_t nMaterial) const
    {
        const SNpcBody* p = Shown();
        return p && nMaterial >= 0 && nMaterial < CNpcMeshComponent::kMaxMaterials ? p->anDiffuse[nMaterial] : -1;
    }

    // The work is done once: the flag is set before it, so a file that fails is not tried again on
    // each update. While there is no instance table the flag stays clear, and the next call from
    // Reset, Update or a message tries again.
    void Load()
    {
        if (m_bLoadTried || !CMorvaInstanceTable::GetTable())
            return;
        m_bLoadTried = true;
        for (auto& pBody : m_Bodies)
            LoadBody(*pBody);
        // The mover is a mesh of its own that does not enter the render list. Unless both its mesh
        // and its animation file are described none is made, and Mover returns null.
        if (!m_sMoverFile.empty() && !m_sMoverAnim.empty())
        {
            m_pMover = std::make_unique<CMorvaInstance>();
            m_pMoverSkeleton = std::make_unique<CMeshAnimSkeleton>();
            if (CMorvaInstanceTable::LoadOwnedInstance(m_pMover.get(), m_sMoverFile.c_str(), 1, 2) && m_pMover->m_nMesh >= 0)
            {
                // The skeleton is built from the mesh index, which is known only after the load
                // has succeeded.
                m_pMoverSkeleton->Build(m_pMover->m_nMesh);
                m_pMover->m_pSkeleton = m_pMoverSkeleton->Get();
                if (CAnimPlayer* pPlayer = m_pMover->GetAnimPlayer())
                    pPlayer->InitAnimSets(1);
                CMorvaInstanceTable::AddAnimationFile(m_pMover.get(), m_sMoverAnim.c_str(), 0);
                m_bMoverLoaded = true;
            }
            else
                LogPrintf("NPC mesh: mover mesh %s not loaded, the NPC moves without root motion\n", m_sMoverFile.c_str());
        }
        // The index is looked up in the first body but applied to whichever body is shown, so the
        // bodies of one component need the same bone order.
        if (!m_sHeightBone.empty() && !m_Bodies.empty() && m_Bodies[0]->bLoaded)
            m_nHeightBone = m_Bodies[0]->pInstance->FindBone(m_sHeightBone.c_str());
    }

    // ---- the half ----
    void Reset() override
    {
        // Loading comes first because the material choice and the binding to the character further
        // down work on the bodies' instances.
        Load();
        // A list of one has nothing to draw: it shows its only mesh and leaves the random sequence alone.
        if (m_eKind == CNpcMeshComponent::e_MeshMultiple && m_Bodies.size() > 1)
            m_nShown = RandomInt(int32_t(m_Bodies.size()));
        // Only the shown body's player is rewound, and only after the draw above has settled which
        // body that is.
        if (CMorvaInstance* p = ShownInstance())
        {
            if (CAnimPlayer* pPlayer = p->GetAnimPlayer())
                pPlayer->Reset();
            p->ClearSubMeshFlags();
        }
        if (CMorvaInstance* p = Mover())
            if (CAnimPlayer* pPlayer = p->GetAnimPlayer())
                pPlayer->Reset();
        // Bodies may load before the component joins its character: each reset binds them to it.
        for (auto& pBody : m_Bodies)
            if (auto* pInstance = dynamic_cast<CNpcBodyInstance*>(pBody->pInstance.get()))
                pInstance->SetCharacter(dynamic_cast<CInstance_Game*>(GetEntity()));
        m_bStarted = false;
        m_bVisible = false;
        m_bRefresh = false;
        m_nDrawFlags = 0;
        // Holds until an update measures the height bone again.
        m_fBoneHeight = 170.0f;
        // Follows the draw of the body because it fills the choices of the shown one. Each reset
        // draws new textures, so the same NPC can come back looking different.
        if (m_eKind == CNpcMeshComponent::e_MeshMultiple)
            ChooseMaterialVariants();
        // Off the render list until an update finds the entity active and its state changed.
        ShowOnly(nullptr);
        for (auto& pBody : m_Bodies)
            pBody->ragdoll.SwitchOff();
        m_bRagdollRunning = m_bRagdollFirst = false;
        m_fRagdollTimer = 0.0f;
        m_bTracked = false;
        m_bFreezeRequested = m_bFrozen = false;
    }

    // Hides the body at once, without waiting for another update to do it.
    void Deactivate() override { ShowOnly(nullptr); }

    void Update() override
    {
        // The switch comes before the shown instance is fetched, so a newly chosen body is placed
        // and built within this same update.
        if (m_eKind == CNpcMeshComponent::e_MeshCondition)
            SelectConditionMesh();
        m_bVisible = false;
        CGameEntity* pEntity = GetEntity();
        Load();
        // A latch: one state change starts the drawing, and it stays started until the next reset
        // even when later updates see no change.
        if (!m_bStarted && pEntity && pEntity->IsStateChanged())
            m_bStarted = true;
        CMorvaInstance* pInstance = ShownInstance();
        if (!pInstance || !m_bStarted || !pEntity || !pEntity->IsActive())
        {
            ShowOnly(nullptr);
            return;
        }
        ShowOnly(pInstance);
        // The order matters. The build computes the bones from the animation at the place set
        // here, and the ragdoll step then writes its own bones over them; the other way round the
        // animation would win.
        PlaceBody(*pInstance);
        pInstance->Update(CMorvaInstance::e_UpdateBuildItem);
        if (m_eKind == CNpcMeshComponent::e_MeshMultiple)
            MultipleRagdollStep(*pInstance);
        else if (m_eKind == CNpcMeshComponent::e_MeshPhysic)
            PhysicRagdollStep(*pEntity, *pInstance);
        // The answer lags by one update, because the mask stored last time is tested before the
        // current one replaces it. A view mask of 1 read in update 10 makes the seen message
        // answer 1 after update 11.
        m_bVisible = m_nSeenMask & 1u;
        m_nSeenMask = pInstance->m_nViewMask;
        if (RenderRecord* pItem = pInstance->GetRenderItem())
        {
            // The flags set by message are added to the fixed ones, never in place of them, and
            // last until another message or a reset.
            int32_t nFlags = CNpcMeshComponent::kRenderFlags;
            if (m_eKind == CNpcMeshComponent::e_MeshSimple || m_eKind == CNpcMeshComponent::e_MeshMultiple)
                nFlags |= m_nDrawFlags;
            SetSemanticValue(EngineSemantic(e_EngineRenderFlags), pItem, &nFlags);
            // Without override records the first material's choice tints the whole item.
            const int32_t nDiffuse = GetDiffuse(0);
            if (nDiffuse >= 0 && GetGameSemanticBase() >= 0 && !HasTextureOverrides(pInstance->m_nId))
                SetSemanticValue(GameSemantic(e_GameDiffuseMap), pItem, &nDiffuse);
        }
        if (m_bHeightBone = m_nHeightBone >= 0; m_bHeightBone)
        {
            float m[12];
            // The height is the bone's Y less that of the body's origin: a bone at 520 on a body
            // standing at 350 gives 170. When the pose cannot be read the last height stays.
            if (BoneMatrix(m_nHeightBone, m))
                m_fBoneHeight = m[10] - pInstance->m_vPosition.y;
        }
        ForcedRefresh(*pEntity, *pInstance);
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        switch (nId)
        {
        case e_DrawMeshSeen:
            if (pPayload && nLength >= 1)
                *static_cast<uint8_t*>(pPayload) = m_bVisible ? 1 : 0;
            break;
        case e_DrawMeshMover:
            // The payload receives a pointer, so the length is checked against a pointer's size
            // and the bytes are copied. It loads first, since the question may come before any
            // update, and writes null when there is no mover.
            if (pPayload && nLength >= int32_t(sizeof(CMorvaInstance*)))
            {
                Load();
                CMorvaInstance* p = Mover();
                std::memcpy(pPayload, &p, sizeof(p));
            }
            break;
        case e_DrawMeshRefresh:
            // Only noted here. The refresh happens when the draw-updated message arrives, so
            // several requests before it lead to one refresh.
            m_bRefresh = true;
            break;
        case e_DrawMeshFlags:
            if (pPayload && nLength >= 4 &&
                (m_eKind == CNpcMeshComponent::e_MeshSimple || m_eKind == CNpcMeshComponent::e_MeshMultiple))
                std::memcpy(&m_nDrawFlags, pPayload, 4);
            break;
        case e_DrawMeshLevelLoaded:
            Load();
            // The bodies draw under the character's instance id when it has one; a character without one
            // (a pooled NPC) leaves them the ids the level's render list gave them, under which the renderer
            // finds their lights.
            if (m_eKind == CNpcMeshComponent::e_MeshMultiple)
                if (const auto* pInstance = dynamic_cast<const CInstance_Game*>(GetEntity()); pInstance && pInstance->m_nId >= 0)
                {
                    for (auto& pBody : m_Bodies)
                        if (pBody->bLoaded)
                            pBody->pInstance->m_nId = pInstance->m_nId;
                    if (SNpcBody* pShown = Shown(); pShown && pShown->bLoaded)
                    {
                        // Override records are found by instance id, so they are allocated after
                        // the id has changed. The choices drawn at an earlier reset are written
                        // again now, because ApplyDiffuseChoices does nothing for an id without
                        // records.
                        AllocTextureOverrides(pShown->pInstance.get(), CNpcMeshComponent::kTextureOverrideRecords);
                        ApplyDiffuseChoices(*pShown->pInstance, pShown->anDiffuse, CNpcMeshComponent::kMaxMaterials);
                    }
                }
            break;
        case e_DrawMeshPosition:
            // Until a ragdoll has driven the bones once, the payload stays as the asker filled it.
            if (m_eKind == CNpcMeshComponent::e_MeshMultiple && m_bTracked && pPayload && nLength >= 12)
                std::memcpy(pPayload, m_afTracked, 12);
            break;
        case e_DrawMeshRagdollLaunch:
            LaunchRagdoll(pPayload, nLength);
            break;
        case e_DrawMeshRagdollStop:
            if (HasRagdollKind())
            {
                // Ends the physics but leaves m_bFrozen alone, so a physics mesh that was frozen
                // keeps showing its kept pose until the next reset.
                m_bRagdollRunning = m_bRagdollFirst = false;
                for (auto& pBody : m_Bodies)
                    pBody->ragdoll.SwitchOff();
            }
            break;
        case e_DrawMeshRagdollFreeze:
            // A request only: the next physics step that drives the bones keeps their pose and
            // clears it.
            if (m_eKind == CNpcMeshComponent::e_MeshPhysic)
                m_bFreezeRequested = true;
            break;
        case e_ComponentMessage_DrawUpdated:
            if (m_bRefresh)
            {
                m_bRefresh = false;
                if (CMorvaInstance* p = ShownInstance())
                    RefreshInstanceSemantic(*p, kTransparencyHiddenObject);
            }
            break;
        default:
            break;
        }
    }

    // The bone's matrix of this frame's pose as axes and position.
    // This frame's pose of the shown body, built now when the presentation's update has not built it yet.
    bool Pose()
    {
        CMorvaInstance* pInstance = ShownInstance();
        if (!pInstance)
            return false;
        // Placed before it is built, as in Update, so that the bones come out where the entity is
        // now. Ragdoll steps are not run here; they belong to Update alone.
        if (pInstance->m_nBuildFrame != MeshRenderFrame())
        {
            PlaceBody(*pInstance);
            pInstance->Update(CMorvaInstance::e_UpdateBuildItem);
        }
        return pInstance->m_pBoneMatrices && pInstance->m_nBuildFrame == MeshRenderFrame();
    }

    bool BoneMatrix(int32_t nBone, float* pOut12) const
    {
        const CMorvaInstance* p = ShownInstance();
        // A pose from an earlier frame is refused and not returned as if it were current, so a
        // caller has to handle false even for a valid bone.
        if (!p || !p->m_pBoneMatrices || nBone < 0 || nBone >= p->m_nMatrixCount || p->m_nBuildFrame != MeshRenderFrame())
            return false;
        // The instance stores three rows of four floats with the position in the fourth column;
        // the result is the X, Y and Z axes followed by the position. So m[3], m[7] and m[11] land
        // in pOut12[9], [10] and [11].
        const float* m = &p->m_pBoneMatrices[12 * nBone];
        for (int32_t c = 0; c < 4; ++c)
            for (int32_t r = 0; r < 3; ++r)
                pOut12[3 * c + r] = m[4 * r + c];
        return true;
    }

    // The render list is given a plain pointer to the body, so the body is taken out here, before
    // the members that own it are destroyed.
    ~CNpcMeshDraw() override { ShowOnly(nullptr); }

private:
    // Each early return leaves bLoaded false, and ShownInstance then treats the body as absent.
    // The instance object exists even so, which lets Reset bind it to the character without a
    // check for failed loads.
    void LoadBody(SNpcBody& body)
    {
        // The body's animation keys are the character's animation events.
        auto pInstance = std::make_unique<CNpcBodyInstance>();
        pInstance->SetCharacter(dynamic_cast<CInstance_Game*>(GetEntity()));
        body.pInstance = std::move(pInstance);
        if (body.sFile.empty())
        {
            LogPrintf("NPC mesh: a body without a mesh file is not shown\n");
            return;
        }
        if (!CMorvaInstanceTable::LoadOwnedInstance(body.pInstance.get(), body.sFile.c_str(),
                                                    CNpcMeshComponent::kBodyRows, CNpcMeshComponent::kBodySlots) ||
            body.pInstance->m_nMesh < 0)
        {
            LogPrintf("NPC mesh: body %s not loaded, not shown\n", body.sFile.c_str());
            return;
        }
        body.pSkeleton = std::make_unique<CMeshAnimSkeleton>();
        body.pSkeleton->Build(body.pInstance->m_nMesh);
        body.pInstance->m_pSkeleton = body.pSkeleton->Get();
        // The described scale counts for a simple mesh only; bodies of the other kinds stay at 1.
        body.pInstance->m_aScale[0] = body.pInstance->m_aScale[1] = body.pInstance->m_aScale[2] =
            m_eKind == CNpcMeshComponent::e_MeshSimple ? m_fScale : 1.0f;
        if (CAnimPlayer* pPlayer = body.pInstance->GetAnimPlayer())
        {
            pPlayer->InitAnimSets(CNpcMeshComponent::kBodyAnimSets);
            if (!body.sAnim.empty())
                CMorvaInstanceTable::AddAnimationFile(body.pInstance.get(), body.sAnim.c_str(), 0);
            pPlayer->InitPoseBlend();
        }
        // A loaded body starts out disabled, and ShowOnly clears the flag for the one it lists.
        body.pInstance->m_nFlags |= CMorvaInstance::kDisabledFlag;
        body.bLoaded = true;
        // Left until the instance has its mesh and skeleton, since the ragdoll is built from that
        // instance.
        if (HasRagdollKind())
            body.ragdoll.Build(*body.pInstance);
    }

    // The body on the entity: upright, facing the character's direction.
    void PlaceBody(CMorvaInstance& instance)
    {
        CGameEntity* pEntity = GetEntity();
        auto* pCharacter = dynamic_cast<CCharacterMessage*>(pEntity);
        // Preset so that an entity which is no character puts the body at the origin, facing along
        // X. For a character whose position message finds no answer, the origin stays as well.
        float aPosition[3] = {0, 0, 0}, d[3] = {1, 0, 0};
        if (pCharacter)
        {
            SendMessageToEntity(104, aPosition, 12);
            pCharacter->GetDirection(d);
        }
        // The third row is the direction and the first is its perpendicular on the ground: (0, 0,
        // 1) gives the identity, and (1, 0, 0) gives the rows (0, 0, -1), (0, 1, 0), (1, 0, 0).
        // The middle row is always straight up, so the rows form a pure rotation only for a level
        // direction of length 1.
        const float aRows[9] = {d[2], 0.0f, -d[0], 0.0f, 1.0f, 0.0f, d[0], d[1], d[2]};
        std::memcpy(instance.m_aOrientation, aRows, sizeof(aRows));
        // The instance holds its position in two members; both are written so that they agree.
        instance.m_vPosition = {aPosition[0], aPosition[1], aPosition[2]};
        instance.m_aPosition[0] = aPosition[0];
        instance.m_aPosition[1] = aPosition[1];
        instance.m_aPosition[2] = aPosition[2];
        if (pCharacter)
            std::memcpy(pCharacter->m_mOrientation, aRows, sizeof(aRows));
        // Seen with the floor zone the character walks in; off every floor, the zone it was last in.
        if (pCharacter && pCharacter->m_nFloorZone >= 0)
            instance.m_nFloorZone = pCharacter->m_nFloorZone;
    }

    // The renderer's level list draws the shown body only (null: none of the bodies).
    void ShowOnly(CMorvaInstance* pShown)
    {
        CLevelRenderList* pList = CLevelRenderList::Get();
        // Another list than last time means the noted body is not in it. The old list is forgotten
        // without a call, as it may no longer exist, and clearing m_pListed makes the body get
        // added to the new one even when the shown body is the same.
        if (pList != m_pListedIn)
        {
            m_pListedIn = pList;
            m_pListed = nullptr;
        }
        if (pShown == m_pListed)
            return;
        if (m_pListed)
        {
            m_pListed->m_nFlags |= CMorvaInstance::kDisabledFlag;
            if (pList)
                pList->Remove(m_pListed);
        }
        m_pListed = pShown;
        if (pShown)
        {
            pShown->m_nFlags &= ~CMorvaInstance::kDisabledFlag;
            if (pList)
                pList->Add(pShown);
        }
    }

    // Refreshes the transparency semantic of a living NPC near the first local player unless a
    // component objects. It runs after PlaceBody in the update because the distance is taken from
    // the instance's position.
    void ForcedRefresh(CGameEntity& entity, CMorvaInstance& instance)
    {
        // Eight bytes with the padding, the length sent below. Life is preset to 1, so an entity
        // where nothing answers the message counts as living.
        struct
        {
            float fLife;
            uint8_t nFlag;
        } life = {1.0f, 0};
        entity.SendDrawMessage(e_MsgLifeGet, &life, 8);
        if (!(life.fLife > 0.0f))
            return;
        const ISessionPlayers* pPlayers = GetSessionPlayers();
        CGameEntity* pPlayer = pPlayers && pPlayers->GetPlayerCount() > 0 ? pPlayers->GetPlayer(0) : nullptr;
        if (!pPlayer)
            return;
        SEntityPosition p;
        pPlayer->GetPosition(&p);
        const float dx = p.x - instance.m_vPosition.x, dy = p.y - instance.m_vPosition.y, dz = p.z - instance.m_vPosition.z;
        // Compared as squares, 300 x 300 = 90000: a player 200 away on two axes (80000) is near,
        // one 220 away on both (96800) is not. Written as a negated test, it also turns away a
        // distance that is not a number.
        if (!(dx * dx + dy * dy + dz * dz < kMeshPresenceDistance * kMeshPresenceDistance))
            return;
        // Preset to 1, so no answer means consent; a component that objects writes 0.
        uint8_t bRefresh = 1;
        entity.SendDrawMessage(e_DrawMeshRefreshVeto, &bRefresh, 1);
        if (!bRefresh)
            return;
        RefreshInstanceSemantic(instance, kTransparencyHiddenObject);
    }

    void SelectConditionMesh()
    {
        // The timer starts at 0, so the first update checks at once and later ones wait for the
        // period to run out. A reset leaves the timer as it is.
        m_fConditionTimer -= GetGameFrameTime();
        if (m_fConditionTimer > 0.0f)
            return;
        m_fConditionTimer = CNpcMeshComponent::kConditionPeriod;
        for (int32_t i = 0; i < int32_t(m_Bodies.size()); ++i)
        {
            // The shown body is passed over without testing its own conditions, so it stays when
            // they fail and no other body qualifies. Among the others the lowest index wins, and a
            // body with no conditions always qualifies.
            if (i == m_nShown)
                continue;
            const SNpcBody& body = *m_Bodies[size_t(i)];
            bool bAll = true;
            for (const CCondition& condition : body.conditions)
                if (!condition.Evaluate())
                {
                    bAll = false;
                    break;
                }
            if (!bAll)
                continue;
            SwitchBody(i);
            return;
        }
    }

    void SwitchBody(int32_t nNew)
    {
        // Animation and progress are read before m_nShown changes, because ShownInstance follows
        // that index and would give the new body afterwards.
        CMorvaInstance* pOld = ShownInstance();
        const CAnimPlayer* pOldPlayer = pOld ? pOld->GetAnimPlayer() : nullptr;
        const int32_t nAnim = pOldPlayer ? pOldPlayer->GetCurrentAnim(0) : -1;
        const float fProgress = pOldPlayer ? pOldPlayer->GetProgress(0) : 0.0f;
        m_nShown = nNew;
        CMorvaInstance* pNew = ShownInstance();
        CAnimPlayer* pPlayer = pNew ? pNew->GetAnimPlayer() : nullptr;
        if (!pPlayer)
            return;
        int32_t nBase = 0;
        // A body that has the same animation takes it up at the old progress, so the swap does not
        // restart the motion.
        if (nAnim >= 0 && pPlayer->FindAnimSet(nAnim, &nBase))
        {
            pPlayer->PlayLoop(nAnim, 1.0f, 0, 0, 1.0f);
            pPlayer->SetProgress(fProgress, 0);
            return;
        }
        // With nothing playing before, -1 is expected and not logged; in both cases the new body
        // falls back to animation 0.
        if (nAnim != -1)
            LogPrintf("Missing animation, the changed mesh_condition cannot play the given animation (Anim %d)\n", nAnim);
        pPlayer->PlayLoop(0, 1.0f, 0, 0, 1.0f);
    }

    // Draws a random diffuse texture for each distinct material of the shown body, out of the
    // values the material holds for the random diffuse semantics. The choices are numbered by
    // first use among the submeshes, and ApplyDiffuseChoices counts the same way again, so a
    // change to the numbering has to be made in both.
    void ChooseMaterialVariants()
    {
        SNpcBody* pBody = Shown();
        if (!pBody)
            return;
        std::fill(std::begin(pBody->anDiffuse), std::end(pBody->anDiffuse), -1);
        if (!pBody->bLoaded)
            return;
        const int32_t nMesh = pBody->pInstance->m_nMesh;
        int32_t anMaterials[CNpcMeshComponent::kMaxMaterials];
        int32_t nMaterials = 0;
        bool bTooMany = false;
        const int32_t nSubMeshes = int32_t(MeshGetSubMeshCount(nMesh));
        for (int32_t s = 0; s < nSubMeshes; ++s)
        {
            const int32_t nMaterial = MeshGetSubMeshMaterial(nMesh, s);
            if (std::find(anMaterials, anMaterials + nMaterials, nMaterial) != anMaterials + nMaterials)
                continue;
            // A material beyond the limit is passed over, while those already kept still get their
            // choice.
            if (nMaterials == CNpcMeshComponent::kMaxMaterials)
            {
                bTooMany = true;
                continue;
            }
            anMaterials[nMaterials++] = nMaterial;
        }
        if (bTooMany)
            LogPrintf("NPC avec trop de materiaux : demandez une augmentation du nombre max de materiaux dans un NPC\n");
        // Without the game semantics there is nothing to look up, and the choices stay at the -1
        // filled in above.
        if (GetGameSemanticBase() < 0)
            return;
        int32_t anLists[CNpcMeshComponent::kMaxMaterials][CNpcMeshComponent::kMaxVariants];
        int32_t anCounts[CNpcMeshComponent::kMaxMaterials] = {};
        for (int32_t m = 0; m < nMaterials; ++m)
        {
            // The values found are packed without gaps: a material with values for k = 0 and k = 2
            // has a count of 2, in slots 0 and 1, so the draw below cannot hit an empty slot.
            for (int32_t k = 0; k < CNpcMeshComponent::kMaxVariants; ++k)
                if (const void* p = GetMaterialSemanticValue(GameSemantic(kFirstRandomDiffuse + k), anMaterials[m]))
                    std::memcpy(&anLists[m][anCounts[m]++], p, 4);
            int32_t nChoice = -1;
            // Materials that offer the same variants should match, so one whose list agrees with
            // an earlier list in length and first value takes over that choice. With {40, 41}
            // twice, if the first drew 41 the second gets 41 too, and no random number is used for
            // it.
            for (int32_t e = 0; e < m && nChoice < 0; ++e)
                if (anCounts[e] == anCounts[m] && anCounts[m] > 0 && anLists[e][0] == anLists[m][0])
                    nChoice = pBody->anDiffuse[e];
            if (nChoice < 0 && anCounts[m] > 0)
                nChoice = anLists[m][RandomInt(anCounts[m])];
            pBody->anDiffuse[m] = nChoice;
        }
        ApplyDiffuseChoices(*pBody->pInstance, pBody->anDiffuse, nMaterials);
    }

    // ---- ragdolls ----
public:
    bool HasRagdollKind() const
    {
        return m_eKind == CNpcMeshComponent::e_MeshMultiple || m_eKind == CNpcMeshComponent::e_MeshPhysic;
    }
    // The first body's ragdoll for a multiple mesh, the only one for a physics mesh.
    bool HasRagdoll() const
    {
        return HasRagdollKind() && !m_Bodies.empty() && m_Bodies[0]->bLoaded && m_Bodies[0]->ragdoll.HasBodies();
    }
    // The bodies are held by pointer and the list is filled only in the constructor, so the
    // returned address stays valid as long as this draw half. The caller does not own it.
    CNpcRagdoll* BodyRagdoll(int32_t nBody) const
    {
        return nBody >= 0 && nBody < int32_t(m_Bodies.size()) ? &m_Bodies[size_t(nBody)]->ragdoll : nullptr;
    }
    bool IsRagdollRunning() const { return m_bRagdollRunning; }
    float GetRagdollTimer() const { return m_fRagdollTimer; }
    bool IsRagdollFrozen() const { return m_bFrozen; }
    // A body made elsewhere becomes the loaded body nBody (for the tests of the ragdolls).
    void AdoptBody(int32_t nBody, std::unique_ptr<CMorvaInstance> pInstance)
    {
        if (nBody < 0 || nBody >= int32_t(m_Bodies.size()))
            return;
        m_Bodies[size_t(nBody)]->pInstance = std::move(pInstance);
        m_Bodies[size_t(nBody)]->bLoaded = m_Bodies[size_t(nBody)]->pInstance != nullptr;
        // Counts as loaded from here on, so a later Reset or Update does not load files over the
        // adopted body.
        m_bLoadTried = true;
    }

private:
    // Only arms the physics: the record is stored, and the next update launches the bodies from
    // the pose it has just built. A second launch before that update replaces the record; one that
    // comes while the ragdoll is running neither restarts it nor renews the timer.
    void LaunchRagdoll(const void* pPayload, int32_t nLength)
    {
        if (!HasRagdollKind())
            return;
        if (!pPayload || nLength < int32_t(sizeof(SLaunchRecord)))
        {
            LogPrintf("NPC mesh: a ragdoll launch of %d bytes is dropped\n", nLength);
            return;
        }
        std::memcpy(&m_Launch, pPayload, sizeof(m_Launch));
        const SNpcBody* pShown = Shown();
        if (pShown && pShown->bLoaded && pShown->ragdoll.HasBodies())
        {
            if (m_eKind == CNpcMeshComponent::e_MeshMultiple && !m_bRagdollRunning)
            {
                m_bRagdollRunning = m_bRagdollFirst = true;
                m_fRagdollTimer = CNpcMeshComponent::kRagdollSeconds;
            }
            else if (m_eKind == CNpcMeshComponent::e_MeshPhysic && !m_bRagdollRunning)
                m_bRagdollRunning = m_bRagdollFirst = true;
        }
        // The animation is stopped even for a body without physics, which then stays in the pose
        // it had reached.
        if (CMorvaInstance* p = ShownInstance())
            if (CAnimPlayer* pPlayer = p->GetAnimPlayer())
                pPlayer->SetSpeed(0.0f, 0);
    }
    // Copies the bone and the skin matrices, 12 floats for each bone, so 60 bones make 720 floats
    // in each copy. They have to be held outside the instance because its next build writes new
    // ones. An array the instance lacks leaves an empty copy.
    void KeepPose(const CMorvaInstance& instance)
    {
        const size_t n = size_t(std::max(instance.m_nMatrixCount, 0)) * 12u;
        m_afFrozenBones.assign(instance.m_pBoneMatrices ? instance.m_pBoneMatrices : nullptr,
                               instance.m_pBoneMatrices ? instance.m_pBoneMatrices + n : nullptr);
        m_afFrozenSkin.assign(instance.m_pSkinMatrices ? instance.m_pSkinMatrices : nullptr,
                              instance.m_pSkinMatrices ? instance.m_pSkinMatrices + n : nullptr);
    }
    // Writes the kept pose over the one just built. The size test refuses a pose that came from a
    // body with another number of bones. Without bBones only the skin matrices are restored, and
    // bone queries go on answering from what the build produced.
    void ShowKeptPose(CMorvaInstance& instance, bool bBones) const
    {
        const size_t n = size_t(std::max(instance.m_nMatrixCount, 0)) * 12u;
        if (bBones && instance.m_pBoneMatrices && m_afFrozenBones.size() == n)
            std::copy(m_afFrozenBones.begin(), m_afFrozenBones.end(), instance.m_pBoneMatrices);
        if (instance.m_pSkinMatrices && m_afFrozenSkin.size() == n)
            std::copy(m_afFrozenSkin.begin(), m_afFrozenSkin.end(), instance.m_pSkinMatrices);
    }
    // Five seconds of physics on the shown body, then the pose it fell in, kept.
    void MultipleRagdollStep(CMorvaInstance& instance)
    {
        SNpcBody* pShown = Shown();
        if (!m_bRagdollRunning || !pShown)
            return;
        CNpcRagdoll& ragdoll = pShown->ragdoll;
        // The first step sets the physics bodies on the animated bones and launches them, leaving
        // the bones untouched; they are driven from the next update on.
        if (m_bRagdollFirst)
        {
            m_bRagdollFirst = false;
            ragdoll.PlaceAtBones(instance);
            ragdoll.Launch(m_Launch);
            return;
        }
        // The timer is tested before it is reduced, so the step that uses it up still drives the
        // bones. With 0.02 left and a frame of 0.03 the pose is driven, the timer becomes -0.01,
        // the pose is kept and the physics are switched off; the next update goes straight to the
        // kept pose.
        if (m_fRagdollTimer > 0.0f)
        {
            ragdoll.DriveBones(instance, m_afTracked);
            m_bTracked = true;
            m_fRagdollTimer -= GetGameFrameTime();
            if (m_fRagdollTimer <= 0.0f)
            {
                KeepPose(instance);
                for (auto& pBody : m_Bodies)
                    pBody->ragdoll.SwitchOff();
            }
            return;
        }
        // The running flag stays set after the five seconds, so this covers the animation in each
        // update until a stop message or a reset.
        ShowKeptPose(instance, true);
    }
    // The physics drive the body until a freeze keeps its pose; nothing of the bones is touched while the
    // body is out of the main view, except the freeze itself.
    void PhysicRagdollStep(CGameEntity& entity, CMorvaInstance& instance)
    {
        SNpcBody* pShown = Shown();
        // Frozen counts by itself, because a stop message clears the running flag and the kept
        // pose still has to be shown.
        if ((!m_bRagdollRunning && !m_bFrozen) || !pShown)
            return;
        CNpcRagdoll& ragdoll = pShown->ragdoll;
        if (m_bRagdollFirst)
        {
            m_bRagdollFirst = false;
            ragdoll.PlaceAtBones(instance);
            ragdoll.Launch(m_Launch);
            if (m_bFrozen)
                ShowKeptPose(instance, false);
            return;
        }
        if (m_bFrozen)
        {
            // The sphere is not computed again once frozen: the one from the update that froze the
            // body still fits, as its physics are switched off.
            if (SphereViewMask() & 1u)
                ShowKeptPose(instance, false);
            return;
        }
        ComputeSphere(entity);
        // A requested freeze goes on even out of view, since it needs a freshly driven pose to
        // keep.
        if (!(SphereViewMask() & 1u) && !m_bFreezeRequested)
            return;
        // No tracked position is asked for, as the position message is answered for multiple
        // meshes only.
        ragdoll.DriveBones(instance, nullptr);
        // Kept after the bones were driven and before the physics are switched off, so the copy is
        // the pose the body lies in now.
        if (m_bFreezeRequested)
        {
            KeepPose(instance);
            ragdoll.SwitchOff();
            m_bRagdollFirst = false;
            m_bFreezeRequested = false;
            m_bFrozen = true;
        }
    }
    // Over the bodies no more than 2500 below the first local player: their box's middle and half its
    // diagonal plus 100; none: the entity's position, radius 0.
    void ComputeSphere(CGameEntity& entity)
    {
        float fMin = -1e30f;
        const ISessionPlayers* pPlayers = GetSessionPlayers();
        if (CGameEntity* pPlayer = pPlayers && pPlayers->GetPlayerCount() > 0 ? pPlayers->GetPlayer(0) : nullptr)
        {
            SEntityPosition at;
            pPlayer->GetPosition(&at);
            // With the player at height 1000 the limit is 1000 - 2500 = -1500, and bodies below
            // that do not stretch the sphere. Without a player the preset minimum lets all of them
            // count.
            fMin = at.y - CNpcMeshComponent::kRagdollDropLimit;
        }
        const SNpcBody* pShown = Shown();
        float fHalf = 0.0f;
        // The margin widens the sphere past the bodies' box: half a diagonal of 80 gives a radius
        // of 180.
        if (pShown && pShown->ragdoll.BodyBounds(fMin, m_afSphere, &fHalf))
            m_fSphereRadius = fHalf + CNpcMeshComponent::kRagdollSphereMargin;
        else
        {
            SEntityPosition at;
            entity.GetPosition(&at);
            m_afSphere[0] = at.x, m_afSphere[1] = at.y, m_afSphere[2] = at.z;
            m_fSphereRadius = 0.0f;
        }
    }
    uint32_t SphereViewMask() const
    {
        // Without a rasterizer the mask is 0, which the physics step reads as out of view.
        return g_pRasterizer ? g_pRasterizer->GetSphereViewMask(SVec3(m_afSphere[0], m_afSphere[1], m_afSphere[2]),
                                                                m_fSphereRadius)
                             : 0u;
    }

public:
    float m_afSphere[3] = {0.0f, 0.0f, 0.0f};
    float m_fSphereRadius = 0.0f;

private:
    // The latest launch received, used by the update that starts the bodies.
    SLaunchRecord m_Launch;
    bool m_bRagdollRunning = false; // multiple: running (frozen once the timer ran out); physics: armed
    // Set by a launch and cleared by the update that places and launches the bodies.
    bool m_bRagdollFirst = false;
    float m_fRagdollTimer = 0.0f;
    bool m_bTracked = false;
    // Written by DriveBones; it has a meaning only while m_bTracked is set.
    float m_afTracked[3] = {0.0f, 0.0f, 0.0f};
    bool m_bFreezeRequested = false;
    bool m_bFrozen = false;
    std::vector<float> m_afFrozenBones, m_afFrozenSkin;

    CNpcMeshComponent::EMeshKind m_eKind;
    std::vector<std::unique_ptr<SNpcBody>> m_Bodies;
    int32_t m_nShown = -1;
    std::unique_ptr<CMorvaInstance> m_pMover;
    std::unique_ptr<CMeshAnimSkeleton> m_pMoverSkeleton;
    bool m_bMoverLoaded = false;
    bool m_bLoadTried = false;
    std::string m_sMoverFile, m_sMoverAnim, m_sHeightBone;
    float m_fRay = 0.0f, m_fHeight = 0.0f, m_fScale = 1.0f;
    int32_t m_nHeightBone = -1;
    bool m_bHeightBone = false;
    float m_fBoneHeight = 170.0f;
    bool m_bStarted = false;
    bool m_bVisible = false;
    uint32_t m_nSeenMask = 0;
    bool m_bRefresh = false;
    int32_t m_nDrawFlags = 0;
    float m_fConditionTimer = 0.0f;
    CMorvaInstance* m_pListed = nullptr;      // the body in the level's render list
    CLevelRenderList* m_pListedIn = nullptr;  // the list it is in
};

// ---------------------------------------------------------------------------------------------------------

CNpcMeshComponent::CNpcMeshComponent(EMeshKind eKind, const char* pClassName, SNpcParams params)
    : CGameComponent_MeshInterface(new CNpcMeshDraw(eKind, params)), CNpcComponentRecord(pClassName, std::move(params))
{
}

// The constructor hands the base a CNpcMeshDraw, which is what makes this cast valid for the
// forwarding methods.
CNpcMeshDraw* CNpcMeshComponent::Draw() const
{
    return static_cast<CNpcMeshDraw*>(m_pDraw);
}

// Null while the shown body is not loaded. A reset or a condition switch can change which instance
// this is, so callers should ask again and not keep it.
CMorvaInstance* CNpcMeshComponent::GetInstance() const
{
    return Draw()->ShownInstance();
}

CAnimPlayer* CNpcMeshComponent::GetAnimPlayer() const
{
    CMorvaInstance* p = GetInstance();
    return p ? p->GetAnimPlayer() : nullptr;
}

// The name becomes a dictionary id, which is then sought in the hierarchy of the shown mesh. A
// null or unknown name, no loaded body or a mesh without hierarchy gives -1. The index belongs to
// the body shown now and may not fit another.
int32_t CNpcMeshComponent::FindBoneIndex(const char* pBone) const
{
    const CMorvaInstance* p = GetInstance();
    const int32_t nName = pBone ? NameToId(pBone) : -1;
    const int32_t nHierarchy = p ? MeshGetHierarchy(p->m_nMesh) : -1;
    return nName >= 0 && nHierarchy >= 0 ? HierarchyFindNode(nHierarchy, nName) : -1;
}

bool CNpcMeshComponent::GetBoneMatrix(int32_t nBone, float* pOut12) const
{
    return Draw()->BoneMatrix(nBone, pOut12);
}

// For callers that need bones before this frame's update has run: after true, GetBoneMatrix can
// answer for a valid index.
bool CNpcMeshComponent::PoseNow()
{
    return Draw()->Pose();
}

float CNpcMeshComponent::GetRayCollide() const
{
    return Draw()->GetRay();
}

float CNpcMeshComponent::GetHeightCollide() const
{
    return Draw()->GetHeight();
}

CMorvaInstance* CNpcMeshComponent::GetMoverInstance() const
{
    return Draw()->Mover();
}

int32_t CNpcMeshComponent::GetShownBody() const
{
    return Draw()->GetShown();
}

int32_t CNpcMeshComponent::GetBodyCount() const
{
    return Draw()->GetBodyCount();
}

// The argument is the material's place in the order of first use, not a material id; outside the
// range the answer is -1.
int32_t CNpcMeshComponent::GetDiffuseChoice(int32_t nMaterial) const
{
    return Draw()->GetDiffuse(nMaterial);
}

void CNpcMeshComponent::LoadInstances()
{
    Draw()->Load();
}

CGameComponent_MeshSimple::CGameComponent_MeshSimple(SNpcParams params)
    : CNpcMeshComponent(e_MeshSimple, "CGameComponent_MeshSimple", std::move(params))
{
}

CGameComponent_MeshCondition::CGameComponent_MeshCondition(SNpcParams params)
    : CNpcMeshComponent(e_MeshCondition, "CGameComponent_MeshCondition", std::move(params))
{
}

bool CNpcMeshComponent::HasRagdoll() const
{
    return Draw()->HasRagdoll();
}

CNpcRagdoll* CNpcMeshComponent::GetRagdoll(int32_t nBody) const
{
    return Draw()->BodyRagdoll(nBody);
}

bool CNpcMeshComponent::IsRagdollRunning() const
{
    return Draw()->IsRagdollRunning();
}

float CNpcMeshComponent::GetRagdollTimer() const
{
    return Draw()->GetRagdollTimer();
}

bool CNpcMeshComponent::IsRagdollFrozen() const
{
    return Draw()->IsRagdollFrozen();
}

void CNpcMeshComponent::AdoptBody(int32_t nBody, std::unique_ptr<CMorvaInstance> pInstance)
{
    Draw()->AdoptBody(nBody, std::move(pInstance));
}

CGameComponent_MeshMultiple::CGameComponent_MeshMultiple(SNpcParams params)
    : CNpcMeshComponent(e_MeshMultiple, "CGameComponent_MeshMultiple", std::move(params))
{
}

CGameComponent_MeshSimple_Physic::CGameComponent_MeshSimple_Physic(SNpcParams params)
    : CNpcMeshComponent(e_MeshPhysic, "CGameComponent_MeshSimple_Physic", std::move(params))
{
}

// Sets the choices submesh by submesh, numbering the materials by first use as they were when
// drawn. Submeshes with the materials 7, 9, 7 get the slots 0, 1, 0, so the choices {120, -1} put
// 120 on submeshes 0 and 2 and leave submesh 1 alone.
void ApplyDiffuseChoices(const CMorvaInstance& instance, const int32_t* anChoices, int32_t nChoices)
{
    if (!anChoices || instance.m_nMesh < 0 || !HasTextureOverrides(instance.m_nId))
        return;
    int32_t anMaterials[CNpcMeshComponent::kMaxMaterials];
    int32_t nMaterials = 0;
    const int32_t nSubMeshes = int32_t(MeshGetSubMeshCount(instance.m_nMesh));
    for (int32_t s = 0; s < nSubMeshes; ++s)
    {
        const int32_t nMaterial = MeshGetSubMeshMaterial(instance.m_nMesh, s);
        // For a new material the search ends at nMaterials, which is also the slot it is then
        // stored in, so e is right in both cases.
        int32_t e = int32_t(std::find(anMaterials, anMaterials + nMaterials, nMaterial) - anMaterials);
        if (e == nMaterials)
        {
            if (nMaterials == CNpcMeshComponent::kMaxMaterials)
                continue; // a material past the kept ones has no choice
            anMaterials[nMaterials++] = nMaterial;
        }
        if (e < nChoices && anChoices[e] >= 0)
            SetDiffuseOverride(s, anChoices[e], instance.m_nId);
    }
}

// The same test that guards BoneMatrix, for callers that hold an instance and not its component.
bool HasPoseOfThisFrame(const CMorvaInstance& instance)
{
    return instance.m_pBoneMatrices && instance.m_nBuildFrame == MeshRenderFrame();
}

// Bones are matched by name, so the worn mesh may have fewer bones than the body or another order.
// A worn bone without a match, or one whose body pose is not of this frame, keeps the matrix it
// had. The count of posed bones is returned; 0 also means that one of the meshes has no hierarchy.
int32_t PoseOnBodyBones(const CGameComponent_MeshInterface& mesh, CMorvaInstance& worn)
{
    const CMorvaInstance* pBody = mesh.GetInstance();
    const int32_t nWorn = MeshGetHierarchy(worn.m_nMesh);
    const int32_t nBody = pBody ? MeshGetHierarchy(pBody->m_nMesh) : -1;
    if (nWorn < 0 || nBody < 0)
        return 0;
    int32_t nPosed = 0;
    for (int32_t i = 0; i < HierarchyGetNodeCount(nWorn); ++i)
    {
        const int32_t nBone = HierarchyFindNode(nBody, HierarchyGetNodeNameId(nWorn, i));
        float m[12];
        if (nBone < 0 || !mesh.GetBoneMatrix(nBone, m))
            continue;
        // The pose's columns (X, Y, Z axes, position) become the instance's rows.
        float rows[12];
        // The reverse of the copy in BoneMatrix: m[9], m[10] and m[11] go back to rows[3], rows[7]
        // and rows[11].
        for (int32_t col = 0; col < 4; ++col)
            for (int32_t row = 0; row < 3; ++row)
                rows[4 * row + col] = m[3 * col + row];
        worn.SetBoneMatrix(i, rows);
        ++nPosed;
    }
    return nPosed;
}
