#pragma once
// Hit immunity and bleeding, two small components the NPC description adds to its characters.
//
// CNpcCOmponent_ImmuneHit ("Immune", kind 42, gameplay half only): hits of its kind ("ACID" 32, "GLUE"
// 33) lose their damage, stopping power and penetration before they are applied (message 19), so the
// components after it (the armour among them) see a harmless hit. One per "Immune" element.
//
// CGameComponent_Bleeding ("Bleeding", kind 43): once hurt, the NPC leaves a trail of blood decals as it
// moves: the first after 300 to 600 units, each later one after 420 to 840 (event 7, SBloodDropEvent,
// drawn by the presentation half). A peer taking over a wounded NPC bleeds at once. Main thread.
#include <cstdint>
#include <vector>

#include "engine/foundation/io/LittleEndianReader.h"
#include "game/entities/entity/GameComponent.h"
#include "game/npc/description/NpcComponentRecord.h"

class CNpcCOmponent_ImmuneHit : public CGameComponent, public CNpcComponentRecord
{
public:
    class CGameplayClass;
    explicit CNpcCOmponent_ImmuneHit(SNpcParams params);
    int32_t GetHitKind() const { return m_nHitKind; }

private:
    int32_t m_nHitKind; // the hit kind it cancels
};

// Event 7's payload, 51 bytes in this order.
struct SBloodDropEvent
{
    static constexpr uint16_t kId = 7;
    static constexpr int32_t kBytes = 51;
    static constexpr const char* kName = "SBloodDropEvent";
    float fLife = 100.0f;     // seconds
    float fFadeLength = 1.0f;
    float fFadeStart = 0.0f;
    uint8_t bThird = 1;
    uint8_t bSecond = 0;
    uint8_t bFirst = 1;
    float fSize = 10.0f;
    int32_t nTexture = 0x1000E; // packed resource id, 0x1000E to 0x10011
    float fRotation = 0.0f;
    float aDirection[3] = {0, -1, 0};
    float aPoint[3] = {0, 0, 0};
    void Read(LittleEndian::CReader& in);
    void Write(std::vector<uint8_t>& out) const;
};

class CGameComponent_Bleeding : public CGameComponent, public CNpcComponentRecord
{
public:
    static constexpr float kFirstDropMin = 300.0f;  // units of movement, + up to as much again
    static constexpr float kNextDropMin = 420.0f;
    class CGameplayClass;
    class CDrawClass;
    explicit CGameComponent_Bleeding(SNpcParams params);
    bool IsBleeding() const;
    // The drop record for a character standing at p (the random draws in their order).
    static SBloodDropEvent MakeDrop(const float* p);
};
