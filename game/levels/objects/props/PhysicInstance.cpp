/*
 * Simulates, breaks, restores and replicates a prop that has an intact body set and a debris set,
 * of which m_pBodySet is the one in use. Hits and blasts lower its life on the way to ExplodeNow,
 * which fires an event from the owner's peer. The event's OnEvent calls Explode, which switches
 * sets through SetBroken, places the debris and throws it. Two network paths keep the copies
 * alike: an 8-byte state of life and damage stage, and a stream of body poses that sends as many
 * bodies as fit and goes on from there next time. The intact model must be loaded before the
 * broken one, since loading it makes its own bodies stand in for the debris.
 */
#include "game/levels/objects/props/PhysicInstance.h"

#include "engine/foundation/io/LittleEndianReader.h"
#include "net/socket/NetworkBuffer.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/Random.h"
#include "engine/media/physics/PhysicsBodyRegistry.h"
#include "engine/media/physics/PhysicsEngine.h"
#include "engine/media/physics/PhysicsMeshData.h"
#include "engine/foundation/resources/MaterialTable.h"
#include "engine/render/effects/EffectFramework.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/camera/CameraMath.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/world/Rasterizer.h"
#include "engine/scene/world/WorldEvent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/instances/InstanceGameVisibleInterface.h"
#include "game/levels/instances/MorvaInstanceTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using MorvaEngine::CPhysicsMeshData;

namespace
{
// Head of the list linked through m_pNext, newest first. Blasts and the sending of all states walk
// it.
CPhysicInstance* s_pFirst = nullptr;
// Asked before a blast pushes a prop. While it is null, pushes are allowed.
CPhysicInstance::FPhysicsAuthority s_pfnAuthority = nullptr;
// A replicated body's rotation quaternion shorter than this is no rotation.
constexpr float kMinRotationLength = 1.0e-3f;

// Bounds are refreshed when this count differs from m_nBoundsFrame. Without a rasterizer it stays
// 0, so after a reset, which stores -1, the frame checks here let one refresh through.
int32_t RenderFrame()
{
    return g_pRasterizer ? g_pRasterizer->m_nFrameCounter : 0;
}

bool IsOwnerPeer()
{
    return CNetworkInstance::IsHostPeerOrOffline();
}

float Distance(const float* a, const float* b)
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Rotation rows times rotation rows: a local frame inside another.
void MulRot(float* pOut9, const float* a9, const float* b9)
{
    // The product is built in a local array, so the output may be one of the inputs.
    float r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i * 3 + j] = a9[i * 3] * b9[j] + a9[i * 3 + 1] * b9[3 + j] + a9[i * 3 + 2] * b9[6 + j];
    std::memcpy(pOut9, r, sizeof(r));
}

// Points are row vectors: the result is p times the rotation rows, plus the translation. The other
// frame helpers rely on this convention.
void MulPoint(float* pOut3, const float* p3, const float* r9, const float* t3)
{
    float o[3];
    for (int j = 0; j < 3; ++j)
        o[j] = p3[0] * r9[j] + p3[1] * r9[3 + j] + p3[2] * r9[6 + j] + t3[j];
    std::memcpy(pOut3, o, sizeof(o));
}

// The frame (rows, origin) of a local frame placed by a parent frame.
void Compose(float* pRot9, float* pPos3, const float* lRot9, const float* lPos3, const float* pRotParent9,
             const float* pPosParent3)
{
    // Both parts are finished before either is copied out, because the position still needs the
    // parent's rotation, which the output may overwrite.
    float r[9], p[3];
    MulRot(r, lRot9, pRotParent9);
    MulPoint(p, lPos3, pRotParent9, pPosParent3);
    std::memcpy(pRot9, r, sizeof(r));
    std::memcpy(pPos3, p, sizeof(p));
}

// The transpose is the inverse just for a pure rotation, so the input must carry no scale. The new
// origin is the old one turned by the transpose and negated: without rotation, (1, 2, 3) becomes
// (-1, -2, -3).
void Inverse(float* pRot9, float* pPos3, const float* r9, const float* t3)
{
    float rt[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            rt[i * 3 + j] = r9[j * 3 + i];
    float p[3];
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    MulPoint(p, t3, rt, zero);
    std::memcpy(pRot9, rt, sizeof(rt));
    pPos3[0] = -p[0];
    pPos3[1] = -p[1];
    pPos3[2] = -p[2];
}

// Height of the first player character listed this frame; false without one.
bool FirstPlayerHeight(float* pHeight)
{
    for (int32_t i = 0; i < CCharacterMessage::GetListedCount(); ++i)
    {
        CCharacterMessage* p = CCharacterMessage::GetListedCharacter(i);
        if (p && (p->m_nTypeWord & 0x1F) == 1)
        {
            float v[3];
            p->GetPosition(v);
            *pHeight = v[1];
            return true;
        }
    }
    return false;
}
} // namespace

CPhysicInstance::CPhysicInstance()
    : Network::NetworkObject(1, Network::kPeerHost), m_ExplodeEvent(this), m_ResetEvent(this)
{
    // The events and the switch are the instance's: its owner's peer sends them, the others take them
    // from that peer only.
    m_ExplodeEvent.Register(Network::kPeerHost);
    m_ResetEvent.Register(Network::kPeerHost);
    m_AsleepSwitch.SetOwner(Network::kPeerHost);
    // Each new instance goes in front of the list, so a walk sees the newest first.
    m_pNext = s_pFirst;
    s_pFirst = this;
}

CPhysicInstance::~CPhysicInstance()
{
    // One destruction empties the list for all instances. Those still alive are no longer reached
    // by blasts or by SendAllNetworkStates.
    s_pFirst = nullptr;
}

CPhysicInstance* CPhysicInstance::GetFirst()
{
    return s_pFirst;
}

void CPhysicInstance::SetPhysicsAuthority(FPhysicsAuthority pfn)
{
    s_pfnAuthority = pfn;
}

void CPhysicInstance::Reset()
{
    CInstance_Game::Reset();
    // Gives the low five bits the value 11 and bits 5 to 10, the subtype that OnNearbyBlast
    // switches on, the value 56 (0x700 >> 5). Derived classes write their own values after this.
    m_nTypeWord = (m_nTypeWord & ~0xF4u) | 0x70Bu;
    m_nFlags |= kOutOfCellsFlag;
    m_bBlastDamage = false;
    // With a life of 1, one hit of damage 1 breaks the prop unless e_MsgLife raises it.
    m_fMaxLife = m_fLife = 1.0f;
    m_nIntactModel = kInvalidInstanceHandle;
    m_pBrokenModel = nullptr;
    m_pDebrisSet = m_pIntactSet = nullptr;
    m_pDebrisDesc = m_pIntactDesc = nullptr;
    m_bDynamic = true;
    m_bHiddenWhenBroken = false;
    // No frame count matches -1, so the next check refreshes the bounds.
    m_nBoundsFrame = -1;
    m_nDamageStage = 0;
    // Makes the first state from the owner apply even if it equals the local values.
    m_bStateApplied = false;
    m_nBodyCursor = 0;
    m_fFlashTimer = m_fFlashDuration = 0.0f;
    std::memset(m_aRemovedBodies, 0, sizeof(m_aRemovedBodies));
    SetVisibleInterface(std::make_unique<CInstance_Game_VisibleInterface>(this));
}

