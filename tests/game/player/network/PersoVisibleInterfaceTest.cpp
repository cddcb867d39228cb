// The player's network-visible object: each player has one in the level's instance table, events that
// peers send to it reach the player's receive operation, its record starts defined, its own events and
// its state refuse what they cannot read, the presence status, the timed gauge, the dry source and the
// placement request relayed to the local players, an object taken from the ground by the host's player goes
// into his bag and off every peer's ground, and the object given by a peer that is not the host does not.
#include "support/TestPersoShell.h"
#include "../FlatLevelWorld.h"
#include "../PlayerEntityFixture.h"
#include "game/camp/services/CampManager.h"
#include "game/data/database/GameDataWriter.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/entity/ObjectList.h"
#include "game/entities/entity/WorldItemManager.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/presentation/HudProgressGauge.h"
#include "game/entities/hits/HitInfo.h"
#include "game/entities/network/NetworkInstance.h"
#include "game/fx/fire/FxFlameSet.h"
#include "game/fx/fire/FxFlamethrower.h"
#include "game/fx/FxManager.h"
#include "game/fx/fire/FxMolotov.h"
#include "game/fx/pools/FxParticles.h"
#include "game/levels/objects/defences/Barricade.h"
#include "game/levels/objects/hazards/FireWaterGenerator.h"
#include "game/levels/objects/markers/SmallLevelObjects.h"
#include "game/player/character/PersoJaugesComponent.h"
#include "game/player/network/PersoVisibleInterface.h"
#include "support/LogCapture.h"
#include "support/RunFolder.h"
#include "../PlayerPadKeys.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Stands in for the game shell and keeps the text id of each notification posted, so a test can
// tell whether the player was told something. The water source test empties the list before each
// request and then looks at its size.
class CVisibleShell : public CTestPersoShell
{
public:
    // The other two arguments are ignored; a check that depends on them would need them stored
    // here as well.
    void PostNotification(int32_t, uint32_t nTextId, const char*) override { notes.push_back(nTextId); }
    std::vector<uint32_t> notes;
};

