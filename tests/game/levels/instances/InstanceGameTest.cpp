// The base of placed game objects: fades and the hidden flag, custom animation keys (sounds, effects),
// visibility by level events, type tests, helper matrices and the lights that follow them, and what every
// call does without an engine instance.
#include "game/levels/instances/GameObject.h"

#include "engine/foundation/math/Random.h"
#include "engine/foundation/memory/LightInstanceList.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/lights/LightsManager.h"
#include "engine/scene/world/EngineLight.h"
#include "engine/media/sound/GameSoundPlayer.h"
#include "engine/scene/anim/AnimStore.h"
#include "engine/scene/world/Rasterizer.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/SavedObjectXML.h"
#include "game/levels/instances/InstanceGameVisibleInterface.h"
#include "game/levels/instances/MorvaInstanceCustom.h"
#include "game/levels/instances/MorvaInstanceGame.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "net/object/NetworkLayer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Records the sounds the game starts.
class CRecordingPlayer : public CSilentGameSoundPlayer
{
public:
    // Sound counts as on here, so code that asks first still goes on to StartGameSound, where the
    // tests look.
    bool IsSoundOn() const override { return true; }
    // Keeps a copy of the whole request and returns the count after the push, so the first handle
    // is 1 and a started sound never gets handle 0.
    GameSoundHandle StartGameSound(const SGameSoundStart& start) override
    {
        started.push_back(start);
        return started.size();
    }
    std::vector<SGameSoundStart> started;
};

template <class... T> std::vector<uint8_t> Pack(T... values)
{
    std::vector<uint8_t> bytes;
    (
        [&](auto v) {
            // The fold over the comma operator runs this once per argument from left to right,
            // which keeps the fields in the order they were written.
            uint8_t b[sizeof(v)];
            std::memcpy(b, &v, sizeof(v));
            bytes.insert(bytes.end(), b, b + sizeof(v));
        }(values),
        ...);
    return bytes;
}

class InstanceGameTest : public ::testing::Test
{
protected:
    // Fixes the frame time at 0.05 s, and the fade numbers below rest on it: speed 4 moves the
    // level by 4 * 0.05 = 0.2 per update, and speed 100 would move it by 5, more than the full
    // range, so such a fade ends in one update.
    void SetUp() override
    {
        SetGameSoundPlayer(&m_player);
        m_previousFrameTime = GetGameFrameTime();
        SetGameFrameTime(0.05f);
        m_object.Reset();
        m_object.StopAnimation();
    }
    // Player, frame time, pause and key effects are global and outlive the fixture. The player
    // must be uninstalled here because m_player dies with the fixture and the global pointer would
    // dangle.
    void TearDown() override
    {
        SetGameSoundPlayer(nullptr);
        SetGameFrameTime(m_previousFrameTime);
        CInstance_Game::SetGamePaused(false);
        CInstance_Game::SetKeyEffects({});
    }
    // Sends one custom key straight to the object, as if an animation had reached it. The key
    // borrows the bytes of data, which is enough for a Pack(...) temporary, since that lives until
    // the call is over.
    void Key(int32_t nKind, const std::vector<uint8_t>& data)
    {
        const SAnimCustomKey key = {0, 0.0f, nKind, data.data(), static_cast<int32_t>(data.size())};
        m_object.OnMocapCustomKey(key);
    }

    CRecordingPlayer m_player;
    CInstance_Game m_object;
    float m_previousFrameTime = 0.0f;
};
} // namespace

TEST_F(InstanceGameTest, HalfFadeHoldsOnlyWhileAskedEveryFrame)
{
    // One request covers one update: the level goes from 0 to 0.2, and the second update, without
    // a request, takes the same 0.2 off again.
    m_object.HalfFade();
    m_object.Update();
    EXPECT_FLOAT_EQ(m_object.GetFadeLevel(), 0.2f) << "towards 0.5 at speed 4";
    m_object.Update();
    EXPECT_FLOAT_EQ(m_object.GetFadeLevel(), 0.0f) << "back towards 0 from the next frame on";
    EXPECT_FLOAT_EQ(m_object.GetTargetFade(), 0.0f);
    EXPECT_FLOAT_EQ(m_object.GetFadeSpeed(), 4.0f);

    // The levels run 0.2, 0.4, then 0.5: the third step would reach 0.6 and is cut at the target,
    // where the last two updates leave it.
    for (int i = 0; i < 5; ++i)
    {
        m_object.HalfFade();
        m_object.Update();
    }
    EXPECT_FLOAT_EQ(m_object.GetFadeLevel(), 0.5f) << "no overshoot";
}

