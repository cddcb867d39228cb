#include "game/levels/MorvaInstanceCustom.h"

void CMorvaInstanceCustom::OnCustomKey(const SAnimCustomKey&, int32_t)
{
}
