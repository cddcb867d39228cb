// Packed integers, bounded streams and the network object table.
#include "net/object/NetworkObject.h"
#include "net/object/NetworkObjectManager.h"

#include <gtest/gtest.h>

using Network::CNetworkStream;

TEST(PackedInt, RoundTripsWithItsByteCount)
{
    // A value takes one header byte plus one byte for each non-zero byte of its magnitude. 65536
    // is 0x00010000 and takes 2, 0x00FF00FF takes 3, and zero is the header alone. The magnitude
    // is packed, not the two's complement form, so -1 takes 2 bytes instead of 5.
    const struct
    {
        int32_t nValue;
        int nBytes;
    } cases[] = {{0, 1},          {1, 2},          {-1, 2},         {255, 2},
                 {256, 2},        {65536, 2},      {2147483647, 5}, {INT32_MIN, 2},
                 {0x00FF00FF, 3}, {-0x01000001, 3}};
    for (const auto& c : cases)
    {
        CNetworkStream s(16);
        ASSERT_TRUE(WritePackedInt(s, c.nValue));
        EXPECT_EQ(s.GetMessageSize(), c.nBytes) << c.nValue;
        // No case uses this value, so a read that reports success without storing anything fails
        // the comparison.
        int32_t nRead = 12345;
        ASSERT_TRUE(ReadPackedInt(s, &nRead)) << c.nValue;
        EXPECT_EQ(nRead, c.nValue);
        EXPECT_EQ(s.GetUnreadBytes(), 0u);
    }
}

TEST(PackedInt, KnownWireForms)
{
    CNetworkStream s(16);
    WritePackedInt(s, 256);
    WritePackedInt(s, INT32_MIN);
    // 0x02 marks byte 1 as present and 0x01 is that byte. 0x88 is the sign in bit 7 plus the mark
    // for byte 3, followed by 0x80, the top byte of 0x80000000.
    const std::vector<uint8_t> expected = {0x02, 0x01, 0x88, 0x80};
    EXPECT_EQ(s.GetBytes(), expected);
}

TEST(PackedInt, MalformedOrShortInputIsRefused)
{
    // The low four header bits promise the bytes that follow. {0x7F, 1, 2, 3, 4} has all four, so
    // only its flag bits refuse it, while 0x0F with three bytes is one short.
    const std::vector<std::vector<uint8_t>> cases = {
        {0x10, 0x01}, {0x20}, {0x40, 0x00}, {0x7F, 1, 2, 3, 4}, // flag bits 4-6
        {},           {0x01}, {0x0F, 1, 2, 3},                  // short
    };
    for (const auto& bytes : cases)
    {
        CNetworkStream s(0);
        s.SetBytes(bytes);
        int32_t n = 99;
        EXPECT_FALSE(ReadPackedInt(s, &n));
        EXPECT_EQ(n, 99);
        EXPECT_EQ(s.GetUnreadBytes(), bytes.size()); // nothing consumed
    }
}

TEST(NetworkStream, ReadsAndWritesStayWithinTheirBounds)
{
    CNetworkStream s(4);
    const uint8_t a[5] = {1, 2, 3, 4, 5};
    EXPECT_FALSE(s.Write(a, 5));
    // A refused write stores nothing: the full four bytes still fit after the attempt with five.
    EXPECT_TRUE(s.Write(a, 4));
    EXPECT_FALSE(s.Write(a, 1));
    uint8_t b[5] = {};
    EXPECT_FALSE(s.Read(b, 5));
    EXPECT_TRUE(s.Read(b, 4));
    EXPECT_EQ(b[3], 4);
}

TEST(NetworkObject, FlagsRegisterAtConstructionAndTheSlotIsFreedWithTheObject)
{
    // Counts are compared with this one because the table is shared by the whole process.
    const int32_t nBefore = Network::GetNetworkObjectCount();
    int16_t nSlot = -1;
    {
        Network::NetworkObject registered(1, 3);
        // With flag 0 the object stays out of the table, and the owner passed here does not show
        // until it is registered.
        Network::NetworkObject later(0, 3);
        EXPECT_EQ(Network::GetNetworkObjectCount(), nBefore + 1);
        nSlot = registered.GetSlot();
        ASSERT_GE(nSlot, 0);
        EXPECT_EQ(GetSlotObject(nSlot), &registered);
        EXPECT_EQ(registered.GetOwner(), 3);
        EXPECT_EQ(later.GetSlot(), -1);
        EXPECT_EQ(later.GetOwner(), Network::kPeerNone) << "not registered: no owner";
        later.Register(Network::kPeerUnassigned);
        EXPECT_EQ(later.GetOwner(), Network::kPeerUnassigned);
        later.Unregister();
        EXPECT_EQ(later.GetSlot(), -1);
    }
    EXPECT_EQ(Network::GetNetworkObjectCount(), nBefore);
    EXPECT_EQ(GetSlotObject(nSlot), nullptr);
}

TEST(NetworkObject, LocalPeerIdStartsWithNoSession)
{
    EXPECT_EQ(GetLocalPeerId(), Network::kPeerNone);
    SetLocalPeerId(2);
    EXPECT_EQ(GetLocalPeerId(), 2);
    // The id is process-wide, and the first check above needs it unset when the test runs again.
    SetLocalPeerId(Network::kPeerNone);
}
