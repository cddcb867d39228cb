/*
 * Moves NPCs on foot towards an entity or a point, in two variants: one with lists of walk and run
 * gaits, one whose run follows the remaining life. In both, messages only set the target and the
 * mode; the gameplay side's Update then does the work each frame, from speed through path, heading
 * and collision step to position and facing. The draw side decides nothing itself and picks
 * animations from a two-byte block registered with SetNetworkData. Both sides must agree on the
 * layout of that block, which also carries the state over when an entity is handed over.
 */
#include "game/npc/movement/WalkRun.h"

#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/session/MainGameValues.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "game/npc/movement/MoverAnim.h"
#include "game/npc/movement/MovementSteps.h"
#include "game/npc/navigation/NpcNavPath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Says where the aim point comes from each frame. e_TargetLost is set when network data arrives:
// the block holds no target, so the NPC aims straight ahead for a limited number of frames.
enum EMoveTarget : int32_t
{
    e_TargetNone = 0,
    e_TargetEntity = 1,
    e_TargetPoint = 2,
    e_TargetLost = 3,
};
constexpr float kStartPhaseRate = 5.0f;  // the speed reaches the gait's in 1 / 5 s
// Scales how quickly the heading swings towards the path. The first component multiplies it by the
// share of the run speed now reached, the life-dependent one by the wanted speed.
constexpr float kTurnRateFactor = 5.0f;
// Bit 6 of the second block byte, just above the two three-bit gait indices. Set means the start
// animation is over or there was none.
constexpr uint8_t kStartOverBit = 0x40;

int32_t s_nImprovedEvade = 1; // "TEST IMPROVED EVADE", main thread

// The static local registers the debug toggle on the first call only; the comma expression throws
// away AddToggle's result and yields true.
bool ImprovedEvade()
{
    static const bool s_bRegistered = (GetDebugMenu().AddToggle(&s_nImprovedEvade, "TEST IMPROVED EVADE", 1, false), true);
    (void)s_bRegistered;
    return s_nImprovedEvade != 0;
}

// A negative id gives null without a search. Move relies on this after a point order, which sets
// the target id to -1.
CGameEntity* MoveFind(int32_t nId)
{
    CGameEntityManager* pManager = CGameEntityManager::Get();
    return pManager && nId >= 0 ? pManager->FindByNetworkId(nId) : nullptr;
}

void MoveEntityPosition(CGameEntity* pEntity, float* pOut3)
{
    SEntityPosition p;
    pEntity->GetPosition(&p);
    pOut3[0] = p.x;
    pOut3[1] = p.y;
    pOut3[2] = p.z;
}

// Drops the height and normalises: from (0, 0, 0) to (3, 9, 4) the length is 5 and the result
// (0.6, 0, 0.8). Points that lie above each other give the zero vector instead of a division by
// zero, and callers test for that before they turn.
void MoveFlatUnit(const float* from, const float* to, float* out)
{
    const float dx = to[0] - from[0], dz = to[2] - from[2];
    const float f = std::sqrt(dx * dx + dz * dz);
    out[0] = f > 0.0f ? dx / f : 0.0f;
    out[1] = 0.0f;
    out[2] = f > 0.0f ? dz / f : 0.0f;
}

// Walk and run entries use different key names but share the start keys. The list is cut at
// kMaxVariants, since the chosen index has to fit three bits of the network block. A start
// animation of -1 means that the gait has no start phase.
std::vector<CGameComponent_Move_WalkRun::SGait> ReadGaits(const SNpcParams& params, const char* pList, bool bRun)
{
    std::vector<CGameComponent_Move_WalkRun::SGait> gaits;
    for (const SNpcParams& e : params.List(pList))
    {
        if (int32_t(gaits.size()) >= CGameComponent_Move_WalkRun::kMaxVariants)
            break;
        CGameComponent_Move_WalkRun::SGait g;
        g.nAnim = e.Int(bRun ? "animRun" : "animWalk");
        g.fSpeed = e.Float(bRun ? "speedRun" : "speedWalk");
        g.fTurnSpeed = e.Float(bRun ? "turnSpeedRun" : "turnSpeedWalk");
        g.nStartAnim = e.Int("animStart", -1);
        g.nStartMoverAnim = e.Int("animStartMover", -1);
        gaits.push_back(g);
    }
    return gaits;
}

