/*
 * Takes a part off a dying NPC and flies it as a piece of its own. On the simulating peer the
 * gameplay halves judge the killing hit and send a network event; the draw halves answer that
 * event, or a draw message, by filling a launch record and calling Trigger. The next Update of
 * CDismemberPiece, which both draw halves share, hides the body's sub-meshes, places the piece and
 * its physics bodies on the body's bones, starts blood and sound, and launches the bodies. Later
 * Updates copy the bodies' frames back into the piece's bones, draw it and watch for landings.
 * m_nState carries all this from 0 through 1 to 2, and Reset takes it back to 0.
 */
#include "game/npc/deaths/Dismemberment.h"

#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/media/physics/PhysicsBodyRegistry.h"
#include "engine/media/physics/PhysicsEngine.h"
#include "engine/media/physics/PhysicsMeshData.h"
#include "engine/render/frame/views/RenderViews.h"
#include "engine/scene/anim/MeshSkeleton.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/mesh/MeshTable.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/ItemRecords.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/session/MainGameValues.h"
#include "game/fx/pools/FxDecal.h"
#include "game/fx/pools/FxParticles.h"
#include "game/fx/trails/FxDripTrails.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/levels/level/GameSounds.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "game/npc/movement/MovementSteps.h"

#include <cmath>
#include <cstring>

namespace
{
// Counted down in Update by the game frame time, starting in the frame the piece comes off.
constexpr float kPieceStopTime = 4.0f; // seconds of simulation
constexpr float kPieceJointLimit = 0.471f;
constexpr int32_t kWeaponTypeCrossbow = 8;
constexpr int32_t kWeaponTypeLongbow = 9;
constexpr int32_t kCutSoundFirst = 384;   // four from here, at the trigger
constexpr int32_t kWoundSoundFirst = 379; // five from here
constexpr int32_t kHeadSoundFirst = 375;  // four from here
constexpr float kPieceSoundMinDistance = 600.0f;
constexpr float kPieceSoundAttenuation = 1.5f;
constexpr float kWoundBloodSize = 3.0f;
constexpr float kWoundBloodTime = 1.0f; // seconds
constexpr float kPieceViewRadius = 400.0f;
constexpr int32_t kNormalBloodTextures[6] = {0x10016, 0x10017, 0x10009, 0x1000A, 0x1000B, 0x1000C};
// The blood trails of the flying pieces: a burst head's from its first, third, fifth ... bodies, a cut
// part's from its first body, its values the debug menu's (registered when the first part comes off).
constexpr float kHeadTrailSize = 30.0f;    // drop size
constexpr float kHeadTrailSpacing = 15.0f; // units between two drop positions
constexpr float kHeadTrailChance = 0.7f;   // chance of a drop at each position
constexpr uint8_t kPieceTrailAlpha = 255;
float s_fCutTrailSize = 40.0f;    // "blood fall Sprite Size", main thread
float s_fCutTrailSpacing = 20.0f; // "blood fall dist"
float s_fCutTrailChance = 0.7f;   // "blood fall random"

void RegisterCutTrailValues()
{
    // The comma expression runs as the initialiser of a function-local static, so the three values
    // are registered on the first call and later calls do nothing.
    static const bool s_bRegistered = (GetDebugMenu().AddValue(&s_fCutTrailSize, "blood fall Sprite Size", 5.0f),
                                       GetDebugMenu().AddValue(&s_fCutTrailSpacing, "blood fall dist", 5.0f),
                                       GetDebugMenu().AddValue(&s_fCutTrailChance, "blood fall random", 0.05f), true);
    (void)s_bRegistered;
}

// Null when there is no game database or the item index lies outside 0 to GetObjectCount() - 1, so
// a hit without a weapon (-1) needs no check of its own. Callers must test the result.
const SObjectRecord* WeaponOf(const HitInfo& hit)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData && hit.m_nWeaponItemId >= 0 && hit.m_nWeaponItemId < pData->GetObjectCount()
               ? pData->GetObjectRecord(hit.m_nWeaponItemId)
               : nullptr;
}

