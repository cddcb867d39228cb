#pragma once
// The NPC's own sounds (description element "sounds"): where the NPC is simulated, an idle, walk or run sound
// (by what the NPC does now) plays on every peer at random intervals, each drawn between the group's
// minimum and maximum. A group without a first sound id never plays. Main thread only.
#include <cstdint>

#include "game/entities/entity/GameComponent.h"
#include "game/npc/description/NpcComponentParams.h"
#include "game/npc/description/NpcComponentRecord.h"

class CGameComponent_GenericSounds : public CGameComponent, public CNpcComponentRecord
{
public:
    enum EMode : int32_t
    {
        e_ModeNone = 0,
        e_ModeIdle = 1,
        e_ModeWalk = 2,
        e_ModeRun = 3,
    };
    struct SGroup
    {
        int32_t nFirst = -1; // sound ids, -1 when absent
        int32_t nLast = -1;
        float fMin = 0.0f;   // seconds
        float fMax = 0.0f;
    };

    explicit CGameComponent_GenericSounds(SNpcParams params);
    int32_t GetMode() const { return m_nMode; }
    float GetElapsed() const { return m_fElapsed; }
    // The drawn interval of a mode 1-3 (0 for another).
    float GetInterval(int32_t nMode) const;
    // The sound of the last play, -1 before any.
    int32_t GetLastSound() const { return m_nLastSound; }

private:
    class CGameplay;
    int32_t CurrentMode() const;
    void DrawIntervals();
    SGroup m_aGroups[3]; // idle, walk, run
    float m_afIntervals[3] = {0.0f, 0.0f, 0.0f};
    int32_t m_nMode = e_ModeNone;
    float m_fElapsed = 0.0f;
    int32_t m_nLastSound = -1;
};