void CPhysicInstance::AttachBodySets(CPhysicsMeshData* pIntact, const SPhysicsMeshDesc* pIntactDesc,
                                     CPhysicsMeshData* pDebris, const SPhysicsMeshDesc* pDebrisDesc)
{
    m_pIntactSet = pIntact;
    m_pIntactDesc = pIntactDesc;
    // Without debris bodies the intact set plays both parts, and its description goes with it.
    // SetBroken recognises this case by the two pointers being equal.
    m_pDebrisSet = pDebris ? pDebris : pIntact;
    m_pDebrisDesc = pDebris ? pDebrisDesc : pIntactDesc;
    m_pBodySet = m_bBroken ? m_pDebrisSet : m_pIntactSet;
}

// ---- frame ----

void CPhysicInstance::Update()
{
    CInstance_Game::Update();
    const float fDt = GetGameFrameTime();
    // A dynamic prop takes its place from body 0 while it is whole. Once broken with a debris set
    // it keeps the place where it broke, and Restore rebuilds it there.
    if (m_pBodySet && m_bDynamic && (!m_bBroken || !m_pDebrisSet) && m_pBodySet->GetBodyCount() > 0)
    {
        float rot[9], pos[3];
        m_pBodySet->GetRotation(0, rot);
        m_pBodySet->GetPosition(0, pos);
        std::memcpy(m_mOrientation, rot, sizeof(rot));
        m_vPosition = SVec3{pos[0], pos[1], pos[2]};
    }
    // SetBroken starts this timer. When it runs out the debris stops being dynamic, and since the
    // timer is then no longer positive this happens once for each break.
    if (m_bBroken && m_fFreezeTimer > 0.0f)
    {
        m_fFreezeTimer -= fDt;
        if (m_fFreezeTimer <= 0.0f && m_pBodySet)
            m_pBodySet->SetFlag(-1, CPhysicsMeshData::e_FlagDynamic, false);
    }
    FlashFrame(fDt);
}

void CPhysicInstance::UpdateSkeleton(uint32_t nFlags)
{
    CMorvaInstance* pEngine = GetEngineInstance();
    const int32_t nFrame = RenderFrame();
    // A broken prop is as large as its scattered debris, so the engine instance takes its bounds
    // from the bodies, at most once for each rendered frame through this check.
    if (nFlags == 1 && m_bBroken && pEngine && m_nBoundsFrame != nFrame)
    {
        RefreshBounds();
        pEngine->m_vBoundsCentre = SVec3{m_vBoundsCentre[0], m_vBoundsCentre[1], m_vBoundsCentre[2]};
        pEngine->m_fBoundsRadius = m_fBoundsRadius;
    }
    CInstance_Game::UpdateSkeleton(nFlags);
    if (nFlags != 1 || !m_pBodySet)
        return;
    if (IsSimulated() && pEngine)
    {
        // The description must match the set in use, because it names the node that each body
        // moves. The smaller of the two counts guards against a set and a description of different
        // length.
        const SPhysicsMeshDesc* pDesc = m_bBroken ? m_pDebrisDesc : m_pIntactDesc;
        const int32_t nBodies = std::min(m_pBodySet->GetBodyCount(), pDesc ? pDesc->GetBodyCount() : 0);
        for (int32_t b = 0; b < nBodies; ++b)
        {
            float rot[9], pos[3], m[12];
            m_pBodySet->GetRotation(b, rot);
            m_pBodySet->GetPosition(b, pos);
            // Transposed: rotation columns, translation last.
            for (int i = 0; i < 3; ++i)
            {
                // For example, a body at (5, 0, 2) puts 5, 0 and 2 into elements 3, 7 and 11.
                m[i * 4 + 0] = rot[0 * 3 + i];
                m[i * 4 + 1] = rot[1 * 3 + i];
                m[i * 4 + 2] = rot[2 * 3 + i];
                m[i * 4 + 3] = pos[i];
            }
            MoveHelperSubtree(pDesc->m_aBodies[static_cast<size_t>(b)].m_nNode, m);
        }
    }
    m_AsleepSwitch.Set(m_pBodySet->IsAsleep(-1));
    // Notes on the owner's peer that a whole, awake prop was visible. WantsWrite reads the mark
    // and WriteRecord clears it, so a prop that falls asleep in view still has a pose record to
    // send. Without a rasterizer it counts as visible.
    if (IsOwnerPeer() && !m_bBroken && !IsAsleep() && pEngine)
        m_bInView = g_pRasterizer == nullptr ||
                    g_pRasterizer->GetSphereViewMask(pEngine->m_vBoundsCentre, pEngine->m_fBoundsRadius) != 0;
}

uint32_t CPhysicInstance::UpdateAnimation()
{
    if (m_nBoundsFrame != RenderFrame())
        RefreshBounds();
    if (!g_pRasterizer)
        return RASTERIZER_ALL_VIEWS;
    const SVec3 centre{m_vBoundsCentre[0], m_vBoundsCentre[1], m_vBoundsCentre[2]};
    return g_pRasterizer->GetSphereViewMask(centre, m_fBoundsRadius);
}

// One bit for each body: body 10 is bit 2 of byte 1. A body outside the mask's range counts as not
// removed.
bool CPhysicInstance::IsBodyRemoved(int32_t nBody) const
{
    return nBody >= 0 && nBody < kMaxBoundsBodies && (m_aRemovedBodies[nBody >> 3] >> (nBody & 7)) & 1u;
}

