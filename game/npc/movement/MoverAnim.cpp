/*
 * Turns the motion of one animated bone into movement for a character. A mover gets its instance
 * from Init, which loads one it owns, or from Bind, which borrows one; a start call then places
 * that instance and plays an animation on it. From then on Sample shifts the current bone matrix,
 * position and facing into the previous ones, advances the instance and reads the bone again. The
 * motion getters and ApplyRootMotion work from that pair, so repeated calls in one frame see the
 * same motion unless the mover is started, synced or bound in between.
 */
#include "game/npc/movement/MoverAnim.h"

#include "engine/foundation/debug/Log.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/anim/AnimPose.h"
#include "engine/scene/anim/MatrixCurve.h"
#include "engine/scene/anim/MeshSkeleton.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/instances/MorvaInstanceTable.h"

#include <cstring>
#include <limits>
#include <new>

namespace
{
// The lowest 64-bit value serves as a mark no frame counter reaches, so the next Sample cannot
// take its pair for up to date.
constexpr int64_t kNoFrame = std::numeric_limits<int64_t>::min();

// Without a rasterizer the frame number stays 0: after one sample the mover then stands still
// until something sets kNoFrame again.
int64_t CurrentFrame()
{
    return g_pRasterizer ? int64_t(g_pRasterizer->m_nFrameCounter) : 0;
}

// Rows are three floats wide, so row 3, the position, is floats 9 to 11 of a bone matrix.
SVec3 Row(const float* m, int32_t r)
{
    return SVec3(m[3 * r], m[3 * r + 1], m[3 * r + 2]);
}

// The position is kept twice in the instance, and both copies are written here. UpdateInstance
// later copies m_vPosition over m_aPosition, so a change to the array alone would be lost.
void Place(CMorvaInstance& instance, const SVec3& vPosition, const float* pOrientation9)
{
    instance.m_vPosition = vPosition;
    instance.m_aPosition[0] = vPosition.x;
    instance.m_aPosition[1] = vPosition.y;
    instance.m_aPosition[2] = vPosition.z;
    std::memcpy(instance.m_aOrientation, pOrientation9, sizeof(instance.m_aOrientation));
}

// Rows: right (facing.z, 0, -facing.x), up, forward = the facing.
void UprightFrame(float* pOut9, const SVec3& f)
{
    // A facing of (1, 0, 0) gives the right row (0, 0, -1). The rows are unit length and square to
    // each other for a level facing of length one.
    const float a[9] = {f.z, 0.0f, -f.x, 0.0f, 1.0f, 0.0f, f.x, f.y, f.z};
    std::memcpy(pOut9, a, sizeof(a));
}
} // namespace

CMoverAnim::CMoverAnim() : m_nSampleFrame(kNoFrame) {}

// Defined here because the unique_ptr members need the complete instance and skeleton types to
// delete them, and the header just declares those.
CMoverAnim::~CMoverAnim() = default;

