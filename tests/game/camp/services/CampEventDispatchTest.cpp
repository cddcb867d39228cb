// The camp handlers' common head: a record is taken only at its exact length, a refused payload leaves the
// record as it was and logs the record's line and the unpack line; a request is read only where its entity
// is simulated (a refused one logged with the unpack line, or with the record's line alone); the save and
// load messages reach Save and Load and nothing else does.
#include "tests/game/camp/CampFixture.h"

#include "game/camp/services/CampEventDispatch.h"
#include "game/camp/services/CampEventRecords.h"
#include "game/entities/items/InventoryComponent.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using CampRecords::SLevelUpRequest;

// The tests look for this text with find, so it must match the logged line character for
// character. A changed wording would fail the refused rows and let the checks for its absence pass
// unnoticed.
constexpr const char* kDispatchUnpackLine = "Network Event Unpack: error reading data.";

// Three different values, so that two swapped fields show up on reading. 10042 is 0x273A and needs
// more than one byte, which also catches a requester cut to its low byte.
std::vector<uint8_t> DispatchRequestBytes()
{
    SLevelUpRequest request;
    request.nProgressionSeen = 3;
    request.nLevelSeen = 7;
    request.nRequester = 10042;
    std::vector<uint8_t> bytes;
    request.Write(bytes);
    return bytes;
}

TEST(CampEventDispatchTest, ReadTakesARecordOnlyAtItsExactLength)
{
    // One buffer serves every row; only the length passed to Read changes, so a row's result
    // depends on that length or on the null pointer.
    std::vector<uint8_t> bytes = DispatchRequestBytes();
    bytes.push_back(0); // one byte more than the record, for the long case
    struct SCase
    {
        const char* pName;
        bool bNull;
        int32_t nLength;
        bool bRead;
    };
    // The null row passes the full length, leaving the missing pointer as the only ground for
    // refusal. The negative row would slip through a check that only looked for too many bytes.
    const SCase aCases[] = {
        {"exact", false, SLevelUpRequest::kBytes, true},
        {"short", false, SLevelUpRequest::kBytes - 1, false},
        {"long", false, SLevelUpRequest::kBytes + 1, false},
        {"empty", false, 0, false},
        {"negative", false, -1, false},
        {"null", true, SLevelUpRequest::kBytes, false},
    };
    for (const SCase& c : aCases)
    {
        // Made anew for each row, so a refused row still shows the default requester of -1 and not
        // the 10042 read by the row before.
        SLevelUpRequest request;
        bool bRead = false;
        const std::string log = testsupport::CaptureLog([&] {
            bRead = CampEvent::Read(c.bNull ? nullptr : bytes.data(), c.nLength, request, "Global level");
        });
        EXPECT_EQ(bRead, c.bRead) << c.pName;
        // The unpack line has to appear exactly when the read is refused: both sides are false for
        // the exact row and true for the other five.
        EXPECT_EQ(log.find(kDispatchUnpackLine) != std::string::npos, !c.bRead) << c.pName << ": " << log;
        if (c.bRead)
        {
            EXPECT_EQ(request.nProgressionSeen, 3) << c.pName;
            EXPECT_EQ(request.nLevelSeen, 7) << c.pName;
            EXPECT_EQ(request.nRequester, 10042) << c.pName;
        }
        else
        {
            EXPECT_NE(log.find("Global level: event 325 of"), std::string::npos) << c.pName << ": " << log;
            EXPECT_EQ(request.nRequester, -1) << c.pName << ": a refused record keeps what it held";
        }
    }
}

TEST(CampEventDispatchTest, ReadNamesTheEventItWasGiven)
{
    SLevelUpRequest request;
    // The last argument replaces only the event number in the log, 311 here where the calls
    // without it log 325. The size shown stays that of the record passed in, 6 bytes.
    const std::string log = testsupport::CaptureLog(
        [&] { EXPECT_FALSE(CampEvent::Read(nullptr, 0, request, "Camp", CampRecords::e_CampEvent_SkillRequest)); });
    EXPECT_NE(log.find("Camp: event 311 of 0 bytes (record 6) dropped"), std::string::npos) << log;
    EXPECT_NE(log.find(kDispatchUnpackLine), std::string::npos) << log;
}

