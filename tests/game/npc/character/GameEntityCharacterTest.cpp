// The NPC character: its fixed components, reset at (0, -100000, 0) and listed in its spawn frame, the
// update's cached answers, living registration, dead time and replication intervals, the keys its
// components take, the clickable list by team, and the overlay behind the developer switch.
#include "game/npc/character/GameEntityCharacter.h"

#include "engine/scene/anim/AnimStore.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/entity/GameComponent.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/ClickableList.h"
#include "game/npc/character/NpcComponents.h"
#include "game/npc/description/NpcDescribedComponents.h"
#include "game/npc/meshes/NpcBodyInstance.h"
#include "game/npc/presentation/NpcFx.h"
#include "net/object/ScriptedPeer.h"
#include "tests/game/entities/EntityFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// A presentation half that answers life, hit and position queries and records the key messages.
class CAnswering : public CGC_DrawInterface
{
public:
    // An answer is written only when both the id and the exact length match. Any other query
    // leaves the caller's buffer as it was. Ids from 187 up are copied byte for byte, so a test
    // can compare them after the caller's data is gone.
    void HandleMessage(int32_t nId, void* p, int32_t nLength, bool*) override
    {
        // The query passes 8 bytes, but only the first 4 are filled; the second half keeps what
        // the caller put there.
        if (nId == 24 && nLength == 8)
            std::memcpy(p, &fLife, 4);
        else if (nId == 32 && nLength == 1)
            *static_cast<uint8_t*>(p) = bCanBeHit;
        else if (nId == 104 && nLength == 12)
            std::memcpy(p, aPosition, 12);
        else if (nId >= 187)
            received.push_back({nId, std::vector<uint8_t>(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + nLength)});
    }
    float fLife = 50.0f;
    uint8_t bCanBeHit = 1;
    float aPosition[3] = {5.0f, 6.0f, 7.0f};
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> received;
};

// A perception that answers a fixed target.
class CFixedAggro : public CGameComponent_AggroInterface
{
public:
    explicit CFixedAggro(int32_t nTarget) : CGameComponent_AggroInterface(nullptr, nullptr), m_nTarget(nTarget) {}
    int32_t GetTargetId() const override { return m_nTarget; }
    int32_t GetReplicatedTargetId() const override { return m_nTarget; }
    bool GetTargetPosition(float*) const override { return false; }

private:
    int32_t m_nTarget;
};

// The two values come back in different forms: with 40 and 160, the character reports a radius of
// 40 and a pick height of 80, half the capsule's height.
SNpcParams CapsuleParams(float fRadius, float fHeight)
{
    SNpcParams params;
    params.SetFloat("rayCollide", fRadius);
    params.SetFloat("heightCollide", fHeight);
    return params;
}

class GameEntityCharacterTest : public ::testing::Test
{
protected:
    // The character lists, the clickable list and the frame time are shared by the whole process,
    // so each test starts by emptying them. The clickable list must exist before a character is
    // reset, and the old frame time is kept for TearDown to restore.
    void SetUp() override
    {
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        CCharacterMessage::SwapFrameLists();
        CPointerList::Create();
        m_previousFrameTime = GetGameFrameTime();
        // Half a second per frame is exact in binary, so dead time adds up without rounding: two
        // updates give 1.0.
        SetGameFrameTime(0.5f);
    }
    void TearDown() override
    {
        CPointerList::Destroy();
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        SetGameFrameTime(m_previousFrameTime);
    }
    // A character with a mesh, two aggro components and the answering half.
    void Equip(CGameEntity_Character& npc)
    {
        npc.AddComponent(new CGameComponent_MeshSimple(CapsuleParams(40.0f, 160.0f)));
        // Order matters here: 12 is added before 99, and the character's target is expected to
        // come from the first.
        npc.AddComponent(new CFixedAggro(12));
        npc.AddComponent(new CFixedAggro(99));
        m_pDraw = new CAnswering();
        npc.AddComponent(new CGameComponent(e_ComponentKind_Generic, nullptr, m_pDraw));
    }
    // Kept only to change the answers and read the recorded messages; the fixture never deletes
    // it. It points at the half made by the latest Equip, so use it only while that character
    // lives.
    CAnswering* m_pDraw = nullptr;
    float m_previousFrameTime = 0.0f;
};
} // namespace