// Copies n raw bytes. The length is passed explicitly because the string literals handed in may
// hold zero bytes: "\x00\x80\x00\xFF" with 4 gives all four, where a length found by strlen would
// be 0.
std::vector<uint8_t> Bytes(const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

using playertest::Floats;

// The instance event's wire form: target id, event id, payload length, payload.
std::vector<uint8_t> InstanceEventBytes(int32_t nTarget, uint16_t nEvent, const std::vector<uint8_t>& payload)
{
    Network::CNetworkStream stream(4096);
    // The second member of the id is 0 in each message built here. The tests also compare whole
    // messages the player sent with these bytes, so a different value there would make such a
    // comparison fail.
    const SNetworkInstanceId id{nTarget, 0};
    Network::WriteValue(stream, id);
    Network::WriteValue(stream, nEvent);
    // The length goes before the bytes even when the payload is empty, so an event without data
    // still ends with a written 0. Comparisons with {} rely on that.
    Network::WritePackedInt(stream, int32_t(payload.size()));
    stream.Write(payload.data(), uint32_t(payload.size()));
    return stream.GetBytes();
}

// The fire hit of a flamethrower's burn sprite.
HitInfo FireHit()
{
    // The flag in m_bDestroysObject is what makes this a fire hit. The burning test clears only
    // that member and expects no fire, so the kind and the damage alone do not count.
    HitInfo hit;
    hit.m_nHitKind = e_HitKind_Effect;
    hit.m_bDestroysObject = kFlameFireHitFlag;
    hit.m_fDamage = 1.0f;
    return hit;
}

// Gives each test a flat world, a clean gauge pool and one player, 20000, owned by peer 0, which
// is the local side and the host. Events come in through m_pPeer, which is peer 2, so an event
// that only the owner may send is refused for m_pPlayer and accepted for a second player created
// with kPeer.
class PersoVisible : public playertest::CPlayerEntityTest<CVisibleShell>
{
protected:
    void SetUp() override
    {
        CPlayerEntityTest::SetUp();
        m_pWorld = MakeFlatLevelWorld();
        // The gauge pool is static and outlives a test. It is emptied here and again in TearDown,
        // so that a gauge still held by one test is not seen as taken by the next.
        CHudProgressGauge::ResetPool();
        m_pPlayer = Player(20000);
    }
    void TearDown() override
    {
        // The borrowed pointer is cleared before the list that keeps the players alive. The
        // players then go while the world still exists, and the base class is torn down last, in
        // the reverse order of SetUp.
        m_pPlayer = nullptr;
        m_Players.clear();
        CHudProgressGauge::ResetPool();
        m_pWorld.reset();
        CPlayerEntityTest::TearDown();
    }
    CPersoVisibleInterface* Visible(CPersonnage* pPlayer) const { return pPlayer->GetPersoVisible(); }
    int32_t IdOf(CPersonnage* pPlayer) const { return Visible(pPlayer)->GetNetworkInstanceId().nIndex; }
    // Sends the event as peer 2 through the normal channel. The result says that the message was
    // delivered, not that the player accepted it: events that are refused return true as well, so
    // tests look at the log or the resulting state to see a refusal.
    bool SendToVisible(CPersonnage* pPlayer, uint16_t nEvent, const std::vector<uint8_t>& payload)
    {
        return m_pPeer->Send("CNetworkInstanceEvent", InstanceEventBytes(IdOf(pPlayer), nEvent, payload));
    }
    // Runs the visible object's frame n times. Each one advances by the time set with
    // SetGameFrameTime, so the game time that passes is n times that value: 7 frames at 0.5 make
    // 3.5 s.
    void Frames(int32_t n, CPersoVisibleInterface* pVisible)
    {
        for (int32_t i = 0; i < n; ++i)
            pVisible->OnFrame();
    }
    // How many of the instance events the peer received since the last call were that event of the player's.
    int32_t SentToPeer(CPersonnage* pPlayer, uint16_t nEvent)
    {
        // Receive empties the peer's queue, so a second call counts only what was sent in between.
        // Messages are compared whole and with an empty payload, so an event that carries data is
        // not counted.
        int32_t n = 0;
        for (const Network::SChannelMessage& m : m_pPeer->Receive())
            n += m.sObject == "CNetworkInstanceEvent" && m.Bytes == InstanceEventBytes(IdOf(pPlayer), nEvent, {}) ? 1 : 0;
        return n;
    }

    std::unique_ptr<CKelvarWorld> m_pWorld;
    CPersonnage* m_pPlayer = nullptr;
};

TEST_F(PersoVisible, EveryPlayerHasItsOwnObjectInTheInstanceTable)
{
    // The second player belongs to peer 2, so the owner check below compares two different values,
    // 0 and kPeer.
    CPersonnage* pOther = Player(20001, kPeer);
    ASSERT_NE(Visible(m_pPlayer), nullptr);
    ASSERT_NE(Visible(pOther), nullptr);
    EXPECT_NE(IdOf(m_pPlayer), IdOf(pOther));
    EXPECT_EQ(CNetworkInstance::GetByIndex(IdOf(m_pPlayer)), Visible(m_pPlayer));
    EXPECT_EQ(CNetworkInstance::GetByIndex(IdOf(pOther)), Visible(pOther));
    // The owner reaches the visible object too.
    EXPECT_EQ(Visible(m_pPlayer)->GetOwner(), 0);
    EXPECT_EQ(Visible(pOther)->GetOwner(), kPeer);
    // A player that goes takes only its own object out: the other stays addressable.
    const int32_t nGone = IdOf(pOther);
    // The entry removed is pOther, the last one added, and its visible object goes with it. Its id
    // therefore has to be read first, and pOther must not be used after this line.
    m_Players.pop_back();
    EXPECT_EQ(CNetworkInstance::GetByIndex(nGone), nullptr);
    EXPECT_EQ(CNetworkInstance::GetByIndex(IdOf(m_pPlayer)), Visible(m_pPlayer));
    // Finding the remaining object in the table is not enough: a stun sent to it still has to
    // arrive and set the 4 s timer.
    EXPECT_TRUE(SendToVisible(m_pPlayer, CPersonnage::e_Receive_Stun, {}));
    EXPECT_FLOAT_EQ(m_pPlayer->GetStunTimer(), 4.0f);
}

TEST_F(PersoVisible, AStunFromAPeerReachesTheOwnerAndShowsTheBodyEffectEverywhere)
{
    ASSERT_TRUE(SendToVisible(m_pPlayer, CPersonnage::e_Receive_Stun, {}));
    EXPECT_FLOAT_EQ(m_pPlayer->GetStunTimer(), 4.0f);
    // Event 123 went to the visible object: delivered here inside the send, and to the peer.
    EXPECT_EQ(Visible(m_pPlayer)->GetBodyEffect(), CPersoVisibleInterface::e_BodyOn);
    // One match among the received messages is enough, because other traffic may be in the same
    // queue.
    bool bSentToPeer = false;
    for (const Network::SChannelMessage& m : m_pPeer->Receive())
        if (m.sObject == "CNetworkInstanceEvent" &&
            m.Bytes == InstanceEventBytes(IdOf(m_pPlayer), CPersoVisibleInterface::e_EventBodyEffectStart, {}))
            bSentToPeer = true;
    EXPECT_TRUE(bSentToPeer);
    // Event 124 lets it fade out over 4 s of game time.
    ASSERT_TRUE(SendToVisible(m_pPlayer, CPersoVisibleInterface::e_EventBodyEffectFade, {}));
    // The level falls linearly from 1 over 4 s. Seven frames of 0.5 s are 3.5 s, which leaves 1 -
    // 3.5 / 4 = 0.125 and the effect still fading; the eighth frame reaches 4 s and turns it off.
    SetGameFrameTime(0.5f);
    Frames(7, Visible(m_pPlayer));
    EXPECT_EQ(Visible(m_pPlayer)->GetBodyEffect(), CPersoVisibleInterface::e_BodyFading);
    EXPECT_NEAR(Visible(m_pPlayer)->GetBodyEffectLevel(), 0.125f, 1e-5f);
    Frames(1, Visible(m_pPlayer));
    EXPECT_EQ(Visible(m_pPlayer)->GetBodyEffect(), CPersoVisibleInterface::e_BodyOff);
}

TEST_F(PersoVisible, TheRecordStartsWithEveryFieldDefined)
{
    uint8_t aWire[CPersoVisibleInterface::kRecordBytes];
    // The buffer is filled with a pattern that is not an expected default, so a byte that
    // PackRecord leaves unwritten shows up as a difference instead of passing as 0.
    std::memset(aWire, 0xCD, sizeof(aWire));
    Visible(m_pPlayer)->PackRecord(aWire);
    // Wire order: field 31 first. Expected: 0 everywhere except field 24 (four -1), 15 (255), 14 (1.0f) and
    // 9 (-1).
    std::vector<uint8_t> expected(CPersoVisibleInterface::kRecordBytes, 0);
    int32_t nAt = 0;
    // Walks the fields from the highest number down to 1, as they lie on the wire, with nAt as the
    // running byte offset. The width table is indexed from 0, so field f has its width at f - 1.
    for (int32_t f = CPersoVisibleInterface::kFieldCount; f >= 1; --f)
    {
        const int32_t nWidth = CPersoVisibleInterface::kFieldWidths[f - 1];
        // A signed integer with all bits set is -1 whatever its width, so filling the field's
        // bytes with 0xFF covers the four values of field 24 and the single one of field 9 alike.
        if (f == 24 || f == 9)
            std::memset(&expected[size_t(nAt)], 0xFF, size_t(nWidth));
        if (f == 15)
            expected[size_t(nAt)] = 255;
        if (f == 14)
        {
            const float fOne = 1.0f;
            // The float is copied bytewise because nAt need not be a multiple of four.
            std::memcpy(&expected[size_t(nAt)], &fOne, 4);
        }
        nAt += nWidth;
    }
    // The widths have to add up to the record size. If a field is added or widened without
    // changing the constant, or the other way round, this line tells it.
    EXPECT_EQ(nAt, CPersoVisibleInterface::kRecordBytes);
    EXPECT_EQ(Bytes(aWire, sizeof(aWire)), expected);
    EXPECT_EQ(Visible(m_pPlayer)->GetHeldObject(), -1);
    EXPECT_EQ(Visible(m_pPlayer)->GetState(), 0);
}

TEST_F(PersoVisible, ItsOwnEventsChangeItsPresentationAndRefuseWhatTheyCannotRead)
{
    CPersoVisibleInterface* pVisible = Visible(m_pPlayer);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<uint8_t> tableGood = {7, 1};   // value, index
    const std::vector<uint8_t> tableBad = {7, 3};    // index outside the three entries
    // The gauge payload is four colour bytes followed by a float duration. Read as a little-endian
    // integer, 11 22 33 44 becomes 0x44332211, the value checked further down.
    std::vector<uint8_t> gauge = Bytes("\x11\x22\x33\x44", 4);
    const std::vector<uint8_t> duration = Floats({2.0f});
    gauge.insert(gauge.end(), duration.begin(), duration.end());
    std::vector<uint8_t> point = Floats({10.0f, 20.0f, 30.0f});
    // Three floats are 12 bytes, and the event wants 16, so four zero bytes are added. The case
    // with just three floats is refused for its length, not for its values.
    point.resize(16, 0);
    // Each row is one event with whether it must be accepted. In the gauge rows the first float
    // only fills the four colour bytes; what gets them refused is a duration that is NaN, zero or
    // absent.
    const struct
    {
        uint16_t nEvent;
        std::vector<uint8_t> payload;
        bool bTaken;
    } cases[] = {
        {CPersoVisibleInterface::e_EventTable, tableBad, false},
        {CPersoVisibleInterface::e_EventTable, {7}, false},
        {CPersoVisibleInterface::e_EventTable, tableGood, true},
        {CPersoVisibleInterface::e_EventPoint, Floats({1.0f, 2.0f, 3.0f}), false},
        {CPersoVisibleInterface::e_EventPoint, Floats({nan, 2.0f, 3.0f, 0.0f}), false},
        {CPersoVisibleInterface::e_EventPoint, point, true},
        {CPersoVisibleInterface::e_EventGaugeStart, Floats({0.0f, nan}), false},
        {CPersoVisibleInterface::e_EventGaugeStart, Floats({0.0f, 0.0f}), false},
        {CPersoVisibleInterface::e_EventGaugeStart, Floats({0.0f}), false},
        {CPersoVisibleInterface::e_EventGaugeStart, gauge, true},
        {CPersoVisibleInterface::e_EventEffectAt, Floats({1.0f, nan, 3.0f}), false},
        {CPersoVisibleInterface::e_EventShake, Floats({80.0f}), false},
    };
    for (const auto& c : cases)
    {
        // A refusal is recognised by the word "dropped" in the log, since the send returns true in
        // both cases. Changing that wording in the log message would break this check.
        const std::string log = testsupport::CaptureLog([&] { EXPECT_TRUE(SendToVisible(m_pPlayer, c.nEvent, c.payload)); });
        EXPECT_EQ(log.find("dropped") == std::string::npos, c.bTaken) << c.nEvent << " " << c.payload.size();
    }
    // The one accepted table event wrote 7 at index 1. Entries 0 and 2 still hold their starting
    // value 2, so the event with index 3 has not spilled into a neighbour.
    EXPECT_EQ(pVisible->GetTableValue(0), 2);
    EXPECT_EQ(pVisible->GetTableValue(1), 7);
    EXPECT_EQ(pVisible->GetTableValue(2), 2);
    EXPECT_EQ(pVisible->GetReplicatedPoint(), SVec3(10.0f, 20.0f, 30.0f));
    // The effect event with a NaN coordinate must leave nothing behind, not even an effect that
    // was started and then abandoned.
    EXPECT_EQ(pVisible->GetEffectCount(), 0);
    EXPECT_FLOAT_EQ(pVisible->GetGaugeDuration(), 2.0f);
    EXPECT_EQ(pVisible->GetGaugeColour(), 0x44332211u);

    // The switches; the trigger's only from the player's owner.
    for (uint16_t nEvent : {CPersoVisibleInterface::e_EventLightOn, CPersoVisibleInterface::e_EventTeammateSearch,
                            CPersoVisibleInterface::e_EventEmittersOn})
        EXPECT_TRUE(SendToVisible(m_pPlayer, nEvent, {}));
    EXPECT_TRUE(pVisible->IsLightOn());
    EXPECT_TRUE(pVisible->IsTeammateSearchSet());
    EXPECT_FALSE(pVisible->AreEmittersRunning()) << "peer 2 does not own the player";
    // The press is made locally on the player that peer 0 owns, which is the path that peer 2's
    // event could not take.
    pVisible->SetTriggerHeld(true);
    EXPECT_TRUE(pVisible->AreEmittersRunning()) << "the owner's press reaches its own copy too";
    EXPECT_TRUE(SendToVisible(m_pPlayer, CPersoVisibleInterface::e_EventLightOff, {}));
    EXPECT_FALSE(pVisible->IsLightOn());
}

TEST_F(PersoVisible, TheEmittersRunTheWeaponsStreamOrGustsAndTheReleaseStopsThem)
{
    // This player is owned by peer 2, so the emitter events sent below come from its owner and are
    // obeyed.
    CPersonnage* pRemote = Player(20001, kPeer);
    CPersoVisibleInterface* pVisible = Visible(pRemote);
    // The current particle set is global. It is swapped for the static pool so the sprites can be
    // counted there, and the former one is kept to be put back at the end.
    CFxParticles* pKept = CFxParticles::GetCurrent();
    CFxParticles* pPool = CFxParticles::GetStatic();
    CFxParticles::SetCurrent(pPool);
    pPool->Clear();
    // The effects manager has its own frame time, apart from the game frame time used elsewhere in
    // these tests. It is set to 0 again at the end.
    CFxManager::Get().SetFrameTime(1.0f / 60.0f, false);
    // A sprite's kind is recognised by its update function, so flames and gusts can be told apart
    // in the same list.
    const auto Count = [pPool](auto pfn) {
        int32_t n = 0;
        for (int32_t i = 0; i < pPool->GetCount(CFxParticles::e_ListSprites); ++i)
            n += pPool->GetSprite(i)->m_pfnUpdate == pfn ? 1 : 0;
        return n;
    };

    // Without a fire bone the effects stay idle, emitters or not.
    pVisible->SetWeaponEffect(CPersoVisibleInterface::e_WeaponEffectFlamethrower, -1);
    EXPECT_TRUE(SendToVisible(pRemote, CPersoVisibleInterface::e_EventEmittersOn, {}));
    // The emitters are running by now, so the empty list is due to the fire bone of -1 alone. The
    // same weapon with bone 0 emits on its next frame without a new event.
    Frames(2, pVisible);
    EXPECT_EQ(pPool->GetCount(CFxParticles::e_ListSprites), 0);

    // The flamethrower streams while the emitters run; the release resets it for the next press.
    pVisible->SetWeaponEffect(CPersoVisibleInterface::e_WeaponEffectFlamethrower, 0);
    Frames(1, pVisible);
    EXPECT_EQ(Count(&UpdateFlameBurn), 1);
    EXPECT_GT(pVisible->GetFlamethrower().m_fBurnTimer, 0.0f);
    EXPECT_TRUE(SendToVisible(pRemote, CPersoVisibleInterface::e_EventEmittersOff, {}));
    Frames(1, pVisible);
    // Only the visible object's frame is run, not an update of the pool, so the flame from before
    // stays in the list. A count still at 1 means that no second one was added.
    EXPECT_EQ(Count(&UpdateFlameBurn), 1) << "no stream once released";
    EXPECT_FLOAT_EQ(pVisible->GetFlamethrower().m_fBurnTimer, 0.0f);

    // The blower: gusts while the emitters run, released with them.
    pPool->Clear();
    pVisible->SetWeaponEffect(CPersoVisibleInterface::e_WeaponEffectBlower, 0);
    EXPECT_TRUE(SendToVisible(pRemote, CPersoVisibleInterface::e_EventEmittersOn, {}));
    Frames(1, pVisible);
    EXPECT_EQ(Count(&UpdateBlowerCarrier), 1);
    EXPECT_EQ(pVisible->GetBlower().m_bReleased, 0);
    EXPECT_TRUE(SendToVisible(pRemote, CPersoVisibleInterface::e_EventEmittersOff, {}));
    Frames(1, pVisible);
    // The blower's release is noticed on the frame after the event, so a frame has to run between
    // the two.
    EXPECT_EQ(pVisible->GetBlower().m_bReleased, 1);
    EXPECT_EQ(Count(&UpdateBlowerCarrier), 1) << "no new gusts";

    // The pool is shared with other tests, so it is emptied before the former set comes back. The
    // checks above are all EXPECTs, which means a failed one still gets here and the globals are
    // restored.
    pPool->Clear();
    CFxManager::Get().SetFrameTime(0.0f, false);
    CFxParticles::SetCurrent(pKept);
}

TEST_F(PersoVisible, TheTimedGaugeShowsForItsDurationThenGoesBack)
{
    CPersoVisibleInterface* pVisible = Visible(m_pPlayer);
    // The first colour byte is 0, which is why the literal needs its explicit length of 4.
    std::vector<uint8_t> gauge = Bytes("\x00\x80\x00\xFF", 4);
    const std::vector<uint8_t> duration = Floats({1.0f});
    gauge.insert(gauge.end(), duration.begin(), duration.end());
    ASSERT_TRUE(SendToVisible(m_pPlayer, CPersoVisibleInterface::e_EventGaugeStart, gauge));
    SetGameFrameTime(0.25f);
    Frames(1, pVisible);
    // The index is kept in a local because the player's own index goes back to -1 when the gauge
    // ends, and the pooled gauge still has to be looked at afterwards.
    const int32_t nGauge = pVisible->GetGaugeIndex();
    ASSERT_GE(nGauge, 0);
    EXPECT_FALSE(CHudProgressGauge::GetPooled(nGauge)->IsFree());
    EXPECT_FLOAT_EQ(CHudProgressGauge::GetPooled(nGauge)->GetProgress(), 0.25f);
    // Three frames of 0.25 s out of a duration of 1 s give 0.75; the fourth reaches the duration
    // and frees the gauge.
    Frames(2, pVisible);
    EXPECT_FLOAT_EQ(CHudProgressGauge::GetPooled(nGauge)->GetProgress(), 0.75f);
    Frames(1, pVisible); // the duration reached
    // A negative elapsed time means that no gauge is running; 0 would be one that has just
    // started.
    EXPECT_LT(pVisible->GetGaugeElapsed(), 0.0f);
    EXPECT_TRUE(CHudProgressGauge::GetPooled(nGauge)->IsFree());
    EXPECT_EQ(pVisible->GetGaugeIndex(), -1);
    // Started again, then stopped by event 147.
    ASSERT_TRUE(SendToVisible(m_pPlayer, CPersoVisibleInterface::e_EventGaugeStart, gauge));
    Frames(1, pVisible);
    ASSERT_GE(pVisible->GetGaugeIndex(), 0);
    // Stopped after 0.25 s of 1 s. No frame runs between the event and the checks, so the stop has
    // to free the gauge itself and not leave it to the next OnFrame.
    ASSERT_TRUE(SendToVisible(m_pPlayer, CPersoVisibleInterface::e_EventGaugeStop, {}));
    EXPECT_LT(pVisible->GetGaugeElapsed(), 0.0f);
    EXPECT_TRUE(CHudProgressGauge::GetPooled(nGauge)->IsFree());
}

TEST_F(PersoVisible, TheStateIsTakenOnlyWholeAndOnlyFromTheOwner)
{
    CPersonnage* pRemote = Player(20001, kPeer);
    CPersoVisibleInterface* pOwner = Visible(m_pPlayer);
    // Position and presence status are given values other than the defaults, so a state that was
    // applied can be told from one that was refused.
    const float aAt[3] = {120.0f, 0.0f, -40.0f};
    m_pPlayer->SetPosition(aAt, false);
    pOwner->SetPresenceStatus(CPersoVisibleInterface::kPresenceInMenu);
    Network::CNetworkStream out(4096);
    ASSERT_TRUE(pOwner->WriteState(out));
    // The exact size matters because the reader refuses one byte less as well as one byte more.
    ASSERT_EQ(out.GetMessageSize(), CPersoVisibleInterface::kStateBytes);
    const std::vector<uint8_t> good = out.GetBytes();
    std::vector<uint8_t> shortState = good;
    shortState.pop_back();
    std::vector<uint8_t> nanState = good;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Overwrites four bytes at offset 4 with NaN and leaves the length right, so this state can
    // only be refused for its content.
    std::memcpy(&nanState[4], &nan, 4);
    std::vector<uint8_t> longState = good;
    longState.push_back(0);

    // The accepted row comes last on purpose: until then the remote copy must keep status 0, which
    // shows that a refused state is not applied in part. The first row holds good bytes from the
    // wrong sender, so it fails on the sender alone.
    const struct
    {
        uint8_t nSender;
        const std::vector<uint8_t>* pBytes;
        bool bTaken;
    } cases[] = {
        {0, &good, false},          // not the owner of the remote player
        {kPeer, &shortState, false},
        {kPeer, &longState, false},
        {kPeer, &nanState, false},
        {kPeer, &good, true},
    };
    for (const auto& c : cases)
    {
        Network::CNetworkStream in(0);
        in.SetBytes(*c.pBytes);
        // The sender is set on the stream by hand because the state is read directly here, without
        // a channel that would supply it.
        in.SetSender(c.nSender);
        const std::string log = testsupport::CaptureLog([&] { EXPECT_EQ(Visible(pRemote)->ReadState(in), c.bTaken); });
        EXPECT_EQ(log.find("dropped") != std::string::npos, !c.bTaken);
        EXPECT_EQ(Visible(pRemote)->GetPresenceStatus(), c.bTaken ? CPersoVisibleInterface::kPresenceInMenu : 0);
    }
    EXPECT_FLOAT_EQ(Visible(pRemote)->GetReplicatedPosition().x, 120.0f);
    EXPECT_FLOAT_EQ(Visible(pRemote)->GetReplicatedPosition().z, -40.0f);
}

TEST_F(PersoVisible, ThePresenceStatusFollowsTheOwnersGame)
{
    CPersonnage* pRemote = Player(20001, kPeer);
    // The rows build on each other: nothing resets the status in between. The fourth row expects 2
    // only because the third has set it. The last row shows that being held idle wins over the
    // menu, which would otherwise give 3.
    const struct
    {
        int32_t nMainState;
        bool bNetIdle;
        uint8_t nStatus;
    } cases[] = {
        {1, false, 0}, // in play: unchanged
        {0, false, 3}, // a full-screen menu
        {3, false, 2}, // a video over the game
        {1, false, 2}, // back in play: unchanged
        {1, true, 2},  // held idle by a peer
        {0, true, 2},
    };
    for (const auto& c : cases)
    {
        m_Values.nState = c.nMainState;
        m_pPlayer->SetActionState(c.bNetIdle ? e_PersoState_NetIdle : e_PersoState_Free);
        m_pPlayer->UpdatePresenceStatus();
        // The remote player goes through the same update in the same main state, and its status
        // must stay 0: it arrives with its owner's state instead.
        pRemote->UpdatePresenceStatus();
        EXPECT_EQ(Visible(m_pPlayer)->GetPresenceStatus(), c.nStatus) << c.nMainState << c.bNetIdle;
        EXPECT_EQ(Visible(pRemote)->GetPresenceStatus(), 0) << "nothing for a player owned elsewhere";
    }
}

TEST_F(PersoVisible, ADrySourceUnderThePlayerStartsTheTimedUseElseTheSourceIsForgotten)
{
    auto* pFire = new CFireWaterGenerator(CFireWaterGenerator::e_Fire);
    pFire->m_vPosition = SVec3(0.0f, 0.0f, 0.0f);
    pFire->m_nId = 40;
    ASSERT_TRUE(m_pWorld->PlaceInstance(40, pFire));
    pFire->Reset();
    // The dry source event carries no source, so the player has to find the generator from his own
    // position. The water test hands its source over by pointer and does without this link.
    pFire->LinkToCell();
    // 30 units from the source is within reach; the 2000 used below is not.
    const float aNear[3] = {30.0f, 0.0f, 0.0f};
    m_pPlayer->SetPosition(aNear, false);
    ASSERT_TRUE(SendToVisible(m_pPlayer, CPersonnage::e_Receive_DrySource, {}));
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Interact);
    EXPECT_EQ(m_pPlayer->GetInteract().nMode, SPersoInteract::kModeDrySource);
    // What is remembered is the source's network instance index, not the level id 40 given above.
    EXPECT_EQ(m_pPlayer->GetInteract().nSourceNetworkId, pFire->GetNetworkInstanceId().nIndex);

    // The first half left the player interacting. He is set free again, so that staying free after
    // the second event means no use was started.
    m_pPlayer->SetActionState(e_PersoState_Free);
    const float aFar[3] = {2000.0f, 0.0f, 0.0f};
    m_pPlayer->SetPosition(aFar, false);
    ASSERT_TRUE(SendToVisible(m_pPlayer, CPersonnage::e_Receive_DrySource, {}));
    EXPECT_EQ(m_pPlayer->GetActionState(), e_PersoState_Free);
    // The id stored by the first event must be replaced by -1, or the player would still point at
    // a source he has walked away from.
    EXPECT_EQ(m_pPlayer->GetInteract().nSourceNetworkId, -1);
}

