// The video player over FFmpeg: three worker threads demux and decode ahead into bounded queues; the
// main thread, once per frame, copies the decoded picture nearest to the playback clock into the bitmap.
#pragma once

#include "engine/media/video/KelvarVideo.h"

#include <memory>

struct SVideoStream;

class CKelvarVideoLibav : public CKelvarVideo
{
public:
    explicit CKelvarVideoLibav(int nOverlay);
    ~CKelvarVideoLibav() override;

    int OpenSized(const char* pszPath, bool bWithSound, bool bUseDisplaySize) override;
    int Open(const char* pszPath, bool bWithSound) override;
    void Update(float fFrameTime) override;
    void UpdateSynced() override;
    bool IsFinished() const override;
    bool HasPicture() const override { return m_fShownTime >= 0; }
    void Stop() override;
    void Close() override;
    void SetLoop(bool bLoop) override;
    void Pause() override { m_nPaused = 1; }
    void Resume() override { m_nPaused = 0; }
    void SetVolume(float fGain) override;
    int32_t GetTexture() override;

    bool IsPlaying() const { return m_nPlaying != 0; }
    int32_t GetOverlay() const { return m_nOverlay; }
    int32_t GetBitmap() const { return m_nBitmap; }
    // State the application shell and tests read.
    bool IsBuffering() const;
    bool HasSound() const;
    int GetQueuedPictures() const;
    float GetPlayerClock() const;
    float GetDuration() const;
    int32_t GetPictureWidth() const;
    int32_t GetPictureHeight() const;
    // Timestamp (seconds) of the picture last copied into the bitmap, -1 before the first.
    double GetShownTime() const { return m_fShownTime; }

private:
    void Present(float fClock);
    // Seconds on the player clock at which a movie stepped by the game clock ends.
    float EndTime() const;

    int32_t m_nOverlay = 0;        // 1 when the video plays over the running game
    int32_t m_nTexture = -1;
    int32_t m_nWithSound = 0;
    int32_t m_nPaused = 0;
    int32_t m_nPlaying = 0;
    int32_t m_nGameClock = 0;      // 1 once stepped by Update (the game's clock), 0 by UpdateSynced
    std::unique_ptr<SVideoStream> m_pStream;
    int32_t m_nBitmap = -1;
    double m_fShownTime = -1;
};
