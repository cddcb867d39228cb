#include "online/chat/IRCDebugCommands.h"

#include <cstring>
#include <strings.h>

#include "engine/foundation/debug/Log.h"
#include "online/chat/IRCActionPool.h"
#include "online/chat/IRCBot.h"

namespace
{
using FCommand = void (CIRCDebugCommands::*)(char**, int32_t);
} // namespace

bool CIRCDebugCommands::OnMessage(const char* pOrigin, const char* pText)
{
    if (!pOrigin || !pText || pText[0] != ':')
        return false;
    if (std::strcmp(pOrigin, m_Bot.GetOwner()) != 0)
    {
        LogPrintf("Twitch chat: a command from someone other than the channel's owner is ignored\n");
        return false;
    }
    char sText[kTextLength + 1] = {};
    std::strncpy(sText, pText + 1, kTextLength);
    char* apWords[kMaxWords] = {};
    int32_t nWords = 0;
    for (char* p = sText; *p && nWords < kMaxWords;)
    {
        while (*p == ' ')
            *p++ = '\0';
        if (!*p)
            break;
        apWords[nWords++] = p;
        while (*p && *p != ' ')
            ++p;
    }
    struct SCommand
    {
        const char* pName;
        FCommand pHandler;
    };
    static const SCommand kCommands[] = {{"Vote", &CIRCDebugCommands::Vote}};
    if (nWords >= 1)
        for (const SCommand& command : kCommands)
            if (strcasecmp(apWords[0], command.pName) == 0)
                (this->*command.pHandler)(apWords + 1, nWords - 1);
    return false;
}

void CIRCDebugCommands::Vote(char** ppWords, int32_t nWords)
{
    DebugPrintf("Command[Vote]\n");
    for (int32_t i = 0; i < nWords; ++i)
        DebugPrintf("Arg[%d]: %s\n", i, ppWords[i]);
    if (nWords < 1)
        return;
    if (CIRCAction* pAction = m_Pool.PickByName(ppWords[0]))
    {
        pAction->Start();
        m_Bot.AddAction(pAction);
    }
}
