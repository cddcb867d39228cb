/*
 * Lets a player finish off an NPC while its animation is inside a set time window. The test
 * component checks the active behaviour, the window and a veto, then offers the move to the local
 * players. The move itself is a behaviour: a start event reaches the peer that simulates the NPC,
 * which fills the block, switches the brain and counts down the length of the NPC's animation
 * before returning to idle. The draw half starts the finisher's part, plays the NPC's animation
 * and turns that animation's event flags into blood, lost body parts, camera shake and the killing
 * blow. Gameplay and draw each register their own SBlock as network record, and the draw half only
 * reads its copy.
 */
#include "game/npc/finishing/FinishMove.h"

#include "engine/foundation/math/Random.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/scene/contact/WorldQuery.h"
#include "engine/scene/world/KelvarWorld.h"
#include "game/data/combat/FinishMoves.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/network/NetworkEntityEvent.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/fx/pools/FxDecal.h"
#include "game/fx/blasts/FxExplosions.h"
#include "game/fx/pools/FxParticles.h"
#include "game/npc/attacks/AttackChoice.h"
#include "game/npc/behaviours/NpcBehaviourGameplay.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/finishing/NpcFinishServices.h"
#include "game/npc/meshes/CriticInfos.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "game/npc/movement/MoverAnim.h"
#include "game/npc/movement/MovementSteps.h"
#include "game/npc/reactions/NpcBlood.h"

#include <cmath>
#include <cstring>

namespace
{
// Added to the height of both ends of the sight segment, so the query runs above the two positions
// and not along the ground.
constexpr float kSightRaiseFinishMove = 20.0f;
constexpr int32_t kDrawLaunchRagdollFinishMove = 112;
// DropDecal adds RandomInt(4) to this, so the blood textures need consecutive ids.
constexpr int32_t kFirstBloodTextureFinishMove = 0x10012;
// Positions in the array of twelve int32 values that an animation event carries. The values must
// match the layout of that payload, so they cannot be reordered freely.
enum EAnimFlagFinishMove : int32_t
{
    e_FlagHead = 0,
    e_FlagLeftArm = 1,
    e_FlagTorsoRight = 2,
    e_FlagRightArm = 3,
    e_FlagTorso = 4,
    e_FlagBloodAtBone = 5,
    e_FlagRagdoll = 6,
    e_FlagBlood = 7,
    e_FlagShake = 8,
    e_FlagKill = 9,
    e_FlagVibrate = 10,
    e_FlagPlantAmmo = 11,
};

// Without a world there is nothing to block the view, so the answer is clear. The query leaves its
// answer in the global WorldQueryResult, which must be read before another query replaces it.
bool SegmentIsClearFinishMove(const float* a, const float* b)
{
    if (!g_pKelvarWorld)
        return true;
    g_pKelvarWorld->QuerySegment(SVec3(a[0], a[1] + kSightRaiseFinishMove, a[2]), SVec3(b[0], b[1] + kSightRaiseFinishMove, b[2]));
    return WorldQueryResult.m_nHitState == e_WorldHit_None;
}

// Null for a negative id or when there is no entity manager, so callers can pass an unset finisher
// id directly.
CGameEntity* FindEntityFinishMove(int32_t nId)
{
    CGameEntityManager* pManager = CGameEntityManager::Get();
    return pManager && nId >= 0 ? pManager->FindByNetworkId(nId) : nullptr;
}

const SFinishMove* FinishRecordFinishMove(int32_t nIndex)
{
    const CFinishMovesXML* pMoves = CFinishMovesXML::Get();
    return pMoves ? pMoves->GetFinishMove(nIndex) : nullptr;
}

// The brain switches by component index, so the idle component is looked up first. An NPC without
// one gets no message and stays in its current behaviour.
void SwitchToIdleFinishMove(CGameEntity& entity)
{
    int32_t nIdle = entity.FindComponentIndex(e_ComponentKind_Idle);
    if (nIdle >= 0)
        entity.SendGameplayMessage(e_MsgBrainSwitch, &nIdle, 4);
}
} // namespace

