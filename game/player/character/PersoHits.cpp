// Hits taken by the player: the damage scaled by the player's stats, the attacker and the hit kind, the
// life lost, the reaction chosen by stopping power, the rumble, the hurt sounds, the life change sent to
// the peers and a lethal hit handed to the knock-down. Runs on the peer that owns the player.
#include "game/player/character/Personnage.h"

#include "engine/foundation/math/Finite.h"
#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/anim/AnimPlayer.h"
#include "engine/foundation/math/Random.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/config/TuningFile.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/network/PackList.h"
#include "game/fx/fire/FxFlamethrower.h"
#include "game/npc/movement/MoverAnim.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/player/presentation/MorvaPerso.h"
#include "game/player/weapons/AimCodes.h"
#include "game/player/character/PersoShell.h"
#include "game/player/network/PersoVisibleInterface.h"
#include "net/session/NetworkCampParams.h"
#include "game/npc/rewards/AlienTransform.h"

#include <cmath>
#include <cstdlib>

namespace
{
constexpr int32_t kTuningLastStandMalus = 118;  // "Perso Last Stand - Malus Temps par Hit"
constexpr int32_t kTuningLastStandGap = 119;    // "Perso Last Stand - Temps min entre 2 hits"
constexpr int32_t kTuningStoppingPower = 140;   // "Perso normal - stopping power"
constexpr int32_t kTuningAttackerStopping = 141; // "Perso attaquant - stopping power"
constexpr int32_t kStatRevivingDamageReduction = 22;
constexpr int32_t kInteractReviving = 2;
// A puddle hit within this many seconds of the last one that counted costs no life.
constexpr float kPuddleGap = 0.2f;
constexpr float kCos45 = 0.70710678f;
// First of four consecutive keys, one per side 0 to 3: medium reactions use 129 to 132, hard ones
// 133 to 136.
constexpr int32_t kAnimMedium = 129;
constexpr int32_t kFlinchFrontFirst = 126; // three keys each side, one at random
constexpr int32_t kFlinchBackFirst = 123;
constexpr int32_t kFlinchRow = 2;
constexpr float kFlinchWeight = 0.6f;
constexpr float kFlinchWeightMelee = 0.4f;
constexpr float kFlinchFade = 0.1f;
constexpr int32_t kAnimHard = 133;
// Taken off a reaction key to get its mover animation, so keys 129 to 136 give 23 to 30.
constexpr int32_t kMoverAnimOffset = 106;
constexpr int32_t kStatDeaths = 0;
constexpr int32_t kStatKilledByPlayer = 2;
constexpr int32_t kStatKilledByOther = 1;
constexpr int32_t kStatModeDeaths = 27;
constexpr int32_t kPainVoiceFirst = 46;
constexpr int32_t kSecondVoiceOffset = 279;
constexpr int32_t kModeCamp = 1;
constexpr int32_t kModeRaid = 2;


// Gives null for a negative id or when there is no manager, so callers have a single pointer to
// test.
CGameEntity* FindEntity(int32_t nNetworkId)
{
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    return pManager && nNetworkId >= 0 ? pManager->FindByNetworkId(nNetworkId) : nullptr;
}

// Turns the session's percentage into a multiplier: 50 gives 0.5. At 0 the damage becomes zero and
// TakeHit stops before the life loss, though a reaction may already have been chosen.
float FriendlyFireFactor()
{
    return float(Network::CNetworkCampParams::GetParams().nFriendlyFirePercent) * 0.01f;
}
} // namespace

void CPersonnage::TakeHit(int32_t nKind, float fDamage)
{
    HitInfo hit;
    hit.m_nHitKind = uint8_t(nKind);
    hit.m_fDamage = fDamage;
    TakeHit(hit);
}

void CPersonnage::SendLifeChanged(bool bTimeStamped)
{
    if (GetNetworkId() >= 0)
        CGameEntity::SendNetworkEvent(GetNetworkId(), kEventLifeChanged, nullptr, false, bTimeStamped);
}

