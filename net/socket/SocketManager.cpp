/*
 * Holds the choice of active socket manager and offers free functions that look it up anew on each
 * call. SelectSocketManager sets the choice, and until then the plain manager answers. The address
 * record's text handling is here too.
 */
#include "net/socket/SocketManager.h"

#include <cstdio>
#include <cstring>

#include "engine/foundation/debug/Log.h"

namespace Network
{
namespace
{
ISocketManager* s_pActiveSocketManager = nullptr; // main thread; set before any socket exists
} // namespace

void SAddress::SetText(const char* pText)
{
    // The whole array is zeroed before the copy, so nothing of a longer earlier text remains
    // behind the terminator. For the same reason pText must not point into m_sText.
    Clear();
    if (pText)
        std::snprintf(m_sText, kSize, "%s", pText);
}

void SAddress::Clear()
{
    std::memset(m_sText, 0, kSize);
}

ISocketManager& GetActiveSocketManager()
{
    return s_pActiveSocketManager ? *s_pActiveSocketManager : GetSocketManagerPC();
}

} // namespace Network

void SelectSocketManager(int32_t nKind)
{
    // Socket objects already built keep the manager they stored, while the free functions switch
    // at once. An index from the earlier manager would then be looked up in the wrong table, so
    // the selection must come before the first registration.
    Network::s_pActiveSocketManager =
        nKind == 1 ? &Network::GetSocketManagerSteam() : &Network::GetSocketManagerPC();
    LogPrintf("Network: socket manager %s\n", Network::s_pActiveSocketManager->GetName());
}

int32_t RegisterSocket(Network::ISocket* pOwner)
{
    return Network::GetActiveSocketManager().RegisterSocket(pOwner);
}

void UnregisterSocket(int32_t nIndex)
{
    Network::GetActiveSocketManager().UnregisterSocket(nIndex);
}

bool SocketStartup()
{
    return Network::GetActiveSocketManager().Startup();
}

bool SocketPoll()
{
    return Network::GetActiveSocketManager().Poll();
}

void SocketCleanup()
{
    Network::GetActiveSocketManager().Cleanup();
}

bool SocketIsOpen(int32_t nIndex)
{
    return Network::GetActiveSocketManager().IsOpen(nIndex);
}

int32_t SocketClose(int32_t nIndex)
{
    return Network::GetActiveSocketManager().Close(nIndex);
}

bool SocketGetHostName(char* pBuffer, uint32_t nSize)
{
    return Network::GetActiveSocketManager().GetHostName(pBuffer, nSize);
}

int32_t SocketGetLocalAddresses(char** ppBuffers, int32_t nCount, uint32_t nSize)
{
    return Network::GetActiveSocketManager().GetLocalAddresses(ppBuffers, nCount, nSize);
}
