#include "engine/media/sound/GameSoundPlayer.h"

namespace
{
IGameSoundPlayer s_SilentPlayer;
IGameSoundPlayer* s_pPlayer = &s_SilentPlayer; // main thread
} // namespace

IGameSoundPlayer* GetGameSoundPlayer()
{
    return s_pPlayer;
}

void SetGameSoundPlayer(IGameSoundPlayer* pPlayer)
{
    s_pPlayer = pPlayer ? pPlayer : &s_SilentPlayer;
}
