// The timed interaction (e_PersoState_Interact): drinking at a water source, using a dry source, or
// reviving a downed teammate. The player turns to the target, the mode's effect fires at the action point,
// and the action ends with its animation, on a release of the use input while reviving, on the sprint
// input, or when the source refused the drink.
#include "game/player/character/Personnage.h"

#include "engine/foundation/math/MathConstants.h"
#include "engine/scene/instance/InstancePolygonal.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/items/Modifiers.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/network/NetworkInstance.h"
#include "game/entities/network/PackList.h"
#include "game/levels/objects/hazards/FireWaterGenerator.h"
#include "game/player/character/PadGoals.h"
#include "game/player/character/PersoShell.h"
#include "game/player/character/PersoJaugesComponent.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kTurnTolerance = 20.0f * kPi / 180.0f;
constexpr float kTurnRate = 2.0f * kPi;
// Must stay above zero, because UpdateTimedInteraction fires the effect only when a positive timer
// runs out. A frame of 0.016 s takes 0.01 below zero at once, so the drink goes out on the first
// update.
constexpr float kFirstFrameAction = 0.01f;
constexpr int32_t kReviveStart = 393;
constexpr int32_t kReviveLoop = 394;
constexpr int32_t kReviveEnd = 395;
constexpr uint16_t kEventDrySource = 141;
constexpr uint16_t kEventRevive = 255;
constexpr float kThirstForDouble = 0.5f;
constexpr int32_t kStatRevives = 173;

int32_t s_nSavedOverride = -1; // the interaction override value kept during an interaction (main thread)
} // namespace

// nMode keeps its last value after EndInteraction, so the state test is what makes this return 0
// outside an interaction.
int32_t CPersonnage::GetInteractMode() const
{
    return m_nActionState == e_PersoState_Interact ? m_Interact.nMode : 0;
}

// Restarts the action animation from time 0 and returns how long it lasts at the given speed: a
// length of 3.0 at speed 2.0 gives 1.5. A zero or negative speed returns the plain length, which
// avoids the division.
float CPersonnage::PlayActionAnim(int32_t nAnim, bool bLoop, float fSpeed)
{
    m_nActionAnim = nAnim;
    m_fActionAnimTime = 0.0f;
    m_bActionAnimLoop = bLoop ? 1 : 0;
    const float fLength = GetAnimDuration(ResolveAnimKey(uint32_t(nAnim)));
    return fSpeed > 0.0f ? fLength / fSpeed : fLength;
}

// Sets up two countdowns that UpdateTimedInteraction runs down: fActionTimer to the effect and
// fTotalTimer to the end. The defaults, the animation's length and half of it, serve the dry
// source; the drink and the revive replace them below. Flags left by the previous interaction are
// cleared here, so an old refusal cannot end the new one.
void CPersonnage::StartInteraction(int32_t nMode, const SVec3& vTarget, int32_t nAnim)
{
    // 1: the interaction state starts.
    s_nSavedOverride = m_Interact.nOverride;
    SetActionState(e_PersoState_Interact);
    m_Interact.bReviving = 0;
    m_Interact.bFailed = 0;
    m_Interact.bEnded = 0;
    m_Interact.vTarget = vTarget;
    m_Mover.Reset(&m_Mover.GetFacing());
    // 2: the action animation gives the interaction's time.
    const float fLength = PlayActionAnim(nAnim, false, 1.0f);
    m_Interact.fTotalTimer = fLength;
    m_Interact.nMode = nMode;
    m_Interact.fActionTimer = fLength * 0.5f;
    // 3: the drink fires on the next frame.
    if (nMode == SPersoInteract::kModeDrink)
        m_Interact.fActionTimer = kFirstFrameAction;
    // 4: the revive lasts twice the reviving time, shown on the bar.
    if (nMode == SPersoInteract::kModeRevive)
    {
        // From here on, letting go of the use input ends the interaction. Released before the
        // action timer runs out, no revive event is sent.
        m_Interact.bReviving = 1;
        const float fReviving = m_pStats ? m_pStats->GetStat(e_PersoStat_RevivingTime) : 1.0f;
        m_Interact.fActionTimer = 2.0f * fReviving;
        if (m_pProgressBar)
            m_pProgressBar->Start(m_Interact.fActionTimer, CPersoProgressBar::kReviveColour);
        PlayActionAnim(kReviveStart, false, 1.0f);
        // The end animation's length is added so that it has time to play after the effect. With a
        // reviving time of 1.0 and an end animation of 1.5, the effect comes at 2.0 and the action
        // ends at 3.5.
        m_Interact.fTotalTimer = GetAnimDuration(ResolveAnimKey(kReviveEnd)) + m_Interact.fActionTimer;
    }
}

