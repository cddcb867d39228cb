// The player's per-frame steps that belong to actions still to come (companions, chat, climbing, screens,
// interactions, quick use and the flashlight). Update and
// LateUpdate call each in its place; until its action comes a step leaves the player as it is.
#include "game/player/Personnage.h"

void CPersonnage::UpdateInputDevice() {}
void CPersonnage::UpdatePet() {}
void CPersonnage::UpdateRadialChat() {}
void CPersonnage::DrawPlayerNames() {}
void CPersonnage::UpdateClimb() {}
void CPersonnage::UpdateScreenInputs() {}
void CPersonnage::UpdateInteraction() {}
void CPersonnage::UpdateQuickUse() {}
void CPersonnage::UpdateFlashlight() {}

void CPersonnage::UpdateAimPitch() {}
void CPersonnage::DrawMouseCursor() {}

// What the network events ask of actions still to come: each leaves the player as it is, except that a
// state the action owns is left.
void CPersonnage::StartPlaceBuilding(const uint8_t*, int32_t) {}
void CPersonnage::HandlePlacementRequest(const uint8_t*, int32_t) {}
void CPersonnage::HandlePlacementAnswer(const uint8_t*, int32_t) {}

void CPersonnage::EndPlaceBuilding()
{
    if (m_nActionState == e_PersoState_PlaceBuilding)
        SetActionState(e_PersoState_Free);
}

void CPersonnage::EndPicklock()
{
    if (m_nActionState == e_PersoState_Picklock)
        SetActionState(e_PersoState_Free);
}

void CPersonnage::EndPushObject()
{
    if (m_nActionState == e_PersoState_PushObject)
        SetActionState(e_PersoState_Free);
}

void CPersonnage::EndTalk()
{
    if (m_nActionState == e_PersoState_Talk)
        SetActionState(e_PersoState_Free);
}

bool CPersonnage::ApplyItemEffects(int32_t, int32_t)
{
    return false;
}

void CPersonnage::ReceiveFlashlightByte(uint8_t) {}

uint8_t CPersonnage::GetFlashlightByte() const
{
    return 0;
}

void CPersonnage::ShowChatBubble(const char*) {}

bool CPersonnage::IsOnScreen() const
{
    return false;
}

void CPersonnage::SetQuestState(uint32_t, uint8_t, uint8_t, int32_t) {}

int32_t CPersonnage::GetInteractMode() const
{
    return 0;
}
