/*
 * Keeps an NPC standing in one looped animation until it may fight. A wait received by message is
 * parked in m_fPending and takes effect only at the next Enter, so it must be sent before the
 * brain switches here. Update first tries to move the NPC off another character, then counts the
 * wait down, and only after that looks for a target and asks the brain for the attack chooser. The
 * presentation half works on its own: it restarts the loop when the character stands still and
 * tells others which animation that is.
 */
#include "game/npc/behaviours/NpcIdle.h"

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/math/Random.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/level/GroundHeight.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/SpawnPosition.h"
#include "game/npc/movement/WalkRun.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "game/npc/perception/NpcAggroInterface.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kMsgBehaviourName = 15;
constexpr int32_t kDrawVelocity = 109;
constexpr float kStandingSpeed = 1.0f;
constexpr float kPlacementDelay = 0.1f;  // seconds after Enter before the crowd check
constexpr float kPlacementRetry = 0.2f;
constexpr float kPlacementWindow = 2.0f; // seconds after the reset when it may step off
constexpr float kCrowdDistance = 10.0f;
constexpr float kStepOffRadius = 150.0f;
constexpr float kGroundProbe = 200.0f;
} // namespace

class CGameComponent_Static::CGameplayClass : public CGC_GameplayInterface
{
public:
    void Reset() override
    {
        m_bPlaced = 0;
        m_fPending = 0.0f;
        m_fIdleLeft = 0.0f;
    }
    void Enter() override
    {
        if (CGameEntity* pEntity = GetEntity())
            pEntity->SendGameplayMessage(e_MsgMoveStop, nullptr, 0);
        // The parked wait is used up: after a message of 3 seconds this Enter idles for 3, and the
        // next one without a message starts at 0.
        m_fIdleLeft = m_fPending;
        m_fPending = 0.0f;
        m_fPlacement = kPlacementDelay;
    }
    void Update() override
    {
        CGameEntity* pEntity = GetEntity();
        if (!pEntity)
            return;
        // Runs before the wait is tested, so an NPC told to stay idle still steps off a crowded
        // spot.
        SeparateFromCrowd(*pEntity);
        // Keeps falling below zero after the wait is over, which is harmless to the test below but
        // visible through GetIdleLeft.
        m_fIdleLeft -= GetGameFrameTime();
        if (m_fIdleLeft > 0.0f)
            return;
        const auto* pAggro =
            dynamic_cast<const CGameComponent_AggroInterface*>(pEntity->GetComponent(pEntity->FindComponentIndex(e_ComponentKind_Aggro)));
        int32_t nChooser = pEntity->FindComponentIndex(e_ComponentKind_AttackChoice);
        if (pAggro && pAggro->GetTargetId() >= 0 && nChooser >= 0)
            pEntity->SendGameplayMessage(e_MsgBrainSwitch, &nChooser, 4);
    }
    // A wait that is not finite is ignored, since an infinite one would never run out. The name is
    // given only by the active behaviour and needs a buffer of more than 7 bytes: 6 letters and
    // the terminator are copied.
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId == e_MsgBrainIdleWait && pPayload && nLength >= 4)
        {
            float f;
            std::memcpy(&f, pPayload, 4);
            if (std::isfinite(f))
                m_fPending = f;
        }
        else if (nId == kMsgBehaviourName && pPayload && nLength > 7)
            if (auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
                pCharacter && pCharacter->IsActiveBehaviour(this))
                std::memcpy(pPayload, "STATIC", 7);
    }
    float m_fPending = 0.0f;
    float m_fIdleLeft = 0.0f;