void PlayPieceSound(int32_t nSound, const float* p)
{
    PlaySound3D(nSound, nullptr, 1.0f, 1.0f, p, kPieceSoundMinDistance, kPieceSoundAttenuation);
}
} // namespace

// Any message that is not one of the four cuts gives -1, which lets CCutPartDraw pass every draw
// message it receives straight through here.
int32_t BodyPartOfMessage(int32_t nMessage)
{
    switch (nMessage)
    {
    case e_DrawCutHead: return e_BodyPartHead;
    case e_DrawCutLeftArm: return e_BodyPartLeftArm;
    case e_DrawCutRightArm: return e_BodyPartRightArm;
    case e_DrawCutTorso: return e_BodyPartTorso;
    default: return -1;
    }
}

// Writes one to four ids and returns how many, so pOut4 needs room for four floats. The torso
// takes 2, 3 and 4 with it, the ids that the arms and the head hide on their own.
int32_t HiddenMaterials(int32_t nPart, float* pOut4)
{
    switch (nPart)
    {
    case e_BodyPartTorso:
        pOut4[0] = 1.0f, pOut4[1] = 2.0f, pOut4[2] = 3.0f, pOut4[3] = 4.0f;
        return 4;
    case e_BodyPartLeftArm: pOut4[0] = 2.0f; return 1;
    case e_BodyPartRightArm: pOut4[0] = 3.0f; return 1;
    default: pOut4[0] = 4.0f; return 1; // the head, burst or cut
    }
}

bool CNpcComponent_ExplodeHead::BurstsHead(const HitInfo& hit)
{
    // A hit without a weapon record skips this test, so a bare-handed kill can still burst the
    // head if the attacker flag is set.
    if (const SObjectRecord* pWeapon = WeaponOf(hit))
        if (pWeapon->weapon.bCuttingWeapon || pWeapon->weapon.nWeaponType == kWeaponTypeCrossbow ||
            pWeapon->weapon.nWeaponType == kWeaponTypeLongbow)
            return false;
    return hit.m_bAttackerFlag != 0;
}

// Unlike BurstsHead this needs a weapon record. A cutting weapon is refused there and required
// here, so one hit never satisfies both tests.
bool CNpcComponent_CutBodyPart::Cuts(const HitInfo& hit)
{
    const SObjectRecord* pWeapon = WeaponOf(hit);
    return pWeapon && pWeapon->weapon.bCuttingWeapon && hit.m_bAttackerFlag != 0;
}

// ---- the piece, on every peer ----

class CDismemberPiece : public CGC_DrawInterface
{
public:
    // An empty bone name is kept as -1, which Wound reads as no bone given. Any blood type other
    // than 1 becomes 0.
    CDismemberPiece(bool bHead, int32_t nPart, std::string sMesh, std::string sBone, int32_t nBloodType)
        : m_bHead(bHead), m_nPart(nPart), m_sMesh(std::move(sMesh)), m_nBoneName(sBone.empty() ? -1 : NameToId(sBone.c_str())),
          m_nBloodType(nBloodType == 1 ? 1 : 0)
    {
    }
    ~CDismemberPiece() override { ReleaseBodies(); }

    // Makes the piece ready to come off again. The piece instance and its physics bodies are kept,
    // and EnsurePiece finds them on the next trigger instead of loading them anew.
    void Reset() override
    {
        m_nState = 0;
        m_bFrozen = 0;
        m_fTimer = 0.0f;
        // Each body must be active and not yet falling again, or the landing test would start from
        // the last flight's speeds.
        for (SBodyPieceState& s : m_aBodies)
            s = SBodyPieceState();
        if (m_pBodies)
            for (int nSwitch : {0, 1, 3})
                m_pBodies->SetFlagAll(nSwitch, false);
    }
    // Clears the same switches as Reset but leaves the state, the timer and the frozen flag as
    // they are.
    void Deactivate() override
    {
        if (m_pBodies)
            for (int nSwitch : {0, 1, 3})
                m_pBodies->SetFlagAll(nSwitch, false);
    }

    // Only stores the launch and marks the piece as triggered. The work waits for Update, so a
    // network event or message handler never hides meshes or creates bodies itself.
    void Trigger(const SLaunchRecord& launch)
    {
        if (m_nState != 0)
            return; // a second trigger is ignored
        m_Launch = launch;
        m_nState = 1;
    }

