/*
 * Fills a light meter while a lamp shines on the NPC and, when it is full, adds aggro for that
 * player and switches the brain to a drawn attack. Its work is done in Update, beside whatever
 * behaviour is active, and not on an enter as in the other choosers. IsLitByPlayer stores the
 * player it found and LaunchLightAttack uses it, so the test has to run first in the same frame.
 * The entries serve twice: for the draw, and to recognise a light attack already running.
 */
#include "game/npc/attacks/AttackInLight.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/foundation/math/Random.h"
#include "game/data/config/TuningFile.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/SessionPlayers.h"
#include "game/fx/weather/DayNightCycle.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/npc/brain/NpcBrain.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/perception/NpcPerception.h"

class CGameComponent_LaunchAttackInLight::CGameplayClass : public CGC_GameplayInterface
{
public:
    explicit CGameplayClass(const CGameComponent_LaunchAttackInLight& owner) : m_Owner(owner) {}

    void Reset() override
    {
        m_fLight = 0.0f;
        m_nPlayer = -1;
    }

    void Update() override
    {
        auto* pNpc = dynamic_cast<CGameEntity_Character*>(m_pEntity);
        if (!pNpc || !pNpc->IsSimulatedHere())
            return;
        // Stays -1 when no behaviour is active. The return below leaves the meter as it is: 0.5 at
        // the start of an idle is still 0.5 after it.
        int32_t nActive = -1;
        pNpc->SendGameplayMessage(e_MsgBrainActive, &nActive, 4);
        if (nActive >= 0)
        {
            const CGameComponent* pActive = pNpc->GetComponent(nActive);
            if (!pActive || pActive->GetKind() != e_ComponentKind_Attack || IsLightAttack(nActive))
                return;
        }
        const float dt = GetGameFrameTime();
        if (IsLitByPlayer(*pNpc, kRange))
        {
            // At 0.0625 s a frame this adds 0.25, so from an empty meter the fourth lit frame
            // launches the attack.
            m_fLight += kBuildRate * dt;
            if (m_fLight >= 1.0f)
            {
                m_fLight = 0.0f;
                LaunchLightAttack(*pNpc);
            }
        }
        else
            m_fLight = std::max(0.0f, m_fLight - kBuildRate * dt);
    }

    float m_fLight = 0.0f;
    int32_t m_nPlayer = -1;

private:
    bool IsLightAttack(int32_t nComponent) const
    {
        for (const SAttackChoiceEntry& e : m_Owner.GetEntries())
            if (e.nComponent == nComponent)
                return true;
        return false;
    }

    bool IsLitByPlayer(CGameEntity_Character& npc, float r)
    {
        // Cleared first, so each early return leaves no player behind.
        m_nPlayer = -1;
        const CDayNightCycle* pCycle = CDayNightCycle::Get();
        const ISessionPlayers* pPlayers = GetSessionPlayers();
        if (!pCycle || !pCycle->IsNight() || !pPlayers)
            return false;
        float n[3], f[3];
        npc.GetGameplayPosition(n);
        npc.GetGameplayDirection(f);
        // Starting from the squared range makes one comparison do both the range test and the
        // search for the nearest player.
        float fBest = r * r;
        for (int32_t i = 0; i < pPlayers->GetPlayerCount(); ++i)
        {
            CGameEntity* pPlayer = pPlayers->GetPlayer(i);
            auto* pCharacter = dynamic_cast<CCharacterMessage*>(pPlayer);
            if (!pCharacter || !pPlayers->IsLampOn(pPlayer))
                continue;
            float p[3], d[3];
            pCharacter->GetPosition(p);
            pCharacter->GetDirection(d);
            const float v[3] = {n[0] - p[0], n[1] - p[1], n[2] - p[2]};
            const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            // With d of length 1 this is the cosine between the player's facing and the line to
            // the NPC. An NPC 100 ahead and 100 aside gives 0.707 and fails; 100 ahead and 50
            // aside gives 0.894 and passes. The negated first test drops a zero distance before
            // the division.
            if (!(l > 0.0f) || !((d[0] * v[0] + d[1] * v[1] + d[2] * v[2]) / l > kLampCosine))
                continue;
            // -v points from the NPC to the player, so a positive product means the player is in
            // the half-space the NPC faces.
            if (m_Owner.IsFrontLightOnly() && !(f[0] * -v[0] + f[1] * -v[1] + f[2] * -v[2] > 0.0f))
                continue;
            const float d2 = v[0] * v[0] + v[2] * v[2];
            if (d2 < fBest)
            {
                fBest = d2;
                m_nPlayer = pPlayer->GetNetworkId();
            }
        }
        return m_nPlayer >= 0;
    }

    void LaunchLightAttack(CGameEntity_Character& npc)
    {
        struct
        {
            int32_t nId;
            float fAmount;
            uint8_t bSticky;
            uint8_t aPad[3];
        } aggro = {m_nPlayer, CFileVar::GetValue(CGameComponent_Aggro_SimpleCone::kAlertAggroVar), 0, {}};
        static_assert(sizeof(aggro) == 12);
        // Sent before the switch, so the aggro message is out when the attack is entered; without
        // entries it is the only effect.
        npc.SendGameplayMessage(e_MsgAggroAdd, &aggro, 12);
        const std::vector<SAttackChoiceEntry>& entries = m_Owner.GetEntries();
        if (entries.empty())
            return;
        float fTotal = 0.0f;
        for (const SAttackChoiceEntry& e : entries)
            fTotal += e.fWeight;
        // Same draw as PickWeighted: weights 1 and 3 with r = 2 leave 1 after the first, and 3 > 1
        // picks the second.
        float r = RandomFloat() * fTotal;
        for (const SAttackChoiceEntry& e : entries)
        {
            if (e.fWeight > r)
            {
                int32_t nIndex = e.nComponent;
                npc.SendGameplayMessage(e_MsgBrainSwitch, &nIndex, 4);
                return;
            }
            r -= e.fWeight;
        }
    }

    const CGameComponent_LaunchAttackInLight& m_Owner;
};

CGameComponent_LaunchAttackInLight::CGameComponent_LaunchAttackInLight(SNpcParams params)
    : CNpcAttackChooser(43, "CGameComponent_LaunchAttackInLight", std::move(params), kMaxAttacks, nullptr)
{
    m_bFrontOnly = GetParams().Int("frontLightOnly", 1) != 0;
    m_pGameplay = new CGameplayClass(*this);
}

float CGameComponent_LaunchAttackInLight::GetLight() const { return static_cast<const CGameplayClass*>(GetGameplay())->m_fLight; }
int32_t CGameComponent_LaunchAttackInLight::GetLightingPlayer() const { return static_cast<const CGameplayClass*>(GetGameplay())->m_nPlayer; }
