/*
 * Meters stamina in two phases: costs pile up as a pending charge during the frame, and the next
 * update either takes that charge or, when nothing was charged, runs down the recover delay and
 * refills. The progress bar runs on the same frame time but is otherwise separate. It borrows a
 * pooled HUD gauge on its first running update and stops itself once its time has passed.
 */
#include "game/player/character/PersoStamina.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/config/TuningFile.h"
#include "game/entities/presentation/HudProgressGauge.h"
#include "game/entities/session/MainGameValues.h"
#include "game/player/character/Personnage.h"
#include "game/player/character/PersoStats.h"

#include <algorithm>

namespace
{
constexpr int32_t kTuningStaminaWeightLimit = 153; // "Poids, stamina limite poids(%)"
constexpr int32_t kTuningStaminaWeightCost = 154;  // "Poids, stamina limite consommation(%)"
constexpr float kGaugeSpeed = 0.5f;
constexpr int32_t kGaugeMode = 1;
} // namespace

bool CPersoStamina::Consume(float fCost)
{
    const CPersoStats* pStats = m_pPlayer ? m_pPlayer->GetStats() : nullptr;
    const float s = pStats ? pStats->GetStat(e_PersoStat_StaminaBar) : 1.0f;
    const float e = m_pPlayer ? m_pPlayer->GetEncumbrance() : 0.0f;
    float fCharge = fCost;
    // The surcharge grows linearly from no load excess up to the tuned limit, then stays flat.
    // With a limit of 150 and a cost of 200, an encumbrance of 1.25 is halfway, so the charge is
    // multiplied by 1.5.
    if (e > 1.0f)
    {
        const float fLimit = CFileVar::GetValue(kTuningStaminaWeightLimit) / 100.0f - 1.0f;
        const float f = fLimit > 0.0f ? std::min((e - 1.0f) / fLimit, 1.0f) : 1.0f;
        fCharge *= (CFileVar::GetValue(kTuningStaminaWeightCost) / 100.0f - 1.0f) * f + 1.0f;
    }
    if (s > 0.0f)
        fCharge /= s;
    // The charge is booked even when the result is true; the update clamps the gauge at 0.
    m_fPending += fCharge;
    return m_fValue - m_fPending < 0.0f;
}

void CPersoStamina::Update()
{
    const float dt = GetGameFrameTime();
    if (m_fPending > 0.0f)
    {
        m_fValue = std::max(m_fValue - m_fPending, 0.0f);
        m_fPending = 0.0f;
        // Returning here also keeps the recover delay from running in a frame that paid a charge.
        return;
    }
    m_fPending = 0.0f;
    m_fRecoverDelay -= dt;
    if (m_fRecoverDelay > 0.0f)
        return;
    m_fRecoverDelay = 0.0f;
    const CPersoStats* pStats = m_pPlayer ? m_pPlayer->GetStats() : nullptr;
    const float fRecover = pStats ? pStats->GetStaminaRecoverTime() : 0.0f;
    // Without a recovery time (a missing tuning value) the gauge refills at once.
    m_fValue = fRecover > 0.0f ? std::min(m_fValue + dt / fRecover, 1.0f) : 1.0f;
}

void CPersoStamina::AddRecoverDelay(float fSeconds)
{
    m_fRecoverDelay = std::min(m_fRecoverDelay + fSeconds, kMaxRecoverDelay);
}

CPersoProgressBar::~CPersoProgressBar()
{
    if (CHudProgressGauge* pGauge = CHudProgressGauge::GetPooled(m_nGauge))
        pGauge->SetFree(true);
}

void CPersoProgressBar::Bind(CPersonnage* pPlayer, float fHeight)
{
    m_pPlayer = pPlayer;
    m_fHeight = fHeight;
}

void CPersoProgressBar::Start(float fTotal, uint32_t nColour)
{
    m_fTotal = fTotal;
    m_fElapsed = 0.0f;
    m_nColour = nColour;
}

void CPersoProgressBar::Stop()
{
    // The negative elapsed time is what marks the bar idle; Update leaves early on it.
    m_nGauge = -1;
    m_fElapsed = -1.0f;
    m_fTotal = 0.0f;
    m_nColour = 0;
}

void CPersoProgressBar::Update()
{
    ScreenPrintf("ProgressBAr : id=%d, time %f, maxTime %f color %x", m_nGauge, static_cast<double>(m_fElapsed),
                 static_cast<double>(m_fTotal), m_nColour);
    if (m_fElapsed < 0.0f)
        return;
    if (m_nGauge < 0)
        m_nGauge = CHudProgressGauge::TakeFree();
    m_fElapsed += GetGameFrameTime();
    // A total time of 0 gives an infinite ratio: the bar stops on its first update.
    const float fRatio = m_fTotal > 0.0f ? m_fElapsed / m_fTotal : 2.0f;
    // A ratio of exactly 1 is still drawn, so the full bar can be seen.
    if (fRatio > 1.0f)
    {
        Stop();
        return;
    }
    if (m_nGauge >= 0 && m_pPlayer)
        CHudProgressGauge::Show(m_nGauge, &m_pPlayer->GetLogicalPosition().x, m_fHeight, fRatio, kGaugeSpeed,
                                m_nColour, kGaugeMode);
}
