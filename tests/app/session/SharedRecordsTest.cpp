// Player slot header, network instance ids, network-role tests, the connection configuration, the
// engine-instance table and the games list's initial tables.
#include "app/session/NetworkRole.h"
#include "app/session/SharedRecords.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "net/connection/ConnectionConfig.h"
#include "net/object/NetworkObject.h"
#include "ui/frontend/online/MenuGamesList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

TEST(PlayerSlotHeader, StartsUnsetAndClearKeepsTheIndex)
{
    SPlayerSlotHeader header;
    EXPECT_EQ(header.m_nValue, 0u);
    EXPECT_EQ(header.m_nIndex, -1);
    EXPECT_EQ(header.m_nValue64, 0u);
    // All three fields hold non-default values before Clear, so the checks can tell a field that
    // was reset from one that was kept.
    header.SetIndex(2);
    header.m_nValue = 5;
    header.m_nValue64 = 6;
    header.Clear();
    EXPECT_EQ(header.m_nValue, 0u);
    EXPECT_EQ(header.m_nValue64, 0u);
    EXPECT_EQ(header.m_nIndex, 2);
}

TEST(NetworkInstanceIds, RunningNumbersAfterAResetAndTheInvalidId)
{
    // The counter is shared by every id in the process, so it is rewound first; otherwise ids
    // taken earlier would shift the expected 0 and 1.
    NetworkInstanceId::ResetCounter();
    NetworkInstanceId a, b;
    EXPECT_FALSE(a.IsValid());
    NetworkInstanceId::Next(&a);
    NetworkInstanceId::Next(&b);
    EXPECT_EQ(a.m_nNumber, 0);
    EXPECT_EQ(a.m_nZero, 0);
    EXPECT_EQ(b.m_nNumber, 1);
    NetworkInstanceId::Invalidate(&b);
    EXPECT_EQ(b.m_nNumber, -1);
    EXPECT_EQ(b.m_nZero, -1);
    // Rewinding affects only later calls to Next: b, invalid at -1, takes number 0 again, the one
    // a already holds.
    NetworkInstanceId::ResetCounter();
    NetworkInstanceId::Next(&b);
    EXPECT_EQ(b.m_nNumber, 0);
}

TEST(NetworkRole, PeerIdsGiveTheRoles)
{
    // The local peer id outlives this test, so it is saved here and put back at the end.
    const uint8_t nBefore = GetLocalPeerId();
    const struct
    {
        uint8_t nPeer;
        // 255 is the alone case and passes both tests; 0 and 1 each pass one, and 2 and 254 pass
        // neither.
        bool bOneOrAlone, bZeroOrAlone;
    } cases[] = {{0, false, true}, {1, true, false}, {2, false, false}, {254, false, false}, {255, true, true}};
    for (const auto& c : cases)
    {
        SetLocalPeerId(c.nPeer);
        // The cast makes a failure print the peer as a number, since a uint8_t streams as a
        // character.
        EXPECT_EQ(IsPeerOneOrAlone(), c.bOneOrAlone) << int(c.nPeer);
        EXPECT_EQ(IsPeerZeroOrAloneAndRunning(), c.bZeroOrAlone) << int(c.nPeer);
    }
    SetLocalPeerId(nBefore);
}

TEST(ConnectionConfig, DeletesThroughItsBase)
{
    std::unique_ptr<Network::ISerializable> p = std::make_unique<Network::RookfieldConnection::SConfig>();
    EXPECT_NE(dynamic_cast<Network::RookfieldConnection::SConfig*>(p.get()), nullptr);
}

TEST(MorvaInstanceTable, PublishedEmptyAndChecksHandles)
{
    {
        // Constructing the table publishes it and leaving this scope withdraws it, which the null
        // check after the block relies on.
        CMorvaInstanceTable table;
        EXPECT_EQ(CMorvaInstanceTable::GetTable(), &table);
        EXPECT_EQ(table.GetSize(), 0);
        EXPECT_EQ(table.Get(0), nullptr);
        table.Reserve(9000);
        EXPECT_EQ(table.GetSize(), 9000);
        // With 9000 slots the last index is 8999, so 9000 is the first one Set must refuse.
        EXPECT_FALSE(table.Set(9000, nullptr));
        EXPECT_EQ(table.Get(0x7F000000u + 8999), nullptr);
    }
    EXPECT_EQ(CMorvaInstanceTable::GetTable(), nullptr);
}

TEST(MenuGamesList, InitTablesSetsTheInitialValuesAndKeepsTexts)
{
    auto pTables = std::make_unique<SGamesListTables>();
    // make_unique zeroes plain members, which would hide a missing write. With every byte at 0x5A,
    // a zero proves InitTables wrote the field and a remaining 0x5A shows it left the field alone.
    std::memset(static_cast<void*>(pTables.get()), 0x5A, sizeof(SGamesListTables));
    CMenuGamesList::InitTables(pTables.get());
    const SGamesListLobby& lobby = pTables->m_aLobbies[99];
    EXPECT_EQ(lobby.m_nValue, 0u);
    EXPECT_EQ(lobby.m_nLobbyId, 0u);
    EXPECT_EQ(lobby.m_nValueD, 100u);
    EXPECT_EQ(lobby.m_aText[0], 0x5A);
    const SGamesListEntry& entry = pTables->m_aEntries[0];
    EXPECT_EQ(entry.m_nValue, 0u);
    EXPECT_EQ(entry.m_nFieldA, 0u);
    EXPECT_EQ(entry.m_nTop, 0u);
    EXPECT_EQ(entry.m_aBytes[2], 0);
    EXPECT_EQ(entry.m_nKept, 0x5A);
    EXPECT_EQ(entry.m_nValueB, -1);
    EXPECT_EQ(entry.m_nValueC, 0);
    EXPECT_EQ(pTables->m_nCount, 0u);
    // A null pointer must be accepted; returning without a crash is the whole check.
    CMenuGamesList::InitTables(nullptr);
}
