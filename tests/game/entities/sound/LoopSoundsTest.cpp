// The level's loop-sound table: registration, duplicates, a full table, stopping, and the per-frame
// start / re-level / silence of the voices by gain and by the owner's presence in the world.
#include "game/entities/sound/LoopSounds.h"

#include "engine/foundation/debug/Log.h"
#include "engine/scene/instance/KelvarInstance.h"
#include "platform/dialog/MessageBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Records what the table asks of the sound player.
class CRecordingPlayer : public CSilentGameSoundPlayer
{
public:
    struct SPlay
    {
        int32_t nSoundId;
        float fVolume, fPan, fSetting, fStartOffset;
        GameSoundHandle nHandle;
    };
    GameSoundHandle PlaySoundWithSetting(int32_t nSoundId, float fVolume, float fPan, float fSetting,
                                         float fStartOffset) override
    {
        m_Plays.push_back({nSoundId, fVolume, fPan, fSetting, fStartOffset, ++m_nNext});
        return m_bRefuse ? 0 : m_nNext;
    }
    void StopSound(GameSoundHandle h, float fFade) override { m_Stops.push_back({h, fFade}); }
    void SetSoundVolume(GameSoundHandle h, float fVolume) override
    {
        m_nLastHandle = h;
        m_fLastVolume = fVolume;
    }
    void SetSoundPan(GameSoundHandle, float fPan) override { m_fLastPan = fPan; }

    std::vector<SPlay> m_Plays;
    std::vector<std::pair<GameSoundHandle, float>> m_Stops;
    GameSoundHandle m_nNext = 100;
    GameSoundHandle m_nLastHandle = 0;
    float m_fLastVolume = -1.0f;
    float m_fLastPan = -9.0f;
    bool m_bRefuse = false;
};

// Gain and pan the test sets for every position; a position whose x is negative is out of hearing.
float s_fGain = 1.0f;
float s_fPan = 0.0f;
void TestGain(float* pGain, float* pPan, const float* pPosition)
{
    *pGain = pPosition[0] < 0.0f ? 0.0f : s_fGain;
    *pPan = s_fPan;
}

class CBoxes : public IMessageBoxHandler
{
public:
    CBoxes() : m_pPrevious(GetMessageBoxHandler()) { SetMessageBoxHandler(this); }
    ~CBoxes() override { SetMessageBoxHandler(m_pPrevious); }
    int Show(const char*, const char* pText, uint32_t) override
    {
        m_Texts.emplace_back(pText ? pText : "");
        return 1;
    }
    std::vector<std::string> m_Texts;

private:
    IMessageBoxHandler* m_pPrevious;
};

class LoopSoundsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_fGain = 1.0f;
        s_fPan = 0.0f;
        SetMessageBoxesEnabled(true);
        ScreenLogReset(true);
    }
    CRecordingPlayer m_Player;
    CLoopSounds m_Loops{TestGain, &m_Player};
    float m_vNear[3] = {100.0f, 0.0f, 0.0f};
    float m_vFar[3] = {-1.0f, 0.0f, 0.0f};
};

std::vector<std::string> ScreenLines()
{
    std::vector<std::string> lines;
    for (const char* p = ScreenLogNext(); p; p = ScreenLogNext())
        lines.emplace_back(p);
    return lines;
}

// Only the same sound on the same position with the same setting is a duplicate; it is reported once per
// registration and still takes its own slot.
TEST_F(LoopSoundsTest, DuplicateRegistrationWarnsOnceAndTakesASecondSlot)
{
    CBoxes boxes;
    float vOther[3] = {100.0f, 0.0f, 0.0f};
    EXPECT_EQ(m_Loops.AddSlot(7, 1.0f, m_vNear, 0.5f, nullptr), 0);
    EXPECT_TRUE(boxes.m_Texts.empty());
    EXPECT_EQ(m_Loops.AddSlot(7, 0.3f, m_vNear, 0.5f, nullptr), 1);
    ASSERT_EQ(boxes.m_Texts.size(), 1u);
    EXPECT_EQ(boxes.m_Texts[0], "Son en boucle deja sur objet");
    EXPECT_EQ(m_Loops.GetUsedCount(), 2);

    struct SCase
    {
        int32_t nSound;
        const float* pPosition;
        float fSetting;
        const char* pWhat;
    };
    const SCase cases[] = {
        {8, m_vNear, 0.5f, "another sound"},
        {7, vOther, 0.5f, "another position holder at the same place"},
        {7, m_vNear, 0.25f, "another setting"},
    };
    for (const SCase& c : cases)
    {
        boxes.m_Texts.clear();
        EXPECT_GE(m_Loops.AddSlot(c.nSound, 1.0f, c.pPosition, c.fSetting, nullptr), 0) << c.pWhat;
        EXPECT_TRUE(boxes.m_Texts.empty()) << c.pWhat;
    }
    // A third copy matches two slots and is still reported once.
    boxes.m_Texts.clear();
    m_Loops.AddSlot(7, 1.0f, m_vNear, 0.5f, nullptr);
    EXPECT_EQ(boxes.m_Texts.size(), 1u);
}