TEST_F(InstanceGameTest, HiddenFlagFollowsCrossingsOfPointNineOnly)
{
    // True as the second argument makes the level jump to the target, while false lets it move
    // there at a speed. Only the moving fade changes the hidden flag in this test.
    m_object.SetTargetFade(1.0f, true);
    m_object.Update();
    EXPECT_FALSE(m_object.IsHidden()) << "an immediate jump is no crossing";
    m_object.SetTargetFade(0.0f, false); // speed 100: one frame
    m_object.Update();
    EXPECT_FLOAT_EQ(m_object.GetFadeLevel(), 0.0f);
    EXPECT_FALSE(m_object.IsHidden());

    // The fade moves from 0 to 1 in one update and passes 0.9 on its way up, which sets the flag.
    m_object.SetTargetFade(1.0f, false);
    m_object.Update();
    EXPECT_TRUE(m_object.IsHidden());
    m_object.SetTargetFade(0.0f, true);
    m_object.Update();
    EXPECT_TRUE(m_object.IsHidden()) << "the jump back leaves the flag as it was";
    // The level is already 0 and the flag still set, so it is StopAnimation itself that clears the
    // flag.
    m_object.StopAnimation();
    EXPECT_FALSE(m_object.IsHidden());
}

TEST_F(InstanceGameTest, PausedGameHoldsTheFadeButCountsTheUpdate)
{
    CRasterizer rasterizer(4);
    // The object is not handed the rasterizer, yet its update stamps this counter value, so a
    // CRasterizer has to exist while the frame number is read.
    rasterizer.m_nFrameCounter = 41;
    m_object.SetTargetFade(1.0f, false);
    CInstance_Game::SetGamePaused(true);
    m_object.Update();
    EXPECT_FLOAT_EQ(m_object.GetFadeLevel(), 0.0f);
    EXPECT_EQ(m_object.GetLastUpdateFrame(), 41);
    m_object.Reset();
    EXPECT_FALSE(CInstance_Game::IsGamePaused()) << "a reset clears the pause";
}

TEST_F(InstanceGameTest, ChanceSoundKeyRollsBetweenItsBounds)
{
    m_object.m_vPosition = {1.0f, 2.0f, 3.0f};
    // The payload is the sound id, the volume, the two bounds of the chance and one more float.
    // Bounds of 0 and 100 make the sound certain, so one key is enough. The distance of 600
    // expected below does not come from the payload.
    Key(0, Pack(int32_t(40), 0.5f, 0.0f, 100.0f, 1.0f));
    ASSERT_EQ(m_player.started.size(), 1u);
    // This refers into the recorder's vector, so it is read before further keys are sent, as a new
    // entry could move the storage.
    const SGameSoundStart& s = m_player.started[0];
    EXPECT_EQ(s.m_nResourceId, 40);
    EXPECT_TRUE(s.m_bPositioned);
    EXPECT_FLOAT_EQ(s.m_vPosition[2], 3.0f);
    EXPECT_FLOAT_EQ(s.m_fMinDistance, 600.0f);
    EXPECT_FLOAT_EQ(s.m_fAttenuation, 1.5f);
    EXPECT_FLOAT_EQ(s.m_fVolume, 0.5f);

    // Playing depends on a random roll, so a single silent key would say little; twenty in a row
    // make a chance result unlikely.
    for (int i = 0; i < 20; ++i)
        Key(0, Pack(int32_t(40), 0.5f, 30.0f, 30.0f, 1.0f));
    EXPECT_EQ(m_player.started.size(), 1u) << "equal bounds never play";
    // These are 12 bytes where the kind needs 20. The size is checked before the fields are used,
    // so nothing starts.
    Key(0, Pack(int32_t(40), 0.5f, 0.0f)); // cut short: ignored
    Key(99, Pack(int32_t(40)));             // unknown kind
    EXPECT_EQ(m_player.started.size(), 1u);
}

