#pragma once
// The NPC's presentation extras drawn over the world: CNpcComponent_Appear keeps the NPC far outside the
// level while its "Appear" conditions do not all hold, CNpcComponent_GlowDeadBody makes a dead body glow
// while it still holds loot, CNpcComponent_Special writes the NPC's name above it (the simulating peer sends
// it to every peer, event 282), CGameComponent_HealthBar draws a health bar above it. All are presentation
// halves of kind 43 made from the NPC description. Main thread only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/npc/description/NpcComponentParams.h"
#include "game/npc/description/NpcComponentRecord.h"

class CGameEntity;

// The far position of a hidden NPC, and the test for it.
constexpr float kNpcFarPosition[3] = {-10000000.0f, 10000000.0f, -10000000.0f};
bool IsNpcFarPosition(const float* pPosition3);

class CNpcComponent_Appear : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr int32_t kMaxConditions = 5;
    explicit CNpcComponent_Appear(SNpcParams params);
    // True when every condition holds (in order, stopping at the first that does not).
    bool ConditionsHold() const;

private:
    class CDraw;
};

class CNpcComponent_GlowDeadBody : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr int32_t kMessageFirstLoot = 42; // draw: int32 out, -1 on sending
    static constexpr float kGlowSemantic = 301.0f;
    explicit CNpcComponent_GlowDeadBody(SNpcParams params);
    // The body glowed in the last draw update.
    bool IsGlowing() const { return m_bGlowing; }

private:
    class CDraw;
    bool m_bGlowing = false;
};

class CNpcComponent_Special : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr int32_t kNameCapacity = 64;       // 63 characters and the terminator
    static constexpr int32_t kMessageName = 194;       // draw: text
    static constexpr uint16_t kEventName = 282;        // 64 bytes of text
    static constexpr float kNameHeight = 200.0f;       // units above the NPC
    static constexpr float kNameSize = 30.0f;
    static constexpr uint32_t kNameColour = 0xBEBEBEBEu; // alpha 190, grey 190
    explicit CNpcComponent_Special(SNpcParams params);
    const char* GetName() const { return m_szName; }
    // The name, cut to 63 characters.
    void SetName(const char* pName, int32_t nLength);
    // The width of the name as drawn in the last draw update, in units of the design screen (0 when it
    // was not drawn).
    float GetDrawnWidth() const { return m_fDrawnWidth; }

private:
    class CDraw;
    char m_szName[kNameCapacity] = {};
    float m_fDrawnWidth = 0.0f;
};

class CGameComponent_HealthBar : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr float kBarHeight = 200.0f;      // units above the NPC
    static constexpr float kFrameWidth = 100.0f;     // units of the design screen (1920 x 1080)
    static constexpr float kFrameHeight = 14.0f;
    static constexpr float kBarLength = 94.0f;
    static constexpr float kBarThickness = 8.0f;
    static constexpr float kBarLeft = 47.0f;          // the bar starts this far left of the centre
    static constexpr float kBarRaise = 4.0f;          // and is centred this far above it
    static constexpr uint32_t kFrameColour = 0xD0000000u;
    static constexpr uint32_t kBarColour = 0xD0808000u;
    // A screen rectangle, in units of the design screen.
    struct SRect
    {
        float fLeft, fTop, fRight, fBottom;
        uint32_t nColour;
    };
    explicit CGameComponent_HealthBar(SNpcParams params);
    // The frame and the bar centred on the screen point for that life; false (nothing to draw) unless both
    // values are above 0.
    static bool Layout(float x, float y, float fLife, float fMaximum, SRect (&aOut)[2]);
    // The rectangles drawn in the last draw update (0 when none).
    int32_t GetDrawnCount() const { return m_nDrawn; }

private:
    class CDraw;
    int32_t m_nDrawn = 0;
};
