// The player's per-frame steps that belong to actions still to come (companions, chat, screens). Update and
// LateUpdate call each in its place; until its action comes a step leaves the player as it is.
#include "game/player/Personnage.h"

void CPersonnage::UpdateInputDevice() {}
void CPersonnage::UpdatePet() {}
void CPersonnage::UpdateRadialChat() {}
void CPersonnage::DrawPlayerNames() {}

// What the network events ask of actions still to come: each leaves the player as it is, except that a
// state the action owns is left.
void CPersonnage::EndTalk()
{
    if (m_nActionState == e_PersoState_Talk)
        SetActionState(e_PersoState_Free);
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