SFinishMoveDesc SFinishMoveDesc::FromParams(const SNpcParams& p)
{
    SFinishMoveDesc d;
    for (const SNpcParams& w : p.List("anim"))
    {
        if (d.nCount >= kMaxWindows)
            break;
        SFinishWindow& window = d.aWindows[d.nCount++];
        window.nAnim = w.Int("index", -1);
        window.fStart = w.Float("startFinish", -1.0f);
        window.fPerfect = w.Float("perfectFinish", -100.0f);
        window.fEnd = w.Float("endFinish", -1.0f);
    }
    return d;
}

// Both ends of a window count as inside, and the first window that fits decides, even if a later
// one would be perfect. With start 1.0, perfect 1.4 and end 2.0, time 1.2 is inside but too early
// to be perfect, 1.6 is perfect (0.2 in) and 1.9 is inside but too late (0.5 in). *pPerfect is
// left untouched when no window fits.
bool SFinishMoveDesc::IsInFinishWindow(int32_t nAnim, float fTime, bool* pPerfect) const
{
    for (int32_t i = 0; i < nCount; ++i)
    {
        const SFinishWindow& w = aWindows[i];
        if (w.nAnim != nAnim || fTime < w.fStart || fTime > w.fEnd)
            continue;
        // In single precision, as the animation time is kept: + 0.35 still perfect, + 0.36 not.
        const float fInto = fTime - w.fPerfect;
        if (pPerfect)
            *pPerfect = fInto >= 0.0f && fInto <= CNpcComponent_FinishMove_TestActivation::kPerfectWindow + 1e-5f;
        return true;
    }
    return false;
}

// ---- the test ----

bool CNpcComponent_FinishMove_TestActivation::IsInOfferReach(const float* n, const float* p)
{
    // The reach is an upright cylinder: ground distance and height are limited separately.
    // Comparing squares saves the root.
    const float dx = p[0] - n[0], dz = p[2] - n[2];
    return dx * dx + dz * dz <= kOfferReach * kOfferReach && std::fabs(p[1] - n[1]) <= kOfferHeight;
}

// Works out anew on each Update whether the NPC can be finished, and keeps the two results that
// the component's IsPerfect and WasOffered read.
class CNpcComponent_FinishMove_TestActivation::CDrawClass : public CGC_DrawInterface
{
public:
    explicit CDrawClass(const SFinishMoveDesc& desc) : m_Desc(desc) {}

    void Update() override
    {
        // Cleared before the checks, so each early return below leaves the NPC neither perfect nor
        // offered.
        m_bPerfect = 0;
        m_bOffered = 0;
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (!pCharacter)
            return;
        // Stays -1 when no component answers, which ends the test.
        int32_t nActive = -1;
        pCharacter->SendDrawMessage(e_MsgBrainActive, &nActive, 4);
        const CGameComponent* pActive = nActive >= 0 ? pCharacter->GetComponent(nActive) : nullptr;
        if (!pActive || !pActive->GetDraw())
            return;
        // The active behaviour has to agree by setting the byte. One that does not know the
        // message leaves it 0, so a behaviour is not finishable by default.
        uint8_t bCan = 0;
        pActive->GetDraw()->HandleMessage(e_DrawFinishCanStart, &bCan, 1, nullptr);
        if (!bCan)
            return;
        const CAnimPlayer* pAnims = pCharacter->GetAnimationBank();
        bool bPerfect = false;
        if (!pAnims || !m_Desc.IsInFinishWindow(pAnims->GetCurrentAnim(0), pAnims->GetTime(0), &bPerfect))
            return;
        // Stored before the veto, so IsPerfect can be true while WasOffered is false.
        m_bPerfect = bPerfect ? 1 : 0;
        // The reverse of the question above: it starts as allowed, and a component must clear it
        // to forbid the finish.
        uint8_t bAllowed = 1;
        pCharacter->SendDrawMessage(e_DrawFinishVeto, &bAllowed, 1);
        if (!bAllowed)
            return;
        m_bOffered = OfferToLocalPlayers(*pCharacter) ? 1 : 0;
        INpcFinishPlayer* pPlayers = GetNpcFinishPlayer();
        const ISessionPlayers* pSession = GetSessionPlayers();
        // The prompt call is made even when the offer failed; the last argument tells the two
        // cases apart. Only the session's player 0 gets it.
        if (pPlayers && pSession && pSession->GetPlayerCount() > 0 && pSession->GetPlayer(0))
            pPlayers->DrawFinishPrompt(pSession->GetPlayer(0), pCharacter, m_bPerfect != 0, m_bOffered != 0);
    }