TEST(CampEventDispatchTest, AnEventWithoutFieldsTakesOnlyAnEmptyPayload)
{
    // With -1 among the lengths, only a test for equality with 0 passes; accepting everything up
    // to 0 would fail here.
    for (const int32_t nLength : {0, 1, 4, -1})
    {
        bool bRead = false;
        const std::string log = testsupport::CaptureLog([&] { bRead = CampEvent::ReadEmpty(nLength); });
        EXPECT_EQ(bRead, nLength == 0) << nLength;
        EXPECT_EQ(log.find(kDispatchUnpackLine) != std::string::npos, nLength != 0) << nLength << ": " << log;
    }
}

class CampEventRequestTest : public camptest::CampLayerTest
{
};

TEST_F(CampEventRequestTest, ARequestIsReadOnlyWhereItsEntityIsSimulated)
{
    CTestEntity* pEntity = Active(10000, 0);
    const std::vector<uint8_t> bytes = DispatchRequestBytes();
    struct SCase
    {
        const char* pName;
        bool bEntity;
        bool bSimulatedHere;
        int32_t nLength;
        bool bRead;
        bool bLogged;
    };
    // The last three rows are refused without a log line, the short one too, so the entity is
    // checked before the length: a peer that does not simulate the entity stays silent even about
    // a malformed request.
    const SCase aCases[] = {
        {"simulated here", true, true, SLevelUpRequest::kBytes, true, false},
        {"simulated here, short", true, true, SLevelUpRequest::kBytes - 1, false, true},
        {"simulated elsewhere", true, false, SLevelUpRequest::kBytes, false, false},
        {"simulated elsewhere, short", true, false, SLevelUpRequest::kBytes - 1, false, false},
        {"no entity", false, true, SLevelUpRequest::kBytes, false, false},
    };
    for (const SCase& c : aCases)
    {
        // All rows share one entity, so the flag is set again each time, before either call reads
        // it.
        pEntity->SetSimulatedHere(c.bSimulatedHere);
        SLevelUpRequest request;
        bool bRead = false;
        const std::string log = testsupport::CaptureLog([&] {
            bRead = CampEvent::ReadRequest(c.bEntity ? pEntity : nullptr, bytes.data(), c.nLength, request, "Skills");
        });
        EXPECT_EQ(bRead, c.bRead) << c.pName;
        EXPECT_EQ(request.nRequester, c.bRead ? 10042 : -1) << c.pName;
        EXPECT_EQ(log.find(kDispatchUnpackLine) != std::string::npos, c.bLogged) << c.pName << ": " << log;

        // The record's own line alone: the same requests read, the unpack line never written.
        SLevelUpRequest record;
        // A second, untouched record is needed, since the first already holds 10042 after an
        // accepted row and would prove nothing about this call.
        const std::string recordLog = testsupport::CaptureLog([&] {
            bRead = CampEvent::ReadRequestRecord(c.bEntity ? pEntity : nullptr, bytes.data(), c.nLength, record,
                                                 "Mine");
        });
        EXPECT_EQ(bRead, c.bRead) << c.pName;
        EXPECT_EQ(record.nRequester, c.bRead ? 10042 : -1) << c.pName;
        EXPECT_EQ(recordLog.find("Mine: event 325 of") != std::string::npos, c.bLogged) << c.pName << ": " << recordLog;
        EXPECT_EQ(recordLog.find(kDispatchUnpackLine), std::string::npos) << c.pName << ": " << recordLog;
    }
    pEntity->SetSimulatedHere(true);
}

// Notes the length of each call, which tells the calls apart. The list of saves is mutable because
// Save is const while Load is not.
struct SDispatchSavedHalf
{
    mutable std::vector<int32_t> saved;
    std::vector<int32_t> loaded;
    void Save(void*, int32_t nLength) const { saved.push_back(nLength); }
    void Load(void*, int32_t nLength) { loaded.push_back(nLength); }
};

TEST(CampEventDispatchTest, SaveAndLoadMessagesReachSaveAndLoad)
{
    SDispatchSavedHalf half;
    const auto Send = [&](int32_t nId, int32_t nLength) {
        return CampEvent::SaveOrLoad(half, &SDispatchSavedHalf::Save, &SDispatchSavedHalf::Load, nId, nullptr,
                                     nLength);
    };
    EXPECT_TRUE(Send(e_MsgSaveXML, 1));
    EXPECT_TRUE(Send(e_MsgLoadXML, 2));
    // The id just after the load message belongs to neither half, so its length 3 must turn up in
    // neither list below.
    EXPECT_FALSE(Send(e_MsgLoadXML + 1, 3));
    EXPECT_EQ(half.saved, (std::vector<int32_t>{1}));
    EXPECT_EQ(half.loaded, (std::vector<int32_t>{2}));
}

} // namespace