// A whole prop takes the engine model's bounds, or a point at its own position when it has no
// model. A broken one gets a sphere around the debris bodies that have not been given up. Dropping
// bodies that have fallen too far is a side effect of this pass.
void CPhysicInstance::RefreshBounds()
{
    m_nBoundsFrame = RenderFrame();
    CMorvaInstance* pEngine = GetEngineInstance();
    if (!m_bBroken)
    {
        if (pEngine)
        {
            pEngine->UpdateBounds();
            m_vBoundsCentre[0] = pEngine->m_vBoundsCentre.x;
            m_vBoundsCentre[1] = pEngine->m_vBoundsCentre.y;
            m_vBoundsCentre[2] = pEngine->m_vBoundsCentre.z;
            m_fBoundsRadius = pEngine->m_fBoundsRadius;
        }
        else
        {
            m_vBoundsCentre[0] = m_vPosition.x;
            m_vBoundsCentre[1] = m_vPosition.y;
            m_vBoundsCentre[2] = m_vPosition.z;
            m_fBoundsRadius = 0.0f;
        }
        return;
    }
    // Sleeping debris does not move, so the last bounds stay valid.
    if (!m_pBodySet || IsAsleep())
        return;
    float fFloor = 0.0f;
    // The limit is measured from the first listed player. Without one the value left in fFloor
    // means nothing, which is why the test below asks for bHasPlayer first.
    const bool bHasPlayer = FirstPlayerHeight(&fFloor);
    fFloor -= kFallenDebrisDepth;
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    int32_t nKept = 0;
    // The mask of removed bodies has room for this many, so later bodies neither count for the
    // bounds nor get dropped.
    const int32_t nBodies = std::min(m_pBodySet->GetBodyCount(), kMaxBoundsBodies);
    for (int32_t b = 0; b < nBodies; ++b)
    {
        if (IsBodyRemoved(b))
            continue;
        float p[3];
        m_pBodySet->GetPosition(b, p);
        if (bHasPlayer && p[1] < fFloor)
        {
            // Fallen out of the level: out of the simulation rather than followed.
            m_pBodySet->SetFlag(b, CPhysicsMeshData::e_FlagDynamic, false);
            m_pBodySet->SetFlag(b, CPhysicsMeshData::e_FlagCollides, false);
            m_pBodySet->SetFlag(b, CPhysicsMeshData::e_FlagGravity, false);
            m_aRemovedBodies[b >> 3] = static_cast<uint8_t>(m_aRemovedBodies[b >> 3] | (1u << (b & 7)));
            continue;
        }
        for (int k = 0; k < 3; ++k)
        {
            // The first kept body seeds the box; starting from zeros would stretch it to the
            // world's origin.
            lo[k] = nKept ? std::min(lo[k], p[k]) : p[k];
            hi[k] = nKept ? std::max(hi[k], p[k]) : p[k];
        }
        ++nKept;
    }
    // Every body looked at is gone, so the bounds shrink to a point where the prop stands.
    if (!nKept)
    {
        m_vBoundsCentre[0] = m_vPosition.x;
        m_vBoundsCentre[1] = m_vPosition.y;
        m_vBoundsCentre[2] = m_vPosition.z;
        m_fBoundsRadius = 0.0f;
        return;
    }
    for (int k = 0; k < 3; ++k)
        m_vBoundsCentre[k] = 0.5f * (lo[k] + hi[k]);
    // The box spans the bodies' positions and not their extents, so the model's margin is added.
    // Bodies at (0, 0, 0) and (6, 0, 8) give the centre (3, 0, 4) and a radius of 5 plus the
    // margin.
    const float fModelRadius = pEngine ? pEngine->m_fBoundsMargin : 0.0f;
    m_fBoundsRadius = 0.5f * Distance(lo, hi) + fModelRadius;
}

namespace
{
// The flash's render values of the game semantic list.
constexpr int32_t kPropFlashPercent = 126; // "OSTREL_LIGHT_PERCENT"
constexpr int32_t kPropFlashColour = 127;  // "OSTREL_LIGHT_COLOR"
constexpr int32_t kPropFlashBloom = 128;   // "OSTREL_LIGHT_BLOOM_PERCENT"

// The id under which a model's draw callbacks and render values are kept; -1 when it has none.
int32_t PropRenderId(const CMorvaInstance* pModel)
{
    return pModel && pModel->m_nId != -1 ? int32_t(uint32_t(pModel->m_nId) & INSTANCE_SLOT_MASK) : -1;
}

void SetPropFlashValues(int32_t nId, float fPercent, const float* pColour4, float fBloom)
{
    // Without a model id or registered game semantics there is nowhere to store the values.
    if (nId < 0 || GetGameSemanticBase() < 0)
        return;
    AddSemanticValueToInstance(GameSemantic(kPropFlashPercent), nId, &fPercent);
    AddSemanticValueToInstance(GameSemantic(kPropFlashColour), nId, pColour4);
    AddSemanticValueToInstance(GameSemantic(kPropFlashBloom), nId, &fBloom);
}
} // namespace

// Runs the flash that TakeBlastDamage starts: it swaps draw callbacks on the first frame, fades
// the strength on the following ones and takes the callbacks off at the end.
void CPhysicInstance::FlashFrame(float fDt)
{
    if (m_fFlashTimer <= 0.0f)
        return;
    // TakeBlastDamage gives both values the same number, so an exact comparison finds the first
    // frame. A new blast during a flash makes them equal again and the set-up runs once more.
    if (m_fFlashTimer == m_fFlashDuration)
    {
        // The flash's first frame: the lit sub-meshes of the model shown now draw with the glow.
        CMorvaInstance* pModel = m_bBroken && m_pBrokenModel ? m_pBrokenModel : GetEngineInstance();
        // The id is kept for the whole flash, so the end cleans up the model that was lit even if
        // the prop breaks in between.
        m_nFlashModel = PropRenderId(pModel);
        if (m_nFlashModel >= 0)
        {
            UpdateInstanceDrawCallbacks(uint32_t(m_nFlashModel), pModel->m_nMesh);
            // Sub-meshes drawn by another function keep it; just the plain diffuse ones change to
            // the glowing version.
            const int32_t nSubMeshes = int32_t(MeshGetSubMeshCount(pModel->m_nMesh));
            for (int32_t i = 0; i < nSubMeshes; ++i)
                if (GetMaterialDrawFunction(MeshGetSubMeshMaterial(pModel->m_nMesh, i)) == &DrawChainDiffuse)
                    SetInstanceDrawCallback(&DrawChainOstrelLight, uint32_t(m_nFlashModel), i);
        }
    }
    m_fFlashTimer -= fDt;
    if (m_fFlashTimer <= 0.0f)
    {
        m_fFlashTimer = 0.0f;
        if (m_nFlashModel >= 0)
            SetInstanceDrawCallback(nullptr, uint32_t(m_nFlashModel), -1);
        m_nFlashModel = -1;
        return;
    }
    const float aColour[4] = {m_vFlashColour[0], m_vFlashColour[1], m_vFlashColour[2], m_fFlashIntensity};
    // The strength falls in a straight line: with 0.1 s of a 0.3 s flash gone, two thirds of the
    // intensity are left.
    SetPropFlashValues(m_nFlashModel, m_fFlashTimer / m_fFlashDuration * m_fFlashIntensity, aColour, m_fFlashBloom);
}

// ---- messages ----

bool CPhysicInstance::HandleMessage(const SWorldEvent* pEvent)
{
    if (!pEvent)
        return false;
    // A missing argument reads as 0, so a sender may leave out trailing ones. A load message
    // without rows and channels gets 2 and 3 that way in LoadIntactModel.
    auto arg = [pEvent](uint32_t n) -> int32_t {
        return n < pEvent->m_nArgCount ? static_cast<int32_t>(static_cast<uint32_t>(pEvent->m_aArgs[n])) : 0;
    };
    auto path = [pEvent](uint32_t n) -> const char* {
        return n < pEvent->m_nArgCount ? GetWorldEventText(pEvent->m_aArgs[n]) : nullptr;
    };
    switch (pEvent->m_nId)
    {
    case e_MsgExplode:
        // A prop that is already broken ignores the message. The life is left as it was, which is
        // why SendNetworkState writes 0 for a broken prop by itself.
        if (!m_bBroken)
        {
            const float zero[3] = {0.0f, 0.0f, 0.0f};
            ExplodeNow(5.0f, zero, 5.0f);
        }
        break;
    case e_MsgBlastDamage:
        m_bBlastDamage = true;
        break;
    case e_MsgLoadBroken:
        if (const char* pPath = path(1))
            LoadBrokenModel(pPath);
        else
            LogPrintf("CPhysicInstance: message %u without a model path ignored\n", pEvent->m_nId);
        break;
    case e_MsgRewind:
        if (CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable())
            if (CMorvaInstance* pModel = pTable->Get(m_nCurrentModel))
                if (CAnimPlayer* pPlayer = pModel->GetAnimPlayer(); pPlayer && pPlayer->GetRowCount() > 0)
                {
                    pPlayer->Reset();
                    pPlayer->Play(0, -100000.0f, 0, -1, 1.0f);
                }
        break;
    case e_MsgLoadIntact:
        if (const char* pPath = path(1))
            LoadIntactModel(pPath, arg(2), arg(3));
        else
            LogPrintf("CPhysicInstance: message %u without a model path ignored\n", pEvent->m_nId);
        break;
    case e_MsgDynamic:
        // Just sets the flags: bodies that exist already keep their state until the next
        // SetBroken, so this message belongs before the load.
        m_bDynamic = arg(1) != 0;
        m_bHiddenWhenBroken = arg(2) != 0;
        break;
    case e_MsgLife:
        m_fMaxLife = m_fLife = static_cast<float>(arg(1));
        break;
    default:
        break;
    }
    return false;
}