    uint8_t m_bPerfect = 0;
    uint8_t m_bOffered = 0;

private:
    bool OfferToLocalPlayers(CGameEntity_Character& npc)
    {
        // The distance test comes first, so the world query is made only for players within reach.
        return OfferFinishToLocalPlayers(npc, m_bPerfect != 0, [](const float* n, const float* p) {
            return IsInOfferReach(n, p) && SegmentIsClearFinishMove(p, n);
        });
    }
    // Refers to the component's own m_Desc, so this object must not outlive the component.
    const SFinishMoveDesc& m_Desc;
};

CNpcComponent_FinishMove_TestActivation::CNpcComponent_FinishMove_TestActivation(SNpcParams params)
    : CGameComponent(e_ComponentKind_Generic, nullptr, nullptr),
      CNpcComponentRecord("CNpcComponent_FinishMove_TestActivation", params), m_Desc(SFinishMoveDesc::FromParams(params))
{
    // Created in the body, when m_Desc is already filled, because the draw half keeps a reference
    // to it.
    m_pDraw = new CDrawClass(m_Desc);
}

bool CNpcComponent_FinishMove_TestActivation::IsPerfect() const
{
    // The cast holds because the constructor puts no other class in m_pDraw.
    return static_cast<const CDrawClass*>(m_pDraw)->m_bPerfect != 0;
}

bool CNpcComponent_FinishMove_TestActivation::WasOffered() const
{
    return static_cast<const CDrawClass*>(m_pDraw)->m_bOffered != 0;
}

// ---- the behaviour ----

class CNpcComponent_FinishMove::CGameplayClass : public CNpcMoverBehaviourGameplay
{
public:
    explicit CGameplayClass(CNpcComponent_FinishMove& owner) : m_Owner(owner) { SetNetworkRecord(&m_Block); }

    void Reset() override
    {
        BindMover();
        m_Block.aStart[0] = m_Block.aStart[1] = m_Block.aStart[2] = 0.0f;
        m_Block.nReserved = 0;
    }

