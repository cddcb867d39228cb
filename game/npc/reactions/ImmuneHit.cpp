/*
 * Two separate hit components. The immunity half edits the hit record in place while the
 * pre-damage message passes, so later handlers of that message get the zeroed values. Bleeding is
 * a latch plus a distance meter: a damaging hit, or life below maximum when network data arrives,
 * sets the latch and marks a start point. Update then measures from that mark, sends a drop event
 * once the character is far enough away, and moves the mark. The draw half turns each received
 * event into a decal, so the gameplay half never touches the decal pool.
 */
#include "game/npc/reactions/ImmuneHit.h"

#include "engine/foundation/math/Random.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/network/EventRecord.h"
#include "game/fx/pools/FxDecal.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/npc/character/GameEntityCharacter.h"

#include <cmath>

namespace
{
constexpr int32_t kBloodDropTextureFirstBleed = 0x1000E; // four packed ids from here

// On false, pOut3 is left unwritten. A null entity fails both casts and also gives false.
bool CharacterPositionBleed(CGameEntity* pEntity, float* pOut3)
{
    // The simulating peer's own position of an NPC; the shown one of any other character.
    if (auto* pNpc = dynamic_cast<CGameEntity_Character*>(pEntity); pNpc && pNpc->IsSimulatedHere())
    {
        pNpc->GetGameplayPosition(pOut3);
        return true;
    }
    auto* pCharacter = dynamic_cast<CCharacterMessage*>(pEntity);
    if (!pCharacter)
        return false;
    pCharacter->GetPosition(pOut3);
    return true;
}

// {float preset 1.0, byte 0}: the life query's payload.
float AskLifeBleed(CGameEntity& entity, int32_t nMessage)
{
    // The handler answers by overwriting fValue. With no answer the 1.0 stays.
    struct
    {
        float fValue = 1.0f;
        uint8_t bFlag = 0;
    } query;
    entity.SendGameplayMessage(nMessage, &query, int32_t(sizeof(query)));
    return query.fValue;
}
} // namespace

// ---- immunity ----

class CNpcCOmponent_ImmuneHit::CGameplayClass : public CGC_GameplayInterface
{
public:
    explicit CGameplayClass(int32_t nHitKind) : m_nHitKind(nHitKind) {}
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        // The length check must come before the cast, since the payload is then used as a whole
        // HitInfo.
        if (nId != e_MsgLifeBeforeDamage || !pPayload || nLength < int32_t(sizeof(HitInfo)) || !GetEntity() ||
            !GetEntity()->IsSimulatedHere())
            return;
        HitInfo& hit = *static_cast<HitInfo*>(pPayload);
        // Written as a negated comparison so that a NaN damage is skipped too.
        if (!(hit.m_fDamage > 0.0f) || int32_t(hit.m_nHitKind) != m_nHitKind)
            return;
        hit.m_fDamage = 0.0f;
        hit.m_fStoppingPower = 0.0f;
        hit.m_fPenetration = 0.0f;
    }

private:
    const int32_t m_nHitKind;
};

CNpcCOmponent_ImmuneHit::CNpcCOmponent_ImmuneHit(SNpcParams params)
    : CGameComponent(e_ComponentKind_ImmuneHit, nullptr, nullptr), CNpcComponentRecord("CNpcCOmponent_ImmuneHit", params),
      m_nHitKind(GetParams().Int("hitKind", 33))
{
    // The gameplay half keeps its own const copy of the kind, so m_nHitKind has to be initialised
    // first.
    m_pGameplay = new CGameplayClass(m_nHitKind);
}

// ---- bleeding ----

void SBloodDropEvent::Read(LittleEndian::CReader& in)
{
    using NetworkRecord::Get;
    // The flags travel third, second, first. This order must match Write, or the fields after a
    // mismatch shift.
    Get(in, fLife), Get(in, fFadeLength), Get(in, fFadeStart);
    Get(in, bThird), Get(in, bSecond), Get(in, bFirst);
    Get(in, fSize), Get(in, nTexture), Get(in, fRotation);
    Get(in, aDirection), Get(in, aPoint);
}

void SBloodDropEvent::Write(std::vector<uint8_t>& out) const
{
    using NetworkRecord::Put;
    Put(out, fLife), Put(out, fFadeLength), Put(out, fFadeStart);
    Put(out, bThird), Put(out, bSecond), Put(out, bFirst);
    Put(out, fSize), Put(out, nTexture), Put(out, fRotation);
    for (float f : aDirection)
        Put(out, f);
    for (float f : aPoint)
        Put(out, f);
}

// The drop lands 20 to 40 units to a random side of p, at the same height. The random calls run
// angle, reach, flag, size, texture; reordering them changes what a given random sequence
// produces.
SBloodDropEvent CGameComponent_Bleeding::MakeDrop(const float* p)
{
    SBloodDropEvent drop;
    const float h = 6.28f * RandomFloat();
    const float u[3] = {std::cos(h), 0.0f, std::sin(h)};
    const float fReach = 20.0f + 20.0f * RandomFloat();
    for (int k = 0; k < 3; ++k)
        drop.aPoint[k] = p[k] + fReach * u[k];
    // The direction leans outward 1 for every 4 down, scaled to unit length: the root of 1 + 16 is
    // about 4.12, so y is about -0.97.
    const float fN = std::sqrt(u[0] * u[0] + 16.0f + u[2] * u[2]);
    drop.aDirection[0] = u[0] / fN;
    drop.aDirection[1] = -4.0f / fN;
    drop.aDirection[2] = u[2] / fN;
    drop.bSecond = RandomInt(2) == 0 ? 1 : 0;
    drop.fSize = 10.0f + 10.0f * RandomFloat();
    drop.nTexture = kBloodDropTextureFirstBleed + RandomInt(4);
    return drop;
}

