// Player rights: the presets, HasRight, the HOST's admission of joining players from the service's
// answers, and the messages that only the HOST may send.
#include "net/socket/MemoryNetworkBuffer.h"
#include "net/session/NetworkRights.h"
#include "net/session/RightsPresets.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace
{
using Network::CNetworkRights;
using Network::SRightsAnswer;

TEST(RightsPresets, TableAndConversions)
{
    Network::SRightsFields fields;
    // 7 gives category 500 and rights 0xE00, the values that the admission test below calls a
    // preset-3 player.
    Network::ApplyPreset(fields, 7);
    EXPECT_EQ(fields.nCategory, 500);
    EXPECT_EQ(fields.nRights, 0xE00u);
    EXPECT_TRUE(fields.bRead && fields.bWrite && !fields.bAuthor);
    // The same fields are filled again without being cleared, so a preset has to set the flags the
    // last one left: bAuthor goes from false to true here, and preset 4 then takes bRead away.
    Network::ApplyPreset(fields, 0);
    EXPECT_TRUE(fields.bAuthor);
    EXPECT_EQ(fields.nRights, 0xFFFu);
    Network::ApplyPreset(fields, 4);
    EXPECT_FALSE(fields.bRead);
    EXPECT_EQ(Network::GetPreset(fields), 4);

    Network::SRightsFields custom;
    custom.bRead = true;
    // With the custom category the rights decide the preset: 0xFE0 is recognised as 2, while 0x001
    // matches none and gives -1.
    custom.nCategory = Network::kCategoryCustom;
    custom.nRights = 0xFE0;
    EXPECT_EQ(Network::GetPreset(custom), 2);
    custom.nRights = 0x001;
    EXPECT_EQ(Network::GetPreset(custom), -1);
    // A category need not be a round number. 550 gives 3, both 650 and 999 give 4, and 1200,
    // beyond those, gives 3 again.
    const std::pair<int32_t, int32_t> categories[] = {{550, 3}, {650, 4}, {100, 0}, {350, 1}, {1200, 3}, {999, 4}};
    for (const auto& c : categories)
        EXPECT_EQ(Network::CategoryPreset(c.first), c.second) << c.first;
    // -1 is what GetPreset returns for no match, and it has a category of its own, 1000. A number
    // too high, such as 9, gets 500.
    EXPECT_EQ(Network::PresetCategory(-1), 1000);
    EXPECT_EQ(Network::PresetCategory(9), 500);
    // 0xEE0 lacks bit 8 of the 0xFE0 that GetPreset recognises as preset 2, so the two values are
    // not interchangeable.
    EXPECT_EQ(Network::PresetPopupRights(2), 0xEE0u);
    EXPECT_EQ(Network::PresetPopupRights(5), 0u);
    EXPECT_EQ(Network::PresetNameText(5), 0x102321Fu);
}

// A service answering from a table of statuses and answers by web id.
class CFakeService final : public Network::IRightsService
{
public:
    uint32_t GetSaveId() const override { return 5; }
    // Only the latest web id is kept, so the fake serves one request at a time. Status and answer
    // are looked up when they are asked for, which lets a test change the tables between fetches.
    bool RequestPlayerRights(int32_t nWebId) override
    {
        m_nWebId = nWebId;
        m_bPending = true;
        return true;
    }
    // A request counts as completed as soon as it is made, so no test has to wait. Release ends
    // it.
    bool IsCompleted() const override { return m_bPending; }
    // A web id without an entry has status 200, so tests list only the failures.
    int32_t GetStatus() const override { return m_status.count(m_nWebId) ? m_status.at(m_nWebId) : 200; }
    bool ReadAnswer(SRightsAnswer& answer) const override
    {
        // Together with the default status this gives a 200 whose body cannot be read, the case
        // that owner 6 stands for below.
        if (!m_answers.count(m_nWebId))
            return false;
        answer = m_answers.at(m_nWebId);
        return true;
    }
    std::string GetBody() const override { return "{}"; }
    void Release() override { m_bPending = false; }

    std::map<int32_t, int32_t> m_status;
    std::map<int32_t, SRightsAnswer> m_answers;
    int32_t m_nWebId = -1;
    bool m_bPending = false;
};

// Players by owner: owner n has web id 100 + n, Steam id 1000 + n, peer slot n.
class CFakeConnection final : public Network::IRightsConnection
{
public:
    bool GetPlayer(uint8_t nOwner, SPlayer& player) const override
    {
        if (nOwner >= 32)
            return false;
        player = {nOwner, nOwner, 1000u + nOwner, 100 + nOwner};
        return true;
    }
    bool FindBySteamId(uint64_t nSteamId, SPlayer& player) const override
    {
        // The reverse of GetPlayer's numbering, so 1003 finds owner 3. The lower bound keeps the
        // unsigned subtraction from wrapping round.
        return nSteamId >= 1000 && GetPlayer(static_cast<uint8_t>(nSteamId - 1000), player);
    }
    void ContinueConnection(uint8_t nOwner, bool bAllow, int32_t nReason) override
    {
        // Decisions are recorded in the order they are made, and the tests check them by index.
        m_decisions.push_back({nOwner, bAllow, nReason});
    }
    // Kicks share the type of the decisions, with bAllow fixed at false, so expected kicks are
    // written as D{1, false, reason}.
    void Kick(uint8_t nOwner, int32_t nReason) override { m_kicks.push_back({nOwner, false, nReason}); }
    void RemoveFromLobby(uint8_t nOwner, bool bBanned) override { m_removals.push_back({nOwner, bBanned}); }
    bool IsCampPublic() const override { return m_bPublic; }
    // This process is the HOST, as owner 0. That lets it decide on joining players, and makes 0
    // the one sender whose rights messages are accepted.
    bool IsLocalHost() const override { return true; }
    uint8_t GetHostOwner() const override { return 0; }

    struct SDecision
    {
        uint8_t nOwner;
        bool bAllow;
        int32_t nReason;
        bool operator==(const SDecision& o) const
        {
            return nOwner == o.nOwner && bAllow == o.bAllow && nReason == o.nReason;
        }
    };
    std::vector<SDecision> m_decisions;
    std::vector<SDecision> m_kicks;
    std::vector<std::pair<uint8_t, bool>> m_removals; // owner, banned
    // Public unless a test changes it. It decides whether a removed member also has to leave the
    // lobby.
    bool m_bPublic = true;
};

class NetworkRightsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_rights.SetConnection(&m_connection);
        m_rights.SetRightsService(&m_service);
        m_rights.Reset();
    }
    void Fetch()
    {
        // One fetch is spread over updates. As the fake service completes at once, six are enough
        // here to request, read and apply the answers.
        for (int i = 0; i < 6; ++i)
            m_rights.Update();
    }
    static SRightsAnswer Answer(uint8_t nOwner, bool bAuthor, int32_t nCategory, uint32_t nRights, bool bRead = true)
    {
        SRightsAnswer a;
        // The platform id has to be that of the player who was asked about. Storing one owner's
        // answer under another's web id is how a test makes a mismatched reply.
        a.nPlatformId = 1000u + nOwner;
        a.bAuthor = bAuthor;
        a.bRead = bRead;
        // Write follows read, so an answer with bRead false takes both away.
        a.bWrite = bRead;
        a.nCategory = nCategory;
        a.nRights = nRights;
        return a;
    }

    CNetworkRights m_rights;
    CFakeService m_service;
    CFakeConnection m_connection;
};