    void Enter() override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (!pCharacter)
            return;
        // Clears any push left from before, so that it does not add to the movement of the mover.
        float* pPush = pCharacter->GetPushVector();
        pPush[0] = pPush[1] = pPush[2] = 0.0f;
        pCharacter->SetDirection(m_aDirection);
        const SFinishMove* pMove = FinishRecordFinishMove(m_Block.nFinishMove);
        const CAnimPlayer* pAnims = pCharacter->GetAnimationBank();
        // The NPC's animation sets how long the behaviour lasts. Without a move record or an
        // animation bank the time is 0, and the first Update goes back to idle.
        m_Block.fRemaining = pMove && pAnims ? pAnims->GetAnimLength(pMove->nAnimZombie) : 0.0f;
        if (pMove)
            m_Mover.StartNpc(*pCharacter, pMove->nAnimMoverZombie, 1.0f);
    }

    void Update() override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (!pCharacter)
            return;
        // The time is taken off before the step: a length of 2.0 with frames of 0.5 gives three
        // mover steps (1.5, 1.0 and 0.5 left), and the fourth frame switches to idle.
        m_Block.fRemaining -= GetGameFrameTime();
        if (m_Block.fRemaining > 0.0f)
        {
            StepByMover();
            return;
        }
        SwitchToIdleFinishMove(*pCharacter);
    }

    void OnNetworkDataReceived() override
    {
        SyncMover();
    }

    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        // Only the peer that simulates the NPC may change its behaviour, so others ignore both
        // events here.
        if (!pCharacter || !pCharacter->IsSimulatedHere())
            return;
        if (nEventId == kEventStart)
            Start(*pCharacter, pData, nLength, CNetworkEntityEvent::GetDeliverySender());
        else if (nEventId == kEventCancel && pCharacter->IsActiveBehaviour(this))
            SwitchToIdleFinishMove(*pCharacter);
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        auto* pCharacter = OpenMessage(nId, pPayload, nLength, kDebugName);
        if (!pCharacter)
            return;
        // While the move runs, other damage is wiped in place before it counts, so the NPC cannot
        // die before the animation's kill event. The finishing blow is let through, and hits
        // without positive damage are left as they are.
        if (nId == e_MsgLifeBeforeDamage && nLength >= int32_t(sizeof(HitInfo)) && pCharacter->IsActiveBehaviour(this))
        {
            HitInfo& hit = *static_cast<HitInfo*>(pPayload);
            if (hit.m_nHitKind != kHitKindFinishingBlow && hit.m_fDamage > 0.0f)
                hit.m_fDamage = hit.m_fStoppingPower = hit.m_fPenetration = 0.0f;
        }
    }

    SBlock m_Block;

private:
    // nSender: the peer that delivered the start (255 when it was not delivered from the network).
    void Start(CGameEntity_Character& npc, const void* pData, int32_t nLength, uint8_t nSender)
    {
        // The default of 1 makes an NPC whose life nobody reports count as alive. The test below
        // is written as a negation so that a NaN is refused too.
        struct
        {
            float fValue = 1.0f;
            uint8_t bFlag = 0;
        } life;
        npc.SendGameplayMessage(e_MsgLifeGet, &life, int32_t(sizeof(life)));
        // A second start during the move is ignored, so it can neither restart the countdown nor
        // replace the finisher.
        if (!(life.fValue > 0.0f) || npc.IsActiveBehaviour(this))
            return;
        SFinishMoveStartEvent start;
        if (!ReadFinishMoveStart(pData, nLength, start, "CNpcComponent_FinishMove"))
            return;
        // An index outside the finish-move table names no move: ignored like a negative one.
        if (start.nFinishMove < 0 || !FinishRecordFinishMove(start.nFinishMove) ||
            !IsSentForPlayer(start.nPlayer, nSender, "CNpcComponent_FinishMove"))
            return;
        // Everything is stored before the brain switch, because Enter reads the move and the
        // direction. The start position is taken here too, before the mover shifts the NPC.
        m_Block.nFinisher = start.nPlayer;
        m_Block.nFinishMove = start.nFinishMove;
        m_Block.bPerfect = start.bPerfect ? 1 : 0;
        std::memcpy(m_aDirection, start.aDirection, sizeof(m_aDirection));
        npc.GetGameplayPosition(m_Block.aStart);
        int32_t nSelf = npc.FindComponent(&m_Owner);
        if (nSelf >= 0)
            npc.SendGameplayMessage(e_MsgBrainSwitch, &nSelf, 4);
    }

    CNpcComponent_FinishMove& m_Owner;
    float m_aDirection[3] = {1.0f, 0.0f, 0.0f};
};

// Shows the move and reacts to its animation events. It does not fill its block itself, so the
// finisher, the move and the start position must be in place before Enter.
class CNpcComponent_FinishMove::CDrawClass : public CGC_DrawInterface
{
public:
    CDrawClass() { SetNetworkRecord(&m_Block); }

    // -100 stands for no animation started by this behaviour.
    void Reset() override { m_nStartedAnim = -100; }