TEST_F(PersoVisible, AWaterSourceAnswersTheDrinkThroughTheVisibleObject)
{
    auto* pWater = new CFireWaterGenerator(CFireWaterGenerator::e_Water);
    pWater->m_vPosition = SVec3(0.0f, 0.0f, 0.0f);
    pWater->m_nId = 41;
    ASSERT_TRUE(m_pWorld->PlaceInstance(41, pWater));
    pWater->Reset();
    // The thirst gauge is lowered first, so that there is room for the drink to show.
    SJaugeAdd drain{e_Jauge_Thirst, -0.5f};
    m_pPlayer->SendGameplayMessage(CPersoComponent_Jauges::kMessageAdd, &drain, sizeof(drain));
    Player(20001, kPeer); // two players: the whole amount goes to the gauge
    const float fBefore = m_pPlayer->GetJaugeValue(e_Jauge_Thirst);
    ASSERT_LT(fBefore, 0.75f);

    // The host's source answers 182 to the player's network instance inside the send.
    const struct
    {
        int16_t nAmount;
        float fGain;
        bool bFailed;
    } cases[] = {{1, 1.0f, false}, {0, 0.0f, true}};
    for (const auto& c : cases)
    {
        const float fFrom = m_pPlayer->GetJaugeValue(e_Jauge_Thirst);
        m_Shell.notes.clear();
        m_pPlayer->SendDrinkRequest(true, pWater, c.nAmount);
        // Request and answer both happen inside SendDrinkRequest on the host, so the pending mark
        // is already cleared when the call returns.
        EXPECT_EQ(m_pPlayer->GetInteract().bPendingGive, 0) << "answered";
        EXPECT_EQ(m_pPlayer->GetInteract().bFailed != 0, c.bFailed);
        EXPECT_NEAR(m_pPlayer->GetJaugeValue(e_Jauge_Thirst), std::fmin(1.0f, fFrom + c.fGain), 1e-5f);
        EXPECT_EQ(m_Shell.notes.size(), c.nAmount == 0 ? 1u : 0u) << "nothing served is told";
    }
}

