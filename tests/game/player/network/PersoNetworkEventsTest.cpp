// The player's network events as a peer sends them: the packed bytes of the entity event arrive from a
// scripted peer of the session, reach the player's component and change the player; short records and
// peers outside the session change nothing.
#include "support/TestPersoShell.h"
#include "../PlayerEntityFixture.h"
#include "game/entities/hits/GameEventRing.h"
#include "game/fx/blasts/FxBlasts.h"
#include "game/fx/pools/FxParticles.h"
#include "game/player/character/PersoComponents.h"
#include "support/LogCapture.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The blast particle's state as the effect keeps it: four timers, its light and the point.
struct SBlastView
{
    float m_afTimers[4];
    void* m_pLight;
    uint32_t m_nLightGeneration;
    float m_vPos[3];
};
template <class T> void Append(std::vector<uint8_t>& bytes, T value)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
}

class CPointsShell : public CTestPersoShell
{
public:
    float GetPointsScale() const override { return fScale; }
    // Chat: every peer is in the session, every phrase reads "hello"; the lines it shows.
    bool IsFuturePlayer(uint8_t) const override { return true; }
    bool HasHostRecord() const override { return true; }
    const char* GetChatText(int32_t) const override { return "hello"; }
    void PostTextNotification(const char* pText) override { chatLines.emplace_back(pText); }
    // Buildings: building 3 is named by the glyphs {7, 8}; every other index names nothing.
    const GlyphCode* GetBuildingName(int32_t nBuilding) const override { return nBuilding == 3 ? kName : nullptr; }
    void PostNamedNotification(int32_t, uint32_t nTextId, const GlyphCode* pName) override
    {
        news.push_back({nTextId, pName ? std::vector<GlyphCode>(pName, pName + 2) : std::vector<GlyphCode>()});
    }
    static constexpr GlyphCode kName[3] = {7, 8, 0};
    float fScale = 1.0f;
    std::vector<std::string> chatLines;
    std::vector<std::pair<uint32_t, std::vector<GlyphCode>>> news; // text id, the name's glyphs
};

class PersoNetworkEvents : public playertest::CPlayerEntityTest<CPointsShell>
{
protected:
    static std::vector<uint8_t> HitBytes(float fDamage)
    {
        HitInfo hit;
        hit.m_fDamage = fDamage;
        hit.m_nHitKind = 7;
        std::vector<uint8_t> bytes(kHitInfoPayloadBytes);
        EXPECT_EQ(hit.Pack(bytes.data(), uint32_t(bytes.size())), int32_t(kHitInfoPayloadBytes));
        return bytes;
    }
};

TEST_F(PersoNetworkEvents, AHitDuringPlacementOrTalkEndsThemOnEveryLocalPlayer)
{
    CPersonnage* pPlacing = Player(20000);
    CPersonnage* pTalking = Player(20001);
    pPlacing->SetActionState(e_PersoState_PlaceBuilding);
    pTalking->SetActionState(e_PersoState_Talk);
    const float fLife = pPlacing->GetLife();
    ASSERT_TRUE(Send(20000, CPersoComponent_NetworkEvent::e_Event_Hit, HitBytes(5.0f)));
    EXPECT_EQ(pPlacing->GetActionState(), e_PersoState_Free);
    EXPECT_EQ(pTalking->GetActionState(), e_PersoState_Free) << "message 170 reaches every local player";
    EXPECT_LT(pPlacing->GetLife(), fLife);
    EXPECT_FLOAT_EQ(pTalking->GetLife(), fLife);
}

TEST_F(PersoNetworkEvents, ShortRecordsAreDroppedWithALogLine)
{
    CPersonnage* pPlayer = Player(20000);
    pPlayer->SetActionState(e_PersoState_PlaceBuilding);
    const float fLife = pPlayer->GetLife();
    std::vector<uint8_t> hit = HitBytes(5.0f);
    hit.pop_back();
    const struct
    {
        uint16_t nEvent;
        std::vector<uint8_t> payload;
    } cases[] = {
        {CPersoComponent_NetworkEvent::e_Event_Hit, hit},
        {CPersoComponent_NetworkEvent::e_Event_Points, {1, 0, 0, 0, 0}},
        {CPersoComponent_NetworkEvent::e_Event_Revived, {0, 0, 0x80}},
        {CPersoComponent_NetworkEvent::e_Event_KilledEntity, {1, 2, 3}},
        {CPersoComponent_NetworkEvent::e_Event_Chat, {1, 2}},
    };
    for (const auto& c : cases)
    {
        const std::string log = testsupport::CaptureLog([&] { EXPECT_TRUE(Send(20000, c.nEvent, c.payload)); });
        EXPECT_NE(log.find("dropped"), std::string::npos) << "event " << c.nEvent;
    }
    EXPECT_FLOAT_EQ(pPlayer->GetLife(), fLife);
    EXPECT_EQ(pPlayer->GetPoints(), 0);
    EXPECT_EQ(pPlayer->GetActionState(), e_PersoState_PlaceBuilding);
}