TEST_F(GameEntityCharacterTest, BuiltAsAnNpcWithItsFixedComponents)
{
    CGameEntity_Character npc;
    // The type word is packed: the low 5 bits hold 3 and the next 6 bits hold 60, so its low 11
    // bits are 60 * 32 + 3 = 1923.
    EXPECT_EQ(npc.m_nTypeWord & 0x1F, 3u);
    EXPECT_EQ((npc.m_nTypeWord >> 5) & 0x3F, 60u);
    EXPECT_EQ(npc.GetRegistryIndex(), 0);
    // The default component, then the ten of the character, in order.
    const int32_t kinds[] = {19, 20, 6, 43, 43, 43, 43, 43, 43, 4};
    // An assertion, because the loop below indexes up to component 10. Component 0 is the default
    // one, hence the i + 1.
    ASSERT_EQ(npc.GetComponentCount(), 11);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(npc.GetComponent(i + 1)->GetKind(), kinds[i]) << i;
    // Components 4 to 9 all have kind 43, so the kind alone cannot tell them apart; the cast pins
    // down which one sits at index 5.
    EXPECT_NE(dynamic_cast<CGameComponent_DrawInfos*>(npc.GetComponent(5)), nullptr);
    // Nobody answers: the defaults hold.
    EXPECT_EQ(npc.GetRadius(), 0.0f);
    EXPECT_EQ(npc.GetTargetId(), -1);
    EXPECT_FALSE(npc.HasTarget());
    float d[3];
    npc.GetDirection(d);
    EXPECT_EQ(std::vector<float>(d, d + 3), (std::vector<float>{1, 0, 0}));
    npc.SetSimulatedHere(false);
    // d still holds the direction (1, 0, 0), so a zero in d[0] shows that the position was really
    // written.
    npc.GetGameplayPosition(d);
    EXPECT_EQ(d[0], 0.0f);
    const float aPoint[3] = {0, 0, 100};
    uint8_t bReached = 0;
    EXPECT_FALSE(npc.TurnTowardsPoint(aPoint, 0.0f, 10.0f, 2, &bReached)) << "not simulated here";
}

TEST_F(GameEntityCharacterTest, ResetPlacesListsAndMakesClickable)
{
    CGameEntity_Character npc;
    Equip(npc);
    npc.AsInstance()->Reset();
    npc.AsEntity()->Reset();
    EXPECT_FLOAT_EQ(npc.m_vPosition.y, -100000.0f);
    EXPECT_EQ(npc.GetTargetId(), 12) << "the first aggro component";
    EXPECT_FLOAT_EQ(npc.GetRadius(), 40.0f);
    EXPECT_FLOAT_EQ(npc.m_fPickHeight, 80.0f);
    ASSERT_EQ(CCharacterMessage::GetListedCount(), 1) << "listed in the frame of its spawn";
    EXPECT_EQ(CCharacterMessage::GetListedCharacter(0), &npc);
    ASSERT_EQ(CPointerList::Get()->GetCount(), 1);
    npc.Deactivate();
    EXPECT_EQ(CPointerList::Get()->GetCount(), 0) << "leaves the clickable list";

    CGameEntity_Character survivor;
    // Set before the resets, because that is when a character enters the clickable list. The first
    // character has already left it, so the count below speaks for this one alone.
    survivor.SetTeam(0);
    survivor.AsInstance()->Reset();
    survivor.AsEntity()->Reset();
    EXPECT_EQ(CPointerList::Get()->GetCount(), 0) << "team 0 is never clickable";
}