    void Enter() override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (!pCharacter)
            return;
        // The finisher may be gone or unknown here; the NPC then plays its own part alone.
        CGameEntity* pFinisher = FindEntityFinishMove(m_Block.nFinisher);
        if (pFinisher && pFinisher->GetEntityType() >= 0)
            if (INpcFinishPlayer* pPlayers = GetNpcFinishPlayer())
                pPlayers->StartFinishMove(pFinisher, pCharacter, m_Block.nFinishMove, m_Block.aStart);
        const SFinishMove* pMove = FinishRecordFinishMove(m_Block.nFinishMove);
        if (CAnimPlayer* pAnims = pCharacter->GetAnimationBank(); pAnims && pMove)
        {
            pAnims->Play(pMove->nAnimZombie, 1.0f, 0, 0, 1.0f);
            m_nStartedAnim = pMove->nAnimZombie;
        }
    }

    void ProcessNetworkEvent(uint16_t nEventId, const void*, int32_t) override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (nEventId != kEventCancel || !pCharacter)
            return;
        // Freezes the picture at its current frame, but only while the animation started by Enter
        // is still playing, so a later one is not stopped.
        if (CAnimPlayer* pAnims = pCharacter->GetAnimationBank(); pAnims && pAnims->GetCurrentAnim(0) == m_nStartedAnim)
            pAnims->SetSpeed(0.0f, 0);
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        // 48 bytes are the twelve int32 flags; a shorter payload is dropped, as the copy below
        // reads them all.
        if (nId != e_ComponentMessage_AnimEvent8 || !pCharacter || !pPayload || nLength < 48)
            return;
        int32_t f[12];
        std::memcpy(f, pPayload, sizeof(f));
        OnAnimationEvents(*pCharacter, f);
    }

    SBlock m_Block;
    int32_t m_nStartedAnim = -100;

