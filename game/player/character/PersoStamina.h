#pragma once
// The player's stamina gauge and its progress bar, both made by the player's initialisation and advanced
// each frame by its update, stamina first. Main thread only.
//
// CPersoStamina: the fraction of stamina left (0..1, full at creation). A consumption is charged to the
// frame's pending amount (scaled by StaminaBar and, for an overloaded player, by the weight tuning) and
// taken at the next update; no frame that consumed recovers, nor does the gauge while its recover delay
// (at most 30 s) runs.
//
// CPersoProgressBar: the timed bar shown above the player while an action with a duration runs, on one of
// the HUD's world gauges; it keeps time even when no gauge is free. The gauge it holds goes back to the pool
// when the bar goes, so a player freed in the middle of an action leaves no bar behind.
#include <cstdint>

class CPersonnage;

class CPersoStamina
{
public:
    static constexpr float kMaxRecoverDelay = 30.0f; // seconds

    explicit CPersoStamina(CPersonnage* pPlayer) : m_pPlayer(pPlayer) {}
    // Charges the cost; true when the gauge, pending charges taken, is then below 0.
    bool Consume(float fCost);
    // The unscaled cost fits in what is left after this frame's charges.
    bool CanAfford(float fCost) const { return fCost <= m_fValue - m_fPending; }
    void Update();
    void AddRecoverDelay(float fSeconds);
    float GetValue() const { return m_fValue; }
    float GetPending() const { return m_fPending; }
    float GetRecoverDelay() const { return m_fRecoverDelay; }
    void SetRecoverDelay(float fSeconds) { m_fRecoverDelay = fSeconds < kMaxRecoverDelay ? fSeconds : kMaxRecoverDelay; }

private:
    float m_fValue = 1.0f;
    float m_fPending = 0.0f;
    float m_fRecoverDelay = 0.0f;
    CPersonnage* m_pPlayer; // not owned
};

class CPersoProgressBar
{
public:
    static constexpr uint32_t kReviveColour = 0xFF008000;

    CPersoProgressBar() = default;
    CPersoProgressBar(const CPersoProgressBar&) = delete;
    CPersoProgressBar& operator=(const CPersoProgressBar&) = delete;
    ~CPersoProgressBar();
    void Bind(CPersonnage* pPlayer, float fHeight);
    void Start(float fTotal, uint32_t nColour);
    void Stop();
    void Update();
    bool IsActive() const { return m_fElapsed >= 0.0f; }
    int32_t GetGauge() const { return m_nGauge; }
    float GetElapsed() const { return m_fElapsed; }
    float GetTotal() const { return m_fTotal; }

private:
    int32_t m_nGauge = -1;
    float m_fElapsed = -1.0f;
    float m_fTotal = 0.0f;
    uint32_t m_nColour = 0;
    CPersonnage* m_pPlayer = nullptr; // not owned
    float m_fHeight = 0.0f;
};