bool CMoverAnim::Init(const char* pMesh, const char* pAnim, const char* pBone, int32_t nAnimSets)
{
    // Cleared before anything can fail: after a false return m_pInstance is null, which the other
    // methods test before they touch the instance.
    m_pInstance = nullptr;
    m_nBone = -1;
    m_nSampleFrame = kNoFrame;
    m_bBoneRead = false;
    if (!pMesh || !*pMesh)
        return false;
    // A repeated Init loads into the instance already owned. A failed allocation leaves null,
    // which the next test catches.
    if (!m_pOwned)
        m_pOwned.reset(new (std::nothrow) CMorvaInstance);
    if (!m_pOwned || !CMorvaInstanceTable::LoadOwnedInstance(m_pOwned.get(), pMesh, kRows, kSlots))
    {
        // Outside a level no mesh loads: the level's load makes the mover again, so only a level's failure
        // is one.
        if (CMorvaInstanceTable::GetTable())
            LogPrintf("CMoverAnim: mover mesh %s not loaded\n", pMesh);
        return false;
    }
    if (!m_pSkeleton)
        m_pSkeleton = std::make_unique<CMeshAnimSkeleton>();
    m_pSkeleton->Build(m_pOwned->m_nMesh);
    m_pOwned->m_pSkeleton = m_pSkeleton->Get();
    // A count of zero or less still sets up one animation set.
    if (CAnimPlayer* pPlayer = m_pOwned->GetAnimPlayer())
        pPlayer->InitAnimSets(nAnimSets > 0 ? nAnimSets : 1);
    if (pAnim && *pAnim)
        CMorvaInstanceTable::AddAnimationFile(m_pOwned.get(), pAnim, 0);
    m_pInstance = m_pOwned.get();
    // A mesh without the bone moves by its first node.
    const char* pName = pBone ? pBone : kMoverBone;
    m_nBone = m_pInstance->FindBone(pName);
    if (m_nBone < 0)
    {
        // Every character of a level binds the same mesh: said once a run, not once a character.
        static bool s_bNoBoneShown = false; // main thread
        if (!s_bNoBoneShown)
            LogPrintf("CMoverAnim: mover mesh %s has no bone %s, its root moves the character\n", pMesh, pName);
        s_bNoBoneShown = true;
        m_nBone = 0;
    }
    return true;
}

void CMoverAnim::Bind(CMorvaInstance* pInstance, int32_t nBone)
{
    // With no bone marked as read, the first Sample after this copies its reading into the
    // previous pair. The distance between the old instance's bone and the new one's thus never
    // shows up as motion. Facing axis and sign stay as they were.
    m_bBoneRead = false;
    m_pInstance = pInstance;
    m_nBone = nBone;
    m_nSampleFrame = kNoFrame;
}

void CMoverAnim::UpdateInstance()
{
    CMorvaInstance& instance = *m_pInstance;
    instance.m_aPosition[0] = instance.m_vPosition.x;
    instance.m_aPosition[1] = instance.m_vPosition.y;
    instance.m_aPosition[2] = instance.m_vPosition.z;
    // Without a player or a skeleton just the position is refreshed, and ReadBone then finds
    // whatever matrices the instance already has.
    if (CAnimPlayer* pPlayer = instance.GetAnimPlayer(); pPlayer && instance.m_pSkeleton)
    {
        // StartAt comes here directly, past the frame test in Sample, so a start in an already
        // sampled frame runs these steps again.
        pPlayer->UpdateRows();
        pPlayer->BuildPose();
        pPlayer->FireCustomKeys();
    }
}

bool CMoverAnim::ReadBone(float* pOut12) const
{
    const CMorvaInstance* p = m_pInstance;
    if (!p || !p->m_pBoneMatrices || m_nBone < 0 || m_nBone >= p->m_nMatrixCount)
        return false;
    // Stored as three rows (component r of each axis and of the position): transposed here.
    const float* m = &p->m_pBoneMatrices[12 * m_nBone];
    // The position, for example, comes from floats 3, 7 and 11 of the stored matrix and lands in
    // floats 9, 10 and 11 of the output.
    for (int32_t c = 0; c < 4; ++c)
        for (int32_t r = 0; r < 3; ++r)
            pOut12[3 * c + r] = m[4 * r + c];
    return true;
}

SVec3 CMoverAnim::FacingOf(const float* pMatrix12) const
{
    // An axis of 3 or more falls back to X, since row 3 holds the position and not a direction.
    return Row(pMatrix12, m_nFacingAxis < 3 ? m_nFacingAxis : 0) * m_fFacingSign;
}