// Makes the bodies at the model's present position and orientation, so the model must be placed
// before the call. The description is null on return when there is no physics engine, no registry,
// no model or no body in it.
CPhysicsMeshData* CPhysicInstance::BuildBodySet(CMorvaInstance* pModel, const SPhysicsMeshDesc** ppDesc)
{
    *ppDesc = nullptr;
    MorvaEngine::CPhysicsEngine* pEngine = MorvaEngine::CPhysicsEngine::GetInstance();
    if (!pEngine || !pModel || !pEngine->GetRegistry())
        return nullptr;
    const SPhysicsMeshDesc* pDesc = SetPhysicsJointLimits(pEngine->GetRegistry(), pModel, kPhysicsDefaultJointLimit);
    if (!pDesc || pDesc->m_aBodies.empty())
    {
        LogPrintf("CPhysicInstance: no physic bodies in the model of instance %d\n", m_nId);
        return nullptr;
    }
    *ppDesc = pDesc;
    const float pos[3] = {pModel->m_vPosition.x, pModel->m_vPosition.y, pModel->m_vPosition.z};
    return pEngine->CreateMeshData(pDesc, pos, pModel->m_aOrientation, nullptr, nullptr);
}

void CPhysicInstance::LoadIntactModel(const char* pPath, int32_t nRows, int32_t nChannels)
{
    CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable();
    // A prop that has its engine instance already keeps it; a second load does nothing.
    if (!pPath || !pTable || GetEngineInstance())
        return;
    CMorvaInstance* pModel = pTable->LoadInstanceAt(m_nEngineHandle, pPath, nRows < 1 ? 2 : nRows,
                                                    nChannels < 1 ? 3 : nChannels, nullptr, false);
    if (!pModel)
        return;
    m_nIntactModel = m_nCurrentModel = m_nEngineHandle;
    // The dynamic-draw flag: draw passes that pick moving models (the shadow pass among them) draw it.
    pModel->m_nShadowGroup = 1;
    m_pIntactSet = BuildBodySet(pModel, &m_pIntactDesc);
    if (m_pIntactSet)
    {
        // The intact bodies of a non-dynamic prop collide but are not moved by the simulation.
        m_pIntactSet->SetFlag(-1, CPhysicsMeshData::e_FlagDynamic, m_bDynamic);
        m_pIntactSet->SetFlag(-1, CPhysicsMeshData::e_FlagGravity, true);
        m_pIntactSet->SetFlag(-1, CPhysicsMeshData::e_FlagCollides, true);
    }
    if (CAnimPlayer* pPlayer = pModel->GetAnimPlayer())
        pPlayer->Reset();
    // Its own draw callbacks for flashes, and no flash yet.
    if (const int32_t nId = PropRenderId(pModel); nId >= 0)
    {
        InitInstanceDrawCallbacks(uint32_t(nId), pModel->m_nMesh);
        const float aNone[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        SetPropFlashValues(nId, 0.0f, aNone, 0.0f);
    }
    // The intact bodies serve as debris until LoadBrokenModel puts its own in their place. In the
    // opposite order these lines would replace the debris set just loaded.
    m_pDebrisSet = m_pIntactSet;
    m_pDebrisDesc = m_pIntactDesc;
    m_pBodySet = m_pIntactSet;
}

void CPhysicInstance::LoadBrokenModel(const char* pPath)
{
    CMorvaInstanceTable* pTable = CMorvaInstanceTable::GetTable();
    if (!pPath || !pTable)
        return;
    CMorvaInstance* pModel = pTable->LoadInstance(pPath, 2, 3, nullptr, this);
    if (!pModel)
        return;
    if (CAnimPlayer* pPlayer = pModel->GetAnimPlayer())
        pPlayer->Reset();
    // The broken model waits unseen, with its bodies neither moving nor colliding, until SetBroken
    // changes over to it.
    pModel->m_nFlags |= kHiddenFlag;
    // The pose is copied first because BuildBodySet creates the bodies where the model stands.
    pModel->m_vPosition = m_vPosition;
    std::memcpy(pModel->m_aOrientation, m_mOrientation, sizeof(m_mOrientation));
    std::memcpy(pModel->m_aScale, m_vScale, sizeof(m_vScale));
    // A broken model without bodies leaves the debris set null. Explode then takes the prop out of
    // its cell, unless it is one that hides when broken.
    m_pDebrisSet = BuildBodySet(pModel, &m_pDebrisDesc);
    if (m_pDebrisSet)
    {
        m_pDebrisSet->SetFlag(-1, CPhysicsMeshData::e_FlagGravity, true);
        m_pDebrisSet->SetFlag(-1, CPhysicsMeshData::e_FlagDynamic, false);
        m_pDebrisSet->SetFlag(-1, CPhysicsMeshData::e_FlagCollides, false);
    }
    // The broken model lives outside the table's slots; the slot keeps the intact one.
    m_pBrokenModel = pModel;
}

// ---- hits, blasts, explosions ----

bool CPhysicInstance::OnInstanceNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength)
{
    if (nEventId == kEventNetworkState)
    {
        // The state is the owner's: its own sending applies it here, and another peer takes it only from
        // the owner's peer (the instance's network part names it).
        const uint8_t nSender = CNetworkInstanceEvent::GetDeliveringPeer();
        const bool bFromOwner = nSender == GetLocalPeerId() ? IsOwnerPeer() : nSender == GetOwner();
        SNetworkStateRecord state;
        if (!bFromOwner || !NetworkRecord::ReadExact(pData, nLength, state, GetName()) || !std::isfinite(state.fLife))
        {
            LogPrintf("CPhysicInstance: network state of %d bytes from peer %d for instance %d (owned by %d) refused\n",
                      nLength, int32_t(nSender), m_nId, int32_t(GetOwner()));
            return true;
        }
        // A state that changes nothing here is not applied again (a broken copy stays as its debris lie,
        // an obstacle's remains go on fading): the owner sends its states again to each player entering.
        const bool bBroken = state.fLife <= 0.0f;
        const bool bSame = m_bStateApplied && bBroken == m_bBroken &&
                           (m_bBroken || (state.fLife == m_fLife && state.nStage == m_nDamageStage));
        m_bStateApplied = true;
        if (!bSame)
            ApplyNetworkState(static_cast<const uint8_t*>(pData));
        return true;
    }
    // False tells the caller that the event was not handled here; the branches below answer true
    // even when they drop a hit.
    if (nEventId != kEventHit)
        return false;
    if (!IsOwnerPeer())
        return true; // hits are the host's
    HitInfo hit;
    if (nLength < 0 || !pData || !hit.Unpack(static_cast<const uint8_t*>(pData), static_cast<uint32_t>(nLength)))
    {
        LogPrintf("CPhysicInstance: hit event of %d bytes dropped\n", nLength);
        return true;
    }
    // Effect hits no longer touch a broken prop. Hits of other kinds still do: the life is at or
    // below 0 by then, so they fire the explosion again and the debris is thrown anew.
    if (!(hit.m_nHitKind == e_HitKind_Effect && m_bBroken))
    {
        // The attacker flag triples the damage, so a hit of 2 costs 6.
        m_fLife -= hit.m_bAttackerFlag ? hit.m_fDamage * 3.0f : hit.m_fDamage;
        if (m_fLife <= 0.0f)
        {
            const float zero[3] = {0.0f, 0.0f, 0.0f};
            ExplodeNow(10.0f, zero, 1.0f);
        }
        else
        {
            CMorvaInstance* pModel = GetEngineInstance();
            CAnimPlayer* pPlayer = pModel ? pModel->GetAnimPlayer() : nullptr;
            // The stage is sent as it was before this hit and picks the animation: with three sets
            // the stages 0, 1 and 2 are sent, and later hits send none. ApplyNetworkState plays
            // stage - 1 for the same reason.
            if (pPlayer && pPlayer->GetAnimSetCount() > m_nDamageStage && GetVisibleInterface())
            {
                Network::PackList fields;
                int32_t nStage = m_nDamageStage;
                Network::SPackField node;
                Network::PackList::AddField(&fields, &nStage, sizeof(nStage), &node);
                CNetworkInstance::SendEvent(GetVisibleInterface()->GetNetworkInstanceId(), kEventDamageStage,
                                            &fields);
            }
        }
        ++m_nDamageStage;
    }
    return true;
}