    void Update() override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (!pCharacter || m_nState == 0)
            return;
        // Read before ComeOff, which moves the state on to 2; afterwards this frame could not be
        // told from the later ones.
        const bool bComingOff = m_nState == 1;
        if (bComingOff)
            ComeOff(*pCharacter);
        ShowPiece(!bComingOff);
        // The timer is above zero only between ComeOff and the stop, so this block runs its ending
        // once per flight. It comes after ShowPiece, so the bodies are followed one last time in
        // the frame they are stopped.
        if (m_fTimer > 0.0f)
        {
            m_fTimer -= GetGameFrameTime();
            if (m_fTimer <= 0.0f)
            {
                m_fTimer = 0.0f;
                m_bFrozen = 1;
                if (m_pBodies)
                    for (int nSwitch : {0, 1, 3})
                        m_pBodies->SetFlagAll(nSwitch, false);
            }
        }
    }

    const CMorvaInstance* GetPiece() const { return m_pPiece.get(); }

    int32_t m_nState = 0; // 0 intact, 1 triggered, 2 off
    // Set when the timer runs out or when no followed body is active any more. From then on trails
    // and landing tests stop, while the piece is still posed and drawn.
    uint8_t m_bFrozen = 0;
    float m_fTimer = 0.0f;

private:
    // What is tracked for one physics body during its flight: whether its landing is still
    // awaited, and its blood trail.
    struct SBodyPieceState
    {
        // Cleared at the landing, so that each body leaves at most one decal per flight.
        uint8_t bActive = 1;
        // Set once the vertical speed has been negative; a body still rising from the launch
        // cannot count as landed.
        uint8_t bFalling = 0;
        float fLastVertical = 0.0f;
        uint8_t bTrail = 0; // this body bleeds a trail while it flies
        SFxDripTrail trail{};
    };
    // Size of m_aBodies. Bodies past this count are placed and launched with the rest, but get no
    // trail or landing test and do not drive their bones.
    static constexpr int32_t kMaxBodies = 32;

    // Builds the piece on the first trigger rather than with the component. An existing m_pPiece
    // ends it at once, so the mesh is loaded one time at most, even if that load failed.
    void EnsurePiece()
    {
        if (m_pPiece || m_sMesh.empty())
            return;
        m_pPiece = std::make_unique<CMorvaInstance>();
        // One animation row: the piece keeps a skeleton of its own, posed on the body, then by its bodies.
        if (!CMorvaInstanceTable::LoadOwnedInstance(m_pPiece.get(), m_sMesh.c_str(), 1, 1) || m_pPiece->m_nMesh < 0)
            return;
        m_pSkeleton = std::make_unique<CMeshAnimSkeleton>();
        // The instance gets a pointer into m_pSkeleton, so that object has to stay alive as long
        // as the piece uses it. If the build fails the instance keeps what it had.
        if (m_pSkeleton->Build(m_pPiece->m_nMesh))
            m_pPiece->m_pSkeleton = m_pSkeleton->Get();
        MorvaEngine::CPhysicsEngine* pEngine = MorvaEngine::CPhysicsEngine::GetInstance();
        m_pDesc = pEngine && pEngine->GetRegistry() ? SetPhysicsJointLimits(pEngine->GetRegistry(), m_pPiece.get(), kPieceJointLimit)
                                                    : nullptr;
        // Without a description or bodies the piece still exists: it is then drawn where it was
        // placed and is not launched.
        if (m_pDesc && !m_pDesc->m_aBodies.empty())
        {
            const float at[3] = {m_pPiece->m_vPosition.x, m_pPiece->m_vPosition.y, m_pPiece->m_vPosition.z};
            m_pBodies = pEngine->CreateMeshData(m_pDesc, at, m_pPiece->m_aOrientation, nullptr, nullptr);
            if (m_pBodies)
                for (int nSwitch : {0, 1, 3})
                    m_pBodies->SetFlagAll(nSwitch, false);
        }
    }

    // The single step from state 1 to 2. The order matters: the piece is built first because the
    // message hands it out, it is placed before its trails start from the body positions, and the
    // launch comes last.
    void ComeOff(CGameEntity_Character& npc)
    {
        EnsurePiece();
        CGameComponent_MeshInterface* pMesh = npc.GetMesh();
        CMorvaInstance* pBody = pMesh ? pMesh->GetInstance() : nullptr;
        float afMaterials[4];
        // The burst head passes -1 and so lands in the default case of HiddenMaterials, the same
        // id 4 that a cut head hides.
        const int32_t nHidden = HiddenMaterials(m_bHead ? -1 : m_nPart, afMaterials);
        if (pBody)
            for (int32_t i = 0; i < nHidden; ++i)
                pBody->SetSubMeshFlag(afMaterials[i], 0, true);
        CMorvaInstance* pPiece = m_pPiece.get();
        // The payload is the address of the local pointer, not the piece itself, so a receiver
        // reads a CMorvaInstance* out of it. That pointer is null when the component has no mesh
        // name.
        npc.SendGameplayMessage(e_MsgPieceOff, &pPiece, int32_t(sizeof(pPiece)));
        npc.SendDrawMessage(e_MsgPieceOff, &pPiece, int32_t(sizeof(pPiece)));
        float p[3];
        npc.GetPosition(p);
        if (pPiece)
        {
            // The NPC's position is the fallback; PlacePiece overwrites it with the body
            // instance's own when there is one.
            pPiece->m_vPosition = SVec3(p[0], p[1], p[2]);
            PlacePiece(pMesh, pBody, *pPiece);
        }
        Wound(pBody);
        if (m_bHead)
        {
            // A burst head plays two sounds, one of its own range and one of the wound range.
            // RandomInt(4) added to 375 stays within 375 to 378.
            PlayPieceSound(kHeadSoundFirst + RandomInt(4), p);
            PlayPieceSound(kWoundSoundFirst + RandomInt(5), p);
        }
        else
            PlayPieceSound(kWoundSoundFirst + RandomInt(5), p);
        StartTrails();
        if (m_pBodies)
            LaunchPhysicsBodies(m_Launch, *m_pBodies);
        // Set even when there are no bodies, so IsPieceAtRest turns true after the same time for a
        // piece that never moved.
        m_fTimer = kPieceStopTime;
        m_nState = 2;
    }

    // The trails start where their bodies were placed: a burst head's on its first, third, fifth ... bodies,
    // a cut part's on its first body with the debug menu's values.
    void StartTrails()
    {
        if (!m_pBodies)
            return;
        if (!m_bHead)
            RegisterCutTrailValues();
        // Capped at kMaxBodies because the index also goes into m_aBodies.
        const int32_t nBodies = std::min(m_pBodies->GetBodyCount(), kMaxBodies);
        for (int32_t i = 0; i < nBodies; ++i)
        {
            SBodyPieceState& s = m_aBodies[i];
            // With five bodies a burst head trails from indices 0, 2 and 4, a cut part from index
            // 0 alone.
            s.bTrail = m_bHead ? (i % 2 == 0 ? 1 : 0) : (i == 0 ? 1 : 0);
            if (!s.bTrail)
                continue;
            float p[3];
            m_pBodies->GetPosition(i, p);
            if (m_bHead)
                SFxDripTrail::Init(&s.trail, p, kHeadTrailSize, kHeadTrailSpacing, kHeadTrailChance, kPieceTrailAlpha, 0,
                                   m_nBloodType);
            else
                SFxDripTrail::Init(&s.trail, p, s_fCutTrailSize, s_fCutTrailSpacing, s_fCutTrailChance, kPieceTrailAlpha,
                                   0, m_nBloodType);
        }
    }

    // The wound bleeds on the body: a burst head on the head bone's parent; a cut part on its fxBone, else on
    // the body's bone named as the piece's first bone.
    void Wound(CMorvaInstance* pBody)
    {
        CFxParticles* pPool = CFxParticles::GetCurrent();
        // The bone indices below belong to the body's hierarchy, so without a body mesh, or
        // without a particle pool, there is nothing to attach the blood to.
        const int32_t nBody = pBody ? MeshGetHierarchy(pBody->m_nMesh) : -1;
        if (!pPool || nBody < 0)
            return;
        int32_t nBone = -1;
        if (m_bHead)
            nBone = m_nBoneName >= 0 ? HierarchyGetParent(nBody, HierarchyFindNode(nBody, m_nBoneName)) : -1;
        else if (m_nBoneName >= 0)
            nBone = HierarchyFindNode(nBody, m_nBoneName);
        else if (const int32_t nPiece = m_pPiece && m_pPiece->m_nMesh >= 0 ? MeshGetHierarchy(m_pPiece->m_nMesh) : -1; nPiece >= 0)
            nBone = HierarchyFindNode(nBody, HierarchyGetNodeNameId(nPiece, 0));
        if (nBone >= 0)
            pPool->AttachBoneBlood(pBody, nBone, kWoundBloodSize, 0, kWoundBloodTime, m_nBloodType);
    }

    // The piece where it came off: in the body's frame, each of its bones on the body's bone of the same name
    // (a head's pieces hang from their root, named as the head bone), and each physics body on its bone.
    void PlacePiece(CGameComponent_MeshInterface* pMesh, const CMorvaInstance* pBody, CMorvaInstance& piece)
    {
        if (pBody)
        {
            // Nine floats of orientation and three of scale are copied, so the piece takes over
            // the body's facing and size as well as its position.
            std::copy(pBody->m_aOrientation, pBody->m_aOrientation + 9, piece.m_aOrientation);
            std::copy(pBody->m_aScale, pBody->m_aScale + 3, piece.m_aScale);
            piece.m_vPosition = pBody->m_vPosition;
        }
        // The piece's matrices are built from the new placement first; posing on the body's bones
        // then adjusts them, and the loop below reads the result. In another order the physics
        // bodies would start from an old pose.
        piece.Update(CMorvaInstance::e_UpdateBuildItem);
        if (pMesh && pMesh->PoseNow())
            PoseOnBodyBones(*pMesh, piece);
        if (!m_pBodies || !m_pDesc || !piece.m_pBoneMatrices)
            return;
        // A body index is used both in the physics data and in its description, so the shorter of
        // the two bounds the loop.
        for (int32_t i = 0; i < std::min(m_pBodies->GetBodyCount(), m_pDesc->GetBodyCount()); ++i)
        {
            const int32_t nBone = m_pDesc->m_aBodies[size_t(i)].m_nNode;
            if (nBone < 0 || nBone >= piece.m_nMatrixCount)
                continue;
            // Each bone matrix is 12 floats, so bone 2 starts at float 24.
            m_pBodies->SetFrameFromBoneMatrix(i, &piece.m_pBoneMatrices[12 * nBone]);
        }
    }

    // Once the piece is off, every frame: its pose of this frame (its bodies' while it has them), drawn while
    // its sphere of 400 about it is in the main view. In the frame it comes off it keeps the pose it was placed
    // with (its bodies' moves are still queued).
    void ShowPiece(bool bFollowBodies)
    {
        // The state test keeps an intact or merely triggered piece from being drawn; in the frame
        // it comes off, ComeOff has already set state 2.
        CMorvaInstance* pPiece = m_pPiece.get();
        if (m_nState != 2 || !pPiece || pPiece->m_nMesh < 0)
            return;
        // Runs before FollowBodies, which then writes the simulated bones over the pose built
        // here.
        pPiece->Update(CMorvaInstance::e_UpdateBuildItem);
        if (m_pBodies && bFollowBodies)
            FollowBodies();
        // When FollowBodies did not run, nothing else has set the centre of the view test this
        // frame, so the instance's position is used.
        if (!m_pBodies || !bFollowBodies)
            m_afAt[0] = pPiece->m_vPosition.x, m_afAt[1] = pPiece->m_vPosition.y, m_afAt[2] = pPiece->m_vPosition.z;
        if (ViewTestSphere(m_afAt, kPieceViewRadius, 0) != 0)
            pPiece->SubmitDraw();
    }

    // Copies each body's frame into its bone, then advances trails and landings. It goes on
    // copying after the freeze, so the resting piece keeps the pose its bodies ended in.
    void FollowBodies()
    {
        const int32_t nBodies = std::min(m_pBodies->GetBodyCount(), kMaxBodies);
        bool bAnyActive = false;
        for (int32_t i = 0; i < nBodies; ++i)
        {
            float r[9], p[3], v[3];
            m_pBodies->GetRotation(i, r);
            m_pBodies->GetPosition(i, p);
            m_pBodies->GetLinearVelocity(i, v);
            const int32_t nBone = m_pDesc && i < m_pDesc->GetBodyCount() ? m_pDesc->m_aBodies[size_t(i)].m_nNode : -1;
            if (nBone >= 0 && m_pPiece)
            {
                float m[12];
                for (int a = 0; a < 3; ++a)
                {
                    for (int b = 0; b < 3; ++b)
                        m[a * 4 + b] = r[b * 3 + a];
                    m[a * 4 + 3] = p[a];
                }
                m_pPiece->SetBoneMatrix(nBone, m);
            }
            if (i == 0)
                std::copy(p, p + 3, m_afAt); // the view test follows the flying piece
            if (m_bFrozen)
                continue;
            if (m_aBodies[i].bTrail)
                SFxDripTrail::Emit(&m_aBodies[i].trail, p, kPieceTrailAlpha);
            UpdatePieceLanding(m_aBodies[i], p, v[1]);
            bAnyActive = bAnyActive || m_aBodies[i].bActive;
        }
        // Reached with no active body when all have landed, when there are none, or when the piece
        // is already frozen; in the last case setting the flag again changes nothing.
        if (!bAnyActive)
            m_bFrozen = 1;
    }

    // A landing is seen as a change in vertical speed, with no contact query. For speeds 50, -30,
    // -80, -5 the body counts as falling at -30, and -5 being greater than -80 marks the landing.
    void UpdatePieceLanding(SBodyPieceState& s, const float* p, float fVertical)
    {
        if (!s.bActive)
            return;
        if (!s.bFalling)
            s.bFalling = fVertical < 0.0f ? 1 : 0;
        else if (fVertical > s.fLastVertical)
        {
            s.bActive = 0;
            // A random heading around the vertical, tilted strongly down: before scaling the
            // vector's length is the square root of 17, about 4.12, so its y part ends near -0.97.
            const float h = 6.28f * RandomFloat();
            float n[3] = {std::cos(h), -4.0f, std::sin(h)};
            const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            n[0] /= l, n[1] /= l, n[2] /= l;
            CFX_Decal::Add(p, n, 4.0f * RandomFloat() - 2.0f, kNormalBloodTextures[RandomInt(6)],
                           28.0f + 20.0f * RandomFloat(), true, RandomInt(2) == 0, true, 0.0f, 1.0f, 100.0f);
        }
        // Stored on the rising and falling frames alike, so the next comparison is with the frame
        // just before.
        s.fLastVertical = fVertical;
    }

    // The bodies came from the engine's CreateMeshData and must go back through it. The pointer is
    // cleared even if the engine is already gone.
    void ReleaseBodies()
    {
        if (MorvaEngine::CPhysicsEngine* pEngine = MorvaEngine::CPhysicsEngine::GetInstance(); m_pBodies && pEngine)
            pEngine->DestroyMeshData(m_pBodies);
        m_pBodies = nullptr;
    }

    const bool m_bHead;
    const int32_t m_nPart;
    const std::string m_sMesh;
    const int32_t m_nBoneName;
    const int32_t m_nBloodType;
    std::unique_ptr<CMeshAnimSkeleton> m_pSkeleton; // the piece's own skeleton
    std::unique_ptr<CMorvaInstance> m_pPiece;
    SPhysicsMeshDesc* m_pDesc = nullptr;
    MorvaEngine::CPhysicsMeshData* m_pBodies = nullptr;
    SBodyPieceState m_aBodies[kMaxBodies];
    SLaunchRecord m_Launch;
    // Written by FollowBodies or ShowPiece and used as the centre of the view test.
    float m_afAt[3] = {0.0f, 0.0f, 0.0f}; // where the piece is seen from: its first body, else its placement
};