// The blast point is the logical position raised by a share of the player's height: a factor of
// 0.5 on a height of 1.8 puts it 0.9 up. The point, the strength and the nodes are locals passed
// by address, so the event has to be sent before this function returns.
void CPersonnage::SendBlast(float fHeightFactor)
{
    if (GetNetworkId() < 0)
        return;
    float aPoint[3] = {m_vLogical.x, m_vLogical.y + GetHeight() * fHeightFactor, m_vLogical.z};
    float fStrength = 0.3f;
    Network::PackList list;
    Network::SPackField aNodes[2];
    Network::PackList::Begin(&list);
    Network::PackList::AddField(&list, aPoint, sizeof(aPoint), &aNodes[0]);
    Network::PackList::AddField(&list, &fStrength, sizeof(fStrength), &aNodes[1]);
    CGameEntity::SendNetworkEvent(GetNetworkId(), CNpcComponent_AlienTransform::kEventBlast, &list, false, true);
}

// Two sounds play together: one of the ids 138 to 143, and one of the pain voices 46 to 50, which
// goes through RemapVoiceSound first.
void CPersonnage::PlayHurtSounds()
{
    SendFloatEvent(138 + RandomInt(6), 1.0f, false);
    SendFloatEvent(RemapVoiceSound(kPainVoiceFirst + RandomInt(5)), 1.0f, false);
}

// Ids outside the two groups handled here come back unchanged. A pain voice of 48 for character
// type 4 becomes 327.
int32_t CPersonnage::RemapVoiceSound(int32_t nSound) const
{
    // A mask muffles the breaths: the visible face item (the vanity one over the worn one) with a noise
    // modifier below 1.
    if (nSound == 22 || nSound == 24 || nSound == 25)
    {
        const int32_t nVanity = m_Equipment.GetSlotItem(e_Slot_Vanity_Face);
        // A vanity item replaces the worn one for this test even when it does not muffle, so a
        // worn mask under it has no effect on the sound.
        const int32_t nItem = nVanity >= 0 ? nVanity : m_Equipment.GetSlotItem(e_Slot_Face);
        const CGameDataXML* pData = CGameDataXML::Get();
        const SObjectRecord* pRecord = pData && nItem >= 0 ? pData->GetObjectRecord(nItem) : nullptr;
        if (pRecord && pRecord->armor.weaponModifiers.fNoiseMultiplier < 1.0f)
            return nSound == 22 ? 319 : nSound == 24 ? 320 : 322;
        return nSound;
    }
    // The pain voices have a second set for the character types 3 to 5.
    if (nSound >= kPainVoiceFirst && nSound <= kPainVoiceFirst + 4 && m_nCharacterType >= 3 && m_nCharacterType <= 5)
        return nSound + kSecondVoiceOffset;
    return nSound;
}

