// Every block the player receives is read through its record at its exact length: for each one, a payload
// one byte short and one byte long, sent by a peer of the session, is refused with the unpack log line and
// changes nothing, and the payload of the record's length is taken.
#include "support/TestPersoShell.h"
#include "../FlatLevelWorld.h"
#include "../PlayerEntityFixture.h"
#include "game/entities/network/NetworkInstance.h"
#include "game/player/character/PersoComponents.h"
#include "game/player/network/PersoEventRecords.h"
#include "game/player/network/PersoVisibleInterface.h"
#include "support/LogCapture.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace PersoRecords;
using playertest::Floats;

// Turns what the receiving code tells the shell into counters, so a row can see that its block was
// acted on by reading a number. The three notification overrides share nNotices: a change shows
// that something was posted, not which kind.
class CRecordsShell : public CTestPersoShell
{
public:
    void PostNotification(int32_t, uint32_t, const char*) override { ++nNotices; }
    void PostNamedNotification(int32_t, uint32_t, const GlyphCode*) override { ++nNotices; }
    void PostTextNotification(const char*) override { ++nNotices; }
    // Screen and value go into one sum, so a change in either shows: screen 1 with value 4 adds
    // 260. Only screen 0 with value 0 would leave the sum as it was.
    void HandToScreen(int32_t nScreen, uint8_t nValue) override { nScreens += nScreen * 256 + nValue; }
    // Constant answers for the player and host state, so that no row has to build that state
    // before it sends its block.
    bool IsFuturePlayer(uint8_t) const override { return true; }
    bool HasHostRecord() const override { return true; }
    // The same text for every number, so a chat block finds a text whatever number it carries.
    const char* GetChatText(int32_t) const override { return "hello"; }
    int32_t nNotices = 0;
    int32_t nScreens = 0;
};

// Payloads are built field by field, so no struct padding gets in. Callers name the type because
// it sets the width: a plain 0 would deduce int where the points block starts with an int16_t.
template <class T> void PutField(std::vector<uint8_t>& bytes, T value)
{
    // The value is encoded in a vector of its own and then appended, which leaves the fields
    // already in bytes untouched.
    std::vector<uint8_t> out;
    NetworkRecord::Put(out, value);
    bytes.insert(bytes.end(), out.begin(), out.end());
}

// Where a block arrives: the player's visible object or the player's instance (both as instance events)
// or the player's entity (an entity event).
enum ERoute
{
    e_ToInstance,
    e_ToEntity,
};

class ReceivedRecords : public playertest::CPlayerEntityTest<CRecordsShell>
{
protected:
    // The base fixture comes first because the world and the players are made on top of it. Only
    // the second player is created for kPeer; rows whose block must come from the peer that plays
    // the character address that one.
    void SetUp() override
    {
        CPlayerEntityTest::SetUp();
        m_pWorld = MakeFlatLevelWorld();
        m_pPlayer = Player(20000);
        m_pRemote = Player(20001, kPeer);
    }
    // Undoes SetUp in reverse: the raw pointers are cleared before m_Players is emptied, so they
    // never dangle, then the world goes, and the base fixture last.
    void TearDown() override
    {
        m_pPlayer = m_pRemote = nullptr;
        m_Players.clear();
        m_pWorld.reset();
        CPlayerEntityTest::TearDown();
    }
    // Sends one event as the scripted peer. Entity events use the fixture's Send; instance events
    // are written here by hand. The result speaks only for the sending: the test expects true for
    // refused payloads too, so a refusal has to be read from the log.
    bool SendTo(CPersonnage* pPlayer, ERoute eRoute, uint16_t nEvent, const std::vector<uint8_t>& payload)
    {
        if (eRoute == e_ToEntity)
            return Send(pPlayer->GetNetworkId(), nEvent, payload);
        Network::CNetworkStream stream(4096);
        // Only the index comes from the visible object's id; the second member is sent as 0.
        const SNetworkInstanceId id{pPlayer->GetPersoVisible()->GetNetworkInstanceId().nIndex, 0};
        Network::WriteValue(stream, id);
        Network::WriteValue(stream, nEvent);
        // The length written is that of the payload actually sent, so a short block arrives as a
        // well-formed message with the wrong length and not as a cut stream. That leads to the
        // record length check.
        Network::WritePackedInt(stream, int32_t(payload.size()));
        stream.Write(payload.data(), uint32_t(payload.size()));
        return m_pPeer->Send("CNetworkInstanceEvent", stream.GetBytes());
    }

    std::unique_ptr<CKelvarWorld> m_pWorld;
    CPersonnage* m_pPlayer = nullptr;
    CPersonnage* m_pRemote = nullptr; // owned by the scripted peer
};