void CPersonnage::StartRevive(int32_t nDownedNetworkId, const SVec3& vDownedPosition)
{
    // StartInteraction does not write this id, so it can be stored first; FireInteractionEffect
    // reads it when the action timer runs out.
    m_Interact.nRevivedNetworkId = nDownedNetworkId;
    StartInteraction(SPersoInteract::kModeRevive, vDownedPosition, kReviveStart);
}

void CPersonnage::StartDrySource(int32_t nSourceInstance, const SVec3& vTarget, int32_t nAnim)
{
    m_Interact.nSourceNetworkId = nSourceInstance;
    StartInteraction(SPersoInteract::kModeDrySource, vTarget, nAnim);
}

// Share of life given to the revived player. The difficulty's percentage is the base and the stat
// adds what it has above 1.0: 30 percent with a stat of 1.2 gives 0.3 + 0.2 = 0.5. Without game
// data the modifiers' default percentage is used.
float CPersonnage::GetReviveHealthFraction() const
{
    const CGameDataXML* pData = CGameDataXML::Get();
    const SDifficultyModifiers* pDifficulty = pData ? pData->GetDifficulty(GetGameLevels().m_nDifficulty) : nullptr;
    const float fPercent = pDifficulty ? pDifficulty->fLifePercentAfterRevive : SDifficultyModifiers{}.fLifePercentAfterRevive;
    const float fBonus = m_pStats ? m_pStats->GetStat(e_PersoStat_RevivingHealth) : 1.0f;
    const float fFraction = fPercent * 0.01f + (fBonus - 1.0f);
    // The finite test comes first because clamp would let a NaN through.
    return std::isfinite(fFraction) ? std::clamp(fFraction, 0.0f, 1.0f) : 0.0f;
}

void CPersonnage::SendDrinkRequest(bool bGiveToGauge, CFireWaterGenerator* pSource, int16_t nAmount)
{
    if (!pSource)
        return;
    // Marked before the event leaves, since ReceiveDrinkAnswer ignores an answer when no request
    // is pending.
    m_Interact.bPendingGive = 1;
    m_Interact.bGiveToGauge = bGiveToGauge ? 1 : 0;
    // The source reads the requester's instance id first on the wire: it is declared last.
    int16_t nRequester = static_cast<int16_t>(m_nId);
    Network::PackList list;
    Network::SPackField aNodes[2];
    Network::PackList::Begin(&list);
    Network::PackList::AddField(&list, &nAmount, sizeof(nAmount), &aNodes[0]);
    Network::PackList::AddField(&list, &nRequester, sizeof(nRequester), &aNodes[1]);
    CNetworkInstance::SendEvent(pSource->GetNetworkInstanceId(), CFireWaterGenerator::e_EventDraw, &list);
}

// Takes the source's answer to SendDrinkRequest, once per request. It does not look at the action
// state, so a drink granted after the player has cancelled still reaches the gauge.
void CPersonnage::ReceiveDrinkAnswer(int32_t nAmount)
{
    if (!m_Interact.bPendingGive)
        return;
    if (m_Interact.bGiveToGauge)
    {
        // A refusal only raises the flag; the next UpdateTimedInteraction sees it and ends the
        // action early.
        if (nAmount < 1)
            m_Interact.bFailed = 1;
        else
        {
            // One unit is worth half the gauge alone and a full 1.0 with more players. The player
            // count is the one at the time of the answer, not of the request.
            SJaugeAdd add{e_Jauge_Thirst, float(nAmount) * (GetGamePlayerCount() == 1 ? 0.5f : 1.0f)};
            SendGameplayMessage(CPersoComponent_Jauges::kMessageAdd, &add, sizeof(add));
        }
    }
    m_Interact.bPendingGive = 0;
}

