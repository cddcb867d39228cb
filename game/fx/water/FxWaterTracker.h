#pragma once
// The water effects a character leaves while it wades: a plain record each such character embeds and
// updates once a frame. In water it draws a ripple where the character stands (unless it is out of play)
// and, every 100 units it moves, leaves a ripple and a splash of its type (and a splash sound when asked);
// a suspended tracker (a diver under water) makes nothing and, when it comes back, starts counting from
// where the character surfaced. Main thread only.
#include <cstdint>

class CCharacterMessage;

struct CWaterFxTracker
{
    enum EType : int32_t
    {
        e_TypeSmallSplash = 0,
        e_TypeWaterColumn = 1,
        e_TypeBigSplash = 2,
        e_TypeLevelOnly = 3, // measures the water level, no effect
    };
    static constexpr float kRaise = 50.0f;           // the effects' point above the character
    static constexpr float kSplashDistance = 100.0f; // units moved between two splashes
    static constexpr float kRippleSize = 300.0f;
    static constexpr int32_t kFirstSplashSound = 195; // ten sounds
    static constexpr int32_t kSplashSounds = 10;
    static constexpr float kSoundMinDistance = 600.0f;
    static constexpr float kSoundAttenuation = 1.5f;

    CCharacterMessage* m_pOwner;
    float m_vLast[3];        // where the last splash was made
    int32_t m_nType;
    float m_fWaterLevel;     // measured at the owner in the last update, -10000 at first
    int32_t m_nRingTexture;  // -1 for the default
    uint8_t m_bSuspended;
    uint8_t m_bSound;

    // No owner, type 0, water level -10000, default rings, not suspended, silent.
    static void Init(CWaterFxTracker* pTracker);
    // Follows the character from its current position.
    static void Attach(CWaterFxTracker* pTracker, CCharacterMessage* pOwner);
    // Clearing a set flag restarts the splash distance from the owner's current position.
    static void SetSuspended(CWaterFxTracker* pTracker, bool bSuspended);
    static void Update(CWaterFxTracker* pTracker);
};