CAnimPlayer* MoveAnimPlayer(CGameEntity* pEntity)
{
    auto* pCharacter = dynamic_cast<CGameEntity_Character*>(pEntity);
    return pCharacter ? pCharacter->GetAnimationBank() : nullptr;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// The orders

bool SMoveToEntity::Read(const void* pData, int32_t nLength)
{
    if (!pData || nLength < kBytes)
        return false;
    // The reader is limited to kBytes, so a longer payload is accepted and its tail ignored.
    LittleEndian::CReader reader(pData, size_t(kBytes));
    return reader.ReadI32(nEntityId) && reader.ReadU8(bRun);
}

void SMoveToEntity::Write(uint8_t* p) const
{
    std::memcpy(p, &nEntityId, 4);
    p[4] = bRun;
}

bool SMoveToPoint::Read(const void* pData, int32_t nLength)
{
    if (!pData || nLength < kBytes)
        return false;
    // Everything is read into locals and checked before the members are written, so a refused
    // order leaves the object unchanged. A NaN or infinite coordinate must not get through,
    // because it would spread into path, heading and position.
    LittleEndian::CReader reader(pData, size_t(kBytes));
    float a[3];
    uint8_t b = 0;
    if (!reader.ReadF32(a[0]) || !reader.ReadF32(a[1]) || !reader.ReadF32(a[2]) || !reader.ReadU8(b) ||
        !std::isfinite(a[0]) || !std::isfinite(a[1]) || !std::isfinite(a[2]))
        return false;
    std::memcpy(aPoint, a, sizeof(a));
    bRun = b;
    return true;
}

void SMoveToPoint::Write(uint8_t* p) const
{
    std::memcpy(p, aPoint, 12);
    p[12] = bRun;
}

// ---------------------------------------------------------------------------------------------------------
// CGameComponent_Move_WalkRun

class CGameComponent_Move_WalkRun::CGameplayClass : public CGC_GameplayInterface
{
public:
    CGameplayClass(std::vector<SGait> walks, std::vector<SGait> runs) : m_Walks(std::move(walks)), m_Runs(std::move(runs))
    {
        // Starts with walking as the mode to resume and the start phase marked as over, the same
        // values as on the draw side.
        m_aBlock[0] = uint8_t(e_MoveWalking << 2);
        m_aBlock[1] = kStartOverBit;
        SetNetworkData(m_aBlock, 2);
    }

    // Brings the movement back to a standstill without a target and draws a new walk and run
    // variant. The block is updated in place, so the start-over bit and the requested and resume
    // modes survive.
    void Reset() override
    {
        m_nTargetId = -1;
        m_nMode = e_MoveStopped;
        m_fSpeed = 0.0f;
        m_Path.Clear();
        m_nTargetKind = e_TargetNone;
        m_bFirstFrame = true;
        m_nLostCount = 0;
        // The empty check keeps RandomInt from being called with a range of zero.
        const int32_t nWalk = m_Walks.empty() ? 0 : RandomInt(int32_t(m_Walks.size()));
        const int32_t nRun = m_Runs.empty() ? 0 : RandomInt(int32_t(m_Runs.size()));
        // Packs both indices into the low six bits: walk 2 and run 1 give 2 | (1 << 3) = 10, and
        // with the start-over bit set the byte is 0x4A.
        m_aBlock[1] = uint8_t((m_aBlock[1] & ~0x3F) | (nWalk & 7) | ((nRun & 7) << 3));
        // The mover instance is asked of the draw side by message; the pointer stays null if there
        // is no entity or nobody answers.
        CMorvaInstance* pMover = nullptr;
        if (GetEntity())
            GetEntity()->SendDrawMessage(e_DrawMeshMover, &pMover, int32_t(sizeof(pMover)));
        m_Mover.Bind(pMover, 0);
        m_fStartTimer = 0.0f;
        m_fRunCheck = 0.2f;
        // With -2 neither the current frame nor the one before can match, even at frame 0, so the
        // first order counts as a fresh start.
        m_nLastStop = -2;
        WriteMode();
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        switch (nId)
        {
        case e_MsgMoveToEntity:
        {
            SMoveToEntity order;
            if (!order.Read(pPayload, nLength))
                return;
            // A stop followed at once by a new order does not restart the gait, so a behaviour
            // that stops and orders again keeps its speed. After a stop at frame 10, an order at
            // frame 10 or 11 continues; at frame 12 it starts from zero. Stops that the movement
            // makes itself do not set m_nLastStop, so after those an order restarts.
            const bool bRestart = m_nMode == e_MoveStopped && m_nLastStop != m_nFrame && m_nLastStop != m_nFrame - 1;
            m_nTargetId = order.nEntityId;
            Order(order.bRun != 0, bRestart);
            m_nTargetKind = e_TargetEntity;
            break;
        }
        case e_MsgMoveToPoint:
        {
            SMoveToPoint order;
            if (!order.Read(pPayload, nLength))
            {
                LogPrintf("NPC movement of entity %d: a move order to a point that is not finite is ignored\n",
                          GetEntity() ? GetEntity()->GetNetworkId() : -1);
                return;
            }
            // Must be read before Order changes the mode. Unlike an order to an entity, one to a
            // point restarts after any stop, however recent.
            const bool bRestart = m_nMode == e_MoveStopped;
            std::memcpy(m_aTarget, order.aPoint, sizeof(m_aTarget));
            m_nTargetId = -1;
            Order(order.bRun != 0, bRestart);
            m_nTargetKind = e_TargetPoint;
            break;
        }
        case e_MsgMoveStop:
            // Only a stop that ends a movement is timed; repeated stops leave m_nLastStop at the
            // first one, so they do not prolong the grace for the next order.
            if (m_nMode != e_MoveStopped)
            {
                m_nMode = e_MoveStopped;
                m_nLastStop = m_nFrame;
            }
            WriteMode();
            break;
        case e_MsgMoveState:
            // The answer is written into the sender's buffer: byte 0 for moving, byte 1 for
            // walking. A blocked NPC still counts as moving. A buffer under two bytes is left
            // untouched.
            if (pPayload && nLength >= 2)
            {
                uint8_t* p = static_cast<uint8_t*>(pPayload);
                p[0] = m_nMode != e_MoveStopped ? 1 : 0;
                p[1] = m_nMode == e_MoveWalking ? 1 : 0;
            }
            break;
        default:
            break;
        }
    }

    void Update() override
    {
        // Counted before anything else, since the stop and order messages compare their frames
        // with this value. Either the retry or the step runs in a frame, so an NPC whose way
        // clears takes its first step in the next one.
        ++m_nFrame;
        if (m_nMode == e_MoveBlocked)
            BlockedRetry();
        else if (m_nMode == e_MoveWalking || m_nMode == e_MoveRunning)
            Move();
        WriteMode();
        m_bFirstFrame = false;
    }

    // Hand-over: the movement goes on straight ahead until a behaviour gives an order.
    void OnNetworkDataReceived() override
    {
        // Only the block came over, not the target, so the mode is taken from its low two bits and
        // the aim is set to straight ahead.
        m_nTargetKind = e_TargetLost;
        m_nLostCount = 0;
        m_nMode = m_aBlock[0] & 3;
        if (auto* pCharacter = dynamic_cast<CCharacterMessage*>(GetEntity()))
            m_Mover.SyncToCharacter(*pCharacter);
        // Longer than a start animation is expected to last, so Move treats the start phase as
        // over and does not replay it.
        m_fStartTimer = 1000.0f;
    }

    int32_t GetMode() const { return m_nMode; }
    float GetSpeed() const { return m_fSpeed; }
    const uint8_t* GetBlock() const { return m_aBlock; }

private:
    int32_t WalkIndex() const { return m_aBlock[1] & 7; }
    int32_t RunIndex() const { return (m_aBlock[1] >> 3) & 7; }
    // The index comes out of the network block and is checked against the list: one past the end
    // falls back to the first gait, and an empty list gives null, which callers must handle.
    const SGait* Gait(int32_t nMode) const
    {
        const std::vector<SGait>& list = nMode == e_MoveRunning ? m_Runs : m_Walks;
        const int32_t i = nMode == e_MoveRunning ? RunIndex() : WalkIndex();
        return i < int32_t(list.size()) ? &list[size_t(i)] : (list.empty() ? nullptr : &list[0]);
    }
    int32_t Requested() const { return (m_aBlock[0] >> 4) & 3; }
    // The setters clear their own two bits before writing, so the mode, the resume mode and the
    // requested mode can change independently within one byte.
    void SetRequested(int32_t n) { m_aBlock[0] = uint8_t((m_aBlock[0] & ~0x30) | ((n & 3) << 4)); }
    void SetResume(int32_t n) { m_aBlock[0] = uint8_t((m_aBlock[0] & ~0x0C) | ((n & 3) << 2)); }
    int32_t Resume() const { return (m_aBlock[0] >> 2) & 3; }
    void WriteMode() { m_aBlock[0] = uint8_t((m_aBlock[0] & ~3) | (m_nMode & 3)); }

    // The answer starts as yes and is changed only by a receiver that objects, so an entity
    // without such a receiver may run.
    bool MayRun()
    {
        uint8_t bMay = 1;
        if (GetEntity())
            GetEntity()->SendGameplayMessage(e_MsgMayRun, &bMay, 1);
        return bMay != 0;
    }

    // Records what was asked for apart from what is done: a refused run leaves requested at
    // running and the mode at walking, and Move later uses that difference to ask again. The mode
    // has to be settled before StartGait, which looks up the gait by it.
    void Order(bool bRun, bool bRestart)
    {
        if (bRun)
        {
            SetRequested(e_MoveRunning);
            m_nMode = e_MoveRunning;
            if (!MayRun())
                m_nMode = e_MoveWalking;
        }
        else
        {
            SetRequested(e_MoveWalking);
            m_nMode = e_MoveWalking;
        }
        if (bRestart)
            StartGait();
        // The old path leads to the previous target. The heading is taken afresh from the
        // character, so the turn begins where it is facing now.
        m_Path.Clear();
        if (auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity()))
            pCharacter->GetGameplayDirection(m_aHeading);
        WriteMode();
    }

    // Sets the speed to zero and chooses how it will grow. With a start animation and its mover
    // animation the timer begins at 0 and the mover gives the speed; otherwise the timer is put
    // far past the end of the start phase, and Move ramps the speed up linearly.
    void StartGait()
    {
        m_fSpeed = 0.0f;
        m_bFirstFrame = true;
        const SGait* pGait = Gait(m_nMode);
        auto* pCharacter = dynamic_cast<CCharacterMessage*>(GetEntity());
        if (pGait && pGait->nStartAnim >= 0 && pGait->nStartMoverAnim >= 0 && pCharacter)
        {
            m_fStartTimer = 0.0f;
            m_Mover.StartNpc(*pCharacter, pGait->nStartMoverAnim, 1.0f);
        }
        else
            m_fStartTimer = 99999.9f;
    }

    // The target point: false (and the movement stopped where it must) when there is none.
    bool TargetPoint(float* pOut3, bool bCountLost)
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        switch (m_nTargetKind)
        {
        case e_TargetEntity:
            if (CGameEntity* pTarget = MoveFind(m_nTargetId))
            {
                MoveEntityPosition(pTarget, pOut3);
                return true;
            }
            // The target entity no longer exists, so the movement ends here rather than running on
            // to its last position.
            m_nMode = e_MoveStopped;
            return false;
        case e_TargetPoint:
            std::memcpy(pOut3, m_aTarget, 12);
            return true;
        case e_TargetLost:
        {
            if (!bCountLost || !pCharacter)
                return false;
            // Counts calls, not time: Move calls this every frame, but a blocked NPC only when its
            // wait has run out, so waiting frames do not use up the allowance.
            if (++m_nLostCount > kLostFrames)
            {
                m_nMode = e_MoveStopped;
                return false;
            }
            float p[3], f[3];
            pCharacter->GetGameplayPosition(p);
            pCharacter->GetGameplayDirection(f);
            // The aim point is rebuilt from the current position each time, so it stays
            // kAimDistance ahead and is never reached.
            for (int i = 0; i < 3; ++i)
                pOut3[i] = p[i] + f[i] * kAimDistance;
            return true;
        }
        default:
            return false;
        }
    }

    // Waits out the block timer, then tests the way to the next path point. If it is clear, the
    // mode saved by Move comes back and the gait starts again from zero; if not, another
    // kBlockWait passes. Resume must be applied before StartGait, which picks the gait by mode.
    void BlockedRetry()
    {
        m_fBlockTimer -= GetGameFrameTime();
        if (m_fBlockTimer > 0.0f)
            return;
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        float aTarget[3];
        if (!pCharacter || !TargetPoint(aTarget, true))
            return;
        float P[3], C[3];
        pCharacter->GetGameplayPosition(P);
        m_Path.Update(P, aTarget);
        m_Path.GetCurrentTarget(C);
        if (IsPathClearOfCharacters(P, C, pCharacter->GetNetworkId(), m_nTargetId, pCharacter->GetRadius()))
        {
            m_nMode = Resume();
            StartGait();
        }
        else
            m_fBlockTimer = kBlockWait;
    }

    // One frame of movement. The order matters: the speed comes first because the turn rate and
    // step length depend on it, the path gives the direction, and the character is turned only
    // after its new position is set.
    void Move()
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (!pCharacter)
            return;
        const float dt = GetGameFrameTime();
        const SGait* pGait = Gait(m_nMode);
        if (!pGait)
        {
            m_nMode = e_MoveStopped;
            return;
        }
        // The start phase: the start animation's root motion sets the speed.
        if (pGait->nStartAnim >= 0)
        {
            const CAnimPlayer* pPlayer = MoveAnimPlayer(pCharacter);
            const float fLength = pPlayer ? pPlayer->GetAnimLength(pGait->nStartAnim) : 0.0f;
            // While the start animation lasts, the bit is clear and the timer runs; the draw side
            // reads the same bit to choose between start animation and loop. An animation player
            // that is null gives length 0, which ends the phase at once.
            if (fLength > m_fStartTimer)
            {
                m_aBlock[1] &= uint8_t(~kStartOverBit);
                m_fStartTimer += dt;
            }
            else
                m_aBlock[1] |= kStartOverBit;
        }
        else
            m_aBlock[1] |= kStartOverBit;
        // After the start phase the speed grows by a fixed share of the gait's speed: at 100 and a
        // frame of 0.02 s it gains 10 a frame and is full after 10 frames. The min also cuts the
        // speed at once when a slower gait takes over.
        if (!(m_aBlock[1] & kStartOverBit))
            m_fSpeed = m_Mover.GetSpeed();
        else
            m_fSpeed = std::min(pGait->fSpeed, m_fSpeed + kStartPhaseRate * pGait->fSpeed * dt);
        // The steering step.
        float aTarget[3];
        if (!TargetPoint(aTarget, true))
            return;
        float P[3], T[3];
        pCharacter->GetGameplayPosition(P);
        m_Path.Update(P, aTarget);
        m_Path.GetCurrentTarget(T);
        // The side step may replace T with a point beside the obstacle. If it finds no way, the
        // NPC stays where it is this frame and saves its mode for BlockedRetry. With the toggle
        // off this step is skipped and no block arises.
        if (ImprovedEvade() &&
            !SideStepAroundCharacters(T, P, T, pCharacter->GetNetworkId(), m_nTargetId, pCharacter->GetRadius(), true))
        {
            SetResume(m_nMode);
            m_nMode = e_MoveBlocked;
            m_fBlockTimer = kBlockWait;
            return;
        }
        float d[3];
        MoveFlatUnit(P, T, d);
        // On the first frame the heading snaps to the path direction; later it turns gradually,
        // faster at higher speed. At speed 50 with a run speed of 200 the rate is 50 / 200 * 5 =
        // 1.25. A zero direction, when the NPC stands on the path point, leaves the heading alone.
        if (!m_bFirstFrame)
        {
            const SGait* pRun = Gait(e_MoveRunning);
            const float fRunSpeed = pRun ? pRun->fSpeed : 0.0f;
            const float fTurn = fRunSpeed > 0.0f ? m_fSpeed / fRunSpeed * kTurnRateFactor : 0.0f;
            if (d[0] != 0.0f || d[2] != 0.0f)
                TurnTowards(m_aHeading, m_aHeading, d, fTurn, nullptr);
        }
        else if (d[0] != 0.0f || d[2] != 0.0f)
            std::memcpy(m_aHeading, d, sizeof(d));
        // Goes through the aim point to get a flat unit vector, since the heading taken from the
        // character may have a vertical part. The step is then speed times frame time: 200 at 0.02
        // s moves 4 units, at unchanged height.
        float A[3], u[3], aDestination[3];
        for (int i = 0; i < 3; ++i)
            A[i] = P[i] + m_aHeading[i] * kAimDistance;
        MoveFlatUnit(P, A, u);
        for (int i = 0; i < 3; ++i)
            aDestination[i] = P[i] + u[i] * m_fSpeed * dt;
        // Only a target that is a character is handed to the step; for a point target the id is -1
        // and the result null.
        auto* pPress = dynamic_cast<CCharacterMessage*>(MoveFind(m_nTargetId));
        float aOut[3];
        bool bOnGround = true;
        MoveCharacterStep(*pCharacter, aOut, &bOnGround, P, aDestination, pCharacter->GetHeight(),
                          pCharacter->GetRadius(), kLiftCap, kMaxAboveGround, pPress, pPress != nullptr,
                          pCharacter->GetPushVector());
        pCharacter->SetPosition(aOut, false);
        if (!bOnGround)
            pCharacter->SendGameplayMessage(e_MsgMoveFall, nullptr, 0);
        // Running asked for but not allowed: asked again every 0.3 to 0.4 s.
        if (Requested() == e_MoveRunning && m_nMode == e_MoveWalking)
        {
            // Runs only while the NPC walks in place of a wanted run. A granted run changes the
            // mode without StartGait, so the speed is not set back to zero.
            m_fRunCheck -= dt;
            if (m_fRunCheck < 0.0f)
            {
                m_fRunCheck = 0.3f + 0.1f * RandomFloat();
                if (MayRun())
                    m_nMode = e_MoveRunning;
            }
        }
        // Tested again because a receiver of the fall message can have stopped the movement in the
        // meantime. The body turns towards A, the point along the heading, and so faces where it
        // walks rather than the target. The gait is looked up anew, as the mode may just have
        // changed to running.
        if (m_nMode != e_MoveStopped)
        {
            uint8_t bReached = 0;
            const SGait* pNow = Gait(m_nMode);
            pCharacter->TurnTowardsPoint(A, 0.0f, pNow ? pNow->fTurnSpeed : 0.0f, -1, &bReached);
        }
    }

    std::vector<SGait> m_Walks;
    std::vector<SGait> m_Runs;
    // Byte 0 holds the mode in bits 0-1, the mode to resume in bits 2-3 and the requested one in
    // bits 4-5. Byte 1 holds the walk index in bits 0-2, the run index in bits 3-5 and the
    // start-over bit. The draw class decodes the same layout.
    uint8_t m_aBlock[2] = {};
    int32_t m_nMode = e_MoveStopped;
    int32_t m_nTargetKind = e_TargetNone;
    int32_t m_nTargetId = -1;
    float m_aTarget[3] = {0, 0, 0};
    float m_fSpeed = 0.0f;
    bool m_bFirstFrame = true;
    int32_t m_nLostCount = 0;
    float m_fBlockTimer = 0.0f;
    float m_aHeading[3] = {1, 0, 0};
    CNpcNavPath m_Path;
    CMoverAnim m_Mover;
    float m_fStartTimer = 0.0f;
    float m_fRunCheck = 0.2f;
    int64_t m_nFrame = 0;
    int64_t m_nLastStop = -2;
};

