// Pack lists: fields travel from the last declared to the first; payloads of the wrong length are refused.
#include "game/entities/GameEntity.h"
#include "game/entities/PackList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Three fields of different sizes, 4, 1 and 2 bytes, with values whose bytes all differ, so a
// wrong order shows in the packed result. The list is given the addresses of the sample's own
// fields and nodes, so the sample must stay alive and in place while the list is used.
struct SSample
{
    SSample()
    {
        Network::PackList::Begin(&m_List);
        Network::PackList::AddField(&m_List, &m_nA, 4, &m_aNodes[0]);
        Network::PackList::AddField(&m_List, &m_nB, 1, &m_aNodes[1]);
        Network::PackList::AddField(&m_List, &m_nC, 2, &m_aNodes[2]);
    }
    Network::PackList m_List;
    int32_t m_nA = 0x11223344;
    uint8_t m_nB = 0x55;
    int16_t m_nC = 0x6677;
    Network::SPackField m_aNodes[3];
};
} // namespace

TEST(PackList, PacksInReverseDeclarationOrderAndRoundTrips)
{
    SSample sample;
    EXPECT_EQ(sample.m_List.GetFieldCount(), 3);
    EXPECT_EQ(sample.m_List.GetPackedSize(), 7u);
    uint8_t aBytes[7];
    ASSERT_EQ(sample.m_List.Pack(aBytes, sizeof aBytes), 7);
    // The last field comes first, low byte first: 0x6677 gives 77 66, then 55, then 0x11223344
    // gives 44 33 22 11.
    const uint8_t aExpected[7] = {0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(std::memcmp(aBytes, aExpected, 7), 0);
    // One byte short of the 7 needed. The round trip below reads the same buffer, so the refused
    // call must also leave it as it was.
    EXPECT_EQ(sample.m_List.Pack(aBytes, 6), -1);

    SSample other;
    // Cleared first, since the constructor's defaults equal the expected values and would hide an
    // Unpack that wrote nothing.
    other.m_nA = other.m_nB = other.m_nC = 0;
    ASSERT_TRUE(other.m_List.Unpack(aBytes, 7));
    EXPECT_EQ(other.m_nA, 0x11223344);
    EXPECT_EQ(other.m_nB, 0x55);
    EXPECT_EQ(other.m_nC, 0x6677);
}

TEST(PackList, WrongLengthsAndBadDeclarationsAreRefused)
{
    SSample sample;
    const uint8_t aBytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(sample.m_List.Unpack(aBytes, 6));
    EXPECT_FALSE(sample.m_List.Unpack(aBytes, 8));
    EXPECT_FALSE(sample.m_List.Unpack(nullptr, 7));
    // A refused payload changes no field, not even the last declared one, which would be filled
    // first.
    EXPECT_EQ(sample.m_nA, 0x11223344);
    EXPECT_EQ(sample.m_nC, 0x6677);

    Network::SPackField node;
    int32_t nField = 0;
    // Each call has one bad argument: no field, size 0, no node, no list. None may be linked in,
    // so the count stays 3.
    Network::PackList::AddField(&sample.m_List, nullptr, 4, &node);
    Network::PackList::AddField(&sample.m_List, &nField, 0, &node);
    Network::PackList::AddField(&sample.m_List, &nField, 4, nullptr);
    Network::PackList::AddField(nullptr, &nField, 4, &node);
    EXPECT_EQ(sample.m_List.GetFieldCount(), 3);

    Network::PackList::Begin(&sample.m_List);
    EXPECT_EQ(sample.m_List.GetFieldCount(), 0);
    // An emptied list expects 0 bytes, so a null payload is accepted here although it was refused
    // for 7.
    EXPECT_TRUE(sample.m_List.Unpack(nullptr, 0));
}

TEST(GameEntitySend, RecordsTheSendAndRefusesAMissingList)
{
    // The record outlasts a single call, so it is reset before counting. One send at the end shows
    // that the refused call was not recorded.
    ResetEntityEventSendRecord();
    SSample sample;
    EXPECT_FALSE(CGameEntity::SendNetworkEvent(3, 1, nullptr, true, false));
    ASSERT_TRUE(CGameEntity::SendNetworkEvent(3, 329, &sample.m_List, false, true));
    const SEntityEventSendRecord& sent = GetEntityEventSendRecord();
    EXPECT_EQ(sent.m_nSends, 1);
    EXPECT_EQ(sent.m_nLastNetworkId, 3);
    EXPECT_EQ(sent.m_nLastEventId, 329);
    EXPECT_FALSE(sent.m_bLastToOwnerOnly);
    EXPECT_TRUE(sent.m_bLastTimeStamp);
    EXPECT_EQ(sent.m_LastPayload.size(), 7u);
}
