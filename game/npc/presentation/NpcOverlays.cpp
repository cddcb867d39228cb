/*
 * Gives four NPC extras a private draw half each, created in the component's constructor. The draw
 * half works in its update or message handler and leaves its result (glowing, drawn width, drawn
 * count) in the component, where the getters read it. Those results are cleared at the start of an
 * update, so they describe the last update and nothing older. The name arrives by draw message or
 * network event and stays until a reset or the next name. The first component moves a hidden NPC
 * to a far position, and the name and the health bar test for that position before they draw.
 */
#include "game/npc/presentation/NpcOverlays.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/debug/Log.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/material/Semantic.h"
#include "game/entities/entity/ComponentKinds.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/LifeComponent.h"
#include "game/entities/network/EventRecord.h"
#include "game/entities/presentation/ScreenOverlay.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/meshes/NpcMeshes.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/entity/NetworkPosComponent.h"

namespace
{
// Event 282: the name, 64 bytes of text.
struct SNameEvent
{
    // The payload size is tied to the name's capacity, so copying this many bytes from m_szName
    // covers the whole buffer and the receiver can demand this exact length.
    static constexpr int32_t kBytes = CNpcComponent_Special::kNameCapacity;
    uint8_t aName[kBytes] = {};
    void Write(std::vector<uint8_t>& out) const { out.insert(out.end(), aName, aName + kBytes); }
};

// The point raised by the height on the design screen of the first camera; false when it is behind the
// camera or the NPC is hidden far away.
bool ProjectAbove(CGameEntity& entity, float fHeight, float* pX, float* pY)
{
    SEntityPosition at;
    entity.GetPosition(&at);
    const float aPoint[3] = {at.x, at.y + fHeight, at.z};
    // The far test takes the position before it is raised and reads x, y and z as three
    // consecutive floats from the address of x. It comes first, so a hidden NPC is not projected
    // and the outputs stay as they were.
    return !IsNpcFarPosition(&at.x) && ProjectToDesignScreen(aPoint, pX, pY);
}

float LifeValue(CGameEntity& entity, int32_t nMessage)
{
    // The answer is written into this struct: a float, a flag byte and padding make up the 8 bytes
    // passed as the length. The value starts at -1, so a message that gets no answer reads as no
    // life, which Layout refuses.
    struct
    {
        float fValue;
        uint8_t nFlag;
    } value = {-1.0f, 0};
    entity.SendDrawMessage(nMessage, &value, 8);
    return value.fValue;
}
} // namespace

bool IsNpcFarPosition(const float* p)
{
    // The limits are a tenth of kNpcFarPosition, so a far position that was shifted a little still
    // counts. All three axes must pass with their own sign; a point far out on one axis alone does
    // not.
    return p[0] < -1000000.0f && p[1] > 1000000.0f && p[2] < -1000000.0f;
}

// ---------------------------------------------------------------------------------------------------------
// Appear

class CNpcComponent_Appear::CDraw : public CGC_DrawInterface
{
public:
    explicit CDraw(const CNpcComponent_Appear& owner) : m_Owner(owner) {}
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override
    {
        // The displayed position, three floats in 12 bytes, is overwritten in place while a
        // condition fails. The conditions are evaluated again with each such message, so the NPC
        // comes back as soon as they hold. The base handler runs afterwards and gets the changed
        // payload.
        if (nId == e_DrawPosDisplayed && pPayload && nLength == 12 && !m_Owner.ConditionsHold())
            std::memcpy(pPayload, kNpcFarPosition, sizeof(kNpcFarPosition));
        CGC_DrawInterface::HandleMessage(nId, pPayload, nLength, pContinue);
    }

private:
    const CNpcComponent_Appear& m_Owner;
};

CNpcComponent_Appear::CNpcComponent_Appear(SNpcParams params)
    : CGameComponent(e_ComponentKind_Generic, nullptr, nullptr), CNpcComponentRecord("CNpcComponent_Appear", std::move(params))
{
    // The draw half keeps a reference to this component, so it must not be used once the component
    // is gone.
    m_pDraw = new CDraw(*this);
}