// The subtype decides how a prop answers. One kind takes damage or is pushed, another is pushed
// and takes damage if that was switched on, and the breakable kind gets both. Other subtypes
// ignore the blast. The push comes before the damage, so it acts on the set in use before any
// break.
void CPhysicInstance::OnNearbyBlast(const SPhysicBlast& blast)
{
    const uint32_t nSubtype = (m_nTypeWord >> 5) & 0x3F;
    const bool bPushes = s_pfnAuthority == nullptr || s_pfnAuthority();
    switch (nSubtype)
    {
    case kSubtypeProp:
        if (m_bBlastDamage)
            TakeBlastDamage(blast);
        else if (bPushes)
            Push(blast);
        break;
    case kSubtypePushedProp:
        if (bPushes)
            Push(blast);
        if (m_bBlastDamage)
            TakeBlastDamage(blast);
        break;
    case kSubtypeBreakable:
        if (bPushes)
            Push(blast);
        TakeBlastDamage(blast);
        break;
    default:
        break;
    }
}

// Replaces the velocities of body 0, so earlier motion is lost and not added to. The main body is
// used for measuring the direction and the distance.
void CPhysicInstance::Push(const SPhysicBlast& blast)
{
    const float s = blast.m_fStrength;
    // Written as a negated comparison so that a strength that is not a number is refused as well.
    if (!(s > 0.0f) || !m_pBodySet || m_pBodySet->GetBodyCount() < 1)
        return;
    const SPhysicsMeshDesc* pDesc = m_bBroken ? m_pDebrisDesc : m_pIntactDesc;
    int32_t nMain = pDesc && pDesc->m_nMassCentreBody >= 0 ? pDesc->m_nMassCentreBody : 0;
    // The description may name a body that the set does not have; body 0 then stands in.
    if (nMain >= m_pBodySet->GetBodyCount())
        nMain = 0;
    float main[3];
    m_pBodySet->GetPosition(nMain, main);
    const float pos[3] = {m_vPosition.x, m_vPosition.y, m_vPosition.z};
    const float a = Distance(blast.m_vCentre, pos);
    const float d = Distance(blast.m_vCentre, main);
    float h[2] = {main[0] - blast.m_vCentre[0], main[2] - blast.m_vCentre[2]};
    const float fLen = std::sqrt(h[0] * h[0] + h[1] * h[1]);
    // With the blast straight above or below there is no sideways direction, and the push is
    // purely upward.
    if (fLen > 0.0f)
    {
        h[0] /= fLen;
        h[1] /= fLen;
    }
    // Positive when the main body is nearer to the blast than the instance's position is. With a =
    // 4 and d = 2 it is 0.5, and the upward speed is (2 + 0.3) times the strength; with d at or
    // above a it is 0.3 times.
    const float fRise = a > 0.0f ? std::max(1.0f - d / a, 0.0f) : 0.0f;
    const float v[3] = {h[0] * s, (fRise * 4.0f + 0.3f) * s, h[1] * s};
    float w[3];
    for (float& c : w)
        c = RandomFloat() * 12.56f - 6.28f;
    // The spin maps 0..1 to -6.28..6.28 on each axis.
    m_pBodySet->SetLinearVelocity(0, v);
    m_pBodySet->SetAngularVelocity(0, w);
}

void CPhysicInstance::TakeBlastDamage(const SPhysicBlast& blast)
{
    if (m_bBroken)
        return;
    m_fLife -= blast.m_fDamage;
    if (m_fLife < 0.0f)
    {
        // Explode adds this offset to the first debris body's position, so the debris flies away
        // from the side the blast came from.
        const float rel[3] = {blast.m_vCentre[0] - m_vPosition.x, blast.m_vCentre[1] - m_vPosition.y,
                              blast.m_vCentre[2] - m_vPosition.z};
        ExplodeNow(5.0f, rel, 1.0f);
        return;
    }
    // Equal values mark the first frame for FlashFrame, which does the rest.
    m_fFlashDuration = m_fFlashTimer = 0.3f;
    std::memcpy(m_vFlashColour, blast.m_vFlashColour, sizeof(m_vFlashColour));
    m_fFlashIntensity = blast.m_fFlashIntensity;
    m_fFlashBloom = 0.3f;
}

// Offers the blast to the listed props closer than the radius; one exactly at the radius is left
// out. The answer is true when a prop was in range, even if its subtype ignores blasts.
bool CPhysicInstance::BlastPhysicInstances(const SPhysicBlast& blast, float fRadius)
{
    bool bAny = false;
    for (CPhysicInstance* p = s_pFirst; p; p = p->m_pNext)
    {
        // Props with no floor zone are passed over.
        if (p->m_nFloorZone < 0)
            continue;
        const float pos[3] = {p->m_vPosition.x, p->m_vPosition.y, p->m_vPosition.z};
        if (Distance(pos, blast.m_vCentre) < fRadius)
        {
            p->OnNearbyBlast(blast);
            bAny = true;
        }
    }
    return bAny;
}

