#pragma once
// CDialoguePlayer: pauses the dialogue music slot while the game time stands still. Main thread only.
#include <cstdint>

class CDialoguePlayer
{
public:
    // The dialogue's music slot (the first slot after the main music).
    static constexpr int kDialogueMusicSlot = 1;

    CDialoguePlayer();
    virtual ~CDialoguePlayer();
    CDialoguePlayer(const CDialoguePlayer&) = delete;
    CDialoguePlayer& operator=(const CDialoguePlayer&) = delete;

    // Once per frame with the frame time: while it is 0 or less the music slot is paused (0.1 s fade)
    // once; when time runs again it is resumed (1.0 s fade). Nothing without a sound manager.
    void Update(float fFrameTime);

    bool IsGamePaused() const { return m_bGamePause != 0; }
    // The dialogue player of the running session, null without one.
    static CDialoguePlayer* Get();

protected:
    // The sound manager's side; overridable so that tests observe it.
    virtual bool HasSoundManager() const;
    virtual void PauseMusicSlot(float fFade, int nSlot);
    virtual void ResumeMusicSlot(float fFade, int nSlot);

private:
    uint8_t m_bGamePause = 0;
};
