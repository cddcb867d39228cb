#include "platform/SteamPC.h"

#include "platform/CallTrace.h"

bool SteamApiInit()
{
    TraceCall("SteamAPI_Init");
    return false;
}

void SteamApiRunCallbacks()
{
    TraceCall("SteamAPI_RunCallbacks");
}

void SteamApiShutdown()
{
    TraceCall("SteamAPI_Shutdown");
}

bool SteamMusicAvailable() { return false; }
int SteamMusicPlaybackStatus() { return 0; }
const char* SteamCurrentGameLanguage() { return nullptr; }