class CGameComponent_Move_WalkRun::CDrawClass : public CGC_DrawInterface
{
public:
    CDrawClass(std::vector<SGait> walks, std::vector<SGait> runs) : m_Walks(std::move(walks)), m_Runs(std::move(runs))
    {
        m_aBlock[0] = uint8_t(e_MoveWalking << 2);
        m_aBlock[1] = kStartOverBit;
        SetNetworkData(m_aBlock, 2);
    }

    // Runs after the block rather than the gameplay object, and restarts an animation only when
    // another one is playing, since a restart each frame would freeze it at its beginning. When
    // stopped it touches nothing and leaves the player to others.
    void Update() override
    {
        CAnimPlayer* pPlayer = MoveAnimPlayer(GetEntity());
        if (!pPlayer)
            return;
        const int32_t nMode = m_aBlock[0] & 3;
        if (nMode == e_MoveStopped)
            return;
        if (nMode == e_MoveBlocked)
        {
            int32_t nIdle = 0;
            GetEntity()->SendDrawMessage(e_DrawMeshIdleAnim, &nIdle, 4);
            if (pPlayer->GetCurrentAnim(0) != nIdle)
            {
                pPlayer->PlayLoop(nIdle, 1.0f, 0, 0, 1.0f);
                // A random starting point keeps characters that are blocked together from idling
                // in step.
                pPlayer->SetProgress(RandomFloat(), 0);
            }
            return;
        }
        const std::vector<SGait>& list = nMode == e_MoveRunning ? m_Runs : m_Walks;
        if (list.empty())
            return;
        const int32_t i = nMode == e_MoveRunning ? (m_aBlock[1] >> 3) & 7 : m_aBlock[1] & 7;
        // The index is limited to the last entry, so one beyond the list cannot read outside it.
        const SGait& gait = list[size_t(std::min(i, int32_t(list.size()) - 1))];
        const int32_t nCurrent = pPlayer->GetCurrentAnim(0);
        if ((m_aBlock[1] & kStartOverBit) || gait.nStartAnim < 0)
        {
            if (nCurrent != gait.nAnim)
                pPlayer->PlayLoop(gait.nAnim, 1.0f, 0, 0, 1.0f);
            return;
        }
        // The loop is accepted too: it may already have followed the start animation while the bit
        // is still clear, and must not be thrown back to the start.
        if (nCurrent != gait.nStartAnim && nCurrent != gait.nAnim)
            pPlayer->Play(gait.nStartAnim, 1.0f, 0, 0, 1.0f);
        // Queued once behind the start animation, so the change to the loop needs no further
        // frame-exact action here.
        if (pPlayer->GetNextAnim(0) != gait.nAnim)
            pPlayer->QueueAnimLoop(gait.nAnim, 1.0f, 0, 0, 1.0f);
    }