// ---- the head explosion ----

namespace
{
// The draw half of the head burst, with two ways in: the network event brings a push, the draw
// message uses a fixed launch with other values and mode.
class CExplodeHeadDraw : public CDismemberPiece
{
public:
    using CDismemberPiece::CDismemberPiece;
    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override
    {
        if (nEventId != CNpcComponent_ExplodeHead::kEventExplode)
            return;
        SExplodeHeadEvent event;
        // A record that does not read exactly is dropped and the head stays on.
        if (!NetworkRecord::ReadExact(pData, nLength, event, "CNpcComponent_ExplodeHead"))
            return;
        const float(&v)[3] = event.afPush;
        // The push comes from the network, and a NaN or infinite component would otherwise go
        // straight into the launch of the physics bodies.
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
            return;
        SLaunchRecord launch;
        launch.aBase[0] = v[0], launch.aBase[1] = v[1], launch.aBase[2] = v[2];
        launch.fAngularRange = 0.0f, launch.fSpeed = 20.0f, launch.fSpread = 1.1f, launch.nMode = 2;
        Trigger(launch);
    }
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId == e_DrawExplodeHead)
        {
            SLaunchRecord launch;
            // aBase is left at the record's default here, as this message brings no push.
            launch.fAngularRange = 2.0f, launch.fSpeed = 1000.0f, launch.fSpread = 0.5f, launch.nMode = 1;
            Trigger(launch);
        }
        else if (nId == e_DrawHeadExploded && pPayload && nLength >= 1 && m_nState != 0)
            *static_cast<uint8_t*>(pPayload) = 1;
    }
};