TEST_F(NetworkRightsTest, HasRightFollowsTheRecords)
{
    EXPECT_TRUE(m_rights.HasRight(255, 3)) << "nobody: every right";
    // A service is set, so a missing record means that the rights are not known yet, and they are
    // refused until they are. Without a service the same missing record grants everything, as the
    // last check shows.
    EXPECT_FALSE(m_rights.HasRight(2, 3)) << "no record while the service is in use";
    // All rights are the twelve bits 0 to 11. Right 11 is therefore the last one held, and 12 is
    // refused even with every bit set.
    m_rights.SetPeerRights(2, CNetworkRights::kAllRights);
    EXPECT_TRUE(m_rights.HasRight(2, 11));
    EXPECT_FALSE(m_rights.HasRight(2, 12));
    CNetworkRights::SetDirectConnection(true);
    EXPECT_TRUE(m_rights.HasRight(7, 3)) << "direct connection: every right";
    // The setting is static and would otherwise give every player all rights in the tests that
    // follow.
    CNetworkRights::SetDirectConnection(false);
    m_rights.SetRightsService(nullptr);
    EXPECT_TRUE(m_rights.HasRight(7, 3)) << "no service: a player without a record holds every right";
}

TEST_F(NetworkRightsTest, AdmissionFollowsTheServiceAnswer)
{
    using D = CFakeConnection::SDecision;
    // Not full: admitted with its rights; they reach every peer.
    m_service.m_answers[101] = Answer(1, false, 500, 0xE00);
    // The two flags say that the camp has room and that it is full, in that order. The player then
    // waits until its rights have been fetched.
    m_rights.NewPlayerConnected(1, true, false);
    EXPECT_FALSE(m_rights.HasRight(1, 9)) << "not loaded yet";
    Fetch();
    ASSERT_EQ(m_connection.m_decisions.size(), 1u);
    // The reason is passed even when the player is admitted: kKickRights when there was room,
    // kKickFull when the camp was full. Only bAllow tells the outcome.
    EXPECT_EQ(m_connection.m_decisions[0], (D{1, true, CNetworkRights::kKickRights}));
    // 0xE00 is bits 9, 10 and 11, so right 9 is held and right 0 is not.
    EXPECT_TRUE(m_rights.HasRight(1, 9));
    EXPECT_FALSE(m_rights.HasRight(1, 0));

    // Full camp: the author is admitted, a preset-3 player refused with e_Full.
    m_service.m_answers[102] = Answer(2, true, 200, 0xFFF);
    m_service.m_answers[103] = Answer(3, false, 500, 0xE00);
    // The camp is full for both players, so their answers alone make the difference. Each is
    // fetched before the next one joins, which fixes the order of the decisions.
    m_rights.NewPlayerConnected(2, false, true);
    Fetch();
    m_rights.NewPlayerConnected(3, false, true);
    Fetch();
    ASSERT_EQ(m_connection.m_decisions.size(), 3u);
    EXPECT_EQ(m_connection.m_decisions[1], (D{2, true, CNetworkRights::kKickFull}));
    EXPECT_EQ(m_connection.m_decisions[2], (D{3, false, CNetworkRights::kKickFull}));

    // A 500 while waiting for admission refuses with e_Rights; Read false refuses too.
    m_service.m_status[104] = 500;
    m_rights.NewPlayerConnected(4, true, false);
    Fetch();
    m_service.m_answers[105] = Answer(5, false, 600, 0, false);
    m_rights.NewPlayerConnected(5, true, false);
    Fetch();
    ASSERT_EQ(m_connection.m_decisions.size(), 5u);
    EXPECT_EQ(m_connection.m_decisions[3], (D{4, false, CNetworkRights::kKickRights}));
    EXPECT_EQ(m_connection.m_decisions[4], (D{5, false, CNetworkRights::kKickRights}));

    // A 404 for a player already in the camp kicks it; an answer about someone else changes nothing.
    m_service.m_status[101] = 404;
    // Players already admitted are asked about again. Owner 1 is no longer waiting, so its 404
    // leads to a kick and not to another admission decision.
    m_rights.FlagAllForFetch();
    Fetch();
    ASSERT_FALSE(m_connection.m_kicks.empty());
    EXPECT_EQ(m_connection.m_kicks[0], (D{1, false, CNetworkRights::kKickKick}));
}