TEST_F(PersoVisible, APlacementRequestMovesTheCampsAnchorOnlyWhenThereIsOne)
{
    // The manager is a single global instance, made here and destroyed at the end, so that an
    // anchor set by this test does not last into another.
    CCampManager::Create();
    CTowerDefense_Obstacle barricade(0);
    m_pWorld->AddInstance(&barricade);
    barricade.Reset();
    barricade.StopAnimation();
    const SVec3 vBefore = barricade.m_vPosition;
    // Variant A in wire order: a kind that names no form, three rows, the position.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The two zero bytes are the kind. Twelve floats follow, nine for the three rows of an
    // identity matrix and three for the position (500, 0, 500), which makes 50 bytes.
    std::vector<uint8_t> request(2);
    const std::vector<uint8_t> vectors = Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 500, 0, 500});
    request.insert(request.end(), vectors.begin(), vectors.end());
    std::vector<uint8_t> forged = request;
    // The nine row floats take 36 bytes after the 2 of the kind, so offset 38 is the x of the
    // position. The rest of the request stays valid.
    std::memcpy(&forged[2 + 36], &nan, 4);

    // Without an anchor nothing moves; a forged request moves nothing either; a good one reaches the local
    // player's 218, which stands the anchored barricade at the point.
    SendToVisible(m_pPlayer, 217, request);
    EXPECT_FLOAT_EQ(barricade.m_vPosition.x, vBefore.x);
    EXPECT_FALSE(barricade.IsPlaced());
    CCampManager::Get()->SetPlacementAnchor(barricade.m_nId);
    // Sent with the anchor already set, so that only the NaN can be what keeps the barricade in
    // place.
    SendToVisible(m_pPlayer, 217, forged);
    EXPECT_FLOAT_EQ(barricade.m_vPosition.x, vBefore.x);
    EXPECT_FALSE(barricade.IsPlaced());
    SendToVisible(m_pPlayer, 217, request);
    EXPECT_FLOAT_EQ(barricade.m_vPosition.x, 500.0f);
    EXPECT_FLOAT_EQ(barricade.m_vPosition.z, 500.0f);
    EXPECT_TRUE(barricade.IsPlaced());
    // The barricade lives on the stack, so the world has to let go of it before the function ends.
    m_pWorld->ReleaseInstance(&barricade);
    CCampManager::Destroy();
}
} // namespace

