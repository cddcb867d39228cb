// The session tables' messages as peers send them: the input's first byte chooses the local player (even:
// the HOST, owner 0, with players 1 and 2 in its camp; odd: player 1, which received those tables), then
// each record (u8 peer slot 0..3, u16 length, the message's bytes) is read by the tables, which then
// answer their queries. What they send is written and dropped.
#include <algorithm>
#include <vector>

#include "net/socket/MemoryNetworkBuffer.h"
#include "net/object/NetworkLayer.h"
#include "net/object/NetworkObjectManager.h"
#include "net/session/NetworkSessions.h"
#include "tests/fuzz/FuzzTarget.h"

namespace fuzz_session_message
{
constexpr uint8_t kSlots = 4;

// Sent messages are written for each target, as the object table would, and dropped.
void WriteAndDrop(Network::CNetworkSessions& sessions, uint32_t nMask)
{
    for (uint32_t nSlot = 0; nSlot < kSlots; ++nSlot)
        if (nMask & (1u << nSlot))
        {
            Network::CMemoryBufferOut out;
            out.BeginWrite();
            sessions.WriteMessage(out, nSlot);
            out.EndWrite();
        }
}

std::vector<uint8_t>* s_pCaptured = nullptr;
uint32_t s_nCaptureSlot = 1;
void Capture(Network::CNetworkSessions& sessions, uint32_t nMask)
{
    if (!(nMask & (1u << s_nCaptureSlot)) || !s_pCaptured)
        return;
    Network::CMemoryBufferOut out;
    out.BeginWrite();
    sessions.WriteMessage(out, s_nCaptureSlot);
    out.EndWrite();
    uint32_t nLength = 0;
    if (const uint8_t* p = out.PeekMessage(&nLength))
        s_pCaptured->assign(p, p + nLength);
}

void Append(std::vector<uint8_t>& in, uint8_t nSlot, const std::vector<uint8_t>& message)
{
    in.push_back(nSlot);
    in.push_back(uint8_t(message.size()));
    in.push_back(uint8_t(message.size() >> 8));
    in.insert(in.end(), message.begin(), message.end());
}

// The HOST's camp with players 1 and 2 (local peer id 0 while it runs).
void OpenCamp(Network::CNetworkSessions& host)
{
    SetLocalPeerId(0);
    host.AdmitPlayer(1);
    host.AdmitPlayer(2);
}
} // namespace fuzz_session_message

ROOKFIELD_FUZZ_SEEDS(SessionMessage)
{
    using namespace fuzz_session_message;
    using Network::CNetworkSessions;
    fuzzsupport::FuzzSeeds seeds;
    std::vector<uint8_t> update, next, statusChange;
    {
        CNetworkSessions host;
        for (uint8_t i = 0; i < 3; ++i)
            CNetworkSessions::Get().SetPeerPresent(i, true);
        s_pCaptured = &update;
        CNetworkSessions::SetMessageSender(&Capture);
        OpenCamp(host);
        // A NextAsk and a status change as player 1 writes them.
        CNetworkSessions player = host;
        SetLocalPeerId(1);
        s_nCaptureSlot = 0;
        s_pCaptured = &next;
        player.NextSession(CNetworkSessions::kHintNewSession, Network::SSessionParams{12, 1, 4, 0});
        s_pCaptured = &statusChange;
        player.SetSessionStatus(Network::SSessionInfo::kFinished);
        CNetworkSessions::SetMessageSender(nullptr);
        s_pCaptured = nullptr;
        s_nCaptureSlot = 1;
        for (uint8_t i = 0; i < 3; ++i)
            CNetworkSessions::Get().SetPeerPresent(i, false);
        CNetworkSessions::Get() = CNetworkSessions{};
        SetLocalPeerId(Network::kPeerNone);
    }
    std::vector<uint8_t> host{0}, joiner{1};
    Append(host, 1, next);
    Append(host, 1, statusChange);
    Append(joiner, 0, update);
    Append(joiner, 2, update);
    seeds.push_back(host);
    seeds.push_back(joiner);
    return seeds;
}

ROOKFIELD_FUZZ_TARGET(SessionMessage)
{
    using namespace fuzz_session_message;
    using Network::CNetworkSessions;
    fuzzsupport::PrepareProcess();
    if (nSize < 1)
        return 0;
    for (uint8_t i = 0; i < kSlots; ++i)
        CNetworkSessions::Get().SetPeerPresent(i, true);
    CNetworkSessions::SetMessageSender(&WriteAndDrop);
    {
        CNetworkSessions sessions;
        OpenCamp(sessions);
        SetLocalPeerId(pData[0] & 1);
        size_t nAt = 1;
        while (nAt + 3 <= nSize)
        {
            const uint8_t nSlot = uint8_t(pData[nAt] % kSlots);
            const size_t nLength = std::min<size_t>(size_t(pData[nAt + 1]) | (size_t(pData[nAt + 2]) << 8), nSize - nAt - 3);
            Network::CMemoryBufferIn in;
            if (in.Push(pData + nAt + 3, uint32_t(nLength)))
            {
                in.BeginRead();
                sessions.ReadMessage(in, nSlot);
                in.EndRead();
            }
            sessions.Update();
            nAt += 3 + nLength;
        }
        // What a game asks of the tables.
        uint8_t aOwners[CNetworkSessions::kRecords];
        sessions.GetPresentOwners(aOwners, CNetworkSessions::kRecords);
        for (int32_t nRole = 0; nRole < CNetworkSessions::kRoles; ++nRole)
            sessions.GetTableRoleOwner(nRole);
        sessions.GetSessionPeerMask();
        sessions.GetFreeSession();
        sessions.JoinNextSession();
    }
    CNetworkSessions::SetMessageSender(nullptr);
    for (uint8_t i = 0; i < kSlots; ++i)
        CNetworkSessions::Get().SetPeerPresent(i, false);
    CNetworkSessions::Get() = CNetworkSessions{};
    SetLocalPeerId(Network::kPeerNone);
    Network::SetCurrentSessionNumber(1);
    return 0;
}
