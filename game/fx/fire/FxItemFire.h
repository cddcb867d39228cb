#pragma once
// Burning and smoking world items. SItemFire is the fire at the burning end of the burning item (flame
// sprites with two counter-rotating glows, embers and smoke; weak while its fuel count lies strictly between
// 0 and 25: fewer, dimmer flames, less smoke, more embers). SSmokingTip is the thin smoke and faint glow of a
// smouldering item. Both records belong to their world item's effect record, and the world item manager
// drives them once a frame while it draws the item; what they spawn lives in the particle pool. Timers
// start at zero, so the first call spawns at once. Main thread only.
#include <cstdint>

struct SFxSprite;

struct SItemFire
{
    float m_fEmberTimer = 0.0f;
    float m_fSmokeTimer = 0.0f;
    float m_fFlameTimer = 0.0f;
    float m_fWeak = 0.0f; // 0.0 or 1.0

    static void Update(SItemFire* pFire, const float* pTip, bool bWeak);
    static void EmitFlames(SItemFire* pFire, const float* pTip);
};

struct SSmokingTip
{
    float m_fTimer = 0.0f;

    // Emits only when a sphere of radius 40 around the tip touches a view.
    static void Update(SSmokingTip* pTip, const float* pPoint);
    static void Emit(SSmokingTip* pTip, const float* pPoint);
};

constexpr int32_t kItemFireTexture = 0x10000;
constexpr float kItemFireStep = 0.05f;        // seconds between flame spawns
constexpr float kItemFireGlowTurns = 0.6f;    // turns a second of the glows

// Whether a fuel count makes the fire weak (strictly between 0 and 25).
inline bool IsItemFireWeak(int32_t nCount)
{
    return nCount > 0 && nCount < 25;
}

void DriftUpdate(SFxSprite* pSprite);
void FadingFlameUpdate(SFxSprite* pSprite);
void FireSmokeUpdate(SFxSprite* pSprite);
