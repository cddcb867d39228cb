/*
 * Each Update turns the owner's life into a percentage and moves every breakable piece between two
 * states. An attached piece has a kinematic body, while a broken one is simulated and its body's
 * pose is written back into the bone. Break and Attach make the two changes, and UpdateFade then
 * works out the alphas, the finished flag and the draw callback from the timers. A piece, its body
 * and its entry in the description share one index. Update does nothing until a setup call has
 * produced a body set.
 */
#include "game/levels/objects/props/BreakablePieces.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/math/MathConstants.h"
#include "engine/foundation/math/Random.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/media/physics/PhysicsBodyRegistry.h"
#include "engine/media/physics/PhysicsEngine.h"
#include "engine/media/physics/PhysicsMeshData.h"
#include "engine/render/effects/EffectFramework.h"
#include "engine/render/effects/GameSemantics.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "game/entities/session/MainGameValues.h"

using MorvaEngine::CPhysicsEngine;
using MorvaEngine::CPhysicsMeshData;

namespace
{
constexpr float kThrowSpread = 30.0f * kPi / 180.0f; // around a given throw direction
// The factor runs from 0.7 to 1.3 as RandomFloat goes from 0 to 1, so the default impulse of 300
// gives speeds of 210 to 390.
constexpr float kSpeedMin = 0.7f;                    // times the impulse
constexpr float kSpeedRange = 0.6f;
constexpr int32_t kSwitch3 = CPhysicsMeshData::e_FlagCollides;
// As a body index, -1 addresses the whole set.
constexpr int32_t kAllBodies = -1;

float Signed() { return RandomFloat() * 2.0f - 1.0f; }

int32_t RenderId(const CMorvaInstance* pInstance)
{
    // The test for -1 comes before the masking, which would otherwise turn -1 into a number that
    // looks like a real slot.
    return pInstance && pInstance->m_nId != -1 ? int32_t(uint32_t(pInstance->m_nId) & INSTANCE_SLOT_MASK) : -1;
}
} // namespace

int8_t CBreakablePieces::ThresholdFromName(const char* pName)
{
    int nPercent = 0;
    // "SK_25" gives 25 and so does "SK_25b", because text after the number is ignored. "Sk_25"
    // matches neither form and never breaks. The result is an int8_t, so the number must not
    // exceed 127.
    if (pName && (std::sscanf(pName, "SK_%d", &nPercent) == 1 || std::sscanf(pName, "sk_%d", &nPercent) == 1))
        return int8_t(nPercent);
    return kNever;
}

void CBreakablePieces::Init()
{
    m_pInstance = nullptr;
    m_pDesc = nullptr;
    // The pointer is dropped without giving the bodies back, so Init belongs before the first
    // setup or after Release.
    m_pBodySet = nullptr;
    m_nPieces = 0;
    m_bSetUp = 0;
    m_bFinished = 0;
    m_bFading = 0;
    m_bSetLive = 0;
    m_fImpulse = kDefaultImpulse;
    m_fAngularRange = kDefaultAngularRange;
    m_fThrowAngle = -1.0f;
    for (float& f : m_afBoneAlpha)
        f = 1.0f;
}

void CBreakablePieces::Setup(CMorvaInstance* pInstance, float fMaxLife)
{
    CPhysicsEngine* pEngine = CPhysicsEngine::GetInstance();
    // If the engine, its registry or the instance is missing, the description is null. The setup
    // below still runs and leaves zero pieces.
    SPhysicsMeshDesc* pDesc =
        pEngine && pEngine->GetRegistry() && pInstance ? SetPhysicsJointLimits(pEngine->GetRegistry(), pInstance, kJointLimit)
                                                       : nullptr;
    SetupFromDescription(pInstance, pDesc, fMaxLife);
}