TEST_F(GameEntityCharacterTest, UpdateCachesAnswersAndCountsDeadTime)
{
    CGameEntity_Character npc;
    Equip(npc);
    npc.AsInstance()->Reset();
    npc.AsEntity()->Reset();
    // Ends the spawn frame, so that the count checked after the next swap comes from the update's
    // own registration.
    CCharacterMessage::SwapFrameLists();
    npc.m_nFlags |= CInstance_Game::kHiddenFlag;
    npc.AsEntity()->Update();
    EXPECT_FALSE(npc.IsHidden()) << "cleared at the update's start";
    EXPECT_FLOAT_EQ(npc.GetLife(), 50.0f);
    EXPECT_FLOAT_EQ(npc.m_vPosition.z, 7.0f);
    CCharacterMessage::SwapFrameLists();
    EXPECT_EQ(CCharacterMessage::GetListedCount(), 1);

    // Both answers change only in the presentation half; the character keeps its cached values
    // until the next update asks again.
    m_pDraw->fLife = 0.0f;
    m_pDraw->bCanBeHit = 0;
    npc.AsEntity()->Update();
    npc.AsEntity()->Update();
    EXPECT_TRUE(npc.IsDead());
    EXPECT_FALSE(npc.CanBeHit());
    // The update that first finds life at 0 already counts its frame: 2 * 0.5 = 1.0.
    EXPECT_FLOAT_EQ(npc.GetDeadTime(), 1.0f);
    CCharacterMessage::SwapFrameLists();
    EXPECT_EQ(CCharacterMessage::GetListedCount(), 0) << "the dead are not living";
    float fInterval = 0.5f;
    npc.AdjustSyncInterval(&fInterval, nullptr, 1);
    EXPECT_FLOAT_EQ(fInterval, 0.5f);
    // Dead time goes 1.5, 2.0, 2.5. The limit is strict, so the third update is needed before the
    // interval rises from 0.5 to 2.
    npc.AsEntity()->Update();
    npc.AsEntity()->Update(); // 2.0 s: not yet more than 2
    npc.AsEntity()->Update();
    npc.AdjustSyncInterval(&fInterval, nullptr, 1);
    EXPECT_FLOAT_EQ(fInterval, 2.0f) << "dead for more than 2 s: every 2 s at most";

    // Any life above 0 clears the count at once instead of letting it run down.
    m_pDraw->fLife = 10.0f;
    npc.AsEntity()->Update();
    EXPECT_EQ(npc.GetDeadTime(), 0.0f);
}

TEST_F(GameEntityCharacterTest, ComponentKeysCarryTheirDataUnchanged)
{
    CGameEntity_Character npc;
    Equip(npc);
    std::vector<uint8_t> data(48);
    // The bytes run 1, 4, 7 up to 142 without wrapping, so all 48 differ and a shifted or
    // truncated copy would show.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 3 + 1);
    const SAnimCustomKey key8 = {0, 0.0f, 8, data.data(), 48};
    const SAnimCustomKey key16 = {0, 0.0f, 16, data.data(), 4};
    // One byte short of the 12 that key 13 carries when it is delivered in the next test. It must
    // be dropped, which is why only two messages are expected below.
    const SAnimCustomKey shortKey = {0, 0.0f, 13, data.data(), 11};
    npc.OnMocapCustomKey(key8);
    npc.OnMocapCustomKey(key16);
    npc.OnMocapCustomKey(shortKey);
    ASSERT_EQ(m_pDraw->received.size(), 2u);
    EXPECT_EQ(m_pDraw->received[0].first, 187);
    EXPECT_EQ(m_pDraw->received[0].second, data);
    EXPECT_EQ(m_pDraw->received[1].first, 192);
    EXPECT_EQ(m_pDraw->received[1].second, std::vector<uint8_t>(data.begin(), data.begin() + 4));
}

TEST_F(GameEntityCharacterTest, TheBodysAnimationKeysDriveTheCharactersBoneEffects)
{
    CGameEntity_Character npc;
    Equip(npc);
    SNpcParams params;
    // The effect's number must match the first field of the key data below, which is also 2.
    params.SetInt("num", 2);
    params.SetText("name", "SK_Head");
    auto* pFx = new CNpcComponent_FxBone(params);
    npc.AddComponent(pFx);
    pFx->Reset();
    CNpcBodyInstance body;
    // Laid out as the key's 8 bytes of data: the effect number, then the trail time in seconds.
    const struct
    {
        int32_t nNumber;
        float fSeconds;
    } trail = {2, 0.75f};
    const SAnimCustomKey key12 = {3, 0.5f, 12, reinterpret_cast<const uint8_t*>(&trail), 8};
    body.OnCustomKey(key12, 0);
    EXPECT_EQ(pFx->GetTrailTime(), 0.0f) << "a body no character shows drops its keys";
    body.SetCharacter(&npc);
    body.OnCustomKey(key12, 0);
    EXPECT_EQ(pFx->GetTrailTime(), 0.75f) << "key 12 of the body's strike starts the trail";
    const uint8_t aBlood[12] = {2, 0, 0, 0};
    const SAnimCustomKey key13 = {5, 0.2f, 13, aBlood, 12};
    body.OnCustomKey(key13, 0);
    // Calling back() on an empty vector is undefined, so this must stop the test. The last message
    // is checked because key 12 came through the same body before it.
    ASSERT_FALSE(m_pDraw->received.empty());
    EXPECT_EQ(m_pDraw->received.back().first, 189) << "key 13 reaches the components as the bleeding message";
}

