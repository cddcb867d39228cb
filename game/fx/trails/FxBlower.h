#pragma once
// The blower's gusts: while the player holds the trigger of the blower, SFxBlower::Update throws gusts of
// air along the aimed direction: wide transparent streaks, invisible carriers that shed curling dust and
// disturbances of the volumetric fog. On release every live gust jumps to its fade point, so the air dies
// away at once. The player's visible interface owns one record and updates it every frame while the
// weapon is in hand; the pool particles keep a pointer to its released flag, so the record outlives them
// (the visible interface ends them with ForgetBlower before it goes). Main thread only.
#include <cstdint>

struct SFxParticle;
struct SFxSprite;

struct SFxBlower
{
    static constexpr float kGustPeriod = 0.05f;    // seconds
    static constexpr float kCarrierPeriod = 0.1f;
    static constexpr float kStreakPeriod = 0.1f;
    static constexpr float kGustFadePoint = 0.7f;  // share of the life (gusts and carriers)
    static constexpr float kStreakFadePoint = 0.5f;

    float m_fGustTimer = 0.0f;
    uint8_t m_bReleased = 0;  // 0 while firing, 1 otherwise
    float m_fCarrierTimer = 0.0f;
    float m_fStreakTimer = 0.0f;
    float m_vPosition[3] = {}; // the muzzle of the last update

    void Init();
    // One frame: with bFiring at most one gust, carrier and streak are thrown from P along D; without,
    // the record is released and every live gust fades.
    void Update(const float* P, const float* D, bool bFiring);
    // Every live particle reading this record's released flag ends now (before the record goes).
    void Forget();
};

void UpdateGust(SFxParticle* p);
void UpdateBlowerStreak(SFxParticle* p);
void UpdateBlowerCarrier(SFxSprite* p);
void UpdateCurl(SFxSprite* p);