private:
    // Each flag is tested on its own, so one event can trigger several effects at once.
    void OnAnimationEvents(CGameEntity_Character& npc, const int32_t* f)
    {
        float p[3];
        npc.GetPosition(p);
        CGameEntity* pFinisher = FindEntityFinishMove(m_Block.nFinisher);
        const bool bLocalPlayer =
            pFinisher && pFinisher->IsSimulatedHere() && pFinisher->GetEntityType() == kEntityTypePlayer;
        if (f[e_FlagRagdoll])
        {
            SLaunchRecord launch;
            launch.fSpeed = 20.0f;
            launch.fSpread = 0.5f;
            npc.SendDrawMessage(kDrawLaunchRagdollFinishMove, &launch, int32_t(sizeof(launch)));
        }
        // Limited to the simulating peer, so that with several peers showing the animation the
        // blow, the statistic and the hits on neighbours happen once.
        if (f[e_FlagKill] && npc.IsSimulatedHere())
        {
            SendFinishingBlow(npc, m_Block.nFinisher);
            CGameSession::GetShell().IncrementStatistic(kStatFinishMove);
            HitFinishNeighbours(npc, m_Block.nFinisher, m_Block.bPerfect != 0);
        }
        if (f[e_FlagShake])
            StartCameraShakeAt(0, 0.3f, 20.0f, p, 3000.0f);
        if (f[e_FlagVibrate] && bLocalPlayer)
            if (INpcFinishPlayer* pPlayers = GetNpcFinishPlayer())
                pPlayers->Vibrate(pFinisher, 0.0f, 0.5f, 0.07f, 0.01f);
        if (f[e_FlagPlantAmmo] && pFinisher)
            pFinisher->SendGameplayMessage(e_MsgFinisherReacts, nullptr, 0);
        const bool bNpcType = npc.GetEntityType() >= kEntityTypeNpcFirst && npc.GetEntityType() <= kEntityTypeNpcLast;
        if (f[e_FlagBlood] && bNpcType)
            SpawnNpcBloodBurst(npc, kDeathBloodBurstSize, 0);
        // Any of the three flags asks for one burst at the bone that the NPC's draw components
        // report. If none fills in the query, bFound decides that no burst is made.
        if (f[e_FlagHead] || f[e_FlagLeftArm] || f[e_FlagBloodAtBone])
        {
            SBoneQuery bone;
            npc.SendDrawMessage(e_DrawCriticBone, &bone, int32_t(sizeof(bone)));
            CFxParticles* pPool = CFxParticles::GetCurrent();
            if (bone.bFound && pPool)
                pPool->SpawnBurst(bone.aPosition, kDeathBloodBurstSize, 0);
        }
        // One decal per event, however many of these flags are set.
        if (f[e_FlagHead] || f[e_FlagLeftArm] || f[e_FlagBloodAtBone] || (f[e_FlagBlood] && bNpcType))
            DropDecal(npc, pFinisher, p);
        // The body parts that come off.
        static const std::pair<int32_t, int32_t> s_aParts[] = {
            {e_FlagHead, 49}, {e_FlagTorso, 53}, {e_FlagLeftArm, 50}, {e_FlagRightArm, 51}, {e_FlagTorsoRight, 52}};
        // Each flag sends its own message, so several parts can come off in the same event.
        for (const auto& [nFlag, nMessage] : s_aParts)
            if (f[nFlag])
                npc.SendDrawMessage(nMessage, nullptr, 0);
    }

    static void DropDecal(CGameEntity_Character& npc, CGameEntity* pFinisher, const float* p)
    {
        float d[3] = {0.0f, 0.0f, 0.0f};
        // The cast also fails for a null finisher, so a missing one takes the random heading
        // below. With a player, the direction points from the player to the NPC, so the blood
        // lands behind it.
        if (auto* pPlayer = dynamic_cast<CCharacterMessage*>(pFinisher))
        {
            float q[3];
            pPlayer->GetPosition(q);
            d[0] = p[0] - q[0], d[2] = p[2] - q[2];
        }
        else
        {
            const float h = 6.28f * RandomFloat();
            d[0] = std::cos(h), d[2] = std::sin(h);
        }
        const float fH = std::sqrt(d[0] * d[0] + d[2] * d[2]);
        // Player and NPC on the same spot give length 0; skipping the division leaves a direction
        // straight down.
        if (fH > 0.0f)
            d[0] /= fH, d[2] /= fH;
        // Against a horizontal part of length 1 this makes the decal direction steep: the total
        // length is the root of 17, about 4.12, so the result has about 0.24 sideways and 0.97
        // down.
        d[1] = -4.0f;
        const float fN = std::sqrt(d[0] * d[0] + 16.0f + d[2] * d[2]);
        d[0] /= fN, d[1] /= fN, d[2] /= fN;
        const float at[3] = {p[0] + 40.0f * RandomFloat() - 20.0f, p[1], p[2] + 40.0f * RandomFloat() - 20.0f};
        const float fRotation = 4.0f * RandomFloat() - 2.0f;
        const int32_t nTexture = kFirstBloodTextureFinishMove + RandomInt(4);
        // A draw of 0 gives size 56 and a draw of 1 gives 96.
        const float fSize = (70.0f + 50.0f * RandomFloat()) * 0.8f;
        const bool bSecond = RandomInt(2) == 0;
        CFX_Decal::Add(at, d, fRotation, nTexture, fSize, true, bSecond, true, 0.0f, 1.0f, 100.0f);
        (void)npc;
    }
};

CNpcComponent_FinishMove::CNpcComponent_FinishMove(SNpcParams params)
    : CGameComponent(e_ComponentKind_FinishMove, nullptr, nullptr), CNpcComponentRecord("CNpcComponent_FinishMove", params),
      m_Desc(SFinishMoveDesc::FromParams(params))
{
    // The gameplay half needs its owner to find the component's index on the NPC, which the brain
    // switch takes.
    m_pGameplay = new CGameplayClass(*this);
    m_pDraw = new CDrawClass;
}

const CNpcComponent_FinishMove::SBlock& CNpcComponent_FinishMove::GetBlock() const
{
    // This is the gameplay half's block, the one Start fills, not the draw half's copy.
    return static_cast<const CGameplayClass*>(m_pGameplay)->m_Block;
}