// Does not break the prop itself: it fills the event and fires it to all peers, and the break
// happens in OnEvent. On a peer that is not the owner the call does nothing.
void CPhysicInstance::ExplodeNow(float fStrength, const float* pPoint3, float fValue)
{
    if (!IsOwnerPeer())
        return;
    m_ExplodeEvent.m_fStrength = fStrength;
    std::memcpy(m_ExplodeEvent.m_vPoint, pPoint3, sizeof(m_ExplodeEvent.m_vPoint));
    m_ExplodeEvent.m_fValue = fValue;
    m_ExplodeEvent.Fire(Network::kAllPeers, true);
}

void CPhysicInstance::RestoreNow()
{
    if (!IsOwnerPeer())
        return;
    m_ResetEvent.Fire(Network::kAllPeers, true);
}

void CPhysicInstance::CExplodeEvent::WritePayload(Network::INetworkBufferOut& out, uint8_t)
{
    // Five values of four bytes, in the order in which ReadRecord takes them from its 20 bytes; a
    // change here must be made there too.
    out.WriteInt(m_fStrength).WriteInt(m_vPoint[0]).WriteInt(m_vPoint[1]).WriteInt(m_vPoint[2]).WriteInt(m_fValue);
}

bool CPhysicInstance::CExplodeEvent::ReadRecord(Network::INetworkBufferIn& in)
{
    constexpr uint32_t kExplodeRecordBytes = 20;
    uint8_t aRecord[kExplodeRecordBytes];
    in.ReadBytes(aRecord, kExplodeRecordBytes);
    // A failed read hands over a length of 0, so the reader reports it as short and the single
    // check below covers both cases.
    LittleEndian::CReader reader(aRecord, in.HasReadFailed() ? 0 : kExplodeRecordBytes);
    // Read into locals first, so a refused record leaves the event's fields unchanged. The values
    // end up as body velocities, where one that is not finite would spoil the simulation.
    float fStrength = 0.0f, fValue = 0.0f, vPoint[3] = {};
    reader.ReadF32(fStrength);
    for (float& f : vPoint)
        reader.ReadF32(f);
    reader.ReadF32(fValue);
    if (reader.Short() || !std::isfinite(fStrength) || !std::isfinite(fValue) || !std::isfinite(vPoint[0]) ||
        !std::isfinite(vPoint[1]) || !std::isfinite(vPoint[2]))
    {
        LogPrintf("ExplodeEvent: short or invalid record dropped\n");
        return false;
    }
    m_fStrength = fStrength;
    std::memcpy(m_vPoint, vPoint, sizeof(m_vPoint));
    m_fValue = fValue;
    return true;
}

void CPhysicInstance::CExplodeEvent::OnEvent()
{
    m_pOwner->Explode(m_fStrength, m_vPoint, m_fValue);
}

void CPhysicInstance::CResetEvent::OnEvent()
{
    m_pOwner->Restore();
}

// The speed grows with the distance from the burst point: 2 units away at strength 5 gives 10. A
// body at that very point gets no push, just a spin whose length is the strength.
void CPhysicInstance::ComputeDebrisImpulse(float* pImpulse3, float* pSpin3, const float* pFrom3, const float* pTo3,
                                           float fStrength)
{
    for (int k = 0; k < 3; ++k)
        pImpulse3[k] = (pTo3[k] - pFrom3[k]) * fStrength;
    float r[3] = {RandomFloat(), RandomFloat(), RandomFloat()};
    const float fLen = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    for (int k = 0; k < 3; ++k)
        pSpin3[k] = fLen > 0.0f ? r[k] / fLen * fStrength : 0.0f;
}

// Changes over to the other body set and model without placing or throwing anything. Explode and
// Restore follow it with PlaceDebris, which works on the set chosen here.
void CPhysicInstance::SetBroken(bool bBroken)
{
    CPhysicsMeshData* pFrom = bBroken ? m_pIntactSet : m_pDebrisSet;
    CPhysicsMeshData* pTo = bBroken ? m_pDebrisSet : m_pIntactSet;
    if (bBroken)
        m_fFreezeTimer = kBreakFreezeSeconds;
    // When one set plays both parts it must not be switched off here.
    if (pFrom && pFrom != pTo)
    {
        pFrom->SetFlag(-1, CPhysicsMeshData::e_FlagCollides, false);
        pFrom->SetFlag(-1, CPhysicsMeshData::e_FlagDynamic, false);
    }
    if (pTo)
    {
        pTo->SetFlag(-1, CPhysicsMeshData::e_FlagCollides, true);
        // Debris is dynamic even for a prop that never moved while whole. On the way back the
        // prop's own setting returns.
        pTo->SetFlag(-1, CPhysicsMeshData::e_FlagDynamic, bBroken || m_bDynamic);
        m_pBodySet = pTo;
    }
    m_bBroken = bBroken;
    CMorvaInstance* pIntact = GetEngineInstance();
    // With a broken model one of the two is hidden and the other shown, except that a prop hidden
    // when broken shows neither. Without one, the intact model stays visible as its own wreck
    // unless it is to be hidden.
    if (m_pBrokenModel && m_pBrokenModel != pIntact)
    {
        CMorvaInstance* pShown = bBroken ? m_pBrokenModel : pIntact;
        CMorvaInstance* pHidden = bBroken ? pIntact : m_pBrokenModel;
        if (pHidden)
            pHidden->m_nFlags |= kHiddenFlag;
        if (pShown && !(bBroken && m_bHiddenWhenBroken))
            pShown->m_nFlags &= ~kHiddenFlag;
    }
    else if (pIntact && bBroken && m_bHiddenWhenBroken)
        pIntact->m_nFlags |= kHiddenFlag;
    else if (pIntact && !bBroken)
        pIntact->m_nFlags &= ~kHiddenFlag;
    // The two sets may differ in body count, so the stream starts again at body 0.
    m_nBodyCursor = 0;
    if (!bBroken)
        std::memset(m_aRemovedBodies, 0, sizeof(m_aRemovedBodies));
}