TEST_F(PersoVisible, ThePlayersOwnPassRunsItsFrameOnEveryPeer)
{
    // Players are not in the world's active list: their late pass runs the visible object's frame.
    CPersonnage* pRemote = Player(20001, kPeer);
    // The duration of 10 s is well above the 1 s that passes. A gauge that ran out would show a
    // negative elapsed time and not the sum of its frames.
    std::vector<uint8_t> gauge = {0, 0, 0, 0};
    const std::vector<uint8_t> duration = Floats({10.0f});
    gauge.insert(gauge.end(), duration.begin(), duration.end());
    SetGameFrameTime(0.25f);
    for (CPersonnage* pPlayer : {m_pPlayer, pRemote})
    {
        ASSERT_TRUE(SendToVisible(pPlayer, CPersoVisibleInterface::e_EventGaugeStart, gauge));
        // Four passes of 0.25 s must give exactly 1 s. A pass that skipped the frame, or ran it
        // twice, would show as 0 or 2.
        for (int32_t i = 0; i < 4; ++i)
            pPlayer->LateUpdate();
        EXPECT_FLOAT_EQ(Visible(pPlayer)->GetGaugeElapsed(), 1.0f) << pPlayer->GetNetworkId();
    }
}

TEST_F(PersoVisible, AFireHitSetsTheBodyBurningOnEveryPeerUntilThreeSecondsPassWithoutOne)
{
    CPersoVisibleInterface* pVisible = Visible(m_pPlayer);
    SetGameFrameTime(0.5f);
    m_pPlayer->TakeHit(FireHit());
    // The hit sends the event once, and this call also empties the queue, so the later counts do
    // not see it again.
    EXPECT_EQ(SentToPeer(m_pPlayer, CPersoVisibleInterface::e_EventCatchFire), 1);
    EXPECT_TRUE(pVisible->GetFlameSet().m_bBurning) << "the owner's copy too";
    // A second fire hit a second later keeps it burning: nothing more travels, the time starts again.
    Frames(2, pVisible);
    m_pPlayer->TakeHit(FireHit());
    EXPECT_EQ(SentToPeer(m_pPlayer, CPersoVisibleInterface::e_EventCatchFire), 0);
    // The time runs from the second hit: five frames of 0.5 s are 2.5 s, and one more makes 3 s.
    // Counted from the first hit, the limit would have been passed already.
    Frames(5, pVisible);
    EXPECT_EQ(SentToPeer(m_pPlayer, CPersoVisibleInterface::e_EventPutOutFire), 0) << "2.5 s since the last hit";
    // A negative timer means that the flames are not dying down yet. When the fire is put out the
    // timer starts at kPutOutTime.
    EXPECT_LT(pVisible->GetFlameSet().m_fPutOutTimer, 0.0f);
    Frames(1, pVisible);
    EXPECT_EQ(SentToPeer(m_pPlayer, CPersoVisibleInterface::e_EventPutOutFire), 1) << "3 s since the last hit";
    EXPECT_FLOAT_EQ(pVisible->GetFlameSet().m_fPutOutTimer, SFxFlameSet::kPutOutTime) << "the flames die down";
    // A hit of another kind sets nothing burning.
    HitInfo plain = FireHit();
    plain.m_bDestroysObject = 0;
    m_pPlayer->TakeHit(plain);
    EXPECT_EQ(SentToPeer(m_pPlayer, CPersoVisibleInterface::e_EventCatchFire), 0);

    // Another peer's copy burns on the owner's events only.
    CPersonnage* pRemote = Player(20001, kPeer);
    // Peer 2 does not own this player, so its event is delivered but refused, and the log gives
    // the reason. The same event is accepted for the remote player, which peer 2 does own.
    const std::string log = testsupport::CaptureLog(
        [&] { EXPECT_TRUE(SendToVisible(m_pPlayer, CPersoVisibleInterface::e_EventCatchFire, {})); });
    EXPECT_NE(log.find("not from the player's owner"), std::string::npos) << log;
    EXPECT_TRUE(SendToVisible(pRemote, CPersoVisibleInterface::e_EventCatchFire, {}));
    EXPECT_TRUE(Visible(pRemote)->GetFlameSet().m_bBurning);
    EXPECT_TRUE(SendToVisible(pRemote, CPersoVisibleInterface::e_EventPutOutFire, {}));
    EXPECT_FLOAT_EQ(Visible(pRemote)->GetFlameSet().m_fPutOutTimer, SFxFlameSet::kPutOutTime);
}

