// The damage overlay of a character (CGameComponent_DrawInfos, declared with the character's fixed
// components in game/npc/character/NpcComponents.h).
#include "game/npc/character/NpcComponents.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/DebugMenu.h"
#include "engine/foundation/debug/Log.h"
#include "game/data/config/GameConfig.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/presentation/ScreenOverlay.h"
#include "engine/foundation/resources/FontIds.h"

namespace
{
// Event 335: the damage of a hit, for the attacker's overlay.
struct SDamageOverlayEvent
{
    static constexpr uint16_t kId = CGameComponent_DrawInfos::kEventDamage;
    // One flag byte, a four-byte float and a four-byte id make 9. In memory the struct is padded
    // to more, so the fields go out one by one instead of as a block copy.
    static constexpr int32_t kBytes = 9;
    static constexpr const char* kName = "DrawInfos";
    uint8_t bCritical = 0;
    float fDamage = 0.0f;
    int32_t nAttacker = -1;
    void Read(LittleEndian::CReader& in)
    {
        // Commas evaluate left to right, so this order is the wire order and must match Write.
        NetworkRecord::Get(in, bCritical), NetworkRecord::Get(in, fDamage), NetworkRecord::Get(in, nAttacker);
    }
    void Write(std::vector<uint8_t>& out) const
    {
        NetworkRecord::Put(out, bCritical), NetworkRecord::Put(out, fDamage), NetworkRecord::Put(out, nAttacker);
    }
};
} // namespace

// The sending half: a hit on this entity becomes a console line and, when somebody else dealt it,
// event 335. CDraw receives that event and fills the ring that Update draws.
class CGameComponent_DrawInfos::CGameplay : public CGC_GameplayInterface
{
public:
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override
    {
        // A missing or short payload is not reported, but the message still goes on to the base
        // class below.
        if ((nId == e_MsgLifeDamaged || nId == e_MsgLifeKilled) && pPayload && nLength >= int32_t(sizeof(HitInfo)))
            Report(*static_cast<const HitInfo*>(pPayload));
        CGC_GameplayInterface::HandleMessage(nId, pPayload, nLength, pContinue);
    }

private:
    void Report(const HitInfo& hit) const
    {
        CGameEntity* pEntity = GetEntity();
        if (!pEntity)
            return;
        // The attacker's flag of a hit marks a critical one.
        if (hit.m_bAttackerFlag)
            DebugConsolePrintf(&GetDebugMenu(), "damage %0.1f, stopPower %.1f, CRITIC, penPower %.1f",
                               double(hit.m_fDamage), double(hit.m_fStoppingPower), double(hit.m_fPenetration));
        else
            DebugConsolePrintf(&GetDebugMenu(), "damage %0.1f, stopPower %.1f, penPower %.1f", double(hit.m_fDamage),
                               double(hit.m_fStoppingPower), double(hit.m_fPenetration));
        // A hit without an attacker, or one the entity dealt to itself, ends at the console line
        // and sends nothing.
        if (hit.m_nAttackerId < 0 || hit.m_nAttackerId == pEntity->GetNetworkId())
            return;
        SDamageOverlayEvent event;
        event.bCritical = hit.m_bAttackerFlag ? 1 : 0;
        event.fDamage = hit.m_fDamage;
        event.nAttacker = hit.m_nAttackerId;
        const NetworkRecord::COutgoing out(event);
        // The event goes out under the id of the entity that was hit, so the number appears over
        // it; the attacker travels inside the record.
        CGameEntity::SendNetworkEvent(pEntity->GetNetworkId(), kEventDamage, out.List(), false, false);
    }
};

