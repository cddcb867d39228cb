// The dialogue music slot paused while the game time stands still.
#include "game/entities/sound/DialoguePlayer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Replaces the sound calls with a log, so the test sees just the decisions Update makes.
class CRecordingDialoguePlayer : public CDialoguePlayer
{
public:
    bool m_bSound = true;
    std::vector<std::pair<char, float>> m_Calls; // 'P' pause / 'R' resume, with the fade

protected:
    bool HasSoundManager() const override { return m_bSound; }
    void PauseMusicSlot(float fFade, int nSlot) override
    {
        EXPECT_EQ(nSlot, 1);
        m_Calls.emplace_back('P', fFade);
    }
    void ResumeMusicSlot(float fFade, int nSlot) override
    {
        EXPECT_EQ(nSlot, 1);
        m_Calls.emplace_back('R', fFade);
    }
};
} // namespace

TEST(DialoguePlayer, PausesOncePerPausedStretch)
{
    CRecordingDialoguePlayer player;
    EXPECT_EQ(CDialoguePlayer::Get(), &player);
    // The first 0 pauses, the following 0, -1 and 0 belong to the same stretch, and the first
    // 0.033 after them resumes. The last 0 starts a second stretch, giving P, R, P.
    for (float fTime : {0.033f, 0.0f, 0.0f, -1.0f, 0.0f, 0.033f, 0.033f, 0.0f})
        player.Update(fTime);
    const std::vector<std::pair<char, float>> expected = {{'P', 0.1f}, {'R', 1.0f}, {'P', 0.1f}};
    EXPECT_EQ(player.m_Calls, expected);
    EXPECT_TRUE(player.IsGamePaused());

    player.m_bSound = false; // without a sound manager nothing happens
    // The player is still paused here, so this running frame would otherwise log a resume as a
    // fourth call.
    player.Update(0.033f);
    EXPECT_EQ(player.m_Calls.size(), 3u);
}

TEST(DialoguePlayer, WithdrawsItselfWhenDestroyed)
{
    {
        // The inner scope destroys the player before Get() is checked.
        CRecordingDialoguePlayer player;
    }
    EXPECT_EQ(CDialoguePlayer::Get(), nullptr);
}