TEST_F(NetworkRightsTest, AnAnswerThatCannotBeUsedRefusesTheJoiningPlayer)
{
    using D = CFakeConnection::SDecision;
    // Owner 6: a 200 whose body does not read; 7: the rights of another player; 8: a 500 into a full camp.
    m_service.m_answers[107] = Answer(1, false, 500, 0xE00);
    m_service.m_status[108] = 500;
    // The player must be refused, never left waiting. Owner 6 has no answer, and owner 7's carries
    // platform id 1001 where 1007 is needed. Owner 8 joins a full camp, yet the reason is
    // kKickRights because its rights could not be read.
    const struct
    {
        uint8_t nOwner;
        bool bNotFull, bFull;
    } cases[] = {{6, true, false}, {7, true, false}, {8, false, true}};
    for (const auto& c : cases)
    {
        m_rights.NewPlayerConnected(c.nOwner, c.bNotFull, c.bFull);
        Fetch();
        ASSERT_FALSE(m_connection.m_decisions.empty()) << int(c.nOwner) << " is left waiting";
        EXPECT_EQ(m_connection.m_decisions.back(), (D{c.nOwner, false, CNetworkRights::kKickRights})) << int(c.nOwner);
        EXPECT_FALSE(m_rights.HasRight(c.nOwner, 9)) << int(c.nOwner);
    }
    // One decision for each joining player: a failed answer is not acted on twice.
    EXPECT_EQ(m_connection.m_decisions.size(), 3u);
    EXPECT_FALSE(m_rights.HasRight(1, 9)) << "the other player's answer gave owner 1 nothing";
}