    uint8_t m_aBlock[2] = {};

private:
    std::vector<SGait> m_Walks;
    std::vector<SGait> m_Runs;
};

// Each side gets its own copy of the gaits, read from the same lists, so an index means the same
// in both. Bases are initialised in the order of the class declaration, so CGameComponent has to
// come before CNpcComponentRecord there, as the latter is given params by std::move.
CGameComponent_Move_WalkRun::CGameComponent_Move_WalkRun(SNpcParams params)
    : CGameComponent(e_ComponentKind_Movement,
                     new CGameplayClass(ReadGaits(params, "Walk", false), ReadGaits(params, "Run", true)),
                     new CDrawClass(ReadGaits(params, "Walk", false), ReadGaits(params, "Run", true))),
      CNpcComponentRecord("CGameComponent_Move_WalkRun", std::move(params))
{
}

// The cast holds because the constructor passes a CGameplayClass as the gameplay side.
CGameComponent_Move_WalkRun::CGameplayClass* CGameComponent_Move_WalkRun::Gameplay() const
{
    return static_cast<CGameplayClass*>(m_pGameplay);
}

int32_t CGameComponent_Move_WalkRun::GetMode() const
{
    return Gameplay()->GetMode();
}

float CGameComponent_Move_WalkRun::GetSpeed() const
{
    return Gameplay()->GetSpeed();
}

