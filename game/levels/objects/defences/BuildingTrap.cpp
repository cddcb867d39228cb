// [SECTION] index
//   helpers ........ affine maths, the building's info and life
//   gameplay ....... info, nodes, spheres, detection, noise, hits, the state machine, events, messages
//   presentation ... the animations of each event
#include "game/levels/objects/defences/BuildingTrap.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/anim/AnimPose.h"
#include "engine/scene/anim/MatrixCurve.h"
#include "engine/scene/contact/InstanceCollision.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/mesh/MeshTable.h"
#include "game/data/camp/BuildingRecords.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/hits/HitQueue.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/entity/NoiseEvent.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "game/levels/level/CharacterMessage.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
enum ETrapAnim : int32_t
{
    e_AnimRest = 0,
    e_AnimStart = 1, // also the single trap's stroke
    e_AnimLoop = 2,
    e_AnimStop = 3,
};

// Everything here plays on this one row, so GetCurrentAnim(kRow) tells both halves which phase is
// on show.
constexpr int32_t kRow = 0;
constexpr float kAnimSpeed = 1.0f;

const float kIdentity12[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// Affine matrices here: the X, Y and Z axis rows, then the translation; points are row vectors.
void TransformAffine(const float* m, const float* p, float* pOut)
{
    // The translation is added with weight one: with identity axes and a translation of (5, 0, 0),
    // the point (1, 2, 3) becomes (6, 2, 3).
    for (int c = 0; c < 3; ++c)
        pOut[c] = p[0] * m[c] + p[1] * m[3 + c] + p[2] * m[6 + c] + m[9 + c];
}

// A 3 x 4 matrix of rows (row r: component r of each axis, then of the translation) as an affine one.
void RowsToAffine(const float* pRows, float* pOut)
{
    // Elements 3, 7 and 11 of the rows are the translation and land in places 9, 10 and 11.
    for (int axis = 0; axis < 4; ++axis)
        for (int c = 0; c < 3; ++c)
            pOut[axis * 3 + c] = pRows[c * 4 + axis];
}

// The bone's current world matrix (affine); the instance's own placement when it holds no bone matrices.
void BoneWorld(const CMorvaInstance* pInstance, int32_t nBone, float* pOut)
{
    // A bone number of -1 or one past the matrix count also falls through to the instance's
    // placement; ReadTrapNodes relies on this for spheres without a bone.
    if (pInstance && pInstance->m_pBoneMatrices && nBone >= 0 && nBone < pInstance->m_nMatrixCount)
        RowsToAffine(pInstance->m_pBoneMatrices + nBone * 12, pOut);
    else if (pInstance)
        pInstance->GetWorldAffine(pOut);
    else
        std::memcpy(pOut, kIdentity12, sizeof(kIdentity12));
}

bool StartsWith(const char* pText, const char* pPrefix)
{
    return pText && std::strncmp(pText, pPrefix, std::strlen(pPrefix)) == 0;
}

const SBuildingRecord* FindBuildingRecord(uint32_t nId)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    const SBuildingRecord* p = pData ? pData->GetBuilding(pData->FindObjectIndexById(nId)) : nullptr;
    // The id is compared again, so a record that is not the one asked for counts as not found.
    return p && p->nId == nId ? p : nullptr;
}
} // namespace

CGameComponent_BuildingTrap::CGameComponent_BuildingTrap()
    : CGameComponent(e_ComponentKind_BuildingTrap, new CGameplayClass(), new CDrawClass())
{
}

void CGameComponent_BuildingTrap::InstallInSession()
{
    CGameSession::SetEntityFactory(kEntityTypeCampTrap, []() -> CGameEntity* {
        return CGameEntity::Assemble(new (std::nothrow) CGameEntity_Building(kEntityTypeCampTrap),
                                     {new (std::nothrow) CGameComponent_Building,
                                      new (std::nothrow) CGameComponent_Life(kBuildingMaximumLife, false),
                                      new (std::nothrow) CGameComponent_BuildingTrap});
    });
}

void CGameComponent_BuildingTrap::UninstallFromSession()
{
    CGameSession::SetEntityFactory(kEntityTypeCampTrap, nullptr);
}