void CPersonnage::TakeHit(const HitInfo& hitIn)
{
    // This runs before any state changes. A NaN damage would fail every comparison further down,
    // so it would pass the zero test, be stored as the life and never count as lethal.
    if (!std::isfinite(hitIn.m_fDamage) || !AllFinite3(hitIn.m_vImpulse) || !std::isfinite(hitIn.m_fStoppingPower) ||
        !std::isfinite(hitIn.m_fPenetration) || !std::isfinite(hitIn.m_fHelpingTeammateXpBonus) ||
        !std::isfinite(hitIn.m_fLastChanceXpBonus))
    {
        LogPrintf("CPersonnage::TakeHit: hit of kind %d by %d with a value that is not a number dropped\n",
                  hitIn.m_nHitKind, hitIn.m_nAttackerId);
        return;
    }
    // The damage is scaled step by step in this copy; the caller's hit stays as it was.
    HitInfo hit(hitIn);
    const float fNow = GetEngineClockTime();
    s_fLastHitOnPlayer = fNow;
    // Kept before m_nLastHitKind is overwritten, because the explosive bullet case needs to know
    // what the hit before this one was.
    const int32_t nPreviousKind = m_nLastHitKind;
    const int32_t nKind = hit.m_nHitKind;
    // In last stand a hit shortens the time left.
    if (m_nActionState == e_PersoState_LastStand)
    {
        // The gap is measured from the last hit that cost time, since ignored hits leave
        // m_fLastStandHitTime alone. A burst inside one gap therefore costs a single malus. Life
        // is not touched in this state.
        if ((m_nLastStandPhase == 3 || m_nLastStandPhase == 4) &&
            fNow - m_fLastStandHitTime > CFileVar::GetValue(kTuningLastStandGap))
        {
            PlayHurtSounds();
            m_fLastStandTimer -= CFileVar::GetValue(kTuningLastStandMalus);
            m_fLastStandHitTime = fNow;
            SendLifeChanged(true);
        }
        // Sent even when the hit fell inside the gap and cost no time.
        if (nKind == e_HitKind_ExplosiveBullet)
            SendBlast(0.3f);
        return;
    }
    // Hits dropped here return before the kind is stored, so they never count as the previous hit.
    if (m_fHitImmunity > 0.0f || m_nActionState == e_PersoState_Dying || m_nActionState == e_PersoState_Dead)
        return;
    m_nLastHitKind = nKind;
    // A fire hit sets the body burning on every peer for a while.
    if (nKind == e_HitKind_Effect && hit.m_bDestroysObject == kFlameFireHitFlag)
        if (CPersoVisibleInterface* pVisible = GetPersoVisible())
            pVisible->TakeFireHit();
    // Tested after the fire hit, so a player in a finishing move can still be set burning but
    // loses no life and does not react.
    if (m_nActionState == e_PersoState_FinishMove)
        return;
    // a: the player's own reductions.
    if (m_pStats)
    {
        // This stat multiplies while the reviving stat below divides. With 100 damage, a stat of
        // 0.8 and a reviving stat of 2, the result is 100 * 0.8 / 2 = 40. A reviving stat of 0 or
        // less is skipped, which also avoids a division by zero.
        hit.m_fDamage *= m_pStats->GetStat(e_PersoStat_DamageReduction);
        if (m_nActionState == e_PersoState_Interact && GetInteractMode() == kInteractReviving)
        {
            const float fReduction = m_pStats->GetStat(kStatRevivingDamageReduction);
            if (fReduction > 0.0f)
                hit.m_fDamage /= fReduction;
        }
    }
    // b: the attacker.
    if (const CGameEntity* pAttacker = FindEntity(hit.m_nAttackerId))
    {
        // NPC types scale the damage by the difficulty, other non-negative types by friendly fire.
        // With no attacker found, or a negative type, the damage passes through unscaled.
        const int32_t nType = pAttacker->GetEntityType();
        if (nType >= kEntityTypeNpcFirst && nType <= kEntityTypeNpcLast)
        {
            const CGameDataXML* pData = CGameDataXML::Get();
            const SDifficultyModifiers* pDifficulty =
                pData ? pData->GetDifficulty(GetPersoShell().GetDifficulty()) : nullptr;
            if (pDifficulty)
                hit.m_fDamage *= pDifficulty->fNpcDamageMultiplier;
        }
        else if (nType >= 0)
            hit.m_fDamage *= FriendlyFireFactor();
    }
    // c: by hit kind.
    float fRumble1 = 0.4f, fRumble2 = 0.4f;
    // Cleared by the kinds that must not cost life this time. The reactions in the switch are
    // chosen before the damage test, so a hit scaled down to zero can still stagger the player.
    bool bDamage = true;
    switch (nKind)
    {
    case e_HitKind_Explosion:
        ChooseHitReaction(hit);
        fRumble1 = 0.8f;
        fRumble2 = 0.5f;
        break;
    case e_HitKind_Rush:
        ChooseHitReaction(hit);
        fRumble1 = 0.8f;
        fRumble2 = 0.0f;
        break;
    case e_HitKind_GroundPuddle:
        // A skipped hit does not restart the gap: of hits at 0, 0.1 and 0.25 seconds, the first
        // and the third do damage.
        if (fNow - m_fLastPuddleHit < kPuddleGap)
            bDamage = false;
        else
            m_fLastPuddleHit = fNow;
        fRumble1 = 0.8f;
        fRumble2 = 0.0f;
        break;
    case kHitKindMarker:
        m_fLastMarkerHit = fNow;
        bDamage = false;
        break;
    case e_HitKind_CampTrapKill:
        // Applied because of the hit kind, so it also holds when step b found no attacker entity.
        hit.m_fDamage *= FriendlyFireFactor();
        ChooseHitReaction(hit);
        fRumble1 = 0.8f;
        fRumble2 = 0.0f;
        break;
    case e_HitKind_ExplosiveBullet:
        // Further explosive bullets do no damage while the player is still reacting and the
        // previous hit was one too. If the first only caused a flinch, the state is not
        // HitReaction and the next one hurts in full. The blast is sent either way.
        if (nPreviousKind == e_HitKind_ExplosiveBullet && m_nActionState == e_PersoState_HitReaction)
            bDamage = false;
        else
        {
            ChooseHitReaction(hit);
            fRumble1 = 0.8f;
            fRumble2 = 0.5f;
        }
        SendBlast(0.5f);
        break;
    default: break;
    }
    // d: the damage.
    if (!bDamage || hit.m_fDamage <= 0.0f || s_bStrongDamage)
        return;
    if (fRumble1 > 0.0f || fRumble2 > 0.0f)
        Vibrate(fRumble1, fRumble2, 0.1f, 0.1f);
    const float fLife = GetLife();
    float fNewLife = fLife - hit.m_fDamage;
    LogPrintf("Perso Hit Damage %.1f\n", double(hit.m_fDamage));
    m_bHitThisFrame = 1;
    if (fNewLife < 0.0f)
        fNewLife = 0.0f;
    SetLife(fNewLife);
    // Adds the life really lost, not the full damage: a hit of 30 on a life of 10 adds 10.
    m_fDamageTaken += fLife - fNewLife;
    // A flinch leaves the action state alone, so a player hit while interacting is taken out of
    // the interaction here. The reviving reduction above needed that state, so the change has to
    // come after it.
    if (m_nActionState == e_PersoState_Interact)
        SetActionState(e_PersoState_Free);
    PlayHurtSounds();
    if (fNewLife <= 0.0f)
    {
        CountDeath(hit);
        // The fall direction is the horizontal part of the impulse at length 1: (3, 5, 4) gives
        // (0.6, 0, 0.8). Without a horizontal part the facing is used, which avoids dividing by
        // zero.
        const float l = std::sqrt(hit.m_vImpulse[0] * hit.m_vImpulse[0] + hit.m_vImpulse[2] * hit.m_vImpulse[2]);
        const SVec3 vDirection = l > 0.0f ? SVec3(hit.m_vImpulse[0] / l, 0.0f, hit.m_vImpulse[2] / l) : m_Mover.GetFacing();
        EnterLastStand(1, &vDirection);
    }
    SendLifeChanged(false);
}