class CCutPartDraw : public CDismemberPiece
{
public:
    CCutPartDraw(int32_t nPart, std::string sMesh, std::string sBone, int32_t nBloodType)
        : CDismemberPiece(false, nPart, std::move(sMesh), std::move(sBone), nBloodType), m_nCutPart(nPart)
    {
    }
    void ProcessNetworkEvent(uint16_t nEventId, const void*, int32_t) override
    {
        if (nEventId == CNpcComponent_CutBodyPart::kEventCut)
            Cut(e_DrawCutHead);
    }
    void HandleMessage(int32_t nId, void*, int32_t, bool*) override { Cut(nId); }

private:
    void Cut(int32_t nMessage)
    {
        // The test for a negative part is needed: with no part configured m_nCutPart is -1, which
        // would match the -1 of every unrelated message. The state test keeps a repeated cut from
        // playing the sound again.
        if (m_nCutPart < 0 || BodyPartOfMessage(nMessage) != m_nCutPart || m_nState != 0)
            return;
        float u[3] = {2.0f * RandomFloat() - 1.0f, 0.0f, 2.0f * RandomFloat() - 1.0f};
        // Makes the random ground direction one unit long, except when both parts came out zero.
        // Drawn as (0.3, 0.4) it has length 0.5 and becomes (0.6, 0.8); with fOut at 250 the push
        // is 150 and 200.
        const float l = std::sqrt(u[0] * u[0] + u[2] * u[2]);
        if (l > 0.0f)
            u[0] /= l, u[2] /= l;
        const float fOut = 200.0f + 100.0f * RandomFloat();
        SLaunchRecord launch;
        launch.aBase[0] = u[0] * fOut;
        launch.aBase[1] = 100.0f + 200.0f * RandomFloat();
        launch.aBase[2] = u[2] * fOut;
        launch.fAngularRange = 10.0f, launch.fSpeed = 20.0f, launch.fSpread = 1.0f, launch.nMode = 2;
        Trigger(launch);
        if (auto* pCharacter = dynamic_cast<CCharacterMessage*>(GetEntity()))
        {
            float p[3];
            pCharacter->GetPosition(p);
            PlayPieceSound(kCutSoundFirst + RandomInt(4), p);
        }
    }
    const int32_t m_nCutPart;
};
} // namespace