CGameComponent_BuildingTrap::CGameplayClass* CGameComponent_BuildingTrap::Gameplay() const
{
    // The cast holds because the constructor hands the base exactly this gameplay class and draw
    // class.
    return static_cast<CGameplayClass*>(m_pGameplay);
}

CGameComponent_BuildingTrap::CDrawClass* CGameComponent_BuildingTrap::Draw() const
{
    return static_cast<CDrawClass*>(m_pDraw);
}

// ---- gameplay -------------------------------------------------------------------------------------------

void CGameComponent_BuildingTrap::CGameplayClass::Reset()
{
    // Both "needed" flags go up, so the next Update that gets that far reads the building and the
    // nodes afresh. The sphere array keeps its old content; a count of zero puts it out of use.
    m_bInfoNeeded = 1;
    SetState(e_StateWaiting, 0.0f);
    m_pInstance = nullptr;
    std::memset(m_aBox, 0, sizeof(m_aBox));
    std::memset(m_aInverseBox, 0, sizeof(m_aInverseBox));
    m_nSpheres = 0;
    m_HitSet.Reset();
    m_bNodesNeeded = 1;
    m_pRecord = nullptr;
    m_pTrapLevel = nullptr;
    m_bHitWindow = 0;
    m_fStrokeImpulse = 1.0f;
}

// The deadline's meaning depends on the state: for starting, stopping and striking it is the time
// the animation ends, for the armed single trap the time its last stroke ended. Zero means no
// wait.
void CGameComponent_BuildingTrap::CGameplayClass::SetState(int32_t nState, float fDeadline)
{
    m_nState = nState;
    m_fDeadline = fDeadline;
}

void CGameComponent_BuildingTrap::CGameplayClass::ReadBuildingInfo()
{
    if (!m_bInfoNeeded || !m_pEntity)
        return;
    SBuildingInfo info;
    // Zeroed before asking, so a message nobody answers reads as "not known yet"; the flag then
    // stays up and the next Update asks again.
    info.nBuildingId = 0;
    m_pEntity->SendGameplayMessage(e_MsgBuildingInfo, &info, sizeof(info));
    if (info.nBuildingId == 0)
        return;
    m_pRecord = FindBuildingRecord(uint32_t(info.nBuildingId));
    if (!m_pRecord)
        return;
    // Lowered only once a record was found. If the level has no trap data, Update stops early from
    // then on, until Reset or message 94 raises the flag again.
    m_bInfoNeeded = 0;
    m_pTrapLevel = m_pRecord->GetTrapLevel(info.nLevel);
}

CMorvaInstance* CGameComponent_BuildingTrap::CGameplayClass::AskEngineInstance()
{
    // The query starts with a null instance, so no answer gives null.
    STrapInstanceQuery query;
    m_pEntity->SendDrawMessage(e_MsgTrapEngineInstance, &query, sizeof(query));
    return query.pInstance;
}

void CGameComponent_BuildingTrap::CGameplayClass::FindEngineInstance()
{
    if (!m_pInstance && m_pEntity)
        m_pInstance = AskEngineInstance();
}

void CGameComponent_BuildingTrap::CGameplayClass::SetShape(const float* pBox12, const SHitSphere* pSpheres,
                                                            int32_t nSpheres)
{
    m_bNodesNeeded = 0;
    std::memcpy(m_aBox, pBox12, sizeof(m_aBox));
    // The inverse is worked out once here because every detection test uses it. The box does not
    // follow the bones afterwards; only the spheres are moved each frame.
    std::memcpy(m_aInverseBox, pBox12, sizeof(m_aInverseBox));
    Matrix34Inverse(m_aInverseBox);
    m_nSpheres = 0;
    for (int32_t i = 0; i < nSpheres; ++i)
    {
        if (m_nSpheres >= kMaxSpheres)
        {
            MessageBoxPrintf("Building Trap, too many Hit spheres");
            continue;
        }
        SHitSphere& sphere = m_aSpheres[m_nSpheres++];
        sphere = pSpheres[i];
        // Both centres start equal so that no motion is measured yet. For a sphere without a bone
        // this is already its world position; ReadTrapNodes corrects the others.
        std::memcpy(sphere.aCentre, sphere.aLocalCentre, sizeof(sphere.aCentre));
        std::memcpy(sphere.aPreviousCentre, sphere.aLocalCentre, sizeof(sphere.aPreviousCentre));
    }
}