TEST_F(InstanceGameTest, RangeKeysThrottleTheirPairsAndSkipBackwardRanges)
{
    CRasterizer rasterizer(4);
    rasterizer.m_fGameTime = 5000.0f;
    // Which id of 98..100 is picked is random. The seed makes the run repeatable, and the checks
    // below still accept any id in the range.
    RandomSeed(7);
    Key(1, Pack(int32_t(98), int32_t(100), 1.0f, 1.0f));
    rasterizer.m_fGameTime += 0.1f;
    Key(1, Pack(int32_t(98), int32_t(100), 1.0f, 1.0f));
    ASSERT_EQ(m_player.started.size(), 1u) << "the second within 0.2 s is skipped";
    EXPECT_GE(m_player.started[0].m_nResourceId, 98);
    EXPECT_LE(m_player.started[0].m_nResourceId, 100);
    // The clock still stands at 5000.1, where the 98..100 key was just refused, yet this range
    // plays because its throttle is counted apart.
    Key(1, Pack(int32_t(54), int32_t(54), 1.0f, 1.0f));
    ASSERT_EQ(m_player.started.size(), 2u) << "the other pair has its own stamp";
    EXPECT_EQ(m_player.started[1].m_nResourceId, 54);
    // The clock is now at about 5000.3, which is 0.3 s after the first sound and 0.2 s after the
    // second, so the key is free to play again.
    rasterizer.m_fGameTime += 0.2f;
    Key(1, Pack(int32_t(108), int32_t(108), 1.0f, 1.0f));
    EXPECT_EQ(m_player.started.size(), 3u);

    // Both range kinds get a range that ends before it starts. Each must leave the player alone,
    // and the reason goes to the log.
    const std::string sLog = testsupport::CaptureLog([&] {
        Key(1, Pack(int32_t(20), int32_t(10), 1.0f, 1.0f));
        Key(7, Pack(int32_t(20), int32_t(10), 1.0f, 1.0f, 0.0f));
    });
    EXPECT_EQ(m_player.started.size(), 3u);
    EXPECT_NE(sLog.find("sound range 20..10 ends below its start"), std::string::npos) << sLog;

    // Kind 7 carries one float more than kind 1, and it arrives as the listener value. The key's
    // volume of 1.0 comes out as 0.5.
    Key(7, Pack(int32_t(12), int32_t(12), 1.0f, 1.0f, 0.25f));
    ASSERT_EQ(m_player.started.size(), 4u);
    EXPECT_FALSE(m_player.started[3].m_bPositioned);
    EXPECT_FLOAT_EQ(m_player.started[3].m_fVolume, 0.5f) << "unpositioned at half the volume";
    EXPECT_FLOAT_EQ(m_player.started[3].m_fListenerValue, 0.25f);

    // The type word holds the type in its low five bits and the subtype from bit 5 on: 3 | (5 <<
    // 5) = 163 is type 3, subtype 5. Kind 6 keys begin with the subtype they are meant for, so the
    // one for 4 is passed over and the one for 5 plays sound 31.
    m_object.m_nTypeWord = 3 | (5 << 5);
    Key(6, Pack(int32_t(4), int32_t(30), int32_t(30), 1.0f, 1.0f));
    Key(6, Pack(int32_t(5), int32_t(31), int32_t(31), 1.0f, 1.0f));
    ASSERT_EQ(m_player.started.size(), 5u) << "only the key for this subtype";
    EXPECT_EQ(m_player.started[4].m_nResourceId, 31);
}

