/*
 * Carries an NPC over an obstacle by probing it, playing a matching animation and blending the
 * character onto that animation's path. On entry the gameplay half stores the probe result in its
 * replicated block, takes the pass length and starts the mover; each update then advances the
 * clock, moves the character and writes the elapsed time back to the block. When time runs out it
 * hands over to falling or idle. A peer that receives the block rebuilds the same state on its
 * next update. The draw half reads the pass kind from its own block and only plays the animation.
 */
#include "game/npc/obstacles/PassObstacle.h"

#include <cstring>

#include "engine/scene/anim/AnimPlayer.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityDataManager.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/session/MainGameValues.h"
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/behaviours/NpcBehaviourGameplay.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "game/npc/movement/MoverAnim.h"
#include "game/npc/obstacles/NpcFalling.h"
#include "game/npc/perception/NpcAggroInterface.h"

namespace
{

int32_t PassActiveKind(CGameEntity& entity)
{
    // Preset to -1, so both an unanswered message and a missing component end up as kind -1, which
    // matches no behaviour.
    int32_t nActive = -1;
    entity.SendGameplayMessage(e_MsgBrainActive, &nActive, 4);
    const CGameComponent* pActive = nActive >= 0 ? entity.GetComponent(nActive) : nullptr;
    return pActive ? pActive->GetKind() : -1;
}
} // namespace

SPassObstacleDesc SPassObstacleDesc::FromParams(const SNpcParams& p)
{
    SPassObstacleDesc d;
    d.nAnimClimb = p.Int("animClimb");
    // A mover of -1 means none: MoverOf then fails the >= 0 tests, and the pass plays without
    // moving the character.
    d.nAnimClimbMover = p.Int("animClimbMover", -1);
    d.nAnimBarrier = p.Int("animBarriere");
    d.nAnimBarrierMover = p.Int("animBarriereMover", -1);
    d.nAnimBarrierFall = p.Int("animBarriereFall");
    d.nAnimBarrierFallMover = p.Int("animBarriereFallMover", -1);
    d.fBarrierWindowStart = p.Float("timeBarriereInterpolPosStart", 0.1f);
    d.fBarrierWindowEnd = p.Float("timeBarriereInterpolPosEnd", 0.3f);
    // With these defaults the landing correction begins 100 seconds in, so a shorter vault keeps
    // the mover's own height unless the parameters set an earlier window.
    d.fBarrierLandingStart = p.Float("timeBarriereInterpolYAtEnd_Start", 100.0f);
    d.fBarrierLandingEnd = p.Float("timeBarriereInterpolYAtEnd_End", 101.0f);
    d.fClimbWindowStart = p.Float("timeClimbInterpolPosStart", 0.1f);
    d.fClimbWindowEnd = p.Float("timeClimbInterpolPosEnd", 0.3f);
    d.fDistObstacle = p.Float("distObstacle", 45.0f);
    return d;
}

float CGameComponent_Npc_PassObstacle::BlendFraction(float fElapsed, float fStart, float fEnd)
{
    if (fElapsed < fStart)
        return 0.0f;
    // An empty or reversed window gives 1 as soon as its start is reached, which also keeps the
    // division below from a zero or negative width. With a window of 0.1 to 0.3, an elapsed time
    // of 0.2 gives 0.5.
    if (fElapsed > fEnd || !(fEnd > fStart))
        return 1.0f;
    return (fElapsed - fStart) / (fEnd - fStart);
}

// State is built either by StartPassObstacle on entry or by ResumePassObstacle from a received
// block. Update relies on the kind, elapsed time, time left and start position that these two set
// together.
class CGameComponent_Npc_PassObstacle::CGameplayClass : public CNpcMoverBehaviourGameplay
{
public:
    explicit CGameplayClass(const SPassObstacleDesc& desc) : m_Desc(desc) { SetNetworkRecord(&m_Block); }

    void Reset() override
    {
        BindMover();
        m_bReceived = false;
        m_nKind = SObstacleProbe::e_PassNone;
        m_Block = SPassObstacleBlock();
    }

    void Enter() override { StartPassObstacle(); }