void CPhysicInstance::PlaceDebris(bool bRestoring)
{
    const SPhysicsMeshDesc* pDesc = bRestoring ? m_pIntactDesc : m_pDebrisDesc;
    CPhysicsMeshData* pSet = m_pBodySet;
    if (!pSet)
        return;
    const float pos[3] = {m_vPosition.x, m_vPosition.y, m_vPosition.z};
    float mRot[9], mPos[3];
    std::memcpy(mRot, m_mOrientation, sizeof(mRot));
    std::memcpy(mPos, pos, sizeof(mPos));
    // Finds the model's root frame from the pose of body 0. With no rotation, a rest origin of (0,
    // 10, 0) and the prop at (50, 10, 0), the root is (50, 0, 0), and a body resting at (0, 30, 0)
    // goes to (50, 30, 0).
    if (m_bDynamic && m_pIntactDesc && !m_pIntactDesc->m_aBodies.empty())
    {
        // The instance follows the intact set's first body: take that body's rest frame out.
        const SPhysicsBodyDesc& first = m_pIntactDesc->m_aBodies[0];
        float iRot[9], iPos[3];
        Inverse(iRot, iPos, first.m_mRestRotation, first.m_vRestOrigin);
        Compose(mRot, mPos, iRot, iPos, m_mOrientation, pos);
    }
    const int32_t nBodies = std::min(pSet->GetBodyCount(), pDesc ? pDesc->GetBodyCount() : 0);
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    for (int32_t b = 0; b < nBodies; ++b)
    {
        const SPhysicsBodyDesc& body = pDesc->m_aBodies[static_cast<size_t>(b)];
        float r[9], p[3];
        Compose(r, p, body.m_mRestRotation, body.m_vRestOrigin, mRot, mPos);
        pSet->SetRotation(b, r);
        pSet->SetPosition(b, p);
        if (bRestoring)
        {
            pSet->SetLinearVelocity(b, zero);
            pSet->SetAngularVelocity(b, zero);
        }
    }
    // Also stops bodies beyond the description's count, which the loop above did not reach.
    if (bRestoring && m_bDynamic)
        for (int32_t b = 0; b < pSet->GetBodyCount(); ++b)
        {
            pSet->SetLinearVelocity(b, zero);
            pSet->SetAngularVelocity(b, zero);
        }
}

void CPhysicInstance::Explode(float fStrength, const float* pPoint3, float /*fValue*/)
{
    // Comes first, because it makes the debris set the one that is placed and thrown below.
    SetBroken(true);
    // A prop with nothing to throw and no wish to be hidden leaves its cell instead.
    if (m_pBodySet && (m_pDebrisSet || m_bHiddenWhenBroken))
    {
        PlaceDebris(false);
        // The burst point is measured from the first debris body after placement. With a zero
        // offset, as hits send it, that body lies at the burst point itself.
        float centre[3] = {m_vPosition.x, m_vPosition.y, m_vPosition.z};
        if (m_pBodySet->GetBodyCount() > 0)
            m_pBodySet->GetPosition(0, centre);
        const float from[3] = {centre[0] + pPoint3[0], centre[1] + pPoint3[1], centre[2] + pPoint3[2]};
        for (int32_t b = 0; b < m_pBodySet->GetBodyCount(); ++b)
        {
            float to[3], impulse[3], spin[3];
            m_pBodySet->GetPosition(b, to);
            ComputeDebrisImpulse(impulse, spin, from, to, fStrength);
            m_pBodySet->SetLinearVelocity(b, impulse);
            m_pBodySet->SetAngularVelocity(b, spin);
        }
    }
    else
        UnlinkFromCell();
}

void CPhysicInstance::Restore()
{
    SetBroken(false);
    // Mirrors Explode: a prop with bodies is put together again where it stood, at rest, and one
    // without debris goes back into its cell.
    if (m_pDebrisSet && m_pBodySet)
        PlaceDebris(true);
    else
        Relink();
}

void CPhysicInstance::MoveTo(int32_t nBody, const float* pPoint3)
{
    // Both bits are held on during the move and then return to what they were: with just 0x20 set
    // before, 0x40 is cleared again and 0x20 stays.
    const uint32_t nKept = m_nFlags & (0x20u | 0x40u);
    m_nFlags |= 0x20u | 0x40u;
    // Read before they are switched off, so that a prop at rest does not come out of the move
    // dynamic.
    const bool bGravity = m_pBodySet && m_pBodySet->GetFlag(CPhysicsMeshData::e_FlagGravity);
    const bool bDynamic = m_pBodySet && m_pBodySet->GetFlag(CPhysicsMeshData::e_FlagDynamic);
    if (m_pBodySet)
    {
        m_pBodySet->SetFlag(-1, CPhysicsMeshData::e_FlagGravity, false);
        m_pBodySet->SetFlag(-1, CPhysicsMeshData::e_FlagDynamic, false);
    }
    m_vPosition = SVec3{pPoint3[0], pPoint3[1], pPoint3[2]};
    // Moves the one body named; with an index outside the set just the instance moves.
    if (m_pBodySet && nBody >= 0 && nBody < m_pBodySet->GetBodyCount())
        m_pBodySet->SetPosition(nBody, pPoint3);
    Relink();
    m_nFlags = (m_nFlags & ~(0x20u | 0x40u)) | nKept;
    if (m_pBodySet)
    {
        m_pBodySet->SetFlag(-1, CPhysicsMeshData::e_FlagGravity, bGravity);
        m_pBodySet->SetFlag(-1, CPhysicsMeshData::e_FlagDynamic, bDynamic);
    }
}

void CPhysicInstance::SetOrientation(const float* pMatrix9)
{
    // The instance and body 0 change together, because Update copies the body's rotation back into
    // a dynamic prop and would undo a change made to the instance alone.
    std::memcpy(m_mOrientation, pMatrix9, sizeof(m_mOrientation));
    if (m_pBodySet && m_pBodySet->GetBodyCount() > 0)
        m_pBodySet->SetRotation(0, pMatrix9);
}

// ---- state ----

int32_t CPhysicInstance::GetNetworkState(uint8_t* pOut8)
{
    // Hits lower the life on the owner's peer alone, so another peer that knows the prop is broken
    // reports 0 in place of its own stale life.
    const bool bClient = !CNetworkInstance::IsHostPeerOrOffline();
    const float fLife = (bClient && m_bBroken) ? 0.0f : m_fLife;
    const int16_t nStage = m_nDamageStage;
    // Clears the whole record first, so the two bytes after the stage are zero and not leftovers.
    std::memset(pOut8, 0, 8);
    std::memcpy(pOut8, &fLife, 4);
    std::memcpy(pOut8 + 4, &nStage, 2);
    return 8;
}

int32_t CPhysicInstance::ApplyNetworkState(const uint8_t* pState8)
{
    // The 8-byte state GetNetworkState writes: the life (float), the damage stage (16 bits), two zero bytes.
    LittleEndian::CReader in(pState8, 8);
    uint16_t nStage = 0;
    in.ReadF32(m_fLife);
    if (in.ReadU16(nStage))
        m_nDamageStage = int16_t(nStage);
    // A broken prop needs no damage animation, so the stage is stored and nothing is played.
    if (m_fLife <= 0.0f)
    {
        SetBroken(true);
        return 8;
    }
    SetBroken(false);
    CMorvaInstance* pModel = GetEngineInstance();
    CAnimPlayer* pPlayer = pModel ? pModel->GetAnimPlayer() : nullptr;
    const int32_t nCount = pPlayer ? pPlayer->GetAnimSetCount() : 0;
    // Just props that do not move show their damage by animation. Stage 1 plays set 0, and a stage
    // past the end keeps the last set: stage 5 with three sets gives min(4, 2) = 2.
    if (!m_bDynamic && nCount > 0 && pPlayer->GetRowCount() > 0)
    {
        pPlayer->Reset();
        if (m_nDamageStage == 0)
            pPlayer->Play(0, -999999.0f, 0, -1, 1.0f);
        else
            pPlayer->Play(std::min<int32_t>(m_nDamageStage - 1, nCount - 1), 1000.0f, 0, -1, 1.0f);
    }
    return 8;
}