TEST_F(GameEntityCharacterTest, OverlayOnlyBehindTheSwitch)
{
    // Static because the printer lambda captures nothing and can only reach static storage. It
    // outlives the test body, so it is cleared first in case the test is repeated.
    static std::vector<std::string> s_lines;
    s_lines.clear();
    CGameEntity_Character::SetOverlayPrinter([](float, float, uint8_t, uint8_t, uint8_t, const char* p) {
        s_lines.push_back(p);
    });
    CGameEntity_Character npc;
    Equip(npc);
    npc.AsInstance()->Reset();
    npc.AsEntity()->Reset();
    // Replaces the answering half's (5, 6, 7) with the world point under screen point (320, 240),
    // which the next update then takes as the character's position.
    CKelvarCamera::UnprojectFromScreen(0, 320.0f, 240.0f, m_pDraw->aPosition, 0.5f); // on screen
    // The printer is set and the character is on screen, so only the switch can be holding the
    // lines back.
    npc.AsEntity()->Update();
    EXPECT_TRUE(s_lines.empty());
    CGameComponent_Aggro_SimpleCone::SetInfoEnabled(true);
    npc.AsEntity()->Update();
    // The switch and the printer are static. Both are put back before the assertion, since a
    // failing one leaves the test and would carry them into later tests.
    CGameComponent_Aggro_SimpleCone::SetInfoEnabled(false);
    CGameEntity_Character::SetOverlayPrinter(nullptr);
    ASSERT_GE(s_lines.size(), 5u);
    EXPECT_EQ(s_lines[0], "life 50.00");
    // Armour lines take this place, right after the life, when the character has armour
    // components.
    EXPECT_EQ(s_lines[1], "NO IA");
    EXPECT_EQ(s_lines[2], "penetration power 1.0");
    EXPECT_EQ(s_lines[3], "entityID -1, groupID -1, nbStaticInfos 0") << "no group, no announcement yet";

    // The lines take the colour of the peer owning the entity: none registered, the grey of a game of
    // fewer than two players; owned by peer 3, its own.
    static std::vector<std::vector<int>> s_colours;
    CGameEntity_Character::SetOverlayPrinter([](float, float, uint8_t r, uint8_t g, uint8_t b, const char*) {
        s_colours.push_back({r, g, b});
    });
    CGameEntity_Dispatcher dispatcher;
    npc.AsEntity()->SetNetworkId(40);
    CGameComponent_Aggro_SimpleCone::SetInfoEnabled(true);
    npc.AsEntity()->Update();
    ASSERT_FALSE(s_colours.empty());
    EXPECT_EQ(s_colours.back(), (std::vector<int>{128, 128, 128}));
    // Uses the network id 40 given to the character above; that match is what ties its lines to
    // peer 3.
    dispatcher.RegisterOwner(3, 40, 1000);
    npc.AsEntity()->Update();
    CGameComponent_Aggro_SimpleCone::SetInfoEnabled(false);
    CGameEntity_Character::SetOverlayPrinter(nullptr);
    EXPECT_EQ(s_colours.back(), (std::vector<int>{128, 128, 0}));

    uint8_t rgb[3];
    // The arguments are the owning peer and the number of players. With one player, as in the last
    // call, the result is the grey again.
    CGameEntity_Character::OverlayColour(1, 2, rgb);
    EXPECT_EQ(std::vector<int>(rgb, rgb + 3), (std::vector<int>{0, 128, 128}));
    CGameEntity_Character::OverlayColour(9, 3, rgb);
    EXPECT_EQ(rgb[0], 64);
    CGameEntity_Character::OverlayColour(-1, 1, rgb);
    EXPECT_EQ(rgb[0], 128);
}

// An armour piece's presentation that answers its shown life (draw message 40) with a fixed value.
class CArmourLife : public CGC_DrawInterface
{
public:
    explicit CArmourLife(float fLife) : m_fLife(fLife) {}
    void HandleMessage(int32_t nId, void* p, int32_t nLength, bool*) override
    {
        // Accepts longer buffers too, but writes only the first 4 bytes.
        if (nId == 40 && nLength >= 4)
            std::memcpy(p, &m_fLife, 4);
    }

private:
    float m_fLife;
};