// Compares the hit's stopping power with the player's resistance to pick a flinch, a medium or a
// hard reaction. A player already reacting is left alone, so repeated hits cannot restart the
// animation, and a climb is not interrupted.
void CPersonnage::ChooseHitReaction(const HitInfo& hit)
{
    if (m_nActionState == e_PersoState_HitReaction || m_nActionState == e_PersoState_Climb)
        return;
    // Has to be read before SetActionState below, which would hide that the player was attacking.
    const float fBase = CFileVar::GetValue(m_nActionState == e_PersoState_MeleeAttack ? kTuningAttackerStopping
                                                                                      : kTuningStoppingPower);
    const float T = fBase * (m_pStats ? m_pStats->GetStat(e_PersoStat_DefenseStoppingPower) : 1.0f);
    const float s = hit.m_fStoppingPower;
    // With T at 10, a stopping power of 10 gives a flinch, 30 a medium reaction and 31 a hard one.
    int32_t nClass = s <= T ? 0 : (s <= 3.0f * T ? 1 : 2);
    if (s_nForcedReaction >= 0 && s_nForcedReaction <= 2)
        nClass = s_nForcedReaction;
    const SVec3& f = m_Mover.GetFacing();
    if (nClass == 0)
    {
        m_nReactionClass = 0;
        // A negative dot product means the impulse runs against the facing, so the hit came from
        // the front.
        PlayHitFlinch(f.x * hit.m_vImpulse[0] + f.y * hit.m_vImpulse[1] + f.z * hit.m_vImpulse[2] < 0.0f);
        return;
    }
    // Medium or hard: the whole body reacts, on the side the hit came from.
    const float l = std::sqrt(hit.m_vImpulse[0] * hit.m_vImpulse[0] + hit.m_vImpulse[2] * hit.m_vImpulse[2]);
    const SVec3 d = l > 0.0f ? SVec3(hit.m_vImpulse[0] / l, 0.0f, hit.m_vImpulse[2] / l) : SVec3();
    const float fDot = f.x * d.x + f.z * d.z;
    const float fCross = f.z * d.x - f.x * d.z;
    // For a player facing +z, an impulse along -z gives side 0 (hit from the front), along -x side
    // 1, along +z side 2 (hit from behind) and along +x side 3.
    const int32_t nSide = fDot > kCos45 ? 2 : (fDot < -kCos45 ? 0 : (fCross > kCos45 ? 3 : 1));
    m_Mover.SetSpeed(0.0f);
    SetActionState(e_PersoState_HitReaction);
    m_nReactionClass = nClass;
    // A medium reaction on side 2 plays key 131 with mover animation 25.
    m_nReactionAnim = (nClass == 1 ? kAnimMedium : kAnimHard) + nSide;
    m_nReactionMoverAnim = m_nReactionAnim - kMoverAnimOffset;
    PlayOnCharacter(m_nReactionAnim, 0, false);
    m_Melee.nPhase = e_MeleePhase_Idle;
    m_vRootMove = {};
    // The reaction lasts as long as its animation on the character instance; its mover pushes the player.
    m_fReactionTimer = GetAnimLength(m_nReactionAnim);
    ReorientInstance();
    if (m_pMoverAnim)
        m_pMoverAnim->Start(*this, m_nReactionMoverAnim, 1.0f);
    // A hit breaks off what the player was timing: the interaction and the aim stance.
    m_Interact.fTotalTimer = 0.0f;
    m_Interact.fActionTimer = 0.0f;
    if (CAimCode* pAim = GetAimCode())
        pAim->ClearStanceTimes();
}

