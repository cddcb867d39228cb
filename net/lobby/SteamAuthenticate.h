#pragma once
// Network::CSteamAuthenticate: the signed-in Steam user's authentication session ticket, kept as bytes and
// as upper-case hexadecimal text (two digits a byte), which the cloud-save service logs the player in
// with. One process-wide object, made by CreateSteamAuthenticate. Main thread only.
#include <cstdint>

namespace Network
{

class INetworkAuthentication
{
public:
    virtual ~INetworkAuthentication() = default;
    virtual bool RequestTicket() = 0;
    virtual bool IsReceived() const = 0;
    virtual uint32_t GetTicketTextLength() const = 0;
    virtual const char* GetTicketText() const = 0;
    virtual const uint8_t* GetTicketBytes() const = 0;
    virtual uint32_t GetTicketSize() const = 0;
    virtual void Clear() = 0;
};

class CSteamAuthenticate final : public INetworkAuthentication
{
public:
    static constexpr uint32_t kTicketBytes = 1024;
    static constexpr int32_t kResultOk = 1;

    CSteamAuthenticate();
    ~CSteamAuthenticate() override;
    CSteamAuthenticate(const CSteamAuthenticate&) = delete;
    CSteamAuthenticate& operator=(const CSteamAuthenticate&) = delete;

    // Asks Steam for a ticket; false when Steam's user interface is unavailable.
    bool RequestTicket() override;
    bool IsReceived() const override { return m_bReceived; }
    uint32_t GetTicketTextLength() const override { return m_nTextLength; }
    const char* GetTicketText() const override { return m_sText; }
    const uint8_t* GetTicketBytes() const override { return m_aBytes; }
    uint32_t GetTicketSize() const override { return m_nSize; }
    void Clear() override;
    // Steam's answer: the text of the ticket for an OK result, an empty text otherwise; received either way.
    void OnTicketResponse(int32_t nResult);

private:
    bool m_bReceived = false;
    uint32_t m_nSize = 0;
    uint32_t m_nTextLength = 0;
    uint8_t m_aBytes[kTicketBytes] = {};
    char m_sText[kTicketBytes * 2 + 1] = {}; // the whole ticket fits
};

// Makes the process's object once; later calls do nothing.
void CreateSteamAuthenticate();
// The process's object; null before CreateSteamAuthenticate.
CSteamAuthenticate* GetSteamAuthenticate();

} // namespace Network
