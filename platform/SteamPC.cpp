/*
 * Answers the game's Steam calls without a client: start-up reports failure, callbacks and
 * shutdown only trace their names, and the music and language queries return fixed values. The
 * persona name is the exception, as it is read from the system's user database.
 */
#include "platform/SteamPC.h"

#include "platform/CallTrace.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>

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

const char* SteamPersonaName()
{
    static char s_szPersona[65]; // main thread
    passwd entry{};
    passwd* pFound = nullptr;
    char aBuffer[1024];
    // A user without an entry gives 0 with a null pFound, so both are checked. The name points
    // into aBuffer, so it is copied to the static buffer, which the next call overwrites.
    if (getpwuid_r(getuid(), &entry, aBuffer, sizeof(aBuffer), &pFound) == 0 && pFound && pFound->pw_name)
        std::snprintf(s_szPersona, sizeof(s_szPersona), "%s", pFound->pw_name);
    else
        s_szPersona[0] = 0;
    return s_szPersona;
}