// Judges the kill and sends the event; it does not touch the piece, which the draw half handles
// when the event arrives.
class CNpcComponent_ExplodeHead::CGameplayClass : public CGC_GameplayInterface
{
public:
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        CGameEntity* pEntity = GetEntity();
        // Only the simulating peer goes on, so one kill is announced once. The length test comes
        // before the payload is read as a HitInfo.
        if (nId != e_MsgLifeKilled || !pEntity || !pEntity->IsSimulatedHere() || !pPayload ||
            nLength < int32_t(sizeof(HitInfo)))
            return;
        const HitInfo& hit = *static_cast<const HitInfo*>(pPayload);
        if (!BurstsHead(hit))
            return;
        SExplodeHeadEvent event;
        float(&v)[3] = event.afPush;
        v[0] = hit.m_vImpulse[0], v[1] = hit.m_vImpulse[1], v[2] = hit.m_vImpulse[2];
        const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (float& f : v)
            f = l > 0.0f && std::isfinite(l) ? f / l * kPushScale : 0.0f;
        const NetworkRecord::COutgoing out(event);
        CGameEntity::SendNetworkEvent(pEntity->GetNetworkId(), event.kId, out.List(), false, true);
    }
};

CNpcComponent_ExplodeHead::CNpcComponent_ExplodeHead(SNpcParams params)
    : CGameComponent(e_ComponentKind_Generic, nullptr, nullptr), CNpcComponentRecord("CNpcComponent_ExplodeHead", params)
{
    const char* pMesh = GetParams().Text("mesh");
    const char* pBone = GetParams().Text("bone");
    m_pGameplay = new CGameplayClass;
    // Missing texts become empty strings, as a std::string cannot be built from a null pointer. An
    // empty mesh name makes EnsurePiece create nothing.
    m_pDraw = new CExplodeHeadDraw(true, e_BodyPartHead, pMesh ? pMesh : "", pBone ? pBone : "", GetParams().Int("bloodType", 0));
}

