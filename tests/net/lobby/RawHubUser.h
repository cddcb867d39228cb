#pragma once
// A user of the Steam stand-in's hub speaking its frames straight over loopback: it says who it is, makes
// and joins lobbies, invites, removes members, sends packets and reads the frames the hub sends it.
#include "platform/socket/SocketPC.h"
#include "platform/steam/SteamPC.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nettest
{
class CRawHubUser
{
public:
    CRawHubUser(uint16_t nHubPort, uint64_t nUser) : m_nSocket(PlatformSocketCreateStream())
    {
        m_bConnected = m_nSocket >= 0 && PlatformSocketConnect(m_nSocket, "127.0.0.1", nHubPort);
        std::vector<uint8_t> hello = {9, 0, 0, 0, e_HubHello};
        Append(hello, nUser);
        m_bConnected = m_bConnected && Send(hello);
    }
    ~CRawHubUser() { PlatformSocketClose(m_nSocket); }
    CRawHubUser(const CRawHubUser&) = delete;
    CRawHubUser& operator=(const CRawHubUser&) = delete;
    bool Invite(uint64_t nLobby, uint64_t nUser)
    {
        std::vector<uint8_t> invite = {17, 0, 0, 0, e_HubLobbyInvite};
        Append(invite, nLobby);
        Append(invite, nUser);
        return m_bConnected && Send(invite);
    }
    // A public lobby of four (the hub's first lobby has the id kHubFirstLobby).
    bool Create()
    {
        std::vector<uint8_t> create = {10, 0, 0, 0, e_HubLobbyCreate};
        Append(create, uint32_t(1));
        create.push_back(0);
        Append(create, uint32_t(4));
        return m_bConnected && Send(create);
    }
    // The persona name the hub tells everybody.
    bool SetPersona(const std::string& name)
    {
        std::vector<uint8_t> frame;
        Append(frame, uint32_t(1 + name.size() + 1));
        frame.push_back(e_HubPersonaSet);
        frame.insert(frame.end(), name.begin(), name.end());
        frame.push_back(0);
        return m_bConnected && Send(frame);
    }
    // The owner's key and value of its lobby.
    bool SetData(uint64_t nLobby, const std::string& key, const std::string& value)
    {
        std::vector<uint8_t> frame;
        Append(frame, uint32_t(1 + 8 + key.size() + 1 + value.size() + 1));
        frame.push_back(e_HubLobbySetData);
        Append(frame, nLobby);
        frame.insert(frame.end(), key.begin(), key.end());
        frame.push_back(0);
        frame.insert(frame.end(), value.begin(), value.end());
        frame.push_back(0);
        return m_bConnected && Send(frame);
    }
    bool Remove(uint64_t nLobby, uint64_t nUser, bool bBan)
    {
        std::vector<uint8_t> remove = {18, 0, 0, 0, e_HubLobbyRemove};
        Append(remove, nLobby);
        Append(remove, nUser);
        remove.push_back(bBan ? 1 : 0);
        return m_bConnected && Send(remove);
    }
    // Reads the hub's frames until one of that kind comes (its body); false when none came within 10 s.
    bool WaitForFrame(uint8_t nKind, std::vector<uint8_t>* pBody)
    {
        PlatformSocketSetReceiveTimeout(m_nSocket, 200);
        std::vector<uint8_t> in;
        for (int nTry = 0; m_bConnected && nTry < 50; ++nTry)
        {
            uint8_t aChunk[4096];
            const int n = PlatformSocketReceive(m_nSocket, aChunk, int(sizeof(aChunk)));
            if (n > 0)
                in.insert(in.end(), aChunk, aChunk + n);
            while (in.size() >= 5)
            {
                const uint32_t nLength = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
                if (nLength == 0 || in.size() < 4 + size_t(nLength))
                    break;
                const bool bWanted = in[4] == nKind;
                if (bWanted && pBody)
                    pBody->assign(in.begin() + 5, in.begin() + 4 + nLength);
                in.erase(in.begin(), in.begin() + 4 + nLength);
                if (bWanted)
                    return true;
            }
        }
        return false;
    }
    bool Join(uint64_t nLobby)
    {
        std::vector<uint8_t> join = {13, 0, 0, 0, e_HubLobbyJoin};
        Append(join, uint32_t(1));
        Append(join, nLobby);
        return m_bConnected && Send(join);
    }

    // A packet to another user on a channel, reliable.
    bool SendTo(uint64_t nTo, uint8_t nChannel, const std::vector<uint8_t>& payload)
    {
        std::vector<uint8_t> frame;
        Append(frame, uint32_t(1 + 8 + 1 + 1 + payload.size()));
        frame.push_back(e_HubSend);
        Append(frame, nTo);
        frame.push_back(nChannel);
        frame.push_back(1);
        frame.insert(frame.end(), payload.begin(), payload.end());
        return m_bConnected && Send(frame);
    }

private:
    template <class T> static void Append(std::vector<uint8_t>& frame, T value)
    {
        for (size_t i = 0; i < sizeof(T); ++i)
            frame.push_back(uint8_t(uint64_t(value) >> (8 * i)));
    }
    bool Send(const std::vector<uint8_t>& frame) const
    {
        return PlatformSocketSend(m_nSocket, frame.data(), int(frame.size())) == int(frame.size());
    }
    int m_nSocket;
    bool m_bConnected = false;
};
} // namespace nettest