class CGameComponent_DrawInfos::CDraw : public CGC_DrawInterface
{
public:
    explicit CDraw(CGameComponent_DrawInfos& owner) : m_Owner(owner) {}
    void Reset() override
    {
        // A negative time marks a free slot, which Update skips.
        for (SEntry& entry : m_Owner.m_aRing)
            entry.fTime = -1.0f;
        m_Owner.m_nNext = 0;
    }
    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override
    {
        if (nEventId != kEventDamage)
            return;
        SDamageOverlayEvent event;
        if (!NetworkRecord::ReadExact(pData, nLength, event, SDamageOverlayEvent::kName))
            return;
        if (!std::isfinite(event.fDamage))
            return LogPrintf("DrawInfos: event %d with a non-finite damage dropped\n", int32_t(nEventId));
        // Only the peer that simulates the attacker shows what it dealt.
        const CGameEntityManager* pManager = CGameEntityManager::Get();
        // An attacker that is unknown on this peer gives null, and the damage is then not shown.
        CGameEntity* pAttacker = pManager ? pManager->FindByNetworkId(event.nAttacker) : nullptr;
        if (pAttacker && pAttacker->IsSimulatedHere())
            m_Owner.Add(event.fDamage, event.bCritical != 0);
    }
    void Update() override
    {
        // The switch governs drawing only. Entries are added while it is off, so turning it on
        // shows those that are still young enough.
        const CGameConfig* pConfig = GetGameConfig();
        CGameEntity* pEntity = GetEntity();
        if (!pConfig || !pConfig->m_bDebugDisplaySwitch || !pEntity)
            return;
        SEntityPosition at;
        pEntity->GetPosition(&at);
        const float aPoint[3] = {at.x, at.y + m_Owner.m_fHeight, at.z};
        float x = 0.0f, y = 0.0f;
        // Leaving early loses nothing, since an entry's age comes from the clock and not from
        // counted frames.
        if (!ProjectToDesignScreen(aPoint, &x, &y))
            return;
        const float fNow = GetEngineClockTime();
        // Goes from newest to oldest, so the latest hit sits at the anchor point and older ones
        // are stacked from there. A skipped entry does not move y and leaves no gap.
        for (int32_t n = 0; n < kRingSize; ++n)
        {
            const SEntry* pEntry = m_Owner.GetNewest(n);
            // The negated comparison also rejects an age that is not a number.
            if (!pEntry || pEntry->fTime < 0.0f || !(fNow - pEntry->fTime < kShownSeconds))
                continue;
            const uint32_t nRgb = pEntry->bCritical ? kCriticalRgb : kPlainRgb;
            GlyphCode glyphs[kTextCapacity];
            TextToGlyphs(glyphs, pEntry->szText, kTextCapacity);
            // The fade goes into the top byte of the colour, above the 24 bits of RGB.
            DrawTextAtDesign(x, y, (uint32_t(FadeAlpha(pEntry->fTime, fNow)) << 24) | nRgb, glyphs, kTextSize,
                             e_OverlayAlignCentre, kDefaultFontId);
            y -= kLineStep;
        }
    }

private:
    CGameComponent_DrawInfos& m_Owner;
};

CGameComponent_DrawInfos::CGameComponent_DrawInfos(float fHeight)
    : CGameComponent(e_ComponentKind_Generic, new CGameplay, nullptr), m_fHeight(fHeight)
{
    // The draw half keeps a reference to this component, which owns the ring, so the base receives
    // null and the pointer is set here.
    m_pDraw = new CDraw(*this);
}

void CGameComponent_DrawInfos::Add(float fDamage, bool bCritical)
{
    // Once the ring is full this slot holds the oldest entry, which is overwritten even if it is
    // still on show.
    SEntry& entry = m_aRing[m_nNext];
    // Rounds to a whole number: 12.6 is shown as 13.
    std::snprintf(entry.szText, sizeof(entry.szText), "%0.0f", double(fDamage));
    entry.fTime = GetEngineClockTime();
    entry.bCritical = bCritical ? 1 : 0;
    m_nNext = (m_nNext + 1) % kRingSize;
}

const CGameComponent_DrawInfos::SEntry* CGameComponent_DrawInfos::GetNewest(int32_t n) const
{
    if (n < 0 || n >= kRingSize)
        return nullptr;
    // m_nNext is the slot to be written next, so the newest entry lies one before it. The added 2
    // * kRingSize keeps the left side of % positive: in a ring of 4 with m_nNext at 0, n = 0 gives
    // 7 % 4 = 3.
    return &m_aRing[(m_nNext - 1 - n + 2 * kRingSize) % kRingSize];
}

uint8_t CGameComponent_DrawInfos::FadeAlpha(float fTime, float fNow)
{
    // The remaining lifetime in seconds, held between 0 and 1, is the opacity: full until the last
    // second, then a linear fade. Half a second left gives 127.
    const float f = std::clamp(fTime + kShownSeconds - fNow, 0.0f, 1.0f);
    return uint8_t(255.0f * f);
}