void CBreakablePieces::SetupFromDescription(CMorvaInstance* pInstance, SPhysicsMeshDesc* pDesc, float fMaxLife)
{
    m_pInstance = pInstance;
    m_pDesc = pDesc;
    m_fMaxLife = fMaxLife;
    if (const int32_t nId = RenderId(pInstance); nId >= 0)
        InitInstanceDrawCallbacks(uint32_t(nId), pInstance->m_nMesh);
    m_nPieces = 0;
    CPhysicsEngine* pEngine = CPhysicsEngine::GetInstance();
    // An existing body set is kept, so a repeated setup renews the pieces but does not create the
    // bodies twice.
    if (pDesc && !pDesc->m_aBodies.empty() && pEngine && pInstance && !m_pBodySet)
    {
        pDesc->m_fFriction = kBodyFriction;
        const float afAt[3] = {pInstance->m_vPosition.x, pInstance->m_vPosition.y, pInstance->m_vPosition.z};
        m_pBodySet = pEngine->CreateMeshData(pDesc, afAt, pInstance->m_aOrientation, nullptr, nullptr);
        // Bodies start kinematic, without gravity and without collision until the first piece
        // breaks.
        if (m_pBodySet)
            AllBodiesKinematic(false);
    }
    const int32_t nBodies = pDesc ? pDesc->GetBodyCount() : 0;
    // With 130 bodies, pieces 0-127 are tracked. The last two stay in the set but have no
    // threshold.
    if (nBodies > kMaxPieces)
        LogPrintf("Breakable pieces: %d bodies, the pieces beyond %d never break\n", nBodies, kMaxPieces);
    for (int32_t b = 0; b < nBodies && b < kMaxPieces; ++b)
    {
        SPiece& piece = m_aPieces[b];
        piece = SPiece();
        piece.nThreshold = ThresholdFromName(NameFromId(pDesc->m_aBodies[size_t(b)].m_nNameId));
        ++m_nPieces;
    }
    m_bSetUp = 1;
    m_bReattached = 0;
}

int32_t CBreakablePieces::BoneOf(int32_t nPiece) const
{
    // Answers -1 without a description or past its last body. PlaceAtBone, FollowBody and
    // SetBoneAlpha all skip a negative bone.
    return m_pDesc && nPiece < m_pDesc->GetBodyCount() ? m_pDesc->m_aBodies[size_t(nPiece)].m_nNode : -1;
}

bool CBreakablePieces::Update(float fLife)
{
    if (!m_pDesc || m_pDesc->m_aBodies.empty() || !m_pBodySet)
        return false;
    m_fLife = fLife;
    m_bReattached = 0;
    // Life 30 of 120 is 25 percent: a piece with threshold 25 breaks, one with 20 holds. A maximum
    // of zero counts as 0 percent, so every piece that can break does.
    const float fPercent = m_fMaxLife > 0.0f ? fLife / m_fMaxLife * 100.0f : 0.0f;
    const float fFrame = GetGameFrameTime();
    bool bBroke = false;
    for (int32_t i = 0; i < m_nPieces; ++i)
    {
        SPiece& piece = m_aPieces[i];
        if (piece.nThreshold < 0)
            continue;
        const int32_t nBone = BoneOf(i);
        const bool bBelow = fPercent <= float(piece.nThreshold);
        // A piece already broken follows its body and ages. One that breaks in this call starts at
        // zero seconds and first follows its body in the next call.
        if (bBelow && piece.bBroken)
        {
            FollowBody(i, nBone);
            piece.fSeconds += fFrame;
        }
        else if (bBelow)
        {
            Break(i, nBone);
            bBroke = true;
        }
        else if (piece.bBroken)
            Attach(i, nBone);
    }
    // Runs after the loop so that the alphas use this frame's timers and states.
    UpdateFade();
    m_bReattached = 0;
    return bBroke;
}

void CBreakablePieces::Break(int32_t nPiece, int32_t nBone)
{
    SPiece& piece = m_aPieces[nPiece];
    // Marked before BringSetIntoCollisions, which returns every unmarked piece to kinematic.
    piece.bBroken = 1;
    // The body may have lagged behind the animated bone, so it is moved there first and the throw
    // starts where the piece is drawn.
    PlaceAtBone(nPiece, nBone);
    BringSetIntoCollisions();
    // From the second break on, BringSetIntoCollisions returns at once, so the piece's own flags
    // must be set here.
    m_pBodySet->SetFlag(nPiece, CPhysicsMeshData::e_FlagGravity, true);
    m_pBodySet->SetFlag(nPiece, CPhysicsMeshData::e_FlagDynamic, true);
    m_pBodySet->SetFlag(nPiece, kSwitch3, true);
    float afVelocity[3];
    const float fSpeed = (RandomFloat() * kSpeedRange + kSpeedMin) * m_fImpulse;
    if (m_fThrowAngle < 0.0f)
    {
        float afDirection[3] = {Signed(), Signed(), Signed()};
        const float fLength = std::sqrt(afDirection[0] * afDirection[0] + afDirection[1] * afDirection[1] +
                                        afDirection[2] * afDirection[2]);
        // Dividing by the length makes the speed independent of the random direction. A zero
        // vector is left as it is, which avoids dividing by zero.
        for (int k = 0; k < 3; ++k)
            afVelocity[k] = (fLength > 0.0f ? afDirection[k] / fLength : afDirection[k]) * fSpeed;
        afVelocity[1] = std::fabs(afVelocity[1]); // thrown upward
    }
    else
    {
        float fAngle = m_fThrowAngle + Signed() * kThrowSpread;
        // Adding a full turn before fmod brings a slightly negative angle into range: -0.5 becomes
        // about 5.78.
        fAngle = std::fmod(fAngle + 2.0f * kPi, 2.0f * kPi);
        // The full speed goes into the horizontal heading, where angle 0 points along +x, and the
        // upward part is added on top.
        afVelocity[0] = std::cos(fAngle) * fSpeed;
        afVelocity[1] = RandomFloat() * fSpeed;
        afVelocity[2] = std::sin(fAngle) * fSpeed;
    }
    const float afSpin[3] = {Signed() * m_fAngularRange, Signed() * m_fAngularRange, Signed() * m_fAngularRange};
    m_pBodySet->SetLinearVelocity(nPiece, afVelocity);
    m_pBodySet->SetAngularVelocity(nPiece, afSpin);
    // Attach and Reset leave the timer alone. Without this line a piece breaking a second time
    // would start partly or fully faded.
    piece.fSeconds = 0.0f;
}