void CGameComponent_BuildingTrap::CGameplayClass::ReadTrapNodes()
{
    // Lowered before the mesh is looked up, so a model without a CPU mesh is not tried again every
    // frame; the trap then has no spheres until the nodes are asked for again.
    m_bNodesNeeded = 0;
    m_nSpheres = 0;
    const int32_t nMesh = m_pInstance ? m_pInstance->m_nMesh : -1;
    const int32_t nCpu = nMesh >= 0 ? MeshGetCpuMesh(nMesh) : -1;
    if (nCpu < 0)
        return;
    const float* pInverseRest = MeshGetInverseBindPose(nMesh);
    const int32_t nBones = MeshGetBoneCount(nMesh);
    const float fExtra = m_pTrapLevel ? m_pTrapLevel->fAdditionalDetectRadius : 0.0f;
    float aBox[12] = {};
    bool bBox = false;
    SHitSphere aSpheres[kMaxSpheres];
    int32_t nSpheres = 0;
    const int32_t nNodes = int32_t(CpuMeshGetNodeCount(nCpu));
    for (int32_t n = 0; n < nNodes; ++n)
    {
        const char* pName = CpuMeshGetNodeName(nCpu, n);
        // When several nodes have the box prefix, the last one read gives the box.
        const bool bIsBox = StartsWith(pName, "box_detect_");
        if (!bIsBox && !StartsWith(pName, "sphere_hit_"))
            continue;
        const uint16_t* pBoneNumbers = CpuMeshGetNodeBoneNumbers(nCpu, n);
        const int32_t nBone = pBoneNumbers ? int32_t(pBoneNumbers[0]) : -1;
        // The inverse rest matrix takes a node from the model's rest pose into its bone's space;
        // with no usable bone the identity leaves it as it is.
        const float* pRest = pInverseRest && nBone >= 0 && nBone < nBones ? pInverseRest + nBone * 12 : kIdentity12;
        float aBone[12];
        BoneWorld(m_pInstance, nBone, aBone);
        if (bIsBox)
        {
            float aRows[12], aNode[12], aLocal[12];
            CpuMeshGetNodeTransform(aRows, nCpu, n);
            RowsToAffine(aRows, aNode);
            for (int axis = 0; axis < 3; ++axis)
            {
                float* v = aNode + axis * 3;
                // The length of each axis is its scale. The axis is made a unit vector, then
                // stretched to the half size: a scale of 0.5 with an additional radius of 20 gives
                // 0.5 * 100 + 20 = 70. An axis of length zero stays zero, which avoids a division
                // by zero.
                const float fScale = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                const float fSize = fScale * 100.0f + fExtra;
                for (int c = 0; c < 3; ++c)
                    v[c] = fScale > 0.0f ? v[c] / fScale * fSize : 0.0f;
            }
            // With row vectors the left matrix applies first: node to bone space through the rest
            // pose, then to the world through the bone as it stands now.
            MultiplyAffineMatrix(aLocal, aNode, pRest);
            MultiplyAffineMatrix(aBox, aLocal, aBone);
            bBox = true;
        }
        else if (nSpheres < kMaxSpheres)
        {
            SHitSphere& sphere = aSpheres[nSpheres++];
            float aPosition[4];
            CpuMeshGetNodePosition(aPosition, nCpu, n);
            // Without a bone the centre is fixed in the world where the model stands now.
            TransformAffine(nBone >= 0 ? pRest : aBone, aPosition, sphere.aLocalCentre);
            sphere.fRadius = CpuMeshGetNodeRadius(nCpu, n);
            sphere.nBone = nBone;
        }
        else
            MessageBoxPrintf("Building Trap, too many Hit spheres");
    }
    // Without a box node the previous box is kept. It goes through a copy because SetShape copies
    // into m_aBox, and memcpy must not be given overlapping source and destination.
    const float* pBox = bBox ? aBox : m_aBox;
    float aKeep[12];
    std::memcpy(aKeep, pBox, sizeof(aKeep));
    SetShape(aKeep, aSpheres, nSpheres);
    // SetShape left the local centres in the world fields. They are replaced by the real world
    // positions, previous and current alike, so the first impulse does not measure a jump out of
    // bone space.
    for (int32_t i = 0; i < m_nSpheres; ++i)
    {
        if (m_aSpheres[i].nBone < 0)
            continue;
        float aBone[12];
        BoneWorld(m_pInstance, m_aSpheres[i].nBone, aBone);
        TransformAffine(aBone, m_aSpheres[i].aLocalCentre, m_aSpheres[i].aCentre);
        std::memcpy(m_aSpheres[i].aPreviousCentre, m_aSpheres[i].aCentre, 3 * sizeof(float));
    }
}

