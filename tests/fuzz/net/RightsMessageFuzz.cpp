// The player rights' messages as peers send them: the input's first byte chooses the local player (even:
// the HOST, owner 0, fetching the rights of players 1 and 2 from a service that answers at once; odd: a
// player, owner 1, that takes the HOST's lists and updates), then each record (u8 peer slot 0..3, u16
// length, the message's bytes) is read by the rights, which handle it and run their fetch machine. After
// every message each player holds at most one record; then the rights are asked as the game asks them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "net/socket/MemoryNetworkBuffer.h"
#include "net/session/NetworkRights.h"
#include "tests/fuzz/FuzzTarget.h"

namespace fuzz_rights_message
{
constexpr uint8_t kSlots = 4;

// Player n stands on peer slot n with web id 100 + n and Steam id 1000 + n; the HOST is owner 0.
class CRightsPeers final : public Network::IRightsConnection
{
public:
    explicit CRightsPeers(bool bHost) : m_bHost(bHost) {}
    bool GetPlayer(uint8_t nOwner, SPlayer& player) const override
    {
        if (nOwner >= 32)
            return false;
        player = {nOwner, nOwner, 1000u + nOwner, 100 + nOwner};
        return true;
    }
    bool FindBySteamId(uint64_t nSteamId, SPlayer& player) const override
    {
        return nSteamId >= 1000 && nSteamId < 1032 && GetPlayer(uint8_t(nSteamId - 1000), player);
    }
    void ContinueConnection(uint8_t, bool, int32_t) override {}
    void Kick(uint8_t, int32_t) override {}
    void RemoveFromLobby(uint8_t, bool) override {}
    bool IsCampPublic() const override { return false; }
    bool IsLocalHost() const override { return m_bHost; }
    uint8_t GetHostOwner() const override { return 0; }

private:
    bool m_bHost;
};

// The service: every player may read and holds the rights of its web id's low bits.
class CRightsAnswers final : public Network::IRightsService
{
public:
    uint32_t GetSaveId() const override { return 1; }
    bool RequestPlayerRights(int32_t nWebId) override
    {
        m_nWebId = nWebId;
        return true;
    }
    bool IsCompleted() const override { return true; }
    int32_t GetStatus() const override { return 200; }
    bool ReadAnswer(Network::SRightsAnswer& answer) const override
    {
        answer = Network::SRightsAnswer{};
        answer.nPlatformId = uint64_t(1000 + m_nWebId - 100);
        answer.bRead = answer.bWrite = true;
        answer.nCategory = Network::kCategoryCustom;
        answer.nRights = uint32_t(m_nWebId) & Network::CNetworkRights::kAllRights;
        return true;
    }
    std::string GetBody() const override { return "{}"; }
    void Release() override {}

private:
    int32_t m_nWebId = -1;
};

// Each player's rights are held once: a second record of one owner is a broken table.
void CheckEachOwnerOnce(const Network::CNetworkRights& rights)
{
    bool abSeen[256] = {};
    for (int i = 0; i < Network::CNetworkRights::kRecords; ++i)
    {
        const uint8_t nOwner = rights.GetRecord(i).nOwner;
        if (nOwner == Network::CNetworkRights::kFree)
            continue;
        if (abSeen[nOwner])
        {
            std::fprintf(stderr, "RightsMessage: owner %d holds two rights records\n", nOwner);
            std::abort();
        }
        abSeen[nOwner] = true;
    }
}

std::vector<uint8_t> Written(Network::CNetworkRights& rights, int32_t nMessage, uint8_t nOwner)
{
    Network::CMemoryBufferOut out;
    out.BeginWrite();
    rights.WriteMessage(out, nMessage, nOwner);
    out.EndWrite();
    uint32_t nLength = 0;
    const uint8_t* p = out.PeekMessage(&nLength);
    return p ? std::vector<uint8_t>(p, p + nLength) : std::vector<uint8_t>{};
}

void Append(std::vector<uint8_t>& in, uint8_t nSlot, const std::vector<uint8_t>& message)
{
    in.push_back(nSlot);
    in.push_back(uint8_t(message.size()));
    in.push_back(uint8_t(message.size() >> 8));
    in.insert(in.end(), message.begin(), message.end());
}
} // namespace fuzz_rights_message

ROOKFIELD_FUZZ_SEEDS(RightsMessage)
{
    using namespace fuzz_rights_message;
    using Network::CNetworkRights;
    fuzzsupport::FuzzSeeds seeds;
    CRightsPeers host(true);
    // The HOST's lists: players 1, 2 and 3; then, after 1 and 2 left and 3 came back, 3 alone; then 2 after
    // a gap (1 left).
    CNetworkRights longer, shorter, gap;
    for (CNetworkRights* pRights : {&longer, &shorter, &gap})
        pRights->SetConnection(&host);
    for (uint8_t nOwner = 1; nOwner <= 3; ++nOwner)
        longer.SetPeerRights(nOwner, nOwner);
    shorter.SetPeerRights(3, 0x30);
    gap.SetPeerRights(1, 0x1);
    gap.SetPeerRights(2, 0x2);
    gap.RemovePlayerRights(1);
    std::vector<uint8_t> player{1}, gapped{1}, hostSide{0};
    Append(player, 0, Written(longer, CNetworkRights::e_PlayerRightsList, CNetworkRights::kFree));
    Append(player, 0, Written(shorter, CNetworkRights::e_PlayerRightsList, CNetworkRights::kFree));
    Append(player, 0, Written(shorter, CNetworkRights::e_UpdatePlayerRights, 3));
    Append(gapped, 0, Written(gap, CNetworkRights::e_PlayerRightsList, CNetworkRights::kFree));
    Append(hostSide, 1, Written(longer, CNetworkRights::e_ChangedPlayerRights, 1));
    Append(hostSide, 2, Written(longer, CNetworkRights::e_PlayerRightsListRequest, CNetworkRights::kFree));
    seeds.push_back(player);
    seeds.push_back(gapped);
    seeds.push_back(hostSide);
    return seeds;
}

ROOKFIELD_FUZZ_TARGET(RightsMessage)
{
    using namespace fuzz_rights_message;
    using Network::CNetworkRights;
    fuzzsupport::PrepareProcess();
    if (nSize < 1)
        return 0;
    const bool bHost = (pData[0] & 1) == 0;
    CRightsPeers peers(bHost);
    CRightsAnswers answers;
    CNetworkRights rights;
    rights.SetConnection(&peers);
    if (bHost)
    {
        rights.SetRightsService(&answers);
        rights.NewPlayerConnected(1, true, false);
        rights.NewPlayerConnected(2, false, true);
    }
    size_t nAt = 1;
    while (nAt + 3 <= nSize)
    {
        const uint8_t nSlot = uint8_t(pData[nAt] % kSlots);
        const size_t nLength = std::min<size_t>(size_t(pData[nAt + 1]) | (size_t(pData[nAt + 2]) << 8), nSize - nAt - 3);
        Network::CMemoryBufferIn in;
        if (in.Push(pData + nAt + 3, uint32_t(nLength)))
        {
            in.BeginRead();
            if (rights.ReadMessage(in, nSlot))
                rights.OnEvent();
            in.EndRead();
        }
        rights.Update();
        CheckEachOwnerOnce(rights);
        nAt += 3 + nLength;
    }
    // What the game asks of the rights.
    for (int nOwner = 0; nOwner < 256; nOwner += 3)
        for (int nRight = -1; nRight <= CNetworkRights::kRights; ++nRight)
            rights.HasRight(uint8_t(nOwner), nRight);
    rights.SetRightsService(nullptr);
    return 0;
}
