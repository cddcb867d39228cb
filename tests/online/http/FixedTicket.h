#pragma once
// A ticket provider that answers at once with a fixed four-byte ticket, its text the bytes in hexadecimal,
// and the lower-case hexadecimal the service's stored documents write bytes in.
#include "net/lobby/SteamAuthenticate.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace onlinetest
{
class CFixedTicket final : public Network::INetworkAuthentication
{
public:
    explicit CFixedTicket(std::array<uint8_t, 4> aBytes = {0x0A, 0x0B, 0x0C, 0x0D}) : m_aBytes(aBytes)
    {
        static const char kDigits[] = "0123456789ABCDEF";
        for (uint8_t b : m_aBytes)
        {
            m_sText += kDigits[b >> 4];
            m_sText += kDigits[b & 15];
        }
    }
    bool RequestTicket() override { return m_bReceived = true; }
    bool IsReceived() const override { return m_bReceived; }
    uint32_t GetTicketTextLength() const override { return uint32_t(m_sText.size()); }
    const char* GetTicketText() const override { return m_sText.c_str(); }
    const uint8_t* GetTicketBytes() const override { return m_aBytes.data(); }
    uint32_t GetTicketSize() const override { return uint32_t(m_aBytes.size()); }
    void Clear() override { m_bReceived = false; }

private:
    bool m_bReceived = false;
    std::array<uint8_t, 4> m_aBytes;
    std::string m_sText;
};

inline std::string LowerHex(const std::vector<uint8_t>& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes)
    {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}
} // namespace onlinetest