void CGameComponent_BuildingTrap::CGameplayClass::UpdateHitSpheres()
{
    if (m_pInstance)
        m_pInstance->Update(CMorvaInstance::e_UpdateBuildItem);
    for (int32_t i = 0; i < m_nSpheres; ++i)
    {
        SHitSphere& sphere = m_aSpheres[i];
        // Saved before the new centre is written: HitTest takes the difference of the two as the
        // sphere's motion in this frame.
        std::memcpy(sphere.aPreviousCentre, sphere.aCentre, sizeof(sphere.aCentre));
        float aBone[12];
        // A sphere without a bone holds a world centre already, so the identity keeps it still and
        // its motion is zero.
        if (sphere.nBone >= 0)
            BoneWorld(m_pInstance, sphere.nBone, aBone);
        else
            std::memcpy(aBone, kIdentity12, sizeof(aBone));
        TransformAffine(aBone, sphere.aLocalCentre, sphere.aCentre);
    }
}

bool CGameComponent_BuildingTrap::CGameplayClass::IsInBox(const float* pPosition) const
{
    // The lift lets a box that begins a little above the ground catch someone standing on it: feet
    // at height 0 are tested at 15, inside a box that spans 10 to 50.
    const float aRaised[3] = {pPosition[0], pPosition[1] + kDetectLift, pPosition[2]};
    float aLocal[3];
    TransformAffine(m_aInverseBox, aRaised, aLocal);
    // Each axis row is a half size, so the box's faces lie at -1 and 1 in its own space and count
    // as inside. With a half size of 70, a character 35 along X gives 0.5 and one at 77 gives 1.1,
    // outside.
    return std::fabs(aLocal[0]) <= 1.0f && std::fabs(aLocal[1]) <= 1.0f && std::fabs(aLocal[2]) <= 1.0f;
}

namespace
{
// Characters that set traps off and hear them: not players, not non-combatants.
bool IsEligible(CCharacterMessage* pCharacter)
{
    return pCharacter && pCharacter->AsEntity()->GetEntityType() != kEntityTypePlayer && !pCharacter->IsNonCombatant();
}
} // namespace

CCharacterMessage* CGameComponent_BuildingTrap::CGameplayClass::NextInBox(int32_t* pIndex) const
{
    // The index moves on before the tests, so the caller can go on behind the character it was
    // given without meeting it twice.
    while (*pIndex < CCharacterMessage::GetListedCount())
    {
        CCharacterMessage* pCharacter = CCharacterMessage::GetListedCharacter((*pIndex)++);
        if (!IsEligible(pCharacter))
            continue;
        float aPosition[3];
        pCharacter->GetPosition(aPosition);
        if (IsInBox(aPosition))
            return pCharacter;
    }
    return nullptr;
}

bool CGameComponent_BuildingTrap::CGameplayClass::IsAnyoneInBox()
{
    int32_t i = 0;
    return NextInBox(&i) != nullptr;
}

void CGameComponent_BuildingTrap::CGameplayClass::EmitNoise()
{
    if (!m_pTrapLevel || !m_pEntity)
        return;
    // At 100 or more no number is drawn and everyone eligible in the box hears the trap. At 30, a
    // draw of 0.25 sends the noise and a draw of 0.4 does not.
    const float fChance = m_pTrapLevel->fSingleAttractSuccessPercent;
    int32_t i = 0;
    while (CCharacterMessage* pCharacter = NextInBox(&i))
    {
        // Each character draws on its own.
        if (fChance < 100.0f && RandomFloat() * 100.0f > fChance)
            continue;
        SendNoiseEvent(pCharacter->AsEntity()->GetNetworkId(), m_pEntity->GetNetworkId(), kNoiseValue, 0);
    }
}