// Returns the live two-byte block inside the gameplay object, not a copy; it changes with each
// Update and must not outlive the component.
const uint8_t* CGameComponent_Move_WalkRun::GetState() const
{
    return Gameplay()->GetBlock();
}

// ---------------------------------------------------------------------------------------------------------
// CGameComponent_Move_WalkRun_Dependent_Life

namespace
{
// The defaults double as fallbacks for absent parameters. Run speed and turn speed are given for
// life 0 and for full life, with values between them interpolated.
struct SLifeGaits
{
    int32_t nWalkAnim = 0;
    float fSpeedWalk = 50.0f;
    float fTurnWalk = 10.0f;
    int32_t anRunAnims[3] = {0, 0, 0}; // 33, 66, 100
    float fSpeedRun0 = 100.0f;
    float fSpeedRun100 = 10000.0f;
    float fTurnRun0 = 100.0f;
    float fTurnRun100 = 100.0f;
};

SLifeGaits ReadLifeGaits(const SNpcParams& p)
{
    SLifeGaits g;
    g.nWalkAnim = p.Int("walkAnim", g.nWalkAnim);
    g.fSpeedWalk = p.Float("speedWalk", g.fSpeedWalk);
    g.fTurnWalk = p.Float("turnSpeedWalk", g.fTurnWalk);
    g.anRunAnims[0] = p.Int("run33Anim");
    g.anRunAnims[1] = p.Int("run66Anim");
    g.anRunAnims[2] = p.Int("run100Anim");
    g.fSpeedRun0 = p.Float("speedRun0", g.fSpeedRun0);
    g.fSpeedRun100 = p.Float("speedRun100", g.fSpeedRun100);
    g.fTurnRun0 = p.Float("turnSpeedRun0", g.fTurnRun0);
    g.fTurnRun100 = p.Float("turnSpeedRun100", g.fTurnRun100);
    return g;
}
} // namespace