// Builds the text the test searches for, for example "event 5 of 7 bytes (record 8) dropped". It
// has to match the logged wording character for character, so a change to that log message needs
// the same change here.
std::string RefusalLine(uint16_t nEvent, size_t nLength, int32_t nRecord)
{
    return "event " + std::to_string(nEvent) + " of " + std::to_string(nLength) + " bytes (record " +
           std::to_string(nRecord) + ") dropped";
}

// Each row sends its two wrong lengths first and the right one last. As the refused payloads must
// leave the state alone, the one reading taken at the start serves all three comparisons.
TEST_F(ReceivedRecords, APayloadOneByteShortOrLongIsRefusedAndTheRecordsLengthIsTaken)
{
    CPersoVisibleInterface* pVisible = m_pPlayer->GetPersoVisible();
    ASSERT_NE(pVisible, nullptr);
    // Blocks that mix field types are put together here; the table itself holds those made of
    // floats alone or of plain bytes. The order of the PutField calls is the order of the fields
    // on the wire.
    std::vector<uint8_t> gauge;
    PutField<uint32_t>(gauge, 0x44332211u);
    PutField<float>(gauge, 2.0f);
    std::vector<uint8_t> points;
    PutField<int16_t>(points, 0);
    PutField<int32_t>(points, 50);
    std::vector<uint8_t> chat;
    PutField<uint16_t>(chat, kPeer);
    PutField<int32_t>(chat, 30000);
    PutField<int32_t>(chat, 7);
    std::vector<uint8_t> quest;
    PutField<uint8_t>(quest, 0);
    PutField<uint8_t>(quest, 1);
    PutField<uint32_t>(quest, 0x1234u);
    std::vector<uint8_t> news;
    PutField<uint8_t>(news, 0);
    PutField<int32_t>(news, 3);
    std::vector<uint8_t> loopSound = Floats({1.0f});
    PutField<int32_t>(loopSound, -1);
    std::vector<uint8_t> sound = Floats({0.0f, 0.0f, 0.0f, 1.0f});
    PutField<int32_t>(sound, -1);
    std::vector<uint8_t> kill;
    PutField<int32_t>(kill, 999);
    PutField<int32_t>(kill, 1001);
    std::vector<uint8_t> useAnswer;
    PutField<int16_t>(useAnswer, 0);
    PutField<int8_t>(useAnswer, 0);

    // What each block changes when it is taken (nothing observable: the log alone says whether it was).
    using FState = std::function<std::vector<float>()>;
    // An empty function: it tests false, so the row compares two empty vectors and skips the check
    // that the state changed.
    const FState kNone;
    // The state functions capture by reference and read at the time of the call, so one function
    // gives both the value before and the value after. A row with a state needs a payload that
    // really alters it, or the last check fails although the block was taken.
    const struct
    {
        const char* pName;
        CPersonnage* pTo;
        ERoute eRoute;
        uint16_t nEvent;
        int32_t nRecord;
        std::vector<uint8_t> payload; // of the record's length
        FState state;
    } rows[] = {
        {"visible point", m_pPlayer, e_ToInstance, SVisiblePoint::kId, SVisiblePoint::kBytes,
         Floats({10.0f, 20.0f, 30.0f, 0.0f}),
         [&] {
             const SVec3& v = pVisible->GetReplicatedPoint();
             return std::vector<float>{v.x, v.y, v.z};
         }},
        {"visible loop sound", m_pPlayer, e_ToInstance, SVisibleLoopSound::kId, SVisibleLoopSound::kBytes, loopSound,
         kNone},
        {"visible shake", m_pPlayer, e_ToInstance, SVisibleShake::kId, SVisibleShake::kBytes, Floats({80.0f, 0.5f}),
         kNone},
        {"visible relay", m_pPlayer, e_ToInstance, SVisibleRelay::kId, SVisibleRelay::kBytes, {5, 0}, kNone},
        {"visible table", m_pPlayer, e_ToInstance, SVisibleTable::kId, SVisibleTable::kBytes, {7, 1},
         [&] { return std::vector<float>{float(pVisible->GetTableValue(1))}; }},
        {"visible ignored 121", m_pPlayer, e_ToInstance, SVisibleIgnored121::kId, SVisibleIgnored121::kBytes,
         std::vector<uint8_t>(28, 0), kNone},
        {"visible effect point", m_pPlayer, e_ToInstance, SVisibleEffectAt::kId, SVisibleEffectAt::kBytes,
         Floats({300.0f, 0.0f, 200.0f}), [&] { return std::vector<float>{float(pVisible->GetEffectCount())}; }},
        {"visible gauge", m_pPlayer, e_ToInstance, SVisibleGaugeStart::kId, SVisibleGaugeStart::kBytes, gauge,
         [&] { return std::vector<float>{pVisible->GetGaugeDuration(), float(pVisible->GetGaugeColour())}; }},
        // A placement is taken from the peer that plays the character (or the host).
        {"place", m_pRemote, e_ToInstance, SPlace::kId, SPlace::kBytes, Floats({120.0f, 0.0f, -40.0f}),
         [&] {
             const SVec3 v = m_pRemote->GetLogicalPosition();
             return std::vector<float>{v.x, v.y, v.z};
         }},
        {"use answer", m_pPlayer, e_ToInstance, SUseAnswer::kId, SUseAnswer::kBytes, useAnswer,
         [&] { return std::vector<float>{float(m_Shell.nNotices)}; }},
        {"ignored 28", m_pPlayer, e_ToInstance, CPersonnage::e_Receive_Ignored28, 8, std::vector<uint8_t>(8, 0),
         kNone},
        {"points", m_pPlayer, e_ToEntity, SPoints::kId, SPoints::kBytes, points,
         [&] { return std::vector<float>{float(m_pPlayer->GetPoints())}; }},
        {"chat", m_pPlayer, e_ToEntity, SChat::kId, SChat::kBytes, chat,
         [&] { return std::vector<float>{float(m_Shell.nNotices)}; }},
        // (A quest the game data does not list keeps no state.)
        {"quest result", m_pPlayer, e_ToEntity, SQuestResult::kId, SQuestResult::kBytes, quest, kNone},
        {"building news", m_pPlayer, e_ToEntity, SCampBuildingNews::kId, SCampBuildingNews::kBytes, news,
         [&] { return std::vector<float>{float(m_Shell.nNotices)}; }},
        {"level-up screen", m_pPlayer, e_ToEntity, SLevelUpScreen::kId, SLevelUpScreen::kBytes, {4},
         [&] { return std::vector<float>{float(m_Shell.nScreens)}; }},
        {"quest screen", m_pPlayer, e_ToEntity, SQuestScreen::kId, SQuestScreen::kBytes, {5},
         [&] { return std::vector<float>{float(m_Shell.nScreens)}; }},
        {"kill", m_pPlayer, e_ToEntity, SKilledEntity::kId, SKilledEntity::kBytes, kill, kNone},
        {"item effect", m_pPlayer, e_ToEntity, SItemEffect::kId, SItemEffect::kBytes, {0xFF, 0xFF, 0xFF, 0x7F}, kNone},
        {"flashlight", m_pRemote, e_ToEntity, SFlashlight::kId, SFlashlight::kBytes, {1},
         [&] { return std::vector<float>{float(m_pRemote->GetFlashlightByte())}; }},
        {"sound", m_pPlayer, e_ToEntity, SSound::kId, SSound::kBytes, sound, kNone},
        {"blast", m_pRemote, e_ToEntity, SBlast::kId, SBlast::kBytes, Floats({0.0f, 0.0f, 0.0f, 0.3f}), kNone},
        {"peer shot", m_pRemote, e_ToEntity, SPeerShot::kId, SPeerShot::kBytes, {1, 0, 0, 0}, kNone},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.pName);
        // The wrong lengths are derived from this payload, so it must have the record's length
        // itself: points takes 2 + 4 = 6 bytes and is then sent with 5 and 7. A mismatch ends the
        // whole test, not just the row.
        ASSERT_EQ(int32_t(row.payload.size()), row.nRecord);
        std::vector<uint8_t> shortPayload = row.payload;
        // For one-byte records such as the flashlight this leaves an empty payload, so length zero
        // is covered as well.
        shortPayload.pop_back();
        std::vector<uint8_t> longPayload = row.payload;
        longPayload.push_back(0);
        const auto state = [&] { return row.state ? row.state() : std::vector<float>(); };
        // Read anew for each row, because rows share the shell and the players: the notice count
        // left by the use answer is the starting point for chat.
        const std::vector<float> before = state();
        for (const std::vector<uint8_t>* pPayload : {&shortPayload, &longPayload})
        {
            // The capture spans a single send, so a line found in it belongs to this payload and
            // not to an earlier one.
            const std::string log = testsupport::CaptureLog(
                [&] { EXPECT_TRUE(SendTo(row.pTo, row.eRoute, row.nEvent, *pPayload)); });
            EXPECT_NE(log.find(RefusalLine(row.nEvent, pPayload->size(), row.nRecord)), std::string::npos)
                << pPayload->size() << " bytes: " << log;
            EXPECT_EQ(state(), before) << pPayload->size() << " bytes";
        }
        const std::string log =
            testsupport::CaptureLog([&] { EXPECT_TRUE(SendTo(row.pTo, row.eRoute, row.nEvent, row.payload)); });
        // Searches for the part shared by all refusal lines, so a refusal that reports an
        // unexpected event or length is caught too.
        EXPECT_EQ(log.find("bytes (record"), std::string::npos) << log;
        if (row.state)
        {
            EXPECT_NE(state(), before) << "the record's length is taken";
        }
    }
}
} // namespace