TEST_F(PersoNetworkEvents, PointsSaturateAfterTheScalingFactor)
{
    CPersonnage* pPlayer = Player(20000);
    std::vector<uint8_t> payload;
    Append<int16_t>(payload, 3);
    Append<int32_t>(payload, 1500000000);
    m_Shell.fScale = 2.0f;
    ASSERT_TRUE(Send(20000, CPersoComponent_NetworkEvent::e_Event_Points, payload));
    EXPECT_EQ(pPlayer->GetPoints(), CPersonnage::kMaxPoints) << "the scaled amount never wraps to a negative one";
    payload.clear();
    Append<int16_t>(payload, 18);
    Append<int32_t>(payload, -1500000000);
    ASSERT_TRUE(Send(20000, CPersoComponent_NetworkEvent::e_Event_Points, payload));
    EXPECT_EQ(pPlayer->GetPoints(), 0);
}

// A chat line is 2 + 4 + 4 bytes: the sender's owner id, its network id and the phrase. Its owner id must
// be the peer that delivered it; any other length is refused.
TEST_F(PersoNetworkEvents, AChatLineIsShownOnlyWhenItsOwnerIdIsTheDeliveringPeer)
{
    Player(20000);
    const auto chat = [](uint16_t nOwner, size_t nBytes) {
        std::vector<uint8_t> payload;
        Append<uint16_t>(payload, nOwner);
        Append<int32_t>(payload, 30000); // no such entity: the line goes to the feed
        Append<int32_t>(payload, 0x1023784);
        payload.resize(nBytes, 0);
        return payload;
    };
    const struct
    {
        uint16_t nOwner;
        size_t nBytes;
        bool bShown;
        const char* pLog;
    } cases[] = {
        {kPeer, 10, true, nullptr},
        {kPeer + 1, 10, false, "dropped"},  // forged: another peer's owner id
        {0, 10, false, "dropped"},          // forged: the local peer's
        {kPeer, 9, false, "event 259 of 9 bytes (record 10) dropped"},
        {kPeer, 11, false, "event 259 of 11 bytes (record 10) dropped"},
    };
    for (const auto& c : cases)
    {
        m_Shell.chatLines.clear();
        const std::string log =
            testsupport::CaptureLog([&] { EXPECT_TRUE(Send(20000, CPersoComponent_NetworkEvent::e_Event_Chat, chat(c.nOwner, c.nBytes))); });
        EXPECT_EQ(m_Shell.chatLines.size(), c.bShown ? 1u : 0u) << "owner " << c.nOwner << ", " << c.nBytes << " bytes";
        if (c.pLog)
        {
            EXPECT_NE(log.find(c.pLog), std::string::npos) << log;
        }
    }
}

// A building's alert (256: state, then the building's index in the game data) shows on the first player
// only: the state's text and the building's name, or the text alone when the index names no building.
TEST_F(PersoNetworkEvents, ABuildingAlertNamesTheBuildingOnTheFirstPlayer)
{
    Player(20000);
    Player(20001);
    const auto alert = [](uint8_t nState, int32_t nBuilding) {
        std::vector<uint8_t> payload;
        Append<uint8_t>(payload, nState);
        Append<int32_t>(payload, nBuilding);
        return payload;
    };
    ASSERT_TRUE(Send(20000, CPersoComponent_NetworkEvent::e_Event_CampBuildingNews, alert(2, 3)));
    ASSERT_TRUE(Send(20000, CPersoComponent_NetworkEvent::e_Event_CampBuildingNews, alert(0, 9)));
    ASSERT_TRUE(Send(20000, CPersoComponent_NetworkEvent::e_Event_CampBuildingNews, alert(1, -1)));
    ASSERT_TRUE(Send(20000, CPersoComponent_NetworkEvent::e_Event_CampBuildingNews, alert(3, 3)));
    ASSERT_TRUE(Send(20001, CPersoComponent_NetworkEvent::e_Event_CampBuildingNews, alert(1, 3)));
    ASSERT_EQ(m_Shell.news.size(), 2u) << "no index, an unknown state, the second player: nothing";
    EXPECT_EQ(m_Shell.news[0].first, 0x010235BCu) << "destroyed";
    EXPECT_EQ(m_Shell.news[0].second, (std::vector<GlyphCode>{7, 8}));
    EXPECT_EQ(m_Shell.news[1].first, 0x010235BDu) << "damaged";
    EXPECT_TRUE(m_Shell.news[1].second.empty()) << "a building the data does not hold has no name";
}