TEST_F(NetworkRightsTest, RightsMessagesOnlyFromTheHost)
{
    // A PlayerRightsList granting owner 3 every right, with owner 254 in entry 3.
    auto Message = [](uint8_t nOwnerOfEntry1) {
        Network::CMemoryBufferOut out;
        out.BeginWrite();
        // The message is its type as an int followed by kRecords entries of fixed size, each with
        // an owner, three flag bytes, a category and the rights.
        out.WriteInt(int32_t(CNetworkRights::e_PlayerRightsList));
        for (int i = 0; i < CNetworkRights::kRecords; ++i)
        {
            // Entries 0 and 2 belong to owners 10 and 12, entry 1 to the owner given, and the
            // others hold 254, which marks an entry without a player.
            const uint8_t nOwner = i < 3 ? static_cast<uint8_t>(i == 1 ? nOwnerOfEntry1 : i + 10) : 254;
            out.WriteByte(nOwner).WriteByte(1).WriteByte(1).WriteByte(0);
            out.WriteInt(int32_t(1000)).WriteInt(uint32_t(0xFFF));
        }
        out.EndWrite();
        uint32_t n = 0;
        const uint8_t* p = out.PeekMessage(&n);
        std::vector<uint8_t> bytes(p, p + n);
        return bytes;
    };
    auto Deliver = [this](const std::vector<uint8_t>& bytes, uint8_t nSender, uint32_t nCut = 0) {
        Network::CMemoryBufferIn in;
        // nCut drops bytes from the end, so a cut list starts like a good one and only runs out
        // later.
        EXPECT_TRUE(in.Push(bytes.data(), static_cast<uint32_t>(bytes.size()) - nCut));
        in.BeginRead();
        return m_rights.ReadMessage(in, nSender);
    };
    // The same bytes are accepted from sender 0 further down, so it is the sender that refuses
    // them here.
    EXPECT_FALSE(Deliver(Message(3), 3)) << "a peer that is not the HOST grants itself nothing";
    EXPECT_FALSE(m_rights.HasRight(3, 0));
    EXPECT_FALSE(Deliver(Message(3), 0, 20)) << "a cut list";
    EXPECT_TRUE(Deliver(Message(3), 0));
    EXPECT_TRUE(m_rights.HasRight(3, 0));
    // Owner 12 comes from entry 2, after the owner under test, and right 11 is the highest one in
    // 0xFFF.
    EXPECT_TRUE(m_rights.HasRight(12, 11));
    EXPECT_EQ(m_rights.GetRecord(3).nOwner, 254) << "entries from owner 254 on are not applied";
    // This holds whether the message is refused or only the owner is left out. The merge test
    // below is stricter: there the message is accepted and its other owners are applied.
    EXPECT_FALSE(Deliver(Message(200), 0) && m_rights.FindRecord(200)) << "owner ids past 127 are not taken";
}
// The HOST's rights list is its whole table: it is merged by owner, whatever its order and gaps, the players
// it no longer lists are freed, and a player is never held twice.
TEST_F(NetworkRightsTest, TheHostsListIsMergedByOwner)
{
    using Entry = std::pair<uint8_t, uint32_t>; // owner, rights
    const auto List = [](const std::vector<Entry>& entries) {
        Network::CMemoryBufferOut out;
        out.BeginWrite();
        out.WriteInt(int32_t(CNetworkRights::e_PlayerRightsList));
        for (int i = 0; i < CNetworkRights::kRecords; ++i)
        {
            // Entries past the given ones are filled with 254, so even a short list is a message
            // of full length. The gap case puts 254 in the middle as well, where it must not end
            // the list.
            const Entry e = i < int(entries.size()) ? entries[i] : Entry{254, 0};
            out.WriteByte(e.first).WriteByte(1).WriteByte(1).WriteByte(0);
            out.WriteInt(int32_t(1000)).WriteInt(e.second);
        }
        out.EndWrite();
        uint32_t n = 0;
        const uint8_t* p = out.PeekMessage(&n);
        return std::vector<uint8_t>(p, p + n);
    };
    // The lists of a case are received one after another, and expected is the whole table after
    // the last. With {3, 0x3} and {3, 0x30} in one list, the later entry wins and owner 3 ends
    // with 0x30.
    const struct
    {
        const char* szCase;
        std::vector<std::vector<Entry>> lists;
        std::map<uint8_t, uint32_t> expected;
    } cases[] = {
        {"a player after a gap", {{{1, 0x1}, {254, 0}, {3, 0x3}}}, {{1, 0x1}, {3, 0x3}}},
        {"a shorter list frees the players it no longer names", {{{1, 0x1}, {2, 0x2}, {3, 0x3}}, {{2, 0x20}}}, {{2, 0x20}}},
        {"a shorter list, then a duplicate", {{{1, 0x1}, {2, 0x2}, {3, 0x3}}, {{3, 0x3}, {3, 0x30}}}, {{3, 0x30}}},
        {"players that changed places", {{{1, 0x1}, {2, 0x2}}, {{2, 0x20}, {1, 0x10}}}, {{1, 0x10}, {2, 0x20}}},
        {"an owner id past 127 is left out", {{{1, 0x1}, {200, 0xFFF}, {2, 0x2}}}, {{1, 0x1}, {2, 0x2}}},
    };
    for (const auto& c : cases)
    {
        // Each case starts from an empty table, so a record that should have been freed can only
        // come from the case's own lists.
        m_rights.Reset();
        for (const auto& list : c.lists)
        {
            const std::vector<uint8_t> bytes = List(list);
            Network::CMemoryBufferIn in;
            ASSERT_TRUE(in.Push(bytes.data(), static_cast<uint32_t>(bytes.size())));
            in.BeginRead();
            EXPECT_TRUE(m_rights.ReadMessage(in, 0)) << c.szCase;
        }
        // Records are counted by walking the whole table, because FindRecord returns a single
        // record and would not show a second one for the same owner.
        std::map<uint8_t, int> held;
        for (int i = 0; i < CNetworkRights::kRecords; ++i)
            if (m_rights.GetRecord(i).nOwner != CNetworkRights::kFree)
                ++held[m_rights.GetRecord(i).nOwner];
        // The same number of owners here, and each of them expected below, means that no player is
        // missing and none is left over.
        EXPECT_EQ(held.size(), c.expected.size()) << c.szCase;
        for (const auto& [nOwner, nCount] : held)
        {
            EXPECT_EQ(nCount, 1) << c.szCase << ": owner " << int(nOwner) << " held once";
            EXPECT_TRUE(c.expected.count(nOwner)) << c.szCase << ": owner " << int(nOwner) << " is not listed";
        }
        for (const auto& [nOwner, nRights] : c.expected)
        {
            const CNetworkRights::SRecord* pRecord = m_rights.FindRecord(nOwner);
            ASSERT_NE(pRecord, nullptr) << c.szCase << ": owner " << int(nOwner);
            EXPECT_EQ(pRecord->nRights, nRights) << c.szCase << ": owner " << int(nOwner);
            // Rights from the HOST's list count as loaded without a request to the service.
            EXPECT_TRUE(pRecord->bLoaded) << c.szCase;
        }
    }
}
} // namespace