void CBreakablePieces::BringSetIntoCollisions()
{
    // The physics layer takes a set's collision filter from the set's own switches only: a body switched on
    // alone in a set that is kinematic and off would fly through the ground. So the first piece to break turns
    // simulation and collision on for the whole set, and every piece still on goes back to kinematic without
    // gravity (a set's bodies never collide with each other).
    if (m_bSetLive)
        return;
    m_bSetLive = 1;
    m_pBodySet->SetFlag(kAllBodies, CPhysicsMeshData::e_FlagDynamic, true);
    m_pBodySet->SetFlag(kAllBodies, kSwitch3, true);
    for (int32_t i = 0; i < m_pBodySet->GetBodyCount(); ++i)
        if (i >= m_nPieces || !m_aPieces[i].bBroken)
        {
            m_pBodySet->SetFlag(i, CPhysicsMeshData::e_FlagGravity, false);
            m_pBodySet->SetFlag(i, CPhysicsMeshData::e_FlagDynamic, false);
        }
}

void CBreakablePieces::Attach(int32_t nPiece, int32_t nBone)
{
    m_aPieces[nPiece].bBroken = 0;
    PlaceAtBone(nPiece, nBone);
    m_pBodySet->SetFlag(nPiece, CPhysicsMeshData::e_FlagGravity, false);
    m_pBodySet->SetFlag(nPiece, CPhysicsMeshData::e_FlagDynamic, false);
    // Collision stays on for a piece put back, as for the others still attached in a live set.
    m_pBodySet->SetFlag(nPiece, kSwitch3, true);
    // Tells UpdateFade to leave the draw callback alone for this update.
    m_bReattached = 1;
}

void CBreakablePieces::PlaceAtBone(int32_t nPiece, int32_t nBone)
{
    const CMorvaInstance* pInstance = m_pInstance;
    if (!pInstance || !pInstance->m_pBoneMatrices || nBone < 0 || nBone >= pInstance->m_nMatrixCount)
        return;
    // Each bone matrix takes 12 floats, so bone 3 starts at float 36. A bone out of range leaves
    // the body where it is.
    m_pBodySet->SetFrameFromBoneMatrix(nPiece, pInstance->m_pBoneMatrices + size_t(nBone) * 12);
}

void CBreakablePieces::FollowBody(int32_t nPiece, int32_t nBone)
{
    if (!m_pInstance || nBone < 0)
        return;
    float afRotation[9];
    float afPosition[3];
    m_pBodySet->GetRotation(nPiece, afRotation);
    m_pBodySet->GetPosition(nPiece, afPosition);
    float m[12];
    // The rotation is transposed into a 3x4 matrix with the position in the last column:
    // afRotation[1] goes to m[4], and the y position to m[7].
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            m[i * 4 + j] = afRotation[j * 3 + i];
        m[i * 4 + 3] = afPosition[i];
    }
    m_pInstance->SetBoneMatrix(nBone, m);
}