class CGameComponent_Bleeding::CGameplayClass : public CGC_GameplayInterface
{
public:
    // The block's value is never used; the bleeding state is rebuilt from life instead.
    CGameplayClass() { SetNetworkData(&m_nReserved, 1); }

    void Reset() override
    {
        m_nReserved = 0;
        m_bBleeding = 0;
        m_aLast[0] = m_aLast[1] = m_aLast[2] = 0.0f;
        // A random value of 0.5 gives 300 + 150 = 450 units.
        m_fNextDrop = kFirstDropMin + kFirstDropMin * RandomFloat();
    }

    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool*) override
    {
        if ((nId != e_MsgLifeDamaged && nId != e_MsgLifeKilled) || m_bBleeding || !pPayload ||
            nLength < int32_t(sizeof(HitInfo)) || !GetEntity() || !GetEntity()->IsSimulatedHere())
            return;
        if (!(static_cast<const HitInfo*>(pPayload)->m_fDamage > 0.0f))
            return;
        // Later hits return early above, so they don't move the mark and delay the next drop.
        m_bBleeding = 1;
        CharacterPositionBleed(GetEntity(), m_aLast);
    }

    void OnNetworkDataReceived() override
    {
        m_nReserved = 0;
        CGameEntity* pEntity = GetEntity();
        if (!pEntity)
            return;
        // Both queries start from 1.0, so if neither is answered the test is false and no bleeding
        // starts.
        if (AskLifeBleed(*pEntity, e_MsgLifeGet) < AskLifeBleed(*pEntity, e_MsgLifeGetMaximum))
            m_bBleeding = 1;
        CharacterPositionBleed(pEntity, m_aLast);
    }

    void Update() override
    {
        float p[3];
        if (!m_bBleeding || !CharacterPositionBleed(GetEntity(), p))
            return;
        const float d[3] = {p[0] - m_aLast[0], p[1] - m_aLast[1], p[2] - m_aLast[2]};
        // Squared straight-line distance from the mark, not path length: with 500 due, pacing
        // within 500 units leaves nothing.
        if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= m_fNextDrop * m_fNextDrop)
            return;
        const SBloodDropEvent drop = MakeDrop(p);
        const NetworkRecord::COutgoing out(drop);
        CGameEntity::SendNetworkEvent(GetEntity()->GetNetworkId(), SBloodDropEvent::kId, out.List(), true, false);
        // The mark is the character's position, not the drop's offset point.
        for (int k = 0; k < 3; ++k)
            m_aLast[k] = p[k];
        m_fNextDrop = kNextDropMin + kNextDropMin * RandomFloat();
    }

    uint8_t m_nReserved = 0; // replicated, carries nothing: always 0
    uint8_t m_bBleeding = 0;
    float m_aLast[3] = {0, 0, 0};
    float m_fNextDrop = kFirstDropMin;
};

class CGameComponent_Bleeding::CDrawClass : public CGC_DrawInterface
{
public:
    CDrawClass() { SetNetworkData(&m_nReserved, 1); }
    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override
    {
        if (nEventId != SBloodDropEvent::kId)
            return;
        SBloodDropEvent drop;
        if (!NetworkRecord::ReadExact(pData, nLength, drop, "CGameComponent_Bleeding"))
            return;
        // Matching length doesn't rule out NaN or infinity, so such a drop is discarded before it
        // reaches the decal pool.
        bool bFinite = std::isfinite(drop.fLife) && std::isfinite(drop.fSize) && std::isfinite(drop.fRotation);
        for (int k = 0; k < 3; ++k)
            bFinite = bFinite && std::isfinite(drop.aPoint[k]) && std::isfinite(drop.aDirection[k]);
        if (!bFinite)
            return;
        CFX_Decal::Add(drop.aPoint, drop.aDirection, drop.fRotation, drop.nTexture, drop.fSize, drop.bFirst != 0,
                       drop.bSecond != 0, drop.bThird != 0, drop.fFadeStart, drop.fFadeLength, drop.fLife);
    }
    uint8_t m_nReserved = 0;
};

CGameComponent_Bleeding::CGameComponent_Bleeding(SNpcParams params)
    : CGameComponent(e_ComponentKind_Generic, nullptr, nullptr), CNpcComponentRecord("CGameComponent_Bleeding", params)
{
    m_pGameplay = new CGameplayClass;
    m_pDraw = new CDrawClass;
}

bool CGameComponent_Bleeding::IsBleeding() const
{
    // The cast relies on the constructor having installed this gameplay class.
    return static_cast<const CGameplayClass*>(m_pGameplay)->m_bBleeding != 0;
}