TEST_F(InstanceGameTest, StandaloneInstancesPlayTheirKeysWithMappedIds)
{
    CMorvaInstanceCustom custom;
    custom.m_vPosition = {3.0f, 4.0f, 5.0f};
    // The mapping is applied to the id before the sound starts, so 20, 30 and 40 reach the player
    // as 1020, 1030 and 1040. The offset makes an unmapped id easy to tell.
    custom.SetSoundIdMapping([](int32_t n) { return n + 1000; });
    const auto fire = [&](int32_t nKind, const std::vector<uint8_t>& data) {
        custom.OnCustomKey({0, 0.0f, nKind, data.data(), static_cast<int32_t>(data.size())}, 0);
    };
    // Here a kind 1 key has a fifth value, the minimum distance, which the kind 1 keys sent to the
    // game object above do not carry. Kind 0 has no such field and ends up with 600.
    fire(1, Pack(int32_t(20), int32_t(20), 0.5f, 1.0f, 250.0f));
    fire(7, Pack(int32_t(30), int32_t(30), 1.0f, 1.0f, 0.0f));
    fire(0, Pack(int32_t(40), 1.0f, 0.0f, 100.0f, 1.0f));
    fire(1, Pack(int32_t(20), int32_t(20), 0.5f)); // cut short
    fire(6, Pack(int32_t(0), int32_t(1), int32_t(1), 1.0f, 1.0f)); // not a standalone kind
    ASSERT_EQ(m_player.started.size(), 3u);
    EXPECT_EQ(m_player.started[0].m_nResourceId, 1020);
    EXPECT_FLOAT_EQ(m_player.started[0].m_fMinDistance, 250.0f) << "the key's own minimum distance";
    EXPECT_FLOAT_EQ(m_player.started[0].m_vPosition[1], 4.0f);
    EXPECT_EQ(m_player.started[1].m_nResourceId, 1030);
    EXPECT_FALSE(m_player.started[1].m_bPositioned);
    EXPECT_EQ(m_player.started[2].m_nResourceId, 1040);
    EXPECT_FLOAT_EQ(m_player.started[2].m_fMinDistance, 600.0f);
}

TEST_F(InstanceGameTest, EffectKeysReachTheInstalledEffects)
{
    // The callbacks below capture nothing, so they can reach the list only because it is static.
    // Being static it also survives a repeated run of the test, hence the clear.
    static std::vector<std::vector<float>> s_calls;
    s_calls.clear();
    SInstanceKeyEffects effects;
    effects.pfnCameraShake = [](const float* p, float a, float b, float r) { s_calls.push_back({p[0], a, b, r}); };
    effects.pfnSetTimeScale = [](float f) { s_calls.push_back({f}); };
    CInstance_Game::SetKeyEffects(effects);
    m_object.m_vPosition = {9.0f, 0.0f, 0.0f};
    // Kind 2 carries an effect number and two parameters, a and b. Effect 0 ignores them and
    // shakes with fixed values around the object's position, whose x of 9 is recorded first.
    Key(2, Pack(int32_t(0), int32_t(0), int32_t(0)));
    // Effect 7 takes its shake from the parameters: a = 150 becomes 150 / 100 = 1.5 s and b = 30
    // is the intensity.
    Key(2, Pack(int32_t(7), int32_t(150), int32_t(30)));
    // Effect 20 sets the time scale to a / 100, so 100 gives normal speed and 25 gives a quarter.
    Key(2, Pack(int32_t(20), int32_t(100), int32_t(0)));
    Key(2, Pack(int32_t(20), int32_t(25), int32_t(0)));
    // An effect without an installed callback and an unknown effect number are both passed over,
    // which leaves four recorded calls from six keys.
    Key(2, Pack(int32_t(1), int32_t(0), int32_t(0))); // no water effects installed
    Key(2, Pack(int32_t(9), int32_t(0), int32_t(0)));
    ASSERT_EQ(s_calls.size(), 4u);
    EXPECT_EQ(s_calls[0], (std::vector<float>{9.0f, 60.0f, 0.7f, 4000.0f})) << "intensity 60 for 0.7 s";
    EXPECT_FLOAT_EQ(s_calls[1][1], 30.0f) << "intensity b";
    EXPECT_FLOAT_EQ(s_calls[1][2], 1.5f) << "for a / 100 seconds";
    EXPECT_EQ(s_calls[2][0], 1.0f);
    EXPECT_FLOAT_EQ(s_calls[3][0], 0.25f);
}