void CGameComponent_BuildingTrap::CGameplayClass::HitTest()
{
    // Collects who is in contact during this test; at the end it is compared with m_HitSet, which
    // remembers who was hit and has not left since.
    SIdList6 touched;
    if (!m_pTrapLevel || !m_pEntity)
        return;
    // The translation of the box matrix is its centre. The distance test is a cheap first filter
    // on squares: offsets of 600 along X and Z give 720000, above 640000, so that character is
    // passed over.
    const float* pCentre = m_aBox + 9;
    for (int32_t i = 0; i < CCharacterMessage::GetListedCount(); ++i)
    {
        CCharacterMessage* pCharacter = CCharacterMessage::GetListedCharacter(i);
        // IsEligible is not asked here, so players and non-combatants can be hit although they do
        // not set the trap off.
        if (!pCharacter || pCharacter->IsDead() || pCharacter->IsOutOfPlay())
            continue;
        float aPosition[3];
        pCharacter->GetPosition(aPosition);
        const float dx = aPosition[0] - pCentre[0], dy = aPosition[1] - pCentre[1], dz = aPosition[2] - pCentre[2];
        if (dx * dx + dy * dy + dz * dz > kHitReach * kHitReach)
            continue;
        const SVec3 base(aPosition[0], aPosition[1], aPosition[2]);
        // The capsule is narrower and taller than the character: a radius of 40 becomes 26 and a
        // height of 180 becomes 210.
        const float fRadius = kCapsuleRadiusFactor * pCharacter->GetRadius();
        const float fHeight = pCharacter->GetHeight() + kCapsuleExtraHeight;
        const SHitSphere* pTouching = nullptr;
        // The first sphere that touches ends the search and supplies the impact point and the
        // impulse.
        for (int32_t s = 0; s < m_nSpheres && !pTouching; ++s)
        {
            const SVec3 centre(m_aSpheres[s].aCentre[0], m_aSpheres[s].aCentre[1], m_aSpheres[s].aCentre[2]);
            // Both ends of the sweep are the same point, so the test is for where the sphere
            // stands now; the previous centre serves only the impulse.
            if (SweptSphereCapsuleTest(centre, centre, m_aSpheres[s].fRadius, base, fRadius, fHeight))
                pTouching = &m_aSpheres[s];
        }
        if (!pTouching)
            continue;
        CGameEntity* pTarget = pCharacter->AsEntity();
        const int16_t nId = int16_t(pTarget->GetNetworkId());
        // Noted before the look-up in m_HitSet. A character still in contact must appear here too,
        // or the clean-up below would forget it and the next test would hit it again.
        touched.Push(nId);
        if (m_HitSet.Find(nId))
            continue;
        m_HitSet.Push(nId);

        CHitEventQueue* pQueue = CHitEventQueue::Get();
        if (HitInfo* pHit = pQueue ? pQueue->Push(m_pEntity, pTarget) : nullptr)
        {
            pHit->m_fDamage = m_pTrapLevel->fDamage;
            pHit->m_nHitKind = e_HitKind_CampTrapKill;
            pHit->m_bAttackerFlag = 0;
            pHit->m_fStoppingPower = m_pTrapLevel->fStoppingPower;
            pHit->m_fPenetration = m_pTrapLevel->fPenetrationPower;
            pHit->m_fHelpingTeammateXpBonus = 1.0f;
            pHit->m_fLastChanceXpBonus = 1.0f;
            std::memcpy(pHit->m_vImpactPoint, pTouching->aCentre, sizeof(pHit->m_vImpactPoint));
            const float fSeconds = GetGameFrameTime();
            for (int c = 0; c < 3; ++c)
            {
                // Motion divided by frame time is the sphere's speed, scaled by the stroke's
                // factor: 5 units in 0.02 seconds with a factor of 2 give 500. With a frame time
                // of zero the plain motion stays, so nothing is divided by zero.
                pHit->m_vImpulse[c] = pTouching->aCentre[c] - pTouching->aPreviousCentre[c];
                if (fSeconds > 0.0f)
                    pHit->m_vImpulse[c] *= m_fStrokeImpulse / fSeconds;
            }
            // A sphere with no sideways motion gives no direction to push in, so the character's
            // own direction is used, even when the sphere moved up or down.
            if (pHit->m_vImpulse[0] == 0.0f && pHit->m_vImpulse[2] == 0.0f)
                pCharacter->GetDirection(pHit->m_vImpulse);
        }
        if (m_pTrapLevel->fDurabilityLostPerHit > 0.0f)
        {
            // Wear is a hit that the building deals to itself, sent as a network event once per
            // newly hit character: three caught in the same test cost three times the loss.
            HitInfo wear;
            wear.m_nAttackerId = m_pEntity->GetNetworkId();
            wear.m_fDamage = m_pTrapLevel->fDurabilityLostPerHit;
            wear.m_nHitKind = e_HitKind_CampTrap;
            CGameEntity::SendNetworkEvent(m_pEntity->GetNetworkId(), kNetEventHit, &wear.m_PackList, true, false);
        }
    }
    // A character that no sphere touched this time may be hit again.
    int16_t anGone[6];
    // The ids are gathered first and removed afterwards, so the list does not change while it is
    // walked by index.
    int32_t nGone = 0;
    for (int i = 0; i < m_HitSet.m_nCount; ++i)
        if (!touched.Find(int16_t(m_HitSet.Get(i))))
            anGone[nGone++] = int16_t(m_HitSet.Get(i));
    for (int32_t i = 0; i < nGone; ++i)
        m_HitSet.Remove(anGone[i]);
}