TEST_F(PersoVisible, AFireBottlesImpactAndASprayBurstShowTheirEffectsAtThePlayersCopy)
{
    CFxParticles* pKept = CFxParticles::GetCurrent();
    CFxParticles* pPool = CFxParticles::GetStatic();
    CFxParticles::SetCurrent(pPool);
    pPool->Clear();
    CFX_Molotov::Create();
    int32_t nFlames = 0;
    EXPECT_TRUE(SendToVisible(m_pPlayer, CPersoVisibleInterface::e_EventEffectAt, Floats({300.0f, 0.0f, 200.0f})));
    // The bottle's flames are particles and the spray's blobs are sprites. The sprite list is
    // checked to be empty before the burst, so the 14 counted afterwards come from the spray
    // alone.
    for (int32_t i = 0; i < pPool->GetCount(CFxParticles::e_ListParticles); ++i)
        nFlames += pPool->GetParticle(i)->m_pfnUpdate == &UpdateMolotovFlame ? 1 : 0;
    EXPECT_EQ(nFlames, CFX_Molotov::GetPatternCount()) << "the bottle's fire";
    EXPECT_EQ(pPool->GetCount(CFxParticles::e_ListSprites), 0);
    EXPECT_TRUE(SendToVisible(m_pPlayer, CPersoVisibleInterface::e_EventSprayBurst, {}));
    int32_t nBlobs = 0;
    for (int32_t i = 0; i < pPool->GetCount(CFxParticles::e_ListSprites); ++i)
        nBlobs += pPool->GetSprite(i)->m_pfnUpdate == &UpdateSprayBlob ? 1 : 0;
    EXPECT_EQ(nBlobs, 14);
    // The effect object and the particle set are both global, so they are put back here for the
    // tests that follow.
    CFX_Molotov::Destroy();
    pPool->Clear();
    CFxParticles::SetCurrent(pKept);
}

