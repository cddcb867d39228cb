// The player's per-frame steps that belong to actions still to come (weapons, companions, chat, climbing,
// screens, interactions, aiming, quick use, the flashlight, melee and the last stand). Update and
// LateUpdate call each in its place; until its action comes a step leaves the player as it is.
#include "game/player/Personnage.h"

void CPersonnage::UpdateInputDevice() {}
void CPersonnage::UpdateWeaponSelection() {}
void CPersonnage::UpdatePet() {}
void CPersonnage::UpdateRadialChat() {}
void CPersonnage::DrawPlayerNames() {}
void CPersonnage::UpdateClimb() {}
void CPersonnage::UpdateScreenInputs() {}
void CPersonnage::UpdateInteraction() {}
void CPersonnage::UpdateAimStance() {}
void CPersonnage::UpdateQuickUse() {}
void CPersonnage::UpdateFlashlight() {}
void CPersonnage::UpdateAimPoint() {}
void CPersonnage::UpdateRangedTargets() {}

void CPersonnage::UpdateMelee()
{
    // The combo attacks come with the melee code; the attack input feeds its history here.
    if (m_pAttackHistory)
        m_pAttackHistory->Update();
}

void CPersonnage::UpdateAimPitch() {}
void CPersonnage::UpdateLastStand() {}
void CPersonnage::DrawMouseCursor() {}