// 256 slots: the 257th registration is refused with -1; a stopped slot is the next one taken.
TEST_F(LoopSoundsTest, FullTableRefusesAndAFreedSlotIsTakenAgain)
{
    for (int32_t i = 0; i < CLoopSounds::kSlotCount; ++i)
        ASSERT_EQ(m_Loops.AddSlot(i, 1.0f, m_vNear, float(i), nullptr), i);
    EXPECT_EQ(m_Loops.AddSlot(999, 1.0f, m_vNear, 0.0f, nullptr), -1);
    EXPECT_EQ(m_Loops.GetUsedCount(), 256);
    EXPECT_TRUE(m_Loops.StopSlot(17, 0.0f));
    EXPECT_EQ(m_Loops.AddSlot(999, 1.0f, m_vNear, 0.0f, nullptr), 17);
    EXPECT_EQ(m_Loops.GetSoundId(17), 999);
}

// StopSlot refuses indices outside the table and free slots; a playing slot's voice gets the fade.
TEST_F(LoopSoundsTest, StopSlotRefusesBadIndicesAndFadesThePlayingVoice)
{
    for (int32_t nIndex : {256, -1, 1000, 0})
        EXPECT_FALSE(m_Loops.StopSlot(nIndex, 0.5f)) << nIndex;
    const int32_t n = m_Loops.AddSlot(3, 1.0f, m_vNear, 0.0f, nullptr);
    m_Loops.Update();
    const GameSoundHandle h = m_Loops.GetVoice(n);
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(m_Loops.StopSlot(n, 0.5f));
    ASSERT_EQ(m_Player.m_Stops.size(), 1u);
    EXPECT_EQ(m_Player.m_Stops[0].first, h);
    EXPECT_FLOAT_EQ(m_Player.m_Stops[0].second, 0.5f);
    EXPECT_EQ(m_Loops.GetSoundId(n), -1);
    EXPECT_FALSE(m_Loops.StopSlot(n, 0.5f)) << "already free";
    // A registered slot that never played frees without a stop call.
    const int32_t nSilent = m_Loops.AddSlot(4, 1.0f, m_vFar, 0.0f, nullptr);
    EXPECT_TRUE(m_Loops.StopSlot(nSilent, 1.0f));
    EXPECT_EQ(m_Player.m_Stops.size(), 1u);
}

// Update starts an audible loop once with gain x volume, the pan, its setting and -1, then only re-levels
// and re-pans it; out of hearing the voice stops at once, and it starts again when audible.
TEST_F(LoopSoundsTest, UpdateStartsRelevelsSilencesAndRestartsTheVoice)
{
    float vPosition[3] = {100.0f, 0.0f, 0.0f};
    s_fGain = 0.5f;
    s_fPan = -0.25f;
    const int32_t n = m_Loops.AddSlot(12, 0.8f, vPosition, 0.7f, nullptr);
    m_Loops.AddSlot(13, 1.0f, m_vFar, 0.0f, nullptr);
    EXPECT_EQ(m_Loops.GetVoice(n), 0u) << "silent until the next update";
    m_Loops.Update();
    ASSERT_EQ(m_Player.m_Plays.size(), 1u) << "the far loop does not start";
    const CRecordingPlayer::SPlay& play = m_Player.m_Plays[0];
    EXPECT_EQ(play.nSoundId, 12);
    EXPECT_FLOAT_EQ(play.fVolume, 0.4f);
    EXPECT_FLOAT_EQ(play.fPan, -0.25f);
    EXPECT_FLOAT_EQ(play.fSetting, 0.7f);
    EXPECT_FLOAT_EQ(play.fStartOffset, -1.0f);
    const GameSoundHandle h = m_Loops.GetVoice(n);
    EXPECT_EQ(h, play.nHandle);
    EXPECT_EQ(ScreenLines(), std::vector<std::string>{"Loop Sounds Total 2, Actives 1"});

    s_fGain = 1.0f;
    s_fPan = 1.0f;
    m_Loops.SetVolume(n, 0.5f);
    m_Loops.SetVolume(256, 0.1f); // ignored
    m_Loops.Update();
    EXPECT_EQ(m_Player.m_Plays.size(), 1u);
    EXPECT_EQ(m_Player.m_nLastHandle, h);
    EXPECT_FLOAT_EQ(m_Player.m_fLastVolume, 0.5f);
    EXPECT_FLOAT_EQ(m_Player.m_fLastPan, 1.0f);

    vPosition[0] = -5.0f; // the owner moved it out of hearing
    m_Loops.Update();
    ASSERT_EQ(m_Player.m_Stops.size(), 1u);
    EXPECT_EQ(m_Player.m_Stops[0], std::make_pair(h, 0.0f));
    EXPECT_EQ(m_Loops.GetVoice(n), 0u);
    EXPECT_EQ(m_Loops.GetSoundId(n), 12) << "still registered";

    vPosition[0] = 50.0f;
    m_Loops.Update();
    ASSERT_EQ(m_Player.m_Plays.size(), 2u);
    EXPECT_NE(m_Loops.GetVoice(n), 0u);
}