TEST_F(PersoNetworkEvents, AnEventFromAPeerOutsideTheSessionChangesNothing)
{
    CPersonnage* pPlayer = Player(20000);
    const float fLife = pPlayer->GetLife();
    const std::vector<uint8_t> bytes =
        playertest::EntityEventBytes(20000, CPersoComponent_NetworkEvent::e_Event_Hit, HitBytes(5.0f));
    EXPECT_FALSE(Network::DeliverChannelMessage(9, "ReliableEvent", bytes.data(), uint32_t(bytes.size())));
    EXPECT_FLOAT_EQ(pPlayer->GetLife(), fLife);
}
} // namespace

// A kill record (341) credits the hit it names only when this player made that hit: a record of a hit this
// peer never recorded, or of another player's hit, is refused.
TEST_F(PersoNetworkEvents, AKillIsCreditedOnlyForAHitThisPlayerMade)
{
    Player(20000);
    CGameEventRing& ring = GetGameEventRing();
    ring.Clear();
    ring.Record(41, 20000, -1, -1, 2, 0);
    ring.Record(42, 20001, -1, -1, 2, 0);
    const auto record = [](int32_t nHitId) {
        std::vector<uint8_t> payload;
        Append<int32_t>(payload, nHitId);
        Append<int32_t>(payload, 1000);
        return payload;
    };
    const struct
    {
        int32_t nHitId;
        int32_t nKills41, nKills42;
    } cases[] = {{41, 1, 0}, {42, 1, 0}, {77, 1, 0}};
    for (const auto& c : cases)
    {
        EXPECT_TRUE(Send(20000, CPersoComponent_NetworkEvent::e_Event_KilledEntity, record(c.nHitId)));
        EXPECT_EQ(ring.FindByHitId(41)->m_nKills, c.nKills41) << "hit " << c.nHitId;
        EXPECT_EQ(ring.FindByHitId(42)->m_nKills, c.nKills42) << "hit " << c.nHitId;
    }
    ring.Clear();
}

// A blast on a player (a 12-byte point, then the strength) shows in the effect pool when the player's own
// peer sends it; any other length, a non-finite point, a strength out of range or another sender shows
// nothing and is logged.
TEST_F(PersoNetworkEvents, ABlastShowsOnlyFromThePlayersOwnPeerAndWhenWellFormed)
{
    Player(20000, kPeer);
    Player(20001, 0);
    CFxParticles* pKept = CFxParticles::GetCurrent();
    CFxParticles* pPool = CFxParticles::GetStatic();
    CFxParticles::SetCurrent(pPool);
    pPool->Clear();
    const auto blasts = [pPool] {
        int32_t n = 0;
        for (int32_t i = 0; i < pPool->GetCount(CFxParticles::e_ListParticles); ++i)
            n += pPool->GetParticle(i)->m_pfnUpdate == &UpdateBlast ? 1 : 0;
        return n;
    };
    const auto blast = [](float x, float fStrength, size_t nBytes = 16) {
        std::vector<uint8_t> payload;
        Append<float>(payload, x);
        Append<float>(payload, 90.0f);
        Append<float>(payload, 0.0f);
        Append<float>(payload, fStrength);
        payload.resize(nBytes, 0);
        return payload;
    };
    const struct
    {
        int32_t nTarget;
        std::vector<uint8_t> payload;
        int32_t nBlasts;
        const char* pLog;
    } cases[] = {
        {20000, blast(40.0f, 0.3f), 1, nullptr},
        {20001, blast(40.0f, 0.3f), 0, "delivered by peer 2"}, // another peer's player
        {20000, blast(40.0f, 0.3f, 15), 0, "event 113 of 15 bytes (record 16) dropped"},
        {20000, blast(40.0f, 0.3f, 17), 0, "event 113 of 17 bytes (record 16) dropped"},
        {20000, blast(std::nanf(""), 0.3f), 0, "dropped"},
        {20000, blast(40.0f, 11.0f), 0, "strength 11"},
        {20000, blast(40.0f, -0.5f), 0, "dropped"},
    };
    for (const auto& c : cases)
    {
        pPool->Clear();
        const std::string log = testsupport::CaptureLog(
            [&] { EXPECT_TRUE(Send(c.nTarget, CPersoComponent_NetworkEvent::e_Event_Blast, c.payload)); });
        EXPECT_EQ(blasts(), c.nBlasts) << c.nTarget << ", " << c.payload.size() << " bytes";
        if (c.pLog)
        {
            EXPECT_NE(log.find(c.pLog), std::string::npos) << log;
        }
        else if (blasts() == 1)
        {
            EXPECT_FLOAT_EQ(FxPayload<SBlastView>(pPool->GetParticle(0))->m_vPos[0], 40.0f) << "at the event's point";
        }
    }
    pPool->Clear();
    CFxParticles::SetCurrent(pKept);
}
