/*
 * Scales NPC life in two independent ways. The first component keeps the entity's maximum life at
 * its base times a curve value for the profile level, and sends it only when it changes. The
 * second leaves life alone and reduces incoming damage instead, by player count and difficulty,
 * rewriting the hit in place before it is applied. They meet only through the entity's messages,
 * where the second asks for the current maximum.
 */
#include "game/npc/life/NpcLifeScalers.h"

#include "game/data/characters/GameLevels.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/items/Modifiers.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/session/SessionPlayers.h"

#include <cmath>
#include <cstring>

class CGameComponent_LifeScaler::CDrawClass : public CGC_DrawInterface
{
public:
    explicit CDrawClass(float fBase) : m_fBase(fBase) {}
    // No product was applied yet, so the next Update sends the maximum again even if it is
    // unchanged.
    void Reset() override { m_fApplied = -1.0f; }
    void Update() override
    {
        const CGameDataXML* pData = CGameDataXML::Get();
        const float fFactor = pData ? pData->GetCurve(e_CurveNpcLifeFactor).Evaluate(GetGameLevels().m_nProfileLevel) : 1.0f;
        const float m = fFactor * m_fBase;
        if (m == m_fApplied || !std::isfinite(m))
            return;
        struct
        {
            float fMaximum;
            uint8_t bKeepRatio;
        } payload = {m, 1};
        m_fApplied = m;
        // The 8 bytes are the float, the flag and three bytes of padding.
        if (GetEntity())
            GetEntity()->SendGameplayMessage(e_MsgLifeSetMaximum, &payload, 8);
    }
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId != kMsgLifeScalerBase || !pPayload || nLength < 4)
            return;
        float f;
        std::memcpy(&f, pPayload, 4);
        // Only stores the base; the next Update works out the new maximum and sends it.
        if (std::isfinite(f))
            m_fBase = f;
    }
    float m_fBase;
    float m_fApplied = -1.0f;
};

// "startLife" has to be read before params is moved into the record. Base classes are initialised
// in the order the class declares them, not in the order of this list, so CGameComponent must stay
// declared first.
CGameComponent_LifeScaler::CGameComponent_LifeScaler(SNpcParams params)
    : CGameComponent(e_ComponentKind_Generic, nullptr, new CDrawClass(params.Float("startLife"))),
      CNpcComponentRecord("CGameComponent_LifeScaler", std::move(params))
{
}

float CGameComponent_LifeScaler::GetBaseLife() const
{
    // The cast relies on the constructor having installed a CDrawClass as the draw part.
    return static_cast<const CDrawClass*>(m_pDraw)->m_fBase;
}

float CGameComponent_LifeScaler::GetAppliedMaximum() const
{
    return static_cast<const CDrawClass*>(m_pDraw)->m_fApplied;
}

// ---------------------------------------------------------------------------------------------------------

class CGameComponent_Multiplayer_LifeScaler::CGameplayClass : public CGC_GameplayInterface
{
public:
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if (nId != e_MsgLifeBeforeDamage || !pPayload || nLength < int32_t(sizeof(HitInfo)) || !GetEntity())
            return;
        HitInfo* pHit = static_cast<HitInfo*>(pPayload);
        struct
        {
            float fMaximum;
            uint8_t nFlag;
        } maximum = {-1.0f, 0};
        // The answer is written into the payload during the call. If nobody answers, the maximum
        // stays -1 and ScaleDamage returns the damage unchanged.
        GetEntity()->SendDrawMessage(e_MsgLifeGetMaximum, &maximum, 8);
        const ISessionPlayers* pPlayers = GetSessionPlayers();
        const int32_t n = pPlayers ? pPlayers->GetPlayerCount() : 0;
        const CGameDataXML* pData = CGameDataXML::Get();
        // A difficulty outside the records counts as none: no life per added player, resistance 1.
        const SDifficultyModifiers* pDifficulty = pData ? pData->GetDifficulty(GetGameLevels().m_nDifficulty) : nullptr;
        const float p = pDifficulty ? pDifficulty->fNpcLifePercentPerAdditionalPlayer : 0.0f;
        const float r = pDifficulty ? pDifficulty->fNpcResistanceMultiplier : 1.0f;
        pHit->m_fDamage = ScaleDamage(pHit->m_fDamage, maximum.fMaximum, n, p, r);
    }
};

CGameComponent_Multiplayer_LifeScaler::CGameComponent_Multiplayer_LifeScaler()
    : CGameComponent(e_ComponentKind_Generic, new CGameplayClass, nullptr)
{
}

// Divides the damage by the factor the NPC's life should have grown by. With damage 100, maximum
// 500, 3 players, 50 percent and resistance 1 the divisor is (0.5 * 2 + 1) * 500 = 1000, and 100 /
// 1000 * 500 gives 50, as if life had doubled. The maximum cancels out apart from rounding.
// Unusable input returns the damage as it came.
float CGameComponent_Multiplayer_LifeScaler::ScaleDamage(float fDamage, float fMaximum, int32_t nPlayers,
                                                         float fPercentPerPlayer, float fResistance)
{
    if (nPlayers < 1 || !(fMaximum > 0.0f) || !(fResistance > 0.0f) || !std::isfinite(fMaximum) ||
        !std::isfinite(fPercentPerPlayer) || !std::isfinite(fResistance) || !std::isfinite(fDamage))
        return fDamage;
    const float fDivisor = (fPercentPerPlayer * 0.01f * float(nPlayers - 1) + 1.0f) * fMaximum * fResistance;
    // A negative percentage can bring the divisor to 0 or below: -100 with two players gives 0.
    // Large factors can overflow it.
    if (!(fDivisor > 0.0f) || !std::isfinite(fDivisor))
        return fDamage;
    return fDamage / fDivisor * fMaximum;
}