void CPhysicInstance::SendNetworkState()
{
    CInstance_Game_VisibleInterface* pVisible = GetVisibleInterface();
    if (!IsOwnerPeer() || !pVisible)
        return;
    uint8_t aState[8];
    GetNetworkState(aState);
    // A broken prop's state says life 0, whatever life it broke with (an engine message breaks it whole):
    // a state of life above 0 would stand its copies up again.
    if (m_bBroken)
        std::memset(aState, 0, sizeof(float));
    Network::PackList fields;
    Network::SPackField node;
    Network::PackList::AddField(&fields, aState, sizeof(aState), &node);
    CNetworkInstance::SendEvent(pVisible->GetNetworkInstanceId(), kEventNetworkState, &fields);
}

int32_t CPhysicInstance::SendAllNetworkStates()
{
    if (!IsOwnerPeer())
        return 0;
    int32_t nSent = 0;
    // A prop without its visible interface has no network id to send under, so it is neither sent
    // nor counted.
    for (CPhysicInstance* p = s_pFirst; p; p = p->m_pNext)
        if (p->GetVisibleInterface())
        {
            p->SendNetworkState();
            ++nSent;
        }
    return nSent;
}

// A broken prop sends no poses, as receivers ignore them for debris. A whole one is written while
// it is awake, or once more after it was seen.
bool CPhysicInstance::WantsWrite() const
{
    if (m_bBroken)
        return false;
    return m_bInView || !IsAsleep();
}

void CPhysicInstance::WritePayload(Network::INetworkBufferOut& out, uint8_t nPeer)
{
    Network::CStreamToBuffer record(out, nPeer);
    // A record that did not fit is not committed, so no half-written one goes out.
    if (WriteRecord(record.Get(), false))
        record.Commit();
}

void CPhysicInstance::ReadPayload(Network::INetworkBufferIn& in, uint8_t nPeer, float, bool bFull)
{
    Network::CStreamFromBuffer record(in, nPeer);
    if (!ReadRecord(record.Get(), bFull))
        RefuseRead();
}

bool CPhysicInstance::WriteRecord(Network::CNetworkStream& stream, bool bFull)
{
    m_bInView = false;
    if (bFull && !Network::WriteValue(stream, static_cast<uint8_t>(m_bBroken ? 1 : 0)))
        return false;
    const int32_t nBodies = m_pBodySet ? m_pBodySet->GetBodyCount() : 0;
    // Room for 8 bytes is held back beside the bodies. At 52 bytes for a body (13 floats), 60
    // bytes of room hold one body and 200 hold three.
    const int32_t nRoom = stream.GetAvailableBytes() - stream.GetMessageSize();
    int32_t n = nRoom < 60 ? 0 : (nRoom - 8) / kPhysicBodyRecordBytes;
    n = std::min(n, nBodies);
    if (m_nBodyCursor >= nBodies)
        m_nBodyCursor = 0;
    // The cursor goes out before the loop moves it, so the reader knows the first body. With six
    // bodies and room for four, one record carries 0 to 3 and the next 4, 5, 0 and 1.
    if (!Network::WritePackedInt(stream, m_nBodyCursor) || !Network::WritePackedInt(stream, n))
        return false;
    for (int32_t i = 0; i < n; ++i)
    {
        // The order is rotation quaternion (4), position (3), linear velocity (3), angular
        // velocity (3). ReadRecord uses the same offsets.
        float rec[13], rot[9];
        m_pBodySet->GetRotation(m_nBodyCursor, rot);
        MatrixToQuaternion(rec, rot);
        m_pBodySet->GetPosition(m_nBodyCursor, rec + 4);
        m_pBodySet->GetLinearVelocity(m_nBodyCursor, rec + 7);
        m_pBodySet->GetAngularVelocity(m_nBodyCursor, rec + 10);
        if (!stream.Write(rec, kPhysicBodyRecordBytes))
            return false;
        if (++m_nBodyCursor >= nBodies)
            m_nBodyCursor = 0;
    }
    return true;
}

bool CPhysicInstance::ReadRecord(Network::CNetworkStream& stream, bool bFull)
{
    // Starts from the present state, so a record without the flag changes nothing here.
    uint8_t nBroken = m_bBroken ? 1 : 0;
    if (bFull && !Network::ReadValue(stream, nBroken))
    {
        LogPrintf("CPhysicInstance: short state dropped\n");
        return false;
    }
    int32_t nCursor = 0, n = 0;
    if (!Network::ReadPackedInt(stream, &nCursor) || !Network::ReadPackedInt(stream, &n))
    {
        LogPrintf("CPhysicInstance: short state dropped\n");
        return false;
    }
    const int32_t nBodies = m_pBodySet ? m_pBodySet->GetBodyCount() : 0;
    // Checked before any body is touched. The count is known not to be negative by the time it is
    // converted for the size test, and an empty record is accepted even for a prop without bodies.
    if (n < 0 || nCursor < 0 || n > nBodies || (n > 0 && nCursor >= nBodies) ||
        stream.GetUnreadBytes() < static_cast<uint32_t>(n) * kPhysicBodyRecordBytes)
    {
        LogPrintf("CPhysicInstance: state of %d bodies from %d for a set of %d dropped\n", n, nCursor, nBodies);
        return false;
    }
    m_nBodyCursor = nCursor;
    for (int32_t i = 0; i < n; ++i)
    {
        float rec[13];
        stream.Read(rec, kPhysicBodyRecordBytes);
        // A body state that is not a number, or a rotation of no length, would put the body (and every
        // body touching it) out of the simulation: the record and those after it are dropped.
        bool bFinite = true;
        for (float f : rec)
            bFinite = bFinite && std::isfinite(f);
        // Finite but huge components can still overflow to an infinite length, so the length is
        // tested too. Bodies set earlier in the same record keep their new poses.
        const float fLength = bFinite ? std::sqrt(rec[0] * rec[0] + rec[1] * rec[1] + rec[2] * rec[2] + rec[3] * rec[3]) : 0.0f;
        if (!bFinite || !(fLength > kMinRotationLength) || !std::isfinite(fLength))
        {
            LogPrintf("CPhysicInstance: body %d state is not a number or not a rotation, dropped with the %d after it\n",
                      m_nBodyCursor, n - i - 1);
            return false;
        }
        for (int k = 0; k < 4; ++k)
            rec[k] /= fLength;
        // Debris runs on each peer by itself, so these poses are read past but not used. The
        // cursor still moves on.
        if (!m_bBroken)
        {
            float rot[9];
            m_pBodySet->SetPosition(m_nBodyCursor, rec + 4);
            m_pBodySet->SetAngularVelocity(m_nBodyCursor, rec + 10);
            m_pBodySet->SetLinearVelocity(m_nBodyCursor, rec + 7);
            CameraMath::QuaternionToMatrix(rec, rot);
            m_pBodySet->SetRotation(m_nBodyCursor, rot);
        }
        if (++m_nBodyCursor >= nBodies)
            m_nBodyCursor = 0;
    }
    // Done last, because it changes the set in use and the poses above were counted and indexed
    // against the old one.
    if (bFull && (nBroken != 0) != m_bBroken)
        SetBroken(nBroken != 0);
    return true;
}