void CMoverAnim::Sample()
{
    if (!m_pInstance)
        return;
    const int64_t nFrame = CurrentFrame();
    if (nFrame == m_nSampleFrame)
        return;
    // Noted before the read, so a failed read is not tried again within the frame.
    m_nSampleFrame = nFrame;
    // The shift comes before the read. If the read fails, both positions are equal and the delta
    // is zero.
    m_vPreviousPosition = m_vPosition;
    m_vPreviousFacing = m_vFacing;
    std::memcpy(m_afPrevious, m_afCurrent, sizeof(m_afCurrent));
    UpdateInstance();
    const bool bBefore = m_bBoneRead;
    m_bBoneRead = ReadBone(m_afCurrent);
    if (!m_bBoneRead)
        return;
    // The first good reading has no earlier one to compare with, so it becomes its own predecessor
    // and the frame shows no motion.
    if (!bBefore)
        std::memcpy(m_afPrevious, m_afCurrent, sizeof(m_afCurrent));
    m_vPosition = Row(m_afCurrent, 3);
    m_vFacing = FacingOf(m_afCurrent);
    if (!bBefore)
        m_vPreviousPosition = m_vPosition;
}

SVec3 CMoverAnim::GetDelta()
{
    Sample();
    return m_vPosition - m_vPreviousPosition;
}

SVec3 CMoverAnim::GetPosition()
{
    Sample();
    return m_vPosition;
}

SVec3 CMoverAnim::GetDirection()
{
    Sample();
    return m_vFacing;
}

float CMoverAnim::GetSpeed()
{
    const float fLength = Length(GetDelta());
    const float fFrame = GetGameFrameTime();
    // Two units moved in 0.02 seconds give a speed of 100. The test keeps a frame of no time from
    // dividing by zero.
    return fFrame == 0.0f ? kIdleSpeed : fLength / fFrame;
}

void CMoverAnim::SyncToCharacter(CCharacterMessage& character)
{
    float aPosition[3], aFacing[3];
    character.GetPosition(aPosition);
    character.GetDirection(aFacing);
    const SVec3 vPosition(aPosition[0], aPosition[1], aPosition[2]);
    if (m_pInstance)
    {
        Place(*m_pInstance, vPosition, character.m_mOrientation);
        if (CAnimPlayer* pPlayer = m_pInstance->GetAnimPlayer())
            pPlayer->Reset();
    }
    // Set even without an instance. The sample frame is left alone, so if this frame was already
    // sampled the getters answer the character's place until the next one.
    m_vPreviousPosition = m_vPosition = vPosition;
    m_vFacing = m_vPreviousFacing = SVec3(aFacing[0], aFacing[1], aFacing[2]);
}

void CMoverAnim::StartAt(const SVec3& vPosition, const float* pOrientation9, const SVec3& vFacing, int32_t nAnim,
                         float fSpeed, float fSign)
{
    if (!m_pInstance)
        return;
    Place(*m_pInstance, vPosition, pOrientation9);
    m_vPreviousPosition = m_vPosition = vPosition;
    m_vFacing = vFacing;
    m_nSampleFrame = kNoFrame;
    if (CAnimPlayer* pPlayer = m_pInstance->GetAnimPlayer())
    {
        pPlayer->Reset();
        pPlayer->Play(nAnim, fSpeed, 0, 0, 1.0f);
    }
    // The start frame's pose is both the previous and the current one: the first motion shows in the next
    // frame's sample.
    UpdateInstance();
    // Marks this frame as sampled, so a getter called right after the start does not advance the
    // animation.
    m_nSampleFrame = CurrentFrame();
    m_bBoneRead = ReadBone(m_afCurrent);
    if (m_bBoneRead)
    {
        std::memcpy(m_afPrevious, m_afCurrent, sizeof(m_afCurrent));
        // The bone may sit away from the instance's origin, so the positions restart from the bone
        // itself; otherwise that offset would appear as motion in the next frame.
        m_vPreviousPosition = m_vPosition = Row(m_afCurrent, 3);
    }
    // Axis 1 is the bone's backward axis. With that axis at (0, 0, -1), a sign of -1 answers the
    // forward facing (0, 0, 1), and +1 answers the backward one.
    m_nFacingAxis = 1;
    m_fFacingSign = fSign;
    m_vPreviousFacing = m_vFacing;
}

