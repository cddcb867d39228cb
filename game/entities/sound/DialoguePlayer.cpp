/*
 * Turns the frame time into pause and resume calls for one music slot, sent only when time stops
 * or starts again. m_bGamePause remembers which was sent last, and Get returns the most recently
 * constructed player until it is destroyed.
 */
#include "game/entities/sound/DialoguePlayer.h"

#include "engine/media/sound/SoundManager.h"

namespace
{
CDialoguePlayer* s_pDialoguePlayer = nullptr; // main thread
} // namespace

CDialoguePlayer::CDialoguePlayer()
{
    s_pDialoguePlayer = this;
}

CDialoguePlayer::~CDialoguePlayer()
{
    // Destroying an older player must not unregister a newer one.
    if (s_pDialoguePlayer == this)
        s_pDialoguePlayer = nullptr;
}

CDialoguePlayer* CDialoguePlayer::Get()
{
    return s_pDialoguePlayer;
}

void CDialoguePlayer::Update(float fFrameTime)
{
    // Leaving before the flag changes keeps a pause pending until a sound manager exists.
    if (!HasSoundManager())
        return;
    if (fFrameTime > 0.0f && m_bGamePause)
    {
        ResumeMusicSlot(1.0f, kDialogueMusicSlot);
        m_bGamePause = 0;
    }
    else if (fFrameTime <= 0.0f && !m_bGamePause)
    {
        PauseMusicSlot(0.1f, kDialogueMusicSlot);
        m_bGamePause = 1;
    }
}

bool CDialoguePlayer::HasSoundManager() const
{
    return g_pSoundManager != nullptr;
}

void CDialoguePlayer::PauseMusicSlot(float fFade, int nSlot)
{
    if (g_pSoundManager)
        g_pSoundManager->PauseVoiceSlot(fFade, 0, nSlot);
}

void CDialoguePlayer::ResumeMusicSlot(float fFade, int nSlot)
{
    if (g_pSoundManager)
        g_pSoundManager->ResumeVoiceSlot(fFade, 0, nSlot);
}
