// What the player answers for actions still to come: until its action comes, each answer is the neutral one.
#include "game/player/character/Personnage.h"

int32_t CPersonnage::GetInteractMode() const
{
    return 0;
}