void CMoverAnim::StartNpc(CCharacterMessage& npc, int32_t nAnim, float fSpeed)
{
    float aPosition[3], aFacing[3];
    npc.GetPosition(aPosition);
    npc.GetDirection(aFacing);
    const SVec3 vFacing(aFacing[0], aFacing[1], aFacing[2]);
    float aFrame[9];
    // The NPC's own orientation rows are not used; the frame is built from its facing alone.
    UprightFrame(aFrame, vFacing);
    StartAt(SVec3(aPosition[0], aPosition[1], aPosition[2]), aFrame, vFacing, nAnim, fSpeed, -1.0f);
}

void CMoverAnim::Start(CCharacterMessage& player, int32_t nAnim, float fSpeed)
{
    float aPosition[3], aFacing[3];
    player.GetPosition(aPosition);
    player.GetDirection(aFacing);
    Start(SVec3(aPosition[0], aPosition[1], aPosition[2]), player.m_mOrientation,
          SVec3(aFacing[0], aFacing[1], aFacing[2]), nAnim, fSpeed);
}

void CMoverAnim::Start(const SVec3& vPosition, const float* pOrientation9, const SVec3& vFacing, int32_t nAnim,
                       float fSpeed)
{
    StartAt(vPosition, pOrientation9, vFacing, nAnim, fSpeed, 1.0f);
    // The player's mover answers the backward axis: its start facing is turned round to match.
    m_vFacing = -m_vFacing;
    m_vPreviousFacing = m_vFacing;
}

// Call it once per frame for a character: a second call finds the same matrix pair and adds the
// same motion again. P and D stay untouched when no bone was read.
void CMoverAnim::ApplyRootMotion(SVec3& P, SVec3& D)
{
    Sample();
    if (!m_bBoneRead)
        return;
    // The character frame: right, backward, up, position.
    const float aCharacter[12] = {D.z, 0.0f, -D.x, -D.x, -D.y, -D.z, 0.0f, 1.0f, 0.0f, P.x, P.y, P.z};
    float aInverse[12], aStep[12], aMoved[12];
    // Inverted in a copy, because Matrix34Inverse works in place and m_afPrevious must last for
    // further calls in this frame.
    std::memcpy(aInverse, m_afPrevious, sizeof(aInverse));
    Matrix34Inverse(aInverse);
    // The bone's motion in the previous bone frame, then carried by the character frame.
    MultiplyAffineMatrix(aStep, m_afCurrent, aInverse);
    // With D = (0, 0, 1) the backward row is (0, 0, -1). A bone that moved 5 units against its
    // previous Y axis has the step position (0, -5, 0), which carries P by (0, 0, 5).
    MultiplyAffineMatrix(aMoved, aStep, aCharacter);
    P = Row(aMoved, 3);
    // Row 1 is the backward axis, so its negative is the new facing; with no motion D comes back
    // unchanged.
    D = -Row(aMoved, 1);
}

void CMoverAnim::SetTime(float fSeconds)
{
    // Does not sample: in a frame already sampled, the pair keeps its values until the next one.
    if (CAnimPlayer* pPlayer = m_pInstance ? m_pInstance->GetAnimPlayer() : nullptr)
        pPlayer->SetTime(fSeconds, 0);
}

int32_t CMoverAnim::GetState() const
{
    CAnimPlayer* pPlayer = m_pInstance ? m_pInstance->GetAnimPlayer() : nullptr;
    // A speed of zero counts as not running, so an animation started at speed 0 answers 0 as well.
    // The player is asked as it stands, without sampling first.
    return pPlayer && pPlayer->GetCurrentAnim(0) >= 0 && pPlayer->GetSpeed(0) != 0.0f ? 1 : 0;
}

float CMoverAnim::GetAnimLength(int32_t nAnim) const
{
    CAnimPlayer* pPlayer = m_pInstance ? m_pInstance->GetAnimPlayer() : nullptr;
    return pPlayer && nAnim >= 0 ? pPlayer->GetAnimLength(nAnim) : 0.0f;
}