    // Only raises a flag; the block is applied at the start of the next Update, where the NPC is
    // at hand.
    void OnNetworkDataReceived() override { m_bReceived = true; }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        CGameEntity_Character* pNpc = OpenMessage(nId, pPayload, nLength, kDebugName);
        if (!pNpc)
            return;
        // Answers in the sender's own byte, and only when the payload has room for it.
        if (nId == kMessageCanPass && nLength >= 1)
            *static_cast<uint8_t*>(pPayload) = CanPass(*pNpc) ? 1 : 0;
    }

    void Update() override
    {
        CGameEntity_Character* pNpc = Npc();
        if (!pNpc)
            return;
        // Must run before the clock advances, since it replaces the elapsed time and time left
        // that the lines below change.
        if (m_bReceived)
            ResumePassObstacle(*pNpc);
        const float dt = GetGameFrameTime();
        m_fElapsed += dt;
        m_fTimeLeft -= dt;
        if (m_fTimeLeft <= 0.0f)
        {
            // Sent before the active kind is read, so that a falling behaviour that takes over is
            // seen by the check below.
            if (m_nKind == SObstacleProbe::e_PassVaultFall)
                pNpc->SendGameplayMessage(CGameComponent_Npc_Falling::kMessageFallAfterBarrier, nullptr, 0);
            // A fall after the vault has taken over: the idle switch would cut it short.
            if (PassActiveKind(*pNpc) == e_ComponentKind_PassObstacle)
            {
                int32_t nIdle = pNpc->FindComponentIndex(e_ComponentKind_Idle);
                pNpc->SendGameplayMessage(e_MsgBrainSwitch, &nIdle, 4);
            }
            return;
        }
        // The root motion is followed only when the kind has a mover animation: without one the character
        // stays where it stood.
        if (MoverOf(m_nKind) >= 0 && m_Mover.GetInstance())
        {
            const bool bClimb = m_nKind == SObstacleProbe::e_PassClimb;
            // Both vault kinds use the barrier window; only the climb has its own.
            const float e = BlendFraction(m_fElapsed, bClimb ? m_Desc.fClimbWindowStart : m_Desc.fBarrierWindowStart,
                                          bClimb ? m_Desc.fClimbWindowEnd : m_Desc.fBarrierWindowEnd);
            // Before the window opens the position is not touched, so the character stays put
            // while the animation starts.
            if (e > 0.0f)
            {
                const SVec3 m = m_Mover.GetPosition();
                // Moves from the fixed start towards the mover's current position, not from last
                // frame's result. With a start of 0, a mover at 80 and e at 0.5 the result is 40;
                // at e of 1 the character is exactly on the path.
                float q[3] = {m_aStart[0] + (m.x - m_aStart[0]) * e, m_aStart[1] + (m.y - m_aStart[1]) * e,
                              m_aStart[2] + (m.z - m_aStart[2]) * e};
                // Only the plain vault is levelled to the landing height; a vault that ends in a
                // fall keeps the mover's height.
                if (m_nKind == SObstacleProbe::e_PassVault)
                {
                    const float fLanding = m_Block.probe.fLandingHeight;
                    if (m_fElapsed > m_Desc.fBarrierLandingEnd)
                        q[1] = fLanding;
                    else if (m_fElapsed > m_Desc.fBarrierLandingStart && m_Desc.fBarrierLandingEnd > m_Desc.fBarrierLandingStart)
                        q[1] += (fLanding - q[1]) * (m_fElapsed - m_Desc.fBarrierLandingStart) /
                                (m_Desc.fBarrierLandingEnd - m_Desc.fBarrierLandingStart);
                }
                pNpc->SetPosition(q, true);
            }
        }
        // Kept up to date in the replicated block, so a peer taking over knows how far the pass
        // has got.
        m_Block.fElapsed = m_fElapsed;
    }

    int32_t m_nKind = SObstacleProbe::e_PassNone;
    float m_fTimeLeft = 0.0f;
    SPassObstacleBlock m_Block;