TEST_F(InstanceGameTest, LevelEventsDecideVisibility)
{
    // Remembered so that the table is destroyed at the end only if there was none before this
    // test.
    const bool bHadTable = CProgressTable::Get() != nullptr;
    InitLevelEvents();
    struct SCase
    {
        int16_t nAppear, nDisappear;
        int32_t nFired; // events 0..nFired fired
        bool bShown;
    };
    // An event number of -1 sets no condition. With {2, 5, 3} event 2 has shown the object and
    // event 5 has not yet hidden it; with {2, 3, 3} both have fired and disappearing wins. The
    // number 300 counts as no condition either: as an appear event it does not keep the object
    // hidden.
    const SCase cases[] = {
        {-1, -1, -1, true},  {3, -1, -1, false}, {3, -1, 3, true},   {-1, 3, 3, false},
        {2, 5, 3, true},     {2, 3, 3, false},   {300, -1, -1, true}, {-1, 300, 255, true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.nAppear << " " << c.nDisappear << " " << c.nFired);
        // Starts each case with no event fired, as those of the case before would otherwise still
        // count.
        InitLevelEvents();
        if (c.nFired >= 0)
            SetProgress(c.nFired, 999);
        m_object.SetShownByEventNumbers(c.nAppear, c.nDisappear);
        EXPECT_EQ(m_object.IsShownByEvents(), c.bShown);
        // Copies the result into the hidden flag in both directions. The object is shared by the
        // cases and the flag comes in from the one before, so it must be cleared as well as set.
        m_object.RefreshShownByEvents();
        EXPECT_EQ(m_object.IsHidden(), !c.bShown);
    }
    InitLevelEvents();
    if (!bHadTable)
        CProgressTable::Destroy();
}

TEST_F(InstanceGameTest, AMovedLevelObjectTravelsFromTheHostOnceUntilItMovesOrTurnsAgain)
{
    const uint8_t nHostFlag = GetNetworkHostFlag();
    m_object.m_vPosition = {1.0f, 1.0f, 1.0f};
    // The object owns the interface, so pVisible is valid only until SetVisibleInterface(nullptr)
    // at the end.
    m_object.SetVisibleInterface(std::make_unique<CInstance_Game_VisibleInterface>(&m_object));
    CInstance_Game_VisibleInterface* pVisible = m_object.GetVisibleInterface();
    SetNetworkHostFlag(0);
    EXPECT_FALSE(pVisible->WantsWrite()) << "an object nobody owns is not sent by a peer that is not the host";
    SetNetworkHostFlag(1);
    EXPECT_TRUE(pVisible->WantsWrite()) << "never sent";
    // AfterWrite makes the present placement the one later calls compare with; until it is called,
    // WantsWrite keeps answering yes.
    pVisible->AfterWrite();
    EXPECT_FALSE(pVisible->WantsWrite()) << "unmoved since its send";
    m_object.m_vPosition.x += 0.005f;
    EXPECT_FALSE(pVisible->WantsWrite()) << "within the epsilon";
    m_object.m_vPosition.x += 50.0f;
    EXPECT_TRUE(pVisible->WantsWrite()) << "moved";
    pVisible->AfterWrite();
    // Swings the first axis from x to z without touching the position, so the turn alone must ask
    // for a new send.
    m_object.m_mOrientation[0] = 0.0f;
    m_object.m_mOrientation[2] = 1.0f;
    EXPECT_TRUE(pVisible->WantsWrite()) << "turned";
    pVisible->AfterWrite();
    EXPECT_FALSE(pVisible->WantsWrite());
    SetNetworkHostFlag(nHostFlag);
    m_object.SetVisibleInterface(nullptr);
    CNetworkInstance::ResetIds();
    DestroyInstanceEvent();
}