class CGameComponent_Move_WalkRun_Dependent_Life::CGameplayClass : public CGC_GameplayInterface
{
public:
    explicit CGameplayClass(const SLifeGaits& gaits) : m_Gaits(gaits)
    {
        // Begins as running but not moving, with full life in the second byte; the draw side
        // starts with the same values.
        m_aBlock[0] = 2;
        m_aBlock[1] = 255;
        SetNetworkData(m_aBlock, 2);
    }
    void Reset() override
    {
        m_bMoving = false;
        m_fSpeed = 0.0f;
        m_nTargetKind = e_TargetNone;
        m_nTargetId = -1;
        m_Path.Clear();
        m_bFirstFrame = true;
        m_nLostCount = 0;
    }
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (nId == e_MsgMoveToEntity || nId == e_MsgMoveToPoint)
        {
            bool bRun = false;
            if (nId == e_MsgMoveToEntity)
            {
                SMoveToEntity order;
                if (!order.Read(pPayload, nLength))
                    return;
                m_nTargetId = order.nEntityId;
                m_nTargetKind = e_TargetEntity;
                bRun = order.bRun != 0;
            }
            else
            {
                SMoveToPoint order;
                if (!order.Read(pPayload, nLength))
                    return;
                std::memcpy(m_aTarget, order.aPoint, 12);
                m_nTargetKind = e_TargetPoint;
                bRun = order.bRun != 0;
            }
            // Speed and first-frame turn are reset only from a standstill, so an order given on
            // the way redirects the NPC without slowing it.
            if (!m_bMoving)
            {
                m_fSpeed = 0.0f;
                m_bFirstFrame = true;
            }
            m_bMoving = true;
            m_bRunning = bRun;
            m_Path.Clear();
            if (pCharacter)
                pCharacter->GetGameplayDirection(m_aHeading);
        }
        else if (nId == e_MsgMoveStop)
            m_bMoving = false;
        else if (nId == e_MsgMoveState && pPayload && nLength >= 2)
        {
            // Here the second byte does not report the mode: it is 1 below half life, and at
            // exactly 0.5 it is 0.
            uint8_t* p = static_cast<uint8_t*>(pPayload);
            p[0] = m_bMoving ? 1 : 0;
            p[1] = LifeFraction() < 0.5f ? 1 : 0;
        }
    }
    void Update() override
    {
        if (m_bMoving)
            Move();
        // Written after Move, which may have ended the movement, so the block shows this frame's
        // outcome. OnNetworkDataReceived decodes the same two bits.
        m_aBlock[0] = uint8_t((m_bMoving ? 1 : 0) | (m_bRunning ? 2 : 0));
        m_bFirstFrame = false;
    }
    void OnNetworkDataReceived() override
    {
        m_nTargetKind = e_TargetLost;
        m_nLostCount = 0;
        m_bMoving = m_aBlock[0] & 1;
        m_bRunning = (m_aBlock[0] & 2) != 0;
    }
    // Asks for the current life by message every time, but for the maximum only until a value that
    // is not negative arrives; that value is then kept, also across Reset. Life 30 of 120 gives
    // 0.25. Without an entity or a positive maximum the result is 1, so the NPC moves as if
    // unhurt.
    float LifeFraction()
    {
        CGameEntity* pEntity = GetEntity();
        if (!pEntity)
            return 1.0f;
        struct
        {
            float f;
            uint8_t b;
        } life = {-1.0f, 0};
        // The 8 bytes are the size of the local struct: a float, one byte and padding. Its field
        // order must match what the receiver writes.
        pEntity->SendDrawMessage(e_MsgLifeGet, &life, 8);
        if (m_fMaximum < 0.0f)
        {
            struct
            {
                float f;
                uint8_t b;
            } maximum = {-1.0f, 0};
            pEntity->SendDrawMessage(e_MsgLifeGetMaximum, &maximum, 8);
            m_fMaximum = maximum.f;
        }
        return m_fMaximum > 0.0f ? std::clamp(life.f / m_fMaximum, 0.0f, 1.0f) : 1.0f;
    }
    // Linear between the two ends: with the defaults 100 and 10000, half life gives 100 + 9900 *
    // 0.5 = 5050. Clamped, so a fraction outside 0 to 1 cannot extrapolate.
    float RunSpeedAt(float a) const
    {
        a = std::clamp(a, 0.0f, 1.0f);
        return m_Gaits.fSpeedRun0 + (m_Gaits.fSpeedRun100 - m_Gaits.fSpeedRun0) * a;
    }
    float GetSpeed() const { return m_fSpeed; }