TEST_F(PersoVisible, AnObjectTakenFromTheGroundGoesIntoTheBagAndOffEveryPeersGround)
{
    testsupport::CTempRunFolder folder;
    // The object definitions go through a real XML file in a temporary folder, so the rope gets
    // its index from the same loader that fills the object list.
    SWorldDescriptionData objects;
    objects.items = {SItemData{"ID_ROPE", "", "Tool"}};
    const std::string path = folder.File("WDM2_Rope.xml");
    ASSERT_TRUE(WriteWorldDescription(path.c_str(), objects));
    CGameDataXML data;
    ASSERT_TRUE(data.LoadWorldDescription(path.c_str()));
    CObjectList::Get().FillFromGameData(data);
    const int32_t nRope = data.FindObjectIndexByName("ID_ROPE");
    CWorldItemManager* pObjects = CWorldItemManager::Create();
    ASSERT_NE(pObjects, nullptr);
    // Two ropes lying 30 units from the feet of the host's player.
    SWorldItemEvent rope;
    rope.nDefinition = nRope;
    rope.nWorldId = 7;
    rope.nCount = 2;
    const SVec3 v = m_pPlayer->GetLogicalPosition();
    rope.aPosition[0] = v.x + 30.0f, rope.aPosition[1] = v.y, rope.aPosition[2] = v.z;
    ASSERT_GE(pObjects->Add(rope, 0.0f), 0);
    // Reads the count of the first stack of ropes, or 0 if the bag has none. Two ropes picked up
    // together are expected in a single stack, so this gives 2.
    const auto ropes = [&] {
        const SInventory& bag = m_pPlayer->GetInventory()->GetInventory();
        int32_t aHandles[4];
        const int32_t n = bag.GetItems(nRope, aHandles, 4);
        return n > 0 ? int32_t(bag.GetItem(aHandles[0])->GetCount()) : 0;
    };
    // Empties the peer's queue of what the setup sent, so that the removal counted below can only
    // come from the pickup.
    m_pPeer->Receive();
    constexpr int kKeyUse = 0x12;
    playertest::CPadKeys keys{{34, kKeyUse}};
    m_pPlayer->SetPadIndex(0);
    // The first update runs with the key up and only finds the rope as the target. The second sees
    // the key go down and takes it, so the two cannot be merged into one.
    m_pPlayer->Update(true);
    ASSERT_EQ(m_pPlayer->GetInteraction().nKind, e_Interaction_GroundObject);
    ASSERT_EQ(m_pPlayer->GetInteraction().nTarget, 7);
    keys.Down(kKeyUse);
    m_pPlayer->Update(true);
    EXPECT_EQ(ropes(), 2) << "both ropes in the bag";
    EXPECT_EQ(pObjects->GetObjectCount(), 0) << "off the host's ground";
    // The peer hears that world id 7 is gone from the ground (58).
    const int32_t nManager = pObjects->GetNetworkInstanceId().nIndex;
    // The payload is the world id 7 as four little-endian bytes.
    const std::vector<uint8_t> removed = InstanceEventBytes(nManager, CWorldItemManager::e_EventRemove, {7, 0, 0, 0});
    int32_t nRemovals = 0;
    for (const Network::SChannelMessage& m : m_pPeer->Receive())
        nRemovals += m.sObject == "CNetworkInstanceEvent" && m.Bytes == removed ? 1 : 0;
    EXPECT_EQ(nRemovals, 1);

    // Peer 2 is not the host: the same object given by it gives nothing.
    SWorldItemGivenEvent given;
    given.nDefinition = nRope;
    // The count of 5 differs from the 2 already held, so ropes wrongly accepted would change the
    // total.
    given.nCount = 5;
    std::vector<uint8_t> bytes;
    given.Write(bytes);
    const std::string log =
        testsupport::CaptureLog([&] { SendToVisible(m_pPlayer, CWorldItemManager::e_EventGiven, bytes); });
    EXPECT_NE(log.find("not from the host"), std::string::npos);
    EXPECT_EQ(ropes(), 2);
    // Both are global and are emptied here, so the rope definition and the ground objects do not
    // reach another test.
    CWorldItemManager::Destroy();
    CObjectList::Get().Clear();
}