void CPersonnage::PlayHitFlinch(bool bFromFront)
{
    // Key and weight are stored even when there is no character to play them on. Front flinches
    // use keys 126 to 128, back ones 123 to 125.
    m_nFlinchKey = (bFromFront ? kFlinchFrontFirst : kFlinchBackFirst) + RandomInt(3);
    m_fFlinchWeight = m_nActionState == e_PersoState_MeleeAttack ? kFlinchWeightMelee : kFlinchWeight;
    // The upper body flinches over whatever the legs do; the action state stays.
    CAnimPlayer* pAnims = m_pCharacter ? m_pCharacter->GetAnimPlayer() : nullptr;
    if (!pAnims)
        return;
    pAnims->SetFadeTimes(kFlinchRow, kFlinchFade, kFlinchFade);
    // Makes the flinch start over when the same key is drawn twice in a row. The flag belongs to
    // the animation player and not to this one call, so it is cleared right after.
    pAnims->SetRestartFlag(true);
    pAnims->Play(ResolveAnimKey(uint32_t(m_nFlinchKey)), 1.0f, kFlinchRow, GetUpperBodyMask(), m_fFlinchWeight);
    pAnims->SetRestartFlag(false);
}

// Counts the reaction down and hands control back at zero. Near the end a movement input cuts it
// short: a hard reaction of 1.2 seconds can be left after about 0.7, a medium one of the same
// length after about 0.95.
void CPersonnage::UpdateHitReaction()
{
    const float fBefore = m_fReactionTimer;
    m_fReactionTimer -= m_fFrameTime;
    const float fBreak = m_nReactionClass == 2 ? 0.5f : (m_nReactionClass == 1 ? 0.25f : 10000.0f);
    if (m_fReactionTimer < fBreak && IsAnyMoveInputHeld())
        m_fReactionTimer = 0.0f;
    m_vRootMove = RootMotionStep();
    // Comparing the timer before and after the step makes this fire once, on the frame that
    // crosses 0.5 seconds. A reaction that starts below 0.5 seconds never crosses it, so the
    // history is not cleared.
    if (fBefore >= 0.5f && m_fReactionTimer < 0.5f && m_pAttackHistory)
        m_pAttackHistory->Clear();
    if (m_fReactionTimer <= 0.0f)
        SetActionState(e_PersoState_Free);
}

