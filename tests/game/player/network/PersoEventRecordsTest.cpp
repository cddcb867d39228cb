// The records of the player's network events and of the sources and boomerangs that answer it: each
// reads back what it writes, little-endian and in its declared length, and each one byte short is refused
// with a log line, leaving the record as it was.
#include "game/player/network/PersoEventRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "game/entities/entity/NoiseEvent.h"
#include "game/entities/entity/WorldItemManager.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/levels/objects/defences/BoomerangManager.h"
#include "game/player/actions/PersoPlacement.h"
#include "support/LogCapture.h"

#include <memory>

namespace
{
using namespace PersoRecords;

// Fills every byte of a record's wire form with a distinct value: reading it back must give the same
// bytes, whatever the field types.
template <class TRecord> std::vector<uint8_t> Pattern()
{
    std::vector<uint8_t> bytes(size_t(TRecord::kBytes));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(0x11 + 3 * i);
    return bytes;
}

template <class TRecord> void CheckRecord()
{
    SCOPED_TRACE(testing::Message() << "event " << TRecord::kId);
    const std::vector<uint8_t> bytes = Pattern<TRecord>();
    TRecord record;
    ASSERT_TRUE(NetworkRecord::Read(bytes.data(), int32_t(bytes.size()), record, "test"));
    std::vector<uint8_t> written;
    record.Write(written);
    EXPECT_EQ(written, bytes) << "the record reads and writes all of its bytes, in order";

    // One byte short: refused and logged; the record keeps what it held.
    const TRecord before = record;
    bool bRead = true;
    const std::string log = testsupport::CaptureLog(
        [&] { bRead = NetworkRecord::Read(bytes.data(), int32_t(bytes.size()) - 1, record, "test"); });
    EXPECT_FALSE(bRead);
    EXPECT_NE(log.find("event " + std::to_string(TRecord::kId) + " of " + std::to_string(TRecord::kBytes - 1) +
                       " bytes (record " + std::to_string(TRecord::kBytes) + ") dropped"),
              std::string::npos)
        << log;
    std::vector<uint8_t> kept;
    record.Write(kept);
    std::vector<uint8_t> expected;
    before.Write(expected);
    EXPECT_EQ(kept, expected);
}

TEST(PersoEventRecords, EachReadsWhatItWritesAndRefusesARecordOneByteShort)
{
    std::apply([](auto... records) { (CheckRecord<decltype(records)>(), ...); },
               std::tuple<SRevived, SCampBuildingNews, SChat, SItemEffect, SPoints, SQuestResult, SLevelUpScreen,
                          SQuestScreen, STrackerItem, SMultiChestValue, SKilledEntity, SSound, SFlashlight, SClock,
                          SLevel, SPlace, SExplosion, SPingRequest, SDrinkAnswer, SUseAnswer, SPositionRequest,
                          SPositionAnswer, SBarricadeRequest, SBarricadePlacement, SSourceDrawRequest,
                          SSourceUseRequest, SSourceLevel, SBoomerangThrow, SBoomerangSound, SBoomerangCatch, SBlast,
                          SPeerShot, SVisiblePoint, SVisibleLoopSound, SVisibleShake, SVisibleRelay, SVisibleRelayed,
                          SVisibleTable, SVisibleIgnored121, SVisibleEffectAt, SVisibleGaugeStart>{});
}

// The records whose pack list stands for them (the senders hand that list on): what the list packs is what
// the record writes, and a payload one byte short or long, through the reader or through the list, is
// refused, logged and leaves the record as it was.
template <class TRecord> void CheckBoundRecord(TRecord& record, Network::PackList& list)
{
    SCOPED_TRACE(testing::Message() << TRecord::kName << ", event " << TRecord::kId);
    const std::vector<uint8_t> bytes = Pattern<TRecord>();
    ASSERT_TRUE(NetworkRecord::ReadExact(bytes.data(), int32_t(bytes.size()), record, "test"));
    std::vector<uint8_t> written;
    record.Write(written);
    EXPECT_EQ(written, bytes);
    std::vector<uint8_t> packed(bytes.size() + 8);
    ASSERT_EQ(list.Pack(packed.data(), uint32_t(packed.size())), int32_t(bytes.size()));
    packed.resize(bytes.size());
    EXPECT_EQ(packed, bytes);

    std::vector<uint8_t> other(bytes.size() + 1, 0x5A);
    for (int32_t nLength : {TRecord::kBytes - 1, TRecord::kBytes + 1})
    {
        bool bRead = true;
        const std::string log = testsupport::CaptureLog(
            [&] { bRead = NetworkRecord::ReadExact(other.data(), nLength, record, "test"); });
        EXPECT_FALSE(bRead) << nLength;
        EXPECT_NE(log.find("event " + std::to_string(TRecord::kId) + " of " + std::to_string(nLength) +
                           " bytes (record " + std::to_string(TRecord::kBytes) + ") dropped"),
                  std::string::npos)
            << log;
        testsupport::CaptureLog([&] { bRead = list.Unpack(other.data(), uint32_t(nLength)); });
        EXPECT_FALSE(bRead) << nLength;
        std::vector<uint8_t> kept;
        record.Write(kept);
        EXPECT_EQ(kept, bytes) << nLength;
    }
}

TEST(PersoEventRecords, RecordsBehindPackListsReadWhatTheyPackAndRefuseARecordOneByteShortOrLong)
{
    HitInfo hit;
    CheckBoundRecord(hit, hit.m_PackList);
    NetEvent329Info wave;
    CheckBoundRecord(wave, wave.m_PackList);
    SNoiseRecord noise;
    CheckBoundRecord(noise, noise.m_PackList);
    SInventoryEvent inventory;
    CheckBoundRecord(inventory, inventory.m_PackList);
    SItemTransferEvent transfer;
    CheckBoundRecord(transfer, transfer.m_PackList);
    auto page = std::make_unique<SInventoryPageEvent>();
    CheckBoundRecord(*page, page->m_PackList);
    SCraftEvent craft;
    CheckBoundRecord(craft, craft.m_PackList);
    SWorldItemEvent item;
    CWorldItemEventFields itemFields(item);
    CheckBoundRecord(itemFields, itemFields.m_List);
    SWorldItemGivenEvent given;
    CheckBoundRecord(given, given.m_List);
    SWorldItemUpdateEvent update;
    CheckBoundRecord(update, update.m_List);
    SBuildingRequest request;
    CheckBoundRecord(request, request.m_PackList);
    SBuildingPlacement placement;
    CheckBoundRecord(placement, placement.m_PackList);
    CheckRecord<SBuildingValueEvent>();
}

TEST(PersoEventRecords, PackListRecordsKeepTheirWireOrder)
{
    // An item transfer: extra flag, no-stack flag, the 24 state bytes, kind, count, id.
    SItemTransferEvent transfer;
    transfer.nExtraFlag = 7;
    transfer.bNoStack = 1;
    transfer.state.aRaw[0] = 0xAA;
    transfer.nKind = 0x0102;
    transfer.nCount = 0x03040506;
    transfer.nId = -2;
    std::vector<uint8_t> bytes;
    transfer.Write(bytes);
    ASSERT_EQ(bytes.size(), 36u);
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[2], 0xAA);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 26, bytes.end()),
              (std::vector<uint8_t>{0x02, 0x01, 0x06, 0x05, 0x04, 0x03, 0xFE, 0xFF, 0xFF, 0xFF}));
    // A craft: the 8-byte value first, then the float and the recipe.
    SCraftEvent craft;
    craft.fValue8 = 1.0;
    craft.fValue = 1.0f;
    craft.nRecipeId = 9;
    bytes.clear();
    craft.Write(bytes);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0x80, 0x3F, 9, 0, 0, 0}));
}