private:

    bool CanPass(CGameEntity_Character& npc) const
    {
        const int32_t nAggro = npc.FindComponentIndex(e_ComponentKind_Aggro);
        const auto* pAggro = nAggro >= 0 ? dynamic_cast<const CGameComponent_AggroInterface*>(npc.GetComponent(nAggro)) : nullptr;
        // Without an aggro component there is no target id to exclude from the probe, and the
        // answer is no.
        if (!pAggro)
            return false;
        SObstacleProbeRequest request;
        npc.GetGameplayPosition(request.aPosition);
        npc.GetGameplayDirection(request.aFacing);
        request.fDistance = m_Desc.fDistObstacle;
        request.nIgnoreId = pAggro->GetTargetId(); // the target itself is never vaulted
        // A local probe, so a question leaves m_Block and any pass in progress unchanged.
        SObstacleProbe probe;
        ProbeObstacle(&probe, request);
        return probe.nPass != SObstacleProbe::e_PassNone;
    }

    int32_t AnimOf(int32_t nKind) const
    {
        // Any kind other than climb or vault gets the fall animation, including none, so callers
        // have to rule out none themselves.
        return nKind == SObstacleProbe::e_PassClimb ? m_Desc.nAnimClimb
               : nKind == SObstacleProbe::e_PassVault ? m_Desc.nAnimBarrier
                                                      : m_Desc.nAnimBarrierFall;
    }
    int32_t MoverOf(int32_t nKind) const
    {
        return nKind == SObstacleProbe::e_PassClimb ? m_Desc.nAnimClimbMover
               : nKind == SObstacleProbe::e_PassVault ? m_Desc.nAnimBarrierMover
               : nKind == SObstacleProbe::e_PassVaultFall ? m_Desc.nAnimBarrierFallMover
                                                          : -1;
    }
    // The pass's length: its animation's, or the end of its blend window when the animation is not loaded.
    float LengthOf(CGameEntity_Character& npc, int32_t nKind) const
    {
        const CAnimPlayer* pPlayer = npc.GetAnimationBank();
        float f = pPlayer ? pPlayer->GetAnimLength(AnimOf(nKind)) : 0.0f;
        // The mover's length is the second choice, tried when the animation bank gives no positive
        // length.
        if (!(f > 0.0f) && MoverOf(nKind) >= 0)
            f = m_Mover.GetAnimLength(MoverOf(nKind));
        // Last resort, so a pass does not end up with no length when its window end is positive: a
        // climb with the default window lasts 0.3 seconds.
        if (!(f > 0.0f))
            f = nKind == SObstacleProbe::e_PassClimb ? m_Desc.fClimbWindowEnd : m_Desc.fBarrierWindowEnd;
        return f;
    }

    // The character stands on the aligned start facing the obstacle while the mover animation starts there,
    // then goes back to where it stood.
    void StartMoverFrom(CGameEntity_Character& npc, const float* p, const float* f)
    {
        // Needs m_Block.probe and m_nKind to be set already: the first gives the aligned start,
        // the second selects the mover.
        npc.SetPosition(m_Block.probe.aStart, false);
        npc.SetDirection(m_Block.probe.aFacing);
        if (MoverOf(m_nKind) >= 0)
            m_Mover.StartNpc(npc, MoverOf(m_nKind), 1.0f);
        // Without this the character would jump to the aligned start, and the blend in Update
        // would have no distance to cover smoothly. The facing is put back too, and Update does
        // not change it.
        npc.SetPosition(p, false);
        npc.SetDirection(f);
    }

    void StartPassObstacle()
    {
        CGameEntity_Character* pNpc = Npc();
        if (!pNpc)
            return;
        // A block flagged earlier must not be resumed over the pass that starts here.
        m_bReceived = false;
        // Read before StartMoverFrom moves the character, because these values are both what it
        // restores and where the blend begins.
        float p[3], f[3];
        pNpc->GetGameplayPosition(p);
        pNpc->GetGameplayDirection(f);
        SObstacleProbeRequest request;
        std::memcpy(request.aPosition, p, sizeof(p));
        std::memcpy(request.aFacing, f, sizeof(f));
        request.fDistance = m_Desc.fDistObstacle;
        // Writes straight into the replicated block, so the probe result this peer acts on is the
        // one the others receive.
        ProbeObstacle(&m_Block.probe, request);
        m_nKind = m_Block.probe.nPass;
        m_Block.fElapsed = 0.0f;
        // Nothing to pass: goes idle at once, without starting a mover. The zero time left makes a
        // further Update take its ending branch too.
        if (m_nKind == SObstacleProbe::e_PassNone)
        {
            m_fTimeLeft = 0.0f;
            int32_t nIdle = pNpc->FindComponentIndex(e_ComponentKind_Idle);
            pNpc->SendGameplayMessage(e_MsgBrainSwitch, &nIdle, 4);
            return;
        }
        m_fTimeLeft = LengthOf(*pNpc, m_nKind);
        StartMoverFrom(*pNpc, p, f);
        std::memcpy(m_aStart, p, sizeof(p));
        m_fElapsed = 0.0f;
    }

    // A peer takes over a pass in progress.
    void ResumePassObstacle(CGameEntity_Character& npc)
    {
        m_bReceived = false;
        // The block's time is already old on arrival, so the interpolation time is added to catch
        // up.
        m_fElapsed = m_Block.fElapsed + CEntityDataManager::GetInterpolationTime();
        m_nKind = m_Block.probe.nPass;
        float p[3], f[3];
        npc.GetGameplayPosition(p);
        npc.GetGameplayDirection(f);
        StartMoverFrom(npc, p, f);
        // With a length of 1.5, a sent time of 0.4 and 0.1 of interpolation, 1.0 second is left. A
        // result of zero or less makes Update finish the pass straight away.
        m_fTimeLeft = LengthOf(npc, m_nKind) - m_fElapsed;
        // The blend starts from where this peer has the character. If the window is already over,
        // the fraction is 1 and the next move puts it on the path.
        std::memcpy(m_aStart, p, sizeof(p));
        // StartMoverFrom began the mover at its beginning, so it is moved forward to the same
        // point as the clock.
        if (m_fTimeLeft > 0.0f && MoverOf(m_nKind) >= 0)
            m_Mover.SetTime(m_fElapsed);
    }

    const SPassObstacleDesc& m_Desc;
    float m_fElapsed = 0.0f;
    float m_aStart[3] = {0, 0, 0};
    bool m_bReceived = false;
};