// The herb the player asks to pick answers his visible object with its type (inside the send, on the host);
// from a peer only a whole one-byte record counts.
TEST_F(PersoVisible, AHerbAnswersThePlayersPickWithItsTypeThroughTheVisibleObject)
{
    auto* pHerb = new CHerb();
    pHerb->m_vPosition = SVec3(30.0f, 0.0f, 0.0f);
    pHerb->m_nId = 42;
    ASSERT_TRUE(m_pWorld->PlaceInstance(42, pHerb));
    pHerb->Reset();
    // The type is set after Reset, so that nothing Reset does can change the value the pick must
    // report.
    pHerb->m_nHerbType = 3;
    ASSERT_EQ(m_pPlayer->GetPickedHerbCount(), 0);
    // The request names the player by his instance slot, which is the part of his id kept by the
    // mask. The cast to unsigned makes the masking work on plain bits.
    ASSERT_TRUE(pHerb->RequestPick(int32_t(uint32_t(m_pPlayer->m_nId) & INSTANCE_SLOT_MASK)));
    EXPECT_EQ(m_pPlayer->GetPickedHerbCount(), 1);
    EXPECT_EQ(m_pPlayer->GetPickedHerbType(), 3);

    // The count carries on from the 1 of the pick above, so the accepted row makes it 2. The
    // refused rows must leave both values alone: {6, 0} begins with a readable type, yet the type
    // stays 5.
    const struct
    {
        const char* pName;
        std::vector<uint8_t> payload;
        int32_t nCount, nType;
    } cases[] = {
        {"a whole record", {5}, 2, 5},
        {"a byte too many", {6, 0}, 2, 5},
        {"no byte", {}, 2, 5},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(SendToVisible(m_pPlayer, CPersoVisibleInterface::e_EventHerbPicked, c.payload)) << c.pName;
        EXPECT_EQ(m_pPlayer->GetPickedHerbCount(), c.nCount) << c.pName;
        EXPECT_EQ(m_pPlayer->GetPickedHerbType(), c.nType) << c.pName;
    }
}