// A death adds one to the total, one for the killer if its entity is still found, and one for the
// game mode where that mode has a statistic.
void CPersonnage::CountDeath(const HitInfo& hit)
{
    IPersoShell& shell = GetPersoShell();
    shell.AddOneToStatistic(kStatDeaths);
    if (const CGameEntity* pAttacker = FindEntity(hit.m_nAttackerId))
    {
        const int32_t nType = pAttacker->GetEntityType();
        if (nType == 0)
            shell.AddOneToStatistic(kStatKilledByPlayer);
        else if (nType >= kEntityTypeNpcFirst && nType <= kEntityTypeNpcLast)
        {
            // The NPC's kind (its description's category) names the statistic of deaths it causes.
            const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
            const SNpcDescription* pNpc = pTable ? pTable->GetDescription(nType - kEntityTypeNpcFirst) : nullptr;
            // Without a description, or when the shell gives a negative statistic for the
            // category, the killer is not counted but the death itself still is.
            const int32_t nStat = pNpc ? shell.GetKilledByStatistic(pNpc->nCategory) : -1;
            if (nStat >= 0)
                shell.AddOneToStatistic(nStat);
        }
        else
            shell.AddOneToStatistic(kStatKilledByOther);
    }
    const int32_t nMode = MainGameGetGameMode();
    if (nMode == kModeCamp)
        shell.AddOneToStatistic(kStatModeDeaths);
    else if (nMode == kModeRaid)
        if (const int32_t nStat = shell.GetLevelStatistic(); nStat >= 0)
            shell.AddOneToStatistic(nStat);
}

// Returns 0 without a character or for a negative key. A reaction given that length ends at its
// first update instead of holding the player.
float CPersonnage::GetAnimLength(int32_t nAnim) const
{
    CAnimPlayer* pAnims = m_pCharacter ? m_pCharacter->GetAnimPlayer() : nullptr;
    return pAnims && nAnim >= 0 ? pAnims->GetAnimLength(nAnim) : 0.0f;
}

// A negative key or a missing character is ignored without a message, so callers need no check of
// their own.
void CPersonnage::PlayOnCharacter(int32_t nAnim, int32_t nRow, bool bLoop, float fWeight)
{
    CAnimPlayer* pAnims = m_pCharacter ? m_pCharacter->GetAnimPlayer() : nullptr;
    if (!pAnims || nAnim < 0)
        return;
    if (bLoop)
        pAnims->PlayLoop(nAnim, 1.0f, nRow, 0, fWeight);
    else
    {
        // A reaction or fall starts over even when the same one is still playing.
        pAnims->SetRestartFlag(true);
        pAnims->Play(nAnim, 1.0f, nRow, 0, fWeight);
        pAnims->SetRestartFlag(false);
    }
}

void CPersonnage::QueueLoopOnCharacter(int32_t nAnim, int32_t nRow)
{
    if (CAnimPlayer* pAnims = m_pCharacter ? m_pCharacter->GetAnimPlayer() : nullptr; pAnims && nAnim >= 0)
        pAnims->QueueAnimLoop(nAnim, 1.0f, nRow, 0, 1.0f);
}