bool CGameComponent_BuildingTrap::CGameplayClass::IsAlive()
{
    // The first four bytes carry the question, -1, and then the answer. If nobody answers, -1
    // remains and the building counts as not alive.
    uint8_t aPayload[8] = {};
    const float fAsk = -1.0f;
    std::memcpy(aPayload, &fAsk, 4);
    m_pEntity->SendGameplayMessage(e_MsgBuildingLife, aPayload, sizeof(aPayload));
    float fLife = 0.0f;
    std::memcpy(&fLife, aPayload, 4);
    return fLife > 0.0f;
}

void CGameComponent_BuildingTrap::CGameplayClass::Announce(uint16_t nEvent)
{
    // This does not touch the state; it changes in ProcessNetworkEvent, on this peer as on the
    // others. Should the same decision be announced again before the event is handled, the state
    // checks there ignore the repeat.
    CGameEntity::SendNetworkEvent(m_pEntity->GetNetworkId(), nEvent, nullptr, false, false);
}

// Reached only on the simulating peer. Steps that merely wait for an animation to end set the
// state directly; steps that begin an animation are announced, so that every peer plays it.
void CGameComponent_BuildingTrap::CGameplayClass::UpdateStateMachine()
{
    const float fNow = GetEngineClockTime();
    switch (m_nState)
    {
    case e_StateWaiting:
        if (!m_pRecord)
            break;
        if (m_pRecord->nTrapKind == e_TrapLoop)
            SetState(e_StateLoopArmed, 0.0f);
        else if (m_pRecord->nTrapKind == e_TrapSingle)
            SetState(e_StateSingleArmed, 0.0f);
        break;
    case e_StateLoopArmed:
        if (IsAnyoneInBox() && IsAlive())
            Announce(e_TrapEventLoopStart);
        break;
    case e_StateLoopStarting:
        if (fNow > m_fDeadline)
        {
            SetState(e_StateLoopWorking, 0.0f);
            // Forgets earlier contacts, so whoever already touches a sphere when the loop begins
            // to work is hit at once.
            m_HitSet.Reset();
        }
        break;
    case e_StateLoopWorking:
        // Comes before the check for stopping, so the update that announces the stop still deals
        // its hits.
        HitTest();
        if (!(IsAlive() && IsAnyoneInBox()))
            Announce(e_TrapEventLoopStop);
        break;
    // Detection rests until the stop has played out; someone who walks in meanwhile starts the
    // trap again only from the armed state.
    case e_StateLoopStopping:
        if (fNow > m_fDeadline)
            SetState(e_StateLoopArmed, 0.0f);
        break;
    case e_StateSingleArmed:
        // The deadline holds the end of the last stroke: one that ended at 100 with 5 seconds
        // between activations allows the next after 105. The life message comes last, so it is
        // sent only when someone stands in the box.
        if (m_pTrapLevel && fNow > m_fDeadline + m_pTrapLevel->fSingleTimeBetweenActivations && IsAnyoneInBox() &&
            IsAlive())
            Announce(e_TrapEventStroke);
        break;
    case e_StateSingleStriking:
        if (m_bHitWindow)
            HitTest();
        if (fNow > m_fDeadline)
        {
            // The present time is stored, not zero, because the pause between strokes counts from
            // here. The hit window is closed as well, in case animation event 15 did not come.
            SetState(e_StateSingleArmed, fNow);
            m_bHitWindow = 0;
        }
        break;
    default:
        break;
    }
}