// A player that cannot start the voice leaves the slot silent; the next frame tries again.
TEST_F(LoopSoundsTest, RefusedVoiceIsTriedAgainNextFrame)
{
    m_Player.m_bRefuse = true;
    const int32_t n = m_Loops.AddSlot(1, 1.0f, m_vNear, 0.0f, nullptr);
    m_Loops.Update();
    EXPECT_EQ(m_Loops.GetVoice(n), 0u);
    m_Player.m_bRefuse = false;
    m_Loops.Update();
    EXPECT_EQ(m_Player.m_Plays.size(), 2u);
    EXPECT_NE(m_Loops.GetVoice(n), 0u);
}

// An owner that leaves the world silences its loop at once; the loop plays again once it is back.
TEST_F(LoopSoundsTest, OwnerOutOfTheWorldStopsItsVoice)
{
    CKelvarInstance owner;
    owner.m_nId = 4;
    const int32_t n = m_Loops.AddSlot(9, 1.0f, m_vNear, 0.0f, &owner);
    m_Loops.Update();
    const GameSoundHandle h = m_Loops.GetVoice(n);
    ASSERT_NE(h, 0u);
    owner.m_nId = -1;
    m_Loops.Update();
    ASSERT_EQ(m_Player.m_Stops.size(), 1u);
    EXPECT_EQ(m_Player.m_Stops[0], std::make_pair(h, 0.0f));
    EXPECT_EQ(m_Loops.GetVoice(n), 0u);
    m_Loops.Update();
    EXPECT_EQ(m_Player.m_Plays.size(), 1u) << "no restart while out of the world";
    owner.m_nId = 4;
    m_Loops.Update();
    EXPECT_EQ(m_Player.m_Plays.size(), 2u);
}

// The end-of-sound event is taken only for one of the table's voices.
TEST_F(LoopSoundsTest, EndSoundEventIsTakenOnlyForALoopVoice)
{
    const int32_t n = m_Loops.AddSlot(9, 1.0f, m_vNear, 0.0f, nullptr);
    m_Loops.Update();
    const GameSoundHandle h = m_Loops.GetVoice(n);
    EXPECT_FALSE(m_Loops.TakeEndSoundEvent(0));
    EXPECT_FALSE(m_Loops.TakeEndSoundEvent(h + 1000));
    EXPECT_TRUE(m_Player.m_Stops.empty());
    EXPECT_TRUE(m_Loops.TakeEndSoundEvent(h));
    ASSERT_EQ(m_Player.m_Stops.size(), 1u);
    EXPECT_EQ(m_Player.m_Stops[0], std::make_pair(h, 0.0f));
    EXPECT_EQ(m_Loops.GetVoice(n), 0u);
    EXPECT_EQ(m_Loops.GetSoundId(n), 9);
}

// The level's table: Create makes the process-wide one, Destroy stops its voices and leaves none.
TEST(LoopSoundsLevel, DestroyStopsEveryVoice)
{
    CRecordingPlayer player;
    SetGameSoundPlayer(&player);
    float vPosition[3] = {1.0f, 0.0f, 0.0f};
    CLoopSounds* pLoops = CLoopSounds::Create(TestGain);
    ASSERT_EQ(CLoopSounds::Get(), pLoops);
    pLoops->AddSlot(1, 1.0f, vPosition, 0.0f, nullptr);
    pLoops->AddSlot(2, 1.0f, vPosition, 0.0f, nullptr);
    pLoops->Update();
    EXPECT_EQ(pLoops->GetActiveCount(), 2);
    CLoopSounds::Destroy();
    EXPECT_EQ(CLoopSounds::Get(), nullptr);
    EXPECT_EQ(player.m_Stops.size(), 2u);
    SetGameSoundPlayer(nullptr);
}
} // namespace