// Each armour piece's line shows that piece's own life, not the last piece's for every line.
TEST_F(GameEntityCharacterTest, TheOverlayShowsEachArmourPiecesOwnLife)
{
    static std::vector<std::string> s_lines;
    s_lines.clear();
    CGameEntity_Character::SetOverlayPrinter([](float, float, uint8_t, uint8_t, uint8_t, const char* p) {
        s_lines.push_back(p);
    });
    CGameEntity_Character npc;
    Equip(npc);
    // Two different lives, because both lines carry the same "armor 1" label and only the value
    // can tell them apart. The half made by Equip does not answer message 40.
    npc.AddComponent(new CGameComponent(e_ComponentKind_Armor, nullptr, new CArmourLife(30.0f)));
    npc.AddComponent(new CGameComponent(e_ComponentKind_Armor, nullptr, new CArmourLife(70.0f)));
    npc.AsInstance()->Reset();
    npc.AsEntity()->Reset();
    CKelvarCamera::UnprojectFromScreen(0, 320.0f, 240.0f, m_pDraw->aPosition, 0.5f); // on screen
    CGameComponent_Aggro_SimpleCone::SetInfoEnabled(true);
    npc.AsEntity()->Update();
    CGameComponent_Aggro_SimpleCone::SetInfoEnabled(false);
    CGameEntity_Character::SetOverlayPrinter(nullptr);
    ASSERT_GE(s_lines.size(), 3u);
    EXPECT_EQ(s_lines[1], "armor 1 life 30.00");
    EXPECT_EQ(s_lines[2], "armor 1 life 70.00");
}

// Stopping the character's animation clears its send timers: a peer whose player stands 3000 units away
// gets the character's state every 1.1 s (frames 9 and 18 at 8 frames a second); a stop after frame 8
// starts the count again, so the next state goes at frame 17.
class CharacterSendTimersTest : public EntityLayerTest
{
protected:
    void SetUp() override
    {
        EntityLayerTest::SetUp();
        CCharacterMessage::ResetCharacterLists();
        JoinSession(0);
        m_pPeer = std::make_unique<Network::CScriptedPeer>(2);
        m_Player.SetNetworkId(1);
        m_Player.position = SEntityPosition{0.0f, 0.0f, 3000.0f};
        m_Players.players = {{&m_Player, 2}};
        // 1.1 s is 8.8 frames of 0.125 s, so a state is due on the 9th, at 1.125 s.
        SetGameFrameTime(0.125f);
    }
    void TearDown() override
    {
        m_pPeer.reset();
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        EntityLayerTest::TearDown();
    }
    // Whether the peer received a state packet since the last call.
    bool PeerGotState()
    {
        bool bGot = false;
        for (const auto& message : m_pPeer->Receive())
            bGot |= message.sObject == "CEntity_NetworkUnreliable";
        return bGot;
    }
    std::unique_ptr<Network::CScriptedPeer> m_pPeer;
    CTestEntity m_Player{0};
};

TEST_F(CharacterSendTimersTest, StoppingTheAnimationRestartsThePeersSendInterval)
{
    // Frames count from 1, so 0 never matches and that pass runs without a stop.
    for (int nStopAfter : {0, 8})
    {
        SCOPED_TRACE(nStopAfter);
        CGameEntity_Character npc;
        npc.AddComponent(new CTestComponent(21, 4)); // a state block to send
        npc.AsInstance()->Reset();
        npc.AsEntity()->Reset();
        npc.SetNetworkId(500);
        // Set after the resets, which put the character at y = -100000; from there the player
        // would not be 3000 units away.
        npc.m_vPosition = {0.0f, 0.0f, 0.0f};
        // Throws away whatever arrived during the set-up, so frame 1 starts with an empty queue.
        PeerGotState();
        std::vector<int> frames;
        for (int f = 1; f <= 18; ++f)
        {
            npc.SendState();
            Network::WriteNetworkObjects();
            if (PeerGotState())
                frames.push_back(f);
            // The stop comes after frame 8 has been sent and read. The 8 * 0.125 = 1.0 s gathered
            // so far is lost, and nine more frames lead to 17; the one after would be 26, past the
            // loop's end.
            if (f == nStopAfter)
                npc.StopAnimation();
        }
        EXPECT_EQ(frames, (nStopAfter ? std::vector<int>{17} : std::vector<int>{9, 18}));
        EXPECT_EQ(npc.m_vPosition.y, 0.0f) << "the stop leaves the character where it is";
        // Gives up id 500 before the character is destroyed, so that the next pass can use it for
        // a new one.
        npc.SetNetworkId(-1);
    }
}