TEST_F(InstanceGameTest, TypeTestsAndCallsWithoutEngineInstance)
{
    // Type 9 and subtype 12 with bit 0x8000 set as well. That bit must not leak into the subtype,
    // or the first test would fail. A subtype of -1 in the question matches any subtype.
    m_object.m_nTypeWord = 9 | (12 << 5) | 0x8000;
    EXPECT_FALSE(m_object.IsNotOfType(9, 12));
    EXPECT_FALSE(m_object.IsNotOfType(9, -1));
    EXPECT_TRUE(m_object.IsNotOfType(9, 13));
    EXPECT_TRUE(m_object.IsNotOfType(3, -1));

    // No table, or a handle without instance: identity, zero points, no view, no helper.
    for (uint32_t nHandle : {kInvalidInstanceHandle, 12u})
    {
        m_object.SetEngineHandle(nHandle);
        float m[12];
        m_object.GetHelperMatrix(m, 0);
        EXPECT_EQ(std::vector<float>(m, m + 12), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
        const float p[3] = {1, 2, 3};
        // Starts at 5 so that a zero afterwards proves the call wrote the result and did not
        // merely return early.
        float out[3] = {5, 5, 5};
        m_object.HelperToWorld(out, p, 0);
        EXPECT_EQ(out[0], 0.0f);
        m_object.WorldToHelper(out, p, 0);
        EXPECT_EQ(out[2], 0.0f);
        EXPECT_EQ(m_object.UpdateAnimation(), 0u);
        EXPECT_EQ(m_object.FindHelperIndex("Bip01"), -1);
        // These two return nothing to compare; the test is that they come back without an engine
        // instance.
        m_object.UpdateSkeleton(1);
        m_object.UpdateLights();
    }

    uint32_t nCounter = 0;
    CInstance_Game::AddMaskedCount(&nCounter, 0);
    EXPECT_NE(nCounter, 0u) << "stored masked";
    // Both counters start from the same stored value and get the same amount, so they must end
    // equal. The stored form is compared as it is, without unmasking.
    uint32_t nZero = nCounter;
    CInstance_Game::AddMaskedCount(&nCounter, 0x5A3C96E1u ^ 7u);
    CInstance_Game::AddMaskedCount(&nZero, 0x5A3C96E1u ^ 7u);
    EXPECT_EQ(nCounter, nZero);
}

TEST_F(InstanceGameTest, TaggedPositionsComeFromPlacedInstancesOnly)
{
    float points[4][3] = {};
    int32_t nCount = 0;
    // The tag sits in the third slot, so the search has to look past the first ones.
    m_object.m_aTags[2] = 7;
    m_object.m_vPosition = {4.0f, 5.0f, 6.0f};
    m_object.m_nFloorZone = -1;
    m_object.CollectTaggedPosition(7, points, &nCount);
    EXPECT_EQ(nCount, 0) << "out of the world";
    m_object.m_nFloorZone = 0;
    // Tag 8 is in none of the slots used here and adds nothing, so the one point counted below
    // comes from tag 7.
    m_object.CollectTaggedPosition(8, points, &nCount);
    m_object.CollectTaggedPosition(7, points, &nCount);
    ASSERT_EQ(nCount, 1);
    EXPECT_EQ(points[0][1], 5.0f);
    m_object.m_nFloorZone = -1;
}

TEST_F(InstanceGameTest, VisibilityObjectPlaysSoundsAndDropsShortEvents)
{
    m_object.m_vPosition = {1.0f, 1.0f, 1.0f};
    m_object.SetVisibleInterface(std::make_unique<CInstance_Game_VisibleInterface>(&m_object));
    CInstance_Game_VisibleInterface* pVisible = m_object.GetVisibleInterface();
    // The sound event holds the volume first and the id second, the reverse of the animation keys,
    // in 8 bytes.
    const std::vector<uint8_t> sound = Pack(0.75f, int32_t(33));
    pVisible->ProcessNetworkEvent(3, sound.data(), int32_t(sound.size()));
    ASSERT_EQ(m_player.started.size(), 1u);
    EXPECT_EQ(m_player.started[0].m_nResourceId, 33);
    EXPECT_FLOAT_EQ(m_player.started[0].m_fVolume, 0.75f);
    const std::string sLog = testsupport::CaptureLog([&] {
        // Three of the eight bytes, then no data at all: both are dropped before a field is read.
        pVisible->ProcessNetworkEvent(3, sound.data(), 3);
        pVisible->ProcessNetworkEvent(3, nullptr, 0);
        pVisible->ProcessNetworkEvent(6, nullptr, 0); // no engine instance: nothing
        pVisible->ProcessNetworkEvent(44, sound.data(), 8);
    });
    EXPECT_EQ(m_player.started.size(), 1u);
    EXPECT_NE(sLog.find("network event 44 ignored"), std::string::npos) << sLog;
    m_object.SetVisibleInterface(nullptr);
    CNetworkInstance::ResetIds();
    DestroyInstanceEvent();
}

namespace
{
class InstanceLightsTest : public ::testing::Test
{
protected:
    // Puts m_engine into table slot 3, so that handle 3 leads the game object to it. The level
    // arena is created only if there is none and stays for later tests.
    void SetUp() override
    {
        if (!MorvaEngine::GetLevelArena())
        {
            ASSERT_TRUE(MorvaEngine::CreateLevelArena(1u << 20));
        }
        ObjectListClear();
        CMorvaInstanceTable::Create().Init();
        CMorvaInstanceTable::GetTable()->Set(3, &m_engine);
        // Helper 0: x axis along world y, y axis along world -x, at (10, 20, 30).
        m_engine.m_pBoneMatrices = m_aBone;
        m_engine.m_nMatrixCount = 1;
        // Drawn in frame 9 while the counter set below stands at 10: drawn in the previous frame
        // counts as in view.
        m_engine.m_nDrawFrame = 9;
        m_object.Reset();
        m_object.SetEngineHandle(3);
        // The light goes into the object list and is from then on reached by index. No test
        // deletes it; emptying the list ends its use.
        auto* pLight = new CMorvaBaseLight();
        pLight->m_fRange = 450.0f;
        pLight->m_fIntensity = 2.0f;
        m_nLight = ObjectListAdd(pLight, 0);
        m_rasterizer.m_nFrameCounter = 10;
    }
    // The engine instance only borrows m_aBone, and the table only points at m_engine, so both
    // links are cut before the table and the fixture go away.
    void TearDown() override
    {
        m_engine.m_pBoneMatrices = nullptr;
        m_engine.m_nMatrixCount = 0;
        CMorvaInstanceTable::GetTable()->Set(3, nullptr);
        CMorvaInstanceTable::Destroy();
        ObjectListClear();
    }
    CMorvaBaseLight* Light() { return LightsManager::GetEngineLight(m_nLight); }

    // Three rows of four floats: the axes stand in the columns and the position in the fourth one.
    // GetHelperMatrix returns the same data as x axis, y axis, z axis and position in turn.
    float m_aBone[12] = {0, -1, 0, 10, 1, 0, 0, 20, 0, 0, 1, 30};
    CRasterizer m_rasterizer{4};
    CMorvaInstanceGame m_engine;
    CInstance_Game m_object;
    int m_nLight = -1;
};
} // namespace

TEST_F(InstanceLightsTest, LightsFollowTheirHelperAndSwitchOffOnceOutOfView)
{
    // The third argument picks the axis the light shines along by where it starts in the twelve
    // floats of the helper matrix: 3 is the y axis, here (-1, 0, 0), and 0 the x axis.
    m_object.GetLightManager().Attach(0, m_nLight, 3, false);
    m_object.UpdateLights();
    float aPosition[4], aDirection[4];
    Light()->GetPosition(aPosition);
    Light()->GetDirection(aDirection);
    EXPECT_EQ(std::vector<float>(aPosition, aPosition + 4), (std::vector<float>{10, 20, 30, 0}));
    EXPECT_EQ(std::vector<float>(aDirection, aDirection + 4), (std::vector<float>{-1, 0, 0, 0}));
    EXPECT_FALSE(Light()->IsSwitchedOff());
    EXPECT_FLOAT_EQ(Light()->GetIntensity(), 2.0f) << "a light that was never off keeps its intensity";
    EXPECT_FLOAT_EQ(m_engine.m_fLightRadius, 450.0f);
    float m[12];
    m_object.GetHelperMatrix(m, 0);
    EXPECT_EQ(std::vector<float>(m, m + 12), (std::vector<float>{0, 1, 0, -1, 0, 0, 0, 0, 1, 10, 20, 30}));

    // Not drawn in the previous frame: off, once; then left alone until drawn again.
    m_rasterizer.m_nFrameCounter = 12;
    m_object.UpdateLights();
    EXPECT_TRUE(Light()->IsSwitchedOff());
    EXPECT_TRUE(m_object.GetLightManager().IsSwitchedOff());
    // Switched on behind the manager's back: if the next update still finds it on, the manager did
    // not switch it off a second time.
    Light()->SwitchOn();
    m_rasterizer.m_nFrameCounter = 13;
    m_object.UpdateLights();
    EXPECT_FALSE(Light()->IsSwitchedOff()) << "not touched again while out of view";
    Light()->SwitchOff();
    // Draw frame and counter are both 13, so being drawn in the current frame counts as in view
    // too.
    m_engine.m_nDrawFrame = 13;
    m_object.UpdateLights();
    EXPECT_FALSE(Light()->IsSwitchedOff()) << "back in view: on again";
    EXPECT_FLOAT_EQ(Light()->GetIntensity(), 2.0f);
    EXPECT_FALSE(m_object.GetLightManager().IsSwitchedOff());
}

TEST_F(InstanceLightsTest, NegatedAndZeroAxes)
{
    // Axis 0 is the helper's x axis, (0, 1, 0), and the last argument turns it round to (0, -1,
    // 0).
    m_object.GetLightManager().Attach(0, m_nLight, 0, true);
    m_object.UpdateLights();
    float aDirection[4];
    Light()->GetDirection(aDirection);
    EXPECT_EQ(std::vector<float>(aDirection, aDirection + 3), (std::vector<float>{0, -1, 0}));

    // A helper scaled to nothing has no direction. The result must be plain zeros, where dividing
    // by the axis length would give NaN.
    std::fill(m_aBone, m_aBone + 12, 0.0f);
    m_object.UpdateLights();
    Light()->GetDirection(aDirection);
    EXPECT_EQ(std::vector<float>(aDirection, aDirection + 4), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(m_object.GetLightManager().GetAttachmentCount(), 1);
}

namespace
{
// A game object whose own visibility test (slot 8) finds the views given.
class CSeenObject : public CInstance_Game
{
public:
    // Stands in for the real view test, so each case can say how many views see the object without
    // setting up a camera.
    uint32_t UpdateAnimation() override { return nViews; }
    uint32_t nViews = 0;
};
char s_aLightRecord[8]; // what the installed query hands out
} // namespace

// The frame's visibility of a game object lit by its static lights: its light record is taken only when a
// view sees it; an object that asks for no lighting (draw flags without 0x1 or 0x40) takes none, seen or not.
TEST(InstanceGameVisibility, OnlyASeenObjectAskingForLightsTakesItsLightRecord)
{
    CRasterizer rasterizer{4};
    // Hands every object the same address. Its content is of no interest; the cases only ask
    // whether the pointer was taken.
    CInstance_Polygonal::SetLightQuery([](const CInstance_Polygonal*) -> void* { return s_aLightRecord; });
    CSeenObject object;
    object.Reset();
    object.m_nSector = 0; // linked in the world
    const struct
    {
        uint32_t nFlags, nViews;
        bool bRecord;
    } cases[] = {{0x40u, 0u, false}, {0x40u, 1u, true}, {0x1u, 2u, true}, {0x2u, 1u, false}, {0x0u, 3u, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "flags " << c.nFlags << ", views " << c.nViews);
        object.SetDrawFlags(c.nFlags);
        object.nViews = c.nViews;
        // Clears what the case before may have left, so a record found below was taken by this
        // update.
        object.m_pLightRecord = nullptr;
        const uint32_t nSeen = object.UpdateVisibility();
        EXPECT_EQ(object.m_pLightRecord != nullptr, c.bRecord);
        // The result follows the lighting, not just the views: flags 0x2 with one view still give
        // 0.
        EXPECT_EQ(nSeen, c.bRecord ? c.nViews : 0u);
    }
    // Seen, then no longer: last frame's record goes.
    object.SetDrawFlags(0x40u);
    object.nViews = 1;
    object.UpdateVisibility();
    object.nViews = 0;
    // Here the pointer is not cleared by hand, so the update itself has to drop the record taken
    // two lines above.
    object.UpdateVisibility();
    EXPECT_EQ(object.m_pLightRecord, nullptr);
    // Takes the object out of the world before it is destroyed, and then the query, which is
    // static and would stay for later tests.
    object.m_nSector = -1;
    CInstance_Polygonal::SetLightQuery(nullptr);
}
