// Pack lists: fields travel from the last declared to the first; mismatched payloads are reported and fill
// only what they cover.
#include "engine/foundation/debug/Log.h"
#include "game/entities/network/PackList.h"
#include "net/object/NetworkObject.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(uint8_t(v));
    return out;
}

TEST(PackList, FieldsTravelFromTheLastDeclared)
{
    struct SRecord
    {
        Network::PackList list;
        int32_t a = 0x11223344;
        float b = 1.0f;
        uint8_t c = 0x55;
        Network::SPackField nodes[3];
        SRecord()
        {
            Network::PackList::Begin(&list);
            Network::PackList::AddField(&list, &a, 4, &nodes[0]);
            Network::PackList::AddField(&list, &b, 4, &nodes[1]);
            Network::PackList::AddField(&list, &c, 1, &nodes[2]);
        }
    } record;
    uint8_t aBytes[9];
    ASSERT_EQ(record.list.Pack(aBytes, sizeof aBytes), 9);
    EXPECT_EQ(std::vector<uint8_t>(aBytes, aBytes + 9), Bytes({0x55, 0, 0, 0x80, 0x3F, 0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(record.list.Pack(aBytes, 8), -1);

    Network::CNetworkStream stream(16);
    ASSERT_TRUE(record.list.WriteFields(stream));
    SRecord other;
    other.a = 0;
    other.c = 0;
    ASSERT_TRUE(other.list.ReadFields(stream));
    EXPECT_EQ(other.a, 0x11223344);
    EXPECT_EQ(other.c, 0x55);
}

TEST(PackList, UnpackReportsMismatchesAndFillsOnlyWhatItCan)
{
    const bool bBoxes = AreMessageBoxesEnabled();
    SetMessageBoxesEnabled(false);
    struct SRecord
    {
        Network::PackList list;
        int32_t a = -1;
        float b = -1.0f;
        uint8_t c = 0xEE;
        uint8_t tail[4] = {};
        Network::SPackField nodes[3];
        SRecord()
        {
            Network::PackList::Begin(&list);
            Network::PackList::AddField(&list, &a, 4, &nodes[0]);
            Network::PackList::AddField(&list, &b, 4, &nodes[1]);
            Network::PackList::AddField(&list, &c, 1, &nodes[2]);
        }
    };
    const std::vector<uint8_t> ten = Bytes({1, 0, 0, 0x80, 0x3F, 2, 0, 0, 0, 9});
    {
        SRecord r; // no tail: a tenth byte is an error, the fields are still filled
        EXPECT_FALSE(r.list.Unpack(ten.data(), 10));
        EXPECT_EQ(r.c, 1);
        EXPECT_EQ(r.a, 2);
    }
    {
        SRecord r; // with a tail the tenth byte lands in it
        r.list.SetTail(r.tail, 0, sizeof r.tail);
        EXPECT_TRUE(r.list.Unpack(ten.data(), 10));
        EXPECT_EQ(r.tail[0], 9);
        EXPECT_EQ(r.list.m_nTailBytes, 1);
    }
    {
        SRecord r; // a tail takes no more than its capacity
        r.list.SetTail(r.tail, 0, 1);
        const std::vector<uint8_t> twelve = Bytes({1, 0, 0, 0x80, 0x3F, 2, 0, 0, 0, 9, 8, 7});
        EXPECT_FALSE(r.list.Unpack(twelve.data(), 12));
        EXPECT_EQ(r.tail[0], 9);
        EXPECT_EQ(r.tail[1], 0);
    }
    {
        SRecord r; // a short payload fills what it covers; the rest keeps its values
        EXPECT_FALSE(r.list.Unpack(ten.data(), 6));
        EXPECT_EQ(r.c, 1);
        EXPECT_EQ(r.b, 1.0f);
        EXPECT_EQ(r.a, -1);
        EXPECT_FALSE(r.list.Unpack(nullptr, 9));
        EXPECT_EQ(r.c, 1);
    }
    SetMessageBoxesEnabled(bBoxes);
}

} // namespace