void CGameComponent_BuildingTrap::CGameplayClass::Update()
{
    if (!m_pEntity || !m_pEntity->IsSimulatedHere())
        return;
    ReadBuildingInfo();
    if (!m_pTrapLevel || !m_pRecord || m_pRecord->nTrapKind == e_TrapNone)
        return;
    // Nothing goes on until the model's player knows the rest animation. ReadTrapNodes lowers its
    // flag even when it finds no mesh, so calling it too early would leave the trap without
    // spheres.
    CMorvaInstance* pInstance = AskEngineInstance();
    int32_t nBase = 0;
    CAnimPlayer* pPlayer = pInstance ? pInstance->GetAnimPlayer() : nullptr;
    if (!pPlayer || !pPlayer->FindAnimSet(e_AnimRest, &nBase))
        return;
    FindEngineInstance();
    if (m_bNodesNeeded)
        ReadTrapNodes();
    // The spheres move first, because the state machine may call HitTest, which needs this frame's
    // centres.
    UpdateHitSpheres();
    UpdateStateMachine();
}

void CGameComponent_BuildingTrap::CGameplayClass::ProcessNetworkEvent(uint16_t nEventId, const void*, int32_t)
{
    const float fNow = GetEngineClockTime();
    CAnimPlayer* pPlayer = nullptr;
    switch (nEventId)
    {
    case e_TrapEventLoopStart:
        if (m_nState == e_StateLoopStarting || m_nState == e_StateLoopStopping)
            break;
        // Peers that do not simulate the building leave Update before they look for the instance,
        // so it is fetched here to learn the animation's length.
        FindEngineInstance();
        pPlayer = m_pInstance ? m_pInstance->GetAnimPlayer() : nullptr;
        SetState(e_StateLoopStarting, pPlayer ? fNow + pPlayer->GetAnimLength(e_AnimStart) : 0.0f);
        break;
    case e_TrapEventLoopStop:
    {
        if (m_nState == e_StateLoopArmed || m_nState == e_StateLoopStopping)
            break;
        pPlayer = m_pInstance ? m_pInstance->GetAnimPlayer() : nullptr;
        float fDeadline = 0.0f;
        if (pPlayer)
        {
            // For example, a loop of 2 seconds at 0.5 and a stop of 1 second give now + 1 + 1.5.
            // This matches the draw half, which queues the stop behind the running loop.
            fDeadline = fNow + pPlayer->GetAnimLength(e_AnimStop);
            // The working loop finishes its cycle first.
            if (pPlayer->GetCurrentAnim(kRow) == e_AnimLoop)
                fDeadline += pPlayer->GetAnimLength(e_AnimLoop) - pPlayer->GetTime(kRow);
        }
        SetState(e_StateLoopStopping, fDeadline);
        break;
    }
    case e_TrapEventStroke:
        if (m_nState == e_StateSingleStriking)
            break;
        // A stroke begins with the window closed; hits wait for animation event 14 to open it.
        m_bHitWindow = 0;
        m_HitSet.Reset();
        pPlayer = m_pInstance ? m_pInstance->GetAnimPlayer() : nullptr;
        SetState(e_StateSingleStriking, pPlayer ? fNow + pPlayer->GetAnimLength(e_AnimStart) : 0.0f);
        break;
    case e_EntityEvent_Activation:
        // Only the simulating peer repeats the loop's present phase. Halves already in that phase
        // mostly ignore it through their state and animation checks, while a peer that is not
        // takes it up.
        if (!m_pEntity || !m_pEntity->IsSimulatedHere())
            break;
        if (m_nState == e_StateLoopStarting || m_nState == e_StateLoopWorking)
            Announce(e_TrapEventLoopStart);
        else if (m_nState == e_StateLoopStopping)
            Announce(e_TrapEventLoopStop);
        break;
    default:
        break;
    }
}