bool CNpcComponent_Appear::ConditionsHold() const
{
    // An empty list holds, so an NPC without conditions is not hidden. Entries after the fifth are
    // not evaluated and have no effect.
    const std::vector<CCondition>& conditions = GetParams().conditions;
    for (size_t i = 0; i < conditions.size() && i < size_t(kMaxConditions); ++i)
        if (!conditions[i].Evaluate())
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// GlowDeadBody

class CNpcComponent_GlowDeadBody::CDraw : public CGC_DrawInterface
{
public:
    explicit CDraw(CNpcComponent_GlowDeadBody& owner) : m_Owner(owner) {}
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override
    {
        if (nId == e_ComponentMessage_DrawUpdated)
            Glow();
        CGC_DrawInterface::HandleMessage(nId, pPayload, nLength, pContinue);
    }

private:
    void Glow()
    {
        // Cleared first, because each early return below means that the body does not glow this
        // time.
        m_Owner.m_bGlowing = false;
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (!pCharacter || !pCharacter->IsDead())
            return;
        // Stays at -1 when nothing answers the message, which then counts as a body without loot.
        int32_t nLoot = -1;
        pCharacter->SendDrawMessage(kMessageFirstLoot, &nLoot, int32_t(sizeof(nLoot)));
        if (nLoot == -1)
            return;
        // A missing mesh component, one of another class and one without an instance all end as a
        // null pInstance, which the test below catches.
        const int32_t nMesh = pCharacter->FindComponentIndex(e_ComponentKind_Mesh);
        auto* pMesh = nMesh >= 0 ? dynamic_cast<CGameComponent_MeshInterface*>(pCharacter->GetComponent(nMesh)) : nullptr;
        CMorvaInstance* pInstance = pMesh ? pMesh->GetInstance() : nullptr;
        // A body not posed in this frame (out of view, not animated) is not drawn again from a stale pose.
        if (!pInstance || !HasPoseOfThisFrame(*pInstance))
            return;
        m_Owner.m_bGlowing = true;
        // The mesh's forced refresh under the glow's type: the body is drawn once more as a world item.
        RefreshInstanceSemantic(*pInstance, int32_t(kGlowSemantic));
    }
    CNpcComponent_GlowDeadBody& m_Owner;
};

CNpcComponent_GlowDeadBody::CNpcComponent_GlowDeadBody(SNpcParams params)
    : CGameComponent(e_ComponentKind_Generic, nullptr, nullptr),
      CNpcComponentRecord("CNpcComponent_GlowDeadBody", std::move(params))
{
    m_pDraw = new CDraw(*this);
}

// ---------------------------------------------------------------------------------------------------------
// Special: the name

class CNpcComponent_Special::CDraw : public CGC_DrawInterface
{
public:
    explicit CDraw(CNpcComponent_Special& owner) : m_Owner(owner) {}
    // An empty name is what Update takes as nothing to write.
    void Reset() override { m_Owner.m_szName[0] = '\0'; }
    void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override
    {
        // SetName converts the length to an unsigned size, so a negative one must be stopped here.
        if (nId == CNpcComponent_Special::kMessageName && pPayload && nLength > 0)
            m_Owner.SetName(static_cast<const char*>(pPayload), nLength);
        CGC_DrawInterface::HandleMessage(nId, pPayload, nLength, pContinue);
    }
    void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override
    {
        CGameEntity* pEntity = GetEntity();
        // On a peer that does not simulate the NPC the activation falls through to the id test
        // below and ends there.
        if (nEventId == e_EntityEvent_Activation && pEntity && pEntity->IsSimulatedHere())
        {
            // Every peer is told the name the simulating peer shows.
            SNameEvent event;
            std::memcpy(event.aName, m_Owner.m_szName, sizeof(event.aName));
            const NetworkRecord::COutgoing out(event);
            CGameEntity::SendNetworkEvent(pEntity->GetNetworkId(), kEventName, out.List(), false, false);
            return;
        }
        if (nEventId != kEventName)
            return;
        // The text goes straight from the payload into the name (bounded, terminated there).
        if (!pData || nLength != SNameEvent::kBytes)
        {
            NetworkRecord::RefuseShort("CNpcComponent_Special", nEventId, pData ? nLength : 0, SNameEvent::kBytes);
            return;
        }
        m_Owner.SetName(static_cast<const char*>(pData), nLength);
    }
    void Update() override
    {
        // Set before any return, so a name that is not drawn reports no width.
        m_Owner.m_fDrawnWidth = 0.0f;
        auto* pCharacter = dynamic_cast<CGameEntity_Character*>(GetEntity());
        if (!m_Owner.m_szName[0] || !pCharacter || pCharacter->IsDead())
            return;
        float x = 0.0f, y = 0.0f;
        if (!ProjectAbove(*pCharacter, kNameHeight, &x, &y))
            return;
        // The glyph buffer has the name's own capacity. The width is worked out from where the
        // drawn text ends: with x at 960 and the end at 1020, half the name is 60 units and the
        // whole is 120.
        GlyphCode glyphs[kNameCapacity];
        TextToGlyphs(glyphs, m_Owner.m_szName, kNameCapacity);
        // Centred: it starts half its width left of x and ends half its width right of it.
        m_Owner.m_fDrawnWidth =
            2.0f * (DrawTextAtDesign(x, y, kNameColour, glyphs, kNameSize, e_OverlayAlignCentre, kDefaultFontId) - x);
    }

private:
    CNpcComponent_Special& m_Owner;
};

CNpcComponent_Special::CNpcComponent_Special(SNpcParams params)
    : CGameComponent(e_ComponentKind_Generic, nullptr, nullptr), CNpcComponentRecord("CNpcComponent_Special", std::move(params))
{
    m_pDraw = new CDraw(*this);
}

void CNpcComponent_Special::SetName(const char* pName, int32_t nLength)
{
    // The copy ends at the first zero, at nLength or after 63 characters, whichever comes first.
    // The source therefore needs no terminator: 64 bytes of text without a zero give their first
    // 63. The source must not be null; both callers in the draw half check that.
    const size_t nMax = size_t(kNameCapacity - 1);
    size_t n = 0;
    while (n < nMax && n < size_t(nLength) && pName[n])
        ++n;
    std::memcpy(m_szName, pName, n);
    m_szName[n] = '\0';
}

// ---------------------------------------------------------------------------------------------------------
// Health bar

class CGameComponent_HealthBar::CDraw : public CGC_DrawInterface
{
public:
    explicit CDraw(CGameComponent_HealthBar& owner) : m_Owner(owner) {}
    void Reset() override { m_bShown = true; }
    void Update() override
    {
        m_Owner.m_nDrawn = 0;
        CGameEntity* pEntity = GetEntity();
        if (!m_bShown || !pEntity)
            return;
        const float fMaximum = LifeValue(*pEntity, e_MsgLifeGetMaximum);
        const float fLife = LifeValue(*pEntity, e_MsgLifeGet);
        float x = 0.0f, y = 0.0f;
        SRect aRects[2];
        // The first Layout call, at point 0, just tests the two life values, so an NPC without
        // life is dropped before the projection. The second call fills the rectangles for the real
        // screen point.
        if (!Layout(0.0f, 0.0f, fLife, fMaximum, aRects) || !ProjectAbove(*pEntity, kBarHeight, &x, &y) ||
            !Layout(x, y, fLife, fMaximum, aRects))
            return;
        // The frame stands before the bar in the array, so it is submitted first and the bar after
        // it.
        for (const SRect& r : aRects)
        {
            // Design units become fractions of the screen: with a width of 1920, an edge at 960
            // becomes 0.5. The corners below go round from top left over top right and bottom
            // right to bottom left.
            const float l = r.fLeft / kDesignScreenWidth, t = r.fTop / kDesignScreenHeight;
            const float rr = r.fRight / kDesignScreenWidth, b = r.fBottom / kDesignScreenHeight;
            const SFxScreenCorner aQuad[4] = {{l, t, 0.0f, 0.0f, 0.0f, r.nColour},
                                              {rr, t, 0.0f, 1.0f, 0.0f, r.nColour},
                                              {rr, b, 0.0f, 1.0f, 1.0f, r.nColour},
                                              {l, b, 0.0f, 0.0f, 1.0f, r.nColour}};
            // Counts the quads that were accepted, so the result is 0, 1 or 2.
            if (DrawScreenQuad(aQuad, 0, 0, e_GameLayer_Screen2D, 1, 0))
                ++m_Owner.m_nDrawn;
        }
    }

private:
    CGameComponent_HealthBar& m_Owner;
    bool m_bShown = true;
};

CGameComponent_HealthBar::CGameComponent_HealthBar(SNpcParams params)
    : CGameComponent(e_ComponentKind_Generic, nullptr, nullptr),
      CNpcComponentRecord("CGameComponent_HealthBar", std::move(params))
{
    m_pDraw = new CDraw(*this);
}

bool CGameComponent_HealthBar::Layout(float x, float y, float fLife, float fMaximum, SRect (&aOut)[2])
{
    // The negated comparisons refuse NaN as well as zero and negative values, and they keep the
    // divisor below above zero. The rectangles are left untouched in that case.
    if (!(fLife > 0.0f) || !(fMaximum > 0.0f))
        return false;
    // For the point (960, 540) the frame runs from 910 to 1010 across and from 533 to 547 down.
    aOut[0] = SRect{x - kFrameWidth * 0.5f, y - kFrameHeight * 0.5f, x + kFrameWidth * 0.5f, y + kFrameHeight * 0.5f,
                    kFrameColour};
    // With life 50 of 100 at x = 960 the bar starts at 913 and is 94 * 50 / 100 = 47 units long,
    // so it ends at 960. At full life it ends at 1007, 3 units inside the frame.
    const float fCentre = y - kBarRaise;
    aOut[1] = SRect{x - kBarLeft, fCentre - kBarThickness * 0.5f, x - kBarLeft + kBarLength * fLife / fMaximum,
                    fCentre + kBarThickness * 0.5f, kBarColour};
    return true;
}