CNpcComponent_ExplodeHead::~CNpcComponent_ExplodeHead() = default;

int32_t CNpcComponent_ExplodeHead::GetState() const
{
    // The cast relies on m_pDraw being the CDismemberPiece made in the constructor, as do the
    // other getters.
    return static_cast<const CDismemberPiece*>(m_pDraw)->m_nState;
}

const CMorvaInstance* CNpcComponent_ExplodeHead::GetPieceInstance() const
{
    return static_cast<const CDismemberPiece*>(m_pDraw)->GetPiece();
}

bool CNpcComponent_ExplodeHead::IsPieceAtRest() const
{
    return static_cast<const CDismemberPiece*>(m_pDraw)->m_bFrozen != 0;
}

// ---- the cut part ----

class CNpcComponent_CutBodyPart::CGameplayClass : public CGC_GameplayInterface
{
public:
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        CGameEntity* pEntity = GetEntity();
        if (nId != e_MsgLifeKilled || !pEntity || !pEntity->IsSimulatedHere() || !pPayload ||
            nLength < int32_t(sizeof(HitInfo)))
            return;
        // Sends no push, since each peer draws a random one of its own in Cut; the piece may fly
        // differently from peer to peer.
        if (Cuts(*static_cast<const HitInfo*>(pPayload)))
            CGameEntity::SendNetworkEvent(pEntity->GetNetworkId(), kEventCut, nullptr, false, true);
    }
};

CNpcComponent_CutBodyPart::CNpcComponent_CutBodyPart(SNpcParams params)
    : CGameComponent(e_ComponentKind_Generic, nullptr, nullptr), CNpcComponentRecord("CNpcComponent_CutBodyPart", params),
      m_nPart(GetParams().Int("type", -1))
{
    const char* pMesh = GetParams().Text("mesh");
    const char* pBone = GetParams().Text("fxBone");
    m_pGameplay = new CGameplayClass;
    m_pDraw = new CCutPartDraw(m_nPart, pMesh ? pMesh : "", pBone ? pBone : "", GetParams().Int("bloodType", 0));
}

CNpcComponent_CutBodyPart::~CNpcComponent_CutBodyPart() = default;

int32_t CNpcComponent_CutBodyPart::GetState() const
{
    return static_cast<const CDismemberPiece*>(m_pDraw)->m_nState;
}

bool CNpcComponent_CutBodyPart::IsPieceAtRest() const
{
    return static_cast<const CDismemberPiece*>(m_pDraw)->m_bFrozen != 0;
}
