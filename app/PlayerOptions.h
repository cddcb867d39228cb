#pragma once
// The player's profile options that start-up reads. The stored Twitch token is a secret: it goes to the
// Twitch connection only, never to a log, the screen or a message.
#include <string>

struct SPlayerOptions
{
    bool m_bTwitchAutoConnect = false;
    std::string m_sTwitchToken;
};

// Main thread.
SPlayerOptions& GetPlayerOptions();