private:
    // Right after it was placed, an NPC standing on another character steps off it, once.
    void SeparateFromCrowd(CGameEntity& entity)
    {
        auto* pCharacter = dynamic_cast<CCharacterMessage*>(&entity);
        // Both clocks matter: the attempt must come within 2 seconds of the entity's reset, and
        // m_fPlacement delays it by 0.1 seconds after Enter.
        if (m_bPlaced || !pCharacter || GetEngineClockTime() - entity.GetResetTime() > kPlacementWindow)
            return;
        m_fPlacement -= GetGameFrameTime();
        if (m_fPlacement > 0.0f)
            return;
        // Marked before the search, so a failed attempt is not repeated until the next Reset.
        m_bPlaced = 1;
        m_fPlacement += kPlacementRetry;
        float a[3];
        pCharacter->GetPosition(a);
        bool bNear = false;
        for (int32_t i = 0; i < CCharacterMessage::GetListedCount() && i < kFreeSpawnMaxCharacters && !bNear; ++i)
            if (CCharacterMessage* p = CCharacterMessage::GetListedCharacter(i); p && p != pCharacter)
            {
                float b[3];
                p->GetPosition(b);
                // Only the horizontal distance counts, against 10 squared: offsets of 6 and 7 give
                // 85 and are near, 6 and 8 give 100 and are not.
                bNear = (b[0] - a[0]) * (b[0] - a[0]) + (b[2] - a[2]) * (b[2] - a[2]) < kCrowdDistance * kCrowdDistance;
            }
        SVec3 vFree;
        if (!bNear || !TryFindFreeSpawnPosition(&vFree, SVec3(a[0], a[1], a[2]), kStepOffRadius, nullptr))
            return;
        // The probe starts 200 above the free point, so ground somewhat higher than the NPC is
        // found too. With no ground found, the point keeps its height.
        if (float fGround = 0.0f; FindGroundHeightUnder(SVec3(vFree.x, vFree.y + kGroundProbe, vFree.z), &fGround))
            vFree.y = fGround;
        const float afAt[3] = {vFree.x, vFree.y, vFree.z};
        pCharacter->SetPosition(afAt, true);
    }

    float m_fPlacement = kPlacementDelay;
    uint8_t m_bPlaced = 0;
};

class CGameComponent_Static::CDrawClass : public CGC_DrawInterface
{
public:
    explicit CDrawClass(int32_t nAnim) : m_nAnim(nAnim) {}
    void Enter() override { Loop(); }
    // Back to the idle loop once the character stands still (a walk that ended leaves its gait playing).
    void Update() override
    {
        CGameEntity* pEntity = GetEntity();
        if (!pEntity)
            return;
        // Preset to zero, so an unanswered velocity query counts as standing still.
        float v[3] = {0, 0, 0};
        pEntity->SendDrawMessage(kDrawVelocity, v, 12);
        if (v[0] * v[0] + v[2] * v[2] < kStandingSpeed * kStandingSpeed)
            Loop();
    }
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        // This is the answer the follow behaviour asks for when it is entered.
        if (nId == e_DrawMeshIdleAnim && pPayload && nLength >= 4)
            std::memcpy(pPayload, &m_nAnim, 4);
    }

private:
    void Loop()
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        CAnimPlayer* pPlayer = pCharacter ? pCharacter->GetAnimationBank() : nullptr;
        // Leaving a running loop alone matters because Update calls this in each frame the
        // character stands.
        if (!pPlayer || pPlayer->GetCurrentAnim(0) == m_nAnim)
            return;
        pPlayer->PlayLoop(m_nAnim, 1.0f, 0, 0, 1.0f);
        // A random starting point keeps NPCs with the same animation from moving in step.
        pPlayer->SetProgress(RandomFloat(), 0);
    }
    int32_t m_nAnim;
};

// "anim" is read before params is moved, because the CGameComponent base is initialised first.
CGameComponent_Static::CGameComponent_Static(SNpcParams params)
    : CGameComponent(e_ComponentKind_Idle, new CGameplayClass, new CDrawClass(params.Int("anim"))),
      CNpcComponentRecord("CGameComponent_Static", std::move(params))
{
}

float CGameComponent_Static::GetIdleLeft() const
{
    return static_cast<const CGameplayClass*>(m_pGameplay)->m_fIdleLeft;
}