namespace
{
// The camp-members screen's changes reach the lobby too: a member removed from a private camp is kicked
// from it (it may join again), a player who may no longer read the camp is banned from it; a public
// camp's removal keeps the player in the lobby.
TEST_F(NetworkRightsTest, ARemovedMemberIsKickedFromTheLobbyAndAPlayerWithoutReadIsBanned)
{
    using R = std::pair<uint8_t, bool>;
    // The three players get their records directly, without the admission steps, so no decision is
    // involved.
    m_rights.UpdateOrAddPlayerRights(1, Answer(1, false, 500, 0xE00));
    m_rights.UpdateOrAddPlayerRights(2, Answer(2, false, 500, 0xE00));
    m_rights.UpdateOrAddPlayerRights(3, Answer(3, false, 500, 0xE00));
    EXPECT_TRUE(m_connection.m_removals.empty()) << "players who may read stay";

    m_rights.RemovePlayerRights(1);
    EXPECT_TRUE(m_connection.m_removals.empty()) << "a public camp keeps the player";
    // From here the camp is private. Removing owner 2 now takes it out of the lobby too, which the
    // same call for owner 1 did not do.
    m_connection.m_bPublic = false;
    m_rights.RemovePlayerRights(2);
    // The answer has bRead false, so the player is banned from the lobby and not just removed. In
    // the list below the second value is that ban flag: false for owner 2, true for owner 3.
    m_rights.UpdatePlayerRights(3, Answer(3, false, 600, 0, false));
    EXPECT_EQ(m_connection.m_removals, (std::vector<R>{{2, false}, {3, true}}));
    // The two kicks are those of owners 2 and 3, so the removal from the public camp did not kick
    // owner 1 from the game either.
    ASSERT_EQ(m_connection.m_kicks.size(), 2u) << "both leave the game as well";
}
} // namespace
