#include "game/npc/behaviours/NpcIdle.h"

#include "engine/foundation/math/Random.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/session/MainGameValues.h"
#include "game/npc/brain/NpcBrain.h"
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
} // namespace

class CGameComponent_Static::CGameplayClass : public CGC_GameplayInterface
{
public:
    void Enter() override
    {
        m_fIdleLeft = m_fPending;
        m_fPending = 0.0f;
    }
    void Update() override
    {
        CGameEntity* pEntity = GetEntity();
        if (!pEntity)
            return;
        m_fIdleLeft -= GetGameFrameTime();
        if (m_fIdleLeft > 0.0f)
            return;
        const auto* pAggro =
            dynamic_cast<const CGameComponent_AggroInterface*>(pEntity->GetComponent(pEntity->FindComponentIndex(kComponentKindAggro)));
        int32_t nChooser = pEntity->FindComponentIndex(kChooserKind);
        if (pAggro && pAggro->GetTargetId() >= 0 && nChooser >= 0)
            pEntity->SendGameplayMessage(e_MsgBrainSwitch, &nChooser, 4);
    }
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
        float v[3] = {0, 0, 0};
        pEntity->SendDrawMessage(kDrawVelocity, v, 12);
        if (v[0] * v[0] + v[2] * v[2] < kStandingSpeed * kStandingSpeed)
            Loop();
    }
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId == e_DrawMeshIdleAnim && pPayload && nLength >= 4)
            std::memcpy(pPayload, &m_nAnim, 4);
    }

private:
    void Loop()
    {
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        CAnimPlayer* pPlayer = pCharacter ? pCharacter->GetAnimationBank() : nullptr;
        if (!pPlayer || pPlayer->GetCurrentAnim(0) == m_nAnim)
            return;
        pPlayer->PlayLoop(m_nAnim, 1.0f, 0, 0, 1.0f);
        pPlayer->SetProgress(RandomFloat(), 0);
    }
    int32_t m_nAnim;
};

CGameComponent_Static::CGameComponent_Static(SNpcParams params)
    : CGameComponent(kIdleKind, new CGameplayClass, new CDrawClass(params.Int("anim"))),
      CNpcComponentRecord("CGameComponent_Static", std::move(params))
{
}

float CGameComponent_Static::GetIdleLeft() const
{
    return static_cast<const CGameplayClass*>(m_pGameplay)->m_fIdleLeft;
}