private:
    void Move()
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (!pCharacter)
            return;
        const float dt = GetGameFrameTime();
        // Read each frame, so a loss of life changes speed and turning while the NPC is under way.
        const float a = LifeFraction();
        const float c = m_bRunning ? RunSpeedAt(a) : m_Gaits.fSpeedWalk;
        const float b = m_bRunning ? m_Gaits.fTurnRun0 + (m_Gaits.fTurnRun100 - m_Gaits.fTurnRun0) * a : m_Gaits.fTurnWalk;
        // Approaches the wanted speed from either side, and min and max stop it from overshooting.
        // With c = 100 and 0.02 s a step is 10: 40 becomes 50, 200 becomes 190. An injured runner
        // therefore slows down gradually.
        m_fSpeed = m_fSpeed < c ? std::min(c, m_fSpeed + kStartPhaseRate * c * dt) : std::max(c, m_fSpeed - kStartPhaseRate * c * dt);
        float aTarget[3];
        switch (m_nTargetKind)
        {
        case e_TargetEntity:
            if (CGameEntity* pTarget = MoveFind(m_nTargetId))
                MoveEntityPosition(pTarget, aTarget);
            else
            {
                m_bMoving = false;
                return;
            }
            break;
        case e_TargetPoint:
            std::memcpy(aTarget, m_aTarget, 12);
            break;
        case e_TargetLost:
        {
            // One count per moving frame; once kLostFrames is exceeded without a new order, the
            // movement ends.
            if (++m_nLostCount > CGameComponent_Move_WalkRun::kLostFrames)
            {
                m_bMoving = false;
                return;
            }
            float p[3], f[3];
            pCharacter->GetGameplayPosition(p);
            pCharacter->GetGameplayDirection(f);
            for (int i = 0; i < 3; ++i)
                aTarget[i] = p[i] + f[i] * CGameComponent_Move_WalkRun::kAimDistance;
            break;
        }
        default:
            return;
        }
        float P[3], T[3], d[3];
        pCharacter->GetGameplayPosition(P);
        m_Path.Update(P, aTarget);
        m_Path.GetCurrentTarget(T);
        MoveFlatUnit(P, T, d);
        if (!m_bFirstFrame && (d[0] != 0.0f || d[2] != 0.0f))
            TurnTowards(m_aHeading, m_aHeading, d, kTurnRateFactor * c, nullptr);
        else if (d[0] != 0.0f || d[2] != 0.0f)
            std::memcpy(m_aHeading, d, sizeof(d));
        float A[3], u[3], aDestination[3];
        for (int i = 0; i < 3; ++i)
            A[i] = P[i] + m_aHeading[i] * CGameComponent_Move_WalkRun::kAimDistance;
        MoveFlatUnit(P, A, u);
        for (int i = 0; i < 3; ++i)
            aDestination[i] = P[i] + u[i] * m_fSpeed * dt;
        float aOut[3];
        bool bOnGround = true;
        MoveCharacterStep(*pCharacter, aOut, &bOnGround, P, aDestination, pCharacter->GetHeight(), pCharacter->GetRadius(),
                          CGameComponent_Move_WalkRun::kLiftCap, CGameComponent_Move_WalkRun::kMaxAboveGround, nullptr,
                          false, pCharacter->GetPushVector());
        pCharacter->SetPosition(aOut, false);
        if (!bOnGround)
        {
            pCharacter->SendGameplayMessage(e_MsgMoveFall, nullptr, 0);
            // A receiver of the fall message may have stopped the movement; turning would then
            // work against it.
            if (!m_bMoving)
                return;
        }
        uint8_t bReached = 0;
        // Faces the next path point itself, whereas the position follows the smoothed heading.
        pCharacter->TurnTowardsPoint(T, 0.0f, b, -1, &bReached);
        // Life is packed into a byte and truncated: 0.5 becomes 127. It is written only at the end
        // of a full step, so early returns keep the last value.
        m_aBlock[1] = uint8_t(a * 255.0f);
    }

    SLifeGaits m_Gaits;
    uint8_t m_aBlock[2] = {};
    bool m_bMoving = false;
    bool m_bRunning = false;
    int32_t m_nTargetKind = e_TargetNone;
    int32_t m_nTargetId = -1;
    float m_aTarget[3] = {0, 0, 0};
    float m_fSpeed = 0.0f;
    bool m_bFirstFrame = true;
    int32_t m_nLostCount = 0;
    float m_aHeading[3] = {1, 0, 0};
    CNpcNavPath m_Path;
    float m_fMaximum = -1.0f;
};