class CGameComponent_Npc_PassObstacle::CDrawClass : public CGC_DrawInterface
{
public:
    explicit CDrawClass(const SPassObstacleDesc& desc) : m_Desc(desc) { SetNetworkRecord(&m_Block); }

    void Enter() override
    {
        auto* pNpc = dynamic_cast<CGameEntity_Character*>(m_pEntity);
        CAnimPlayer* pPlayer = pNpc ? pNpc->GetAnimationBank() : nullptr;
        const int32_t nKind = m_Block.probe.nPass;
        // None has to be turned away here, because the selection below would otherwise give it the
        // fall animation.
        if (!pPlayer || nKind == SObstacleProbe::e_PassNone)
            return;
        // Must match AnimOf in the gameplay half, which takes the pass length from the same
        // animation.
        const int32_t nAnim = nKind == SObstacleProbe::e_PassClimb ? m_Desc.nAnimClimb
                              : nKind == SObstacleProbe::e_PassVault ? m_Desc.nAnimBarrier
                                                                     : m_Desc.nAnimBarrierFall;
        pPlayer->Play(nAnim, 1.0f, 0, -1, 1.0f);
    }

    SPassObstacleBlock m_Block;

private:
    const SPassObstacleDesc& m_Desc;
};

// The base class first gets null halves, because m_Desc does not exist yet at that point. The
// halves created in the body hold references to it and read it throughout their lives.
CGameComponent_Npc_PassObstacle::CGameComponent_Npc_PassObstacle(SNpcParams params)
    : CGameComponent(e_ComponentKind_PassObstacle, nullptr, nullptr), CNpcComponentRecord("CGameComponent_Npc_PassObstacle", std::move(params))
{
    m_Desc = SPassObstacleDesc::FromParams(GetParams());
    m_pGameplay = new CGameplayClass(m_Desc);
    m_pDraw = new CDrawClass(m_Desc);
}

int32_t CGameComponent_Npc_PassObstacle::GetPassKind() const
{
    return static_cast<const CGameplayClass*>(GetGameplay())->m_nKind;
}

float CGameComponent_Npc_PassObstacle::GetTimeLeft() const
{
    return static_cast<const CGameplayClass*>(GetGameplay())->m_fTimeLeft;
}

const SPassObstacleBlock& CGameComponent_Npc_PassObstacle::GetBlock() const
{
    // A reference to the live block, whose elapsed time changes as the pass runs; copy it to keep
    // a snapshot.
    return static_cast<const CGameplayClass*>(GetGameplay())->m_Block;
}
