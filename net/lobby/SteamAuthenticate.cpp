/*
 * Fetches a Steam authentication ticket in two steps. RequestTicket hands Steam the byte buffer
 * and the size to fill; Steam's later response reaches OnTicketResponse through a registered
 * callback, and only then is the hexadecimal text made. Callers wait for IsReceived, then check
 * the text length, since a failure counts as received too.
 */
#include "net/lobby/SteamAuthenticate.h"

#include <cstring>
#include <memory>

#include "engine/foundation/debug/Log.h"
#include "platform/steam/SteamPC.h"

namespace Network
{
namespace
{
std::unique_ptr<CSteamAuthenticate> s_pAuthenticate; // main thread

void TicketResponse(void* pContext, int32_t nResult)
{
    static_cast<CSteamAuthenticate*>(pContext)->OnTicketResponse(nResult);
}
} // namespace

CSteamAuthenticate::CSteamAuthenticate()
{
    // Steam's callback holds this object's address, so the destructor has to unregister it before
    // the object goes.
    SteamRegisterAuthTicketResponse(&TicketResponse, this);
}

CSteamAuthenticate::~CSteamAuthenticate()
{
    SteamRegisterAuthTicketResponse(nullptr, nullptr);
}

bool CSteamAuthenticate::RequestTicket()
{
    if (!SteamApiIsRunning())
        return false;
    // Only the size is reset here; the received flag and the text of an earlier answer stay until
    // Clear or the next response.
    m_nSize = 0;
    return SteamRequestAuthTicket(m_aBytes, kTicketBytes, &m_nSize);
}

void CSteamAuthenticate::Clear()
{
    m_bReceived = false;
    m_nSize = 0;
    m_nTextLength = 0;
    std::memset(m_aBytes, 0, sizeof(m_aBytes));
    std::memset(m_sText, 0, sizeof(m_sText));
}

void CSteamAuthenticate::OnTicketResponse(int32_t nResult)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (nResult == kResultOk)
    {
        DebugPrintf("Received auth response from Steam\n");
        // The size is capped at the buffer: 1024 bytes make 2048 digits, which leaves the last
        // character of m_sText for the terminator.
        const uint32_t nSize = m_nSize < kTicketBytes ? m_nSize : kTicketBytes;
        for (uint32_t i = 0; i < nSize; ++i)
        {
            // The high half of the byte comes first: 0xA7 becomes 'A' then '7'.
            m_sText[2 * i] = kDigits[m_aBytes[i] >> 4];
            m_sText[2 * i + 1] = kDigits[m_aBytes[i] & 0xF];
        }
        m_nTextLength = 2 * nSize;
    }
    else
    {
        m_nTextLength = 0;
        DebugPrintf("RequestAuthSessionTicket - failed, %d\n", nResult);
    }
    m_sText[m_nTextLength] = 0;
    m_bReceived = true;
}

void CreateSteamAuthenticate()
{
    if (!s_pAuthenticate)
        s_pAuthenticate = std::make_unique<CSteamAuthenticate>();
}

CSteamAuthenticate* GetSteamAuthenticate()
{
    return s_pAuthenticate.get();
}

} // namespace Network