class CGameComponent_Move_WalkRun_Dependent_Life::CDrawClass : public CGC_DrawInterface
{
public:
    explicit CDrawClass(const SLifeGaits& gaits) : m_Gaits(gaits)
    {
        m_aBlock[0] = 2;
        m_aBlock[1] = 255;
        SetNetworkData(m_aBlock, 2);
    }
    void Update() override
    {
        CAnimPlayer* pPlayer = MoveAnimPlayer(GetEntity());
        if (!pPlayer || !(m_aBlock[0] & 1))
            return;
        // Unpacks life and picks one of three run animations by thirds: byte 51 is 0.2 and takes
        // the first, 127 is about 0.498 and takes the second, 255 the third. Walking ignores life.
        const float a = float(m_aBlock[1]) / 255.0f;
        const int32_t nAnim = !(m_aBlock[0] & 2) ? m_Gaits.nWalkAnim
                              : a > 2.0f / 3.0f  ? m_Gaits.anRunAnims[2]
                              : a > 1.0f / 3.0f  ? m_Gaits.anRunAnims[1]
                                                 : m_Gaits.anRunAnims[0];
        if (pPlayer->GetCurrentAnim(0) != nAnim)
        {
            pPlayer->PlayLoop(nAnim, 1.0f, 0, 0, 1.0f);
            // Starts the new loop at a random point, so NPCs that change animation together do not
            // move in step.
            pPlayer->SetProgress(RandomFloat(), 0);
        }
        pPlayer->SetSpeed(1.0f, 0);
    }
    uint8_t m_aBlock[2] = {};

private:
    SLifeGaits m_Gaits;
};

CGameComponent_Move_WalkRun_Dependent_Life::CGameComponent_Move_WalkRun_Dependent_Life(SNpcParams params)
    : CGameComponent(e_ComponentKind_Movement, new CGameplayClass(ReadLifeGaits(params)), new CDrawClass(ReadLifeGaits(params))),
      CNpcComponentRecord("CGameComponent_Move_WalkRun_Dependent_Life", std::move(params))
{
}

CGameComponent_Move_WalkRun_Dependent_Life::CGameplayClass* CGameComponent_Move_WalkRun_Dependent_Life::Gameplay() const
{
    return static_cast<CGameplayClass*>(m_pGameplay);
}

float CGameComponent_Move_WalkRun_Dependent_Life::GetSpeed() const
{
    return Gameplay()->GetSpeed();
}

float CGameComponent_Move_WalkRun_Dependent_Life::RunSpeedAt(float fLifeFraction) const
{
    return Gameplay()->RunSpeedAt(fLifeFraction);
}