void CPersonnage::UpdateTimedInteraction()
{
    const float dt = m_fFrameTime;
    m_fActionAnimTime += dt;
    // 1-2: the player turns toward the target.
    const float aTarget[3] = {m_Interact.vTarget.x, m_Interact.vTarget.y, m_Interact.vTarget.z};
    float aFacing[3] = {m_Mover.GetFacing().x, m_Mover.GetFacing().y, m_Mover.GetFacing().z};
    uint8_t bReached = 0;
    if (TurnTowards(aTarget, kTurnTolerance, kTurnRate, 2, &bReached, aFacing))
        m_Mover.SetFacing(SVec3(aFacing[0], aFacing[1], aFacing[2]));
    m_Interact.fTotalTimer -= dt;
    // 3: the mode's effect at the action point.
    if (m_Interact.fActionTimer > 0.0f)
    {
        // The effect is handled before the end tests, so an input that cancels on this very frame
        // does not hold it back. Once the timer is at or below zero this block is skipped, which
        // makes the effect fire once per interaction.
        m_Interact.fActionTimer -= dt;
        if (m_Interact.fActionTimer <= 0.0f)
            FireInteractionEffect();
    }
    // 4: cancel and end.
    bool bEnd = m_Interact.fTotalTimer <= 0.0f || m_Interact.bFailed;
    // bReviving stays set after the effect, so a release during the end animation cuts that
    // animation short but no longer stops the revive.
    if (m_Interact.bReviving && !PadGoalHeld(m_nPad, e_PadGoal_Use) && !PadGoalJustPressed(m_nPad, e_PadGoal_Use))
        bEnd = true;
    if (PadGoalJustPressed(m_nPad, e_PadGoal_Sprint))
        bEnd = true;
    if (bEnd)
        EndInteraction();
}

void CPersonnage::FireInteractionEffect()
{
    switch (m_Interact.nMode)
    {
    case SPersoInteract::kModeDrink:
    {
        CFireWaterGenerator* pSource = nullptr;
        CFireWaterGenerator::FindAt(&m_vLogical.x, &pSource);
        // With no source at the player's position nothing is requested, and the animation simply
        // plays out.
        if (!pSource)
            return;
        // A lone player below half asks for 2 units, which come back as 2 x 0.5 = 1.0; otherwise 1
        // unit gives 0.5. With more players 1 unit already gives 1.0, so no double is needed.
        const bool bDouble = GetGamePlayerCount() == 1 && GetJaugeValue(e_Jauge_Thirst) < kThirstForDouble;
        SendDrinkRequest(true, pSource, bDouble ? 2 : 1);
        return;
    }
    case SPersoInteract::kModeDrySource:
    {
        SNetworkInstanceId id;
        id.nIndex = m_Interact.nSourceNetworkId;
        CNetworkInstance::SendEvent(id, kEventDrySource, nullptr);
        return;
    }
    case SPersoInteract::kModeRevive:
    {
        float fFraction = GetReviveHealthFraction();
        int16_t nReviver = static_cast<int16_t>(m_nId);
        Network::PackList list;
        Network::SPackField aNodes[2];
        Network::PackList::Begin(&list);
        Network::PackList::AddField(&list, &nReviver, sizeof(nReviver), &aNodes[0]);
        Network::PackList::AddField(&list, &fFraction, sizeof(fFraction), &aNodes[1]);
        CGameEntity::SendNetworkEvent(m_Interact.nRevivedNetworkId, kEventRevive, &list, true, true);
        // Only the animation changes here. fTotalTimer already includes this animation's length
        // from StartInteraction.
        PlayActionAnim(kReviveEnd, false, 1.0f);
        GetPersoShell().AddOneToStatistic(kStatRevives);
        return;
    }
    default: return;
    }
}

void CPersonnage::EndInteraction()
{
    m_Interact.bEnded = 1;
    // Puts back the value that StartInteraction saved, so each end must follow a start.
    m_Interact.nOverride = s_nSavedOverride;
    if (m_pProgressBar)
        m_pProgressBar->Stop();
    SetActionState(e_PersoState_Free);
}

float CPersonnage::GetJaugeValue(int32_t nJauge)
{
    // Preset to full, so a gauge that gets no answer reads as 1.0 and does not ask for a double
    // drink. An index out of range gives 1.0 too.
    float afValues[e_Jauge_Count] = {1.0f, 1.0f};
    SendGameplayMessage(CPersoComponent_Jauges::kMessageGet, afValues, sizeof(afValues));
    return nJauge >= 0 && nJauge < e_Jauge_Count ? afValues[nJauge] : 1.0f;
}