void CGameComponent_BuildingTrap::CGameplayClass::HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*)
{
    if (!m_pEntity || !m_pEntity->IsSimulatedHere())
        return;
    switch (nId)
    {
    case e_MsgTrapReadAgain:
        // Only flags are raised. The next Update reads the record before the nodes, whose box size
        // depends on the level's additional detection radius.
        m_bInfoNeeded = 1;
        m_bNodesNeeded = 1;
        break;
    case e_ComponentMessage_AnimEvent10:
        // Emptying the set makes this a fresh blow: characters still in contact from the last one
        // are hit again.
        m_HitSet.Reset();
        HitTest();
        break;
    case e_ComponentMessage_AnimEvent11:
        EmitNoise();
        break;
    case e_ComponentMessage_AnimEvent14:
        if (pPayload && nLength >= 4)
        {
            float fImpulse = 1.0f;
            std::memcpy(&fImpulse, pPayload, 4);
            // Opens the window that the striking state tests each update. An infinite or NaN
            // factor is replaced by 1, since it would spread into every impulse.
            m_bHitWindow = 1;
            m_fStrokeImpulse = std::isfinite(fImpulse) ? fImpulse : 1.0f;
            m_HitSet.Reset();
        }
        break;
    case e_ComponentMessage_AnimEvent15:
        m_bHitWindow = 0;
        break;
    default:
        break;
    }
}

// ---- presentation ---------------------------------------------------------------------------------------

void CGameComponent_BuildingTrap::CDrawClass::Update()
{
    // Works only until an instance with a player turns up; the rest loop is then started once and
    // this half stays idle until Reset drops the instance.
    if (m_pInstance || !m_pEntity)
        return;
    STrapInstanceQuery query;
    m_pEntity->SendDrawMessage(e_MsgTrapEngineInstance, &query, sizeof(query));
    CAnimPlayer* pPlayer = query.pInstance ? query.pInstance->GetAnimPlayer() : nullptr;
    if (!pPlayer)
        return;
    m_pInstance = query.pInstance;
    int32_t nBase = 0;
    if (pPlayer->FindAnimSet(e_AnimRest, &nBase))
        pPlayer->PlayLoop(e_AnimRest, kAnimSpeed, kRow, -1, 1.0f);
}

void CGameComponent_BuildingTrap::CDrawClass::ProcessNetworkEvent(uint16_t nEventId, const void*, int32_t)
{
    CAnimPlayer* pPlayer = m_pInstance ? m_pInstance->GetAnimPlayer() : nullptr;
    if (!pPlayer)
        return;
    const int32_t nCurrent = pPlayer->GetCurrentAnim(kRow);
    switch (nEventId)
    {
    case e_TrapEventLoopStart:
        // A repeated announcement must not restart an animation that is already under way.
        if (nCurrent == e_AnimStart || nCurrent == e_AnimLoop)
            break;
        pPlayer->Play(e_AnimStart, kAnimSpeed, kRow, -1, 1.0f);
        pPlayer->QueueAnimLoop(e_AnimLoop, kAnimSpeed, kRow, -1, 1.0f);
        break;
    case e_TrapEventLoopStop:
        if (nCurrent == e_AnimStop || nCurrent == e_AnimRest)
            break;
        // The loop must be cleared, or the row would go on repeating and not reach the queued
        // stop. The current cycle still plays to its end, while a start animation is cut short by
        // Play.
        if (nCurrent == e_AnimLoop)
        {
            pPlayer->ClearQueue(kRow);
            pPlayer->ClearLoop(kRow);
            pPlayer->QueueAnim(e_AnimStop, kAnimSpeed, kRow, -1, 1.0f);
        }
        else
            pPlayer->Play(e_AnimStop, kAnimSpeed, kRow, -1, 1.0f);
        pPlayer->QueueAnimLoop(e_AnimRest, kAnimSpeed, kRow, -1, 1.0f);
        break;
    case e_TrapEventStroke:
        pPlayer->Play(e_AnimStart, kAnimSpeed, kRow, -1, 1.0f);
        pPlayer->QueueAnimLoop(e_AnimRest, kAnimSpeed, kRow, -1, 1.0f);
        break;
    default:
        break;
    }
}