void CBreakablePieces::UpdateFade()
{
    for (float& f : m_afBoneAlpha)
        f = 1.0f;
    // Assumed finished until a piece says otherwise. One attached piece is enough to clear it,
    // including a piece that never breaks.
    m_bFinished = 1;
    bool bFading = false;
    for (int32_t i = 0; i < m_nPieces; ++i)
    {
        SPiece& piece = m_aPieces[i];
        // Full until 3 seconds, 0.5 at 4 seconds and zero from 5 on. The factor 0.5 is one over
        // the two seconds between kFadeStart and kFadeEnd, so it must change with them.
        float fAlpha = 1.0f;
        if (piece.bBroken)
            fAlpha = piece.fSeconds < kFadeStart ? 1.0f
                     : piece.fSeconds < kFadeEnd ? (kFadeEnd - piece.fSeconds) * 0.5f
                                                 : 0.0f;
        piece.fAlpha = fAlpha;
        SetBoneAlpha(BoneOf(i), fAlpha);
        // A piece at alpha zero still counts as fading, which keeps the per-bone drawing on.
        // Ordinary drawing would show the piece again.
        bFading = bFading || fAlpha < 1.0f;
        if (!piece.bBroken || fAlpha > 0.0f)
            m_bFinished = 0;
    }
    // A piece put back this update leaves the drawing as it was.
    if (m_bReattached)
        return;
    m_bFading = bFading ? 1 : 0;
    SetDrawCallback(bFading);
}

void CBreakablePieces::SetDrawCallback(bool bFading)
{
    const int32_t nId = RenderId(m_pInstance);
    if (nId < 0)
        return;
    // The 48 alphas go out as three blocks of 16, so k = 2 covers bones 32-47. They are attached
    // only if the game semantics have a base.
    if (bFading && GetGameSemanticBase() >= 0)
        for (int32_t k = 0; k < 3; ++k)
            AddSemanticValueToInstance(GameSemantic(kSemanticBoneAlpha + k), nId, m_afBoneAlpha + 16 * k);
    // Every sub-mesh (-1) takes the per-bone alpha drawing while a piece fades, its own drawing otherwise.
    SetInstanceDrawCallback(bFading ? &PerBoneAlphaDrawCallback : nullptr, uint32_t(nId), -1);
}

void CBreakablePieces::AllBodiesKinematic(bool bSwitch3)
{
    // Cleared together with the flags; otherwise the next break would skip BringSetIntoCollisions
    // and leave the set's collision off.
    m_bSetLive = 0;
    m_pBodySet->SetFlag(kAllBodies, CPhysicsMeshData::e_FlagGravity, false);
    m_pBodySet->SetFlag(kAllBodies, CPhysicsMeshData::e_FlagDynamic, false);
    m_pBodySet->SetFlag(kAllBodies, kSwitch3, bSwitch3);
}

void CBreakablePieces::Reset()
{
    m_bFinished = 0;
    if (m_pBodySet)
        AllBodiesKinematic(false);
    // Bone alphas and the draw callback keep their values until the next Update recomputes them.
    // The owner's life must be back up by then, or the same pieces break again.
    for (int32_t i = 0; i < m_nPieces; ++i)
    {
        m_aPieces[i].bBroken = 0;
        m_aPieces[i].fAlpha = 1.0f;
    }
}

void CBreakablePieces::Release()
{
    // The engine frees the bodies it still holds when it goes first.
    if (CPhysicsEngine* pEngine = CPhysicsEngine::GetInstance(); m_pBodySet && pEngine)
    {
        AllBodiesKinematic(false);
        pEngine->DestroyMeshData(m_pBodySet);
    }
    // Clearing the pointer makes a second Release harmless, such as the destructor's after an
    // explicit one, and lets a later setup create new bodies.
    m_pBodySet = nullptr;
    m_pInstance = nullptr;
    m_pDesc = nullptr;
}

int32_t CBreakablePieces::GetPieceBones(int32_t* pOut, int32_t nMax) const
{
    if (!m_pBodySet || !m_pDesc)
        return 0;
    int32_t n = 0;
    // The count follows the description's bodies and not m_nPieces, so it can exceed kMaxPieces
    // when nMax allows.
    for (; n < m_pDesc->GetBodyCount() && n < nMax; ++n)
        pOut[n] = m_pDesc->m_aBodies[size_t(n)].m_nNode;
    return n;
}

void CBreakablePieces::SetBoneAlpha(int32_t nBone, float fAlpha)
{
    // A piece on bone 48 or higher still breaks and ages, but its alpha is dropped here.
    if (nBone >= 0 && nBone < kAlphaBones)
        m_afBoneAlpha[nBone] = fAlpha;
}

void CBreakablePieces::SetImpulse(float fStrength, float fAngularRange)
{
    // Break reads both values when it throws, so pieces already in flight keep their speed.
    m_fImpulse = fStrength;
    m_fAngularRange = fAngularRange;
}