TEST(PersoEventRecords, FieldsTravelLittleEndianInWireOrder)
{
    // The points of event 309: a 16-bit source, then the amount.
    const uint8_t aPoints[] = {0x03, 0x00, 0x78, 0x56, 0x34, 0x12};
    SPoints points;
    ASSERT_TRUE(NetworkRecord::Read(aPoints, int32_t(sizeof(aPoints)), points, "test"));
    EXPECT_EQ(points.nSource, 3);
    EXPECT_EQ(points.nAmount, 0x12345678);
    // The clock travels its last value first.
    SClock clock;
    clock.afClock[0] = 1.0f;
    clock.afClock[3] = -2.0f;
    std::vector<uint8_t> bytes;
    clock.Write(bytes);
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<uint8_t>{0, 0, 0, 0xC0}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{0, 0, 0x80, 0x3F}));
    // A source's use answer: the requester's id, then the result byte.
    const uint8_t aUse[] = {0x05, 0x00, 0xFF};
    SUseAnswer use;
    ASSERT_TRUE(NetworkRecord::Read(aUse, int32_t(sizeof(aUse)), use, "test"));
    EXPECT_EQ(use.nRequester, 5);
    EXPECT_EQ(use.value, -1);
}

TEST(PersoEventRecords, AnExactRecordRefusesALongerPayloadAndNullOrNegativeLengthsReadNothing)
{
    const std::vector<uint8_t> bytes(size_t(SBoomerangCatch::kBytes) + 1, 0);
    SBoomerangCatch caught;
    caught.nThrowId = 7;
    testsupport::CaptureLog([&] {
        EXPECT_FALSE(NetworkRecord::ReadExact(bytes.data(), int32_t(bytes.size()), caught, "test"));
        EXPECT_FALSE(NetworkRecord::Read(nullptr, SBoomerangCatch::kBytes, caught, "test"));
        EXPECT_FALSE(NetworkRecord::Read(bytes.data(), -4, caught, "test"));
    });
    EXPECT_EQ(caught.nThrowId, 7);
    EXPECT_TRUE(NetworkRecord::ReadExact(bytes.data(), SBoomerangCatch::kBytes, caught, "test"));
    EXPECT_EQ(caught.nThrowId, 0);
}
} // namespace
