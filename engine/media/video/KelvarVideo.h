// Video player: plays one movie file at a time into a bitmap that the renderer shows as a texture.
//
// CKelvarVideo is the player interface; CKelvarVideoLibav (KelvarVideoLibav.h) implements it over FFmpeg
// with the sound track played through OpenAL. There is at most one player, held in g_pVideoPlayer; the
// application shell creates it for each video and destroys it afterwards.
#pragma once

#include <cstdint>

class CKelvarVideo
{
public:
    virtual ~CKelvarVideo() = default;
    // 1 when the file opened, -2 when it did not.
    virtual int OpenSized(const char* pszPath, bool bWithSound, bool bUseDisplaySize) { (void)bUseDisplaySize; return Open(pszPath, bWithSound); }
    virtual int Open(const char* pszPath, bool bWithSound) = 0;
    // Advances the player clock by the frame time (seconds) and presents the picture for it. A movie
    // stepped this way plays on the caller's clock to its end, whether that clock runs faster or slower
    // than the sound output: its end does not wait for the sound to play out.
    virtual void Update(float fFrameTime) { (void)fFrameTime; UpdateSynced(); }
    // Presents the picture for the sound track's clock (or the wall clock without sound).
    virtual void UpdateSynced() = 0;
    // Whether playback has reached its end (on the clock the player is stepped by).
    virtual bool IsFinished() const = 0;
    // Whether a picture has been presented into the video texture since the file opened.
    virtual bool HasPicture() const { return true; }
    virtual void Stop() = 0;
    virtual void Close() = 0;
    virtual void Reserved() {}
    virtual void SetLoop(bool bLoop) { m_nLoop = bLoop ? 1 : 0; }
    virtual bool GetLoop() const { return m_nLoop != 0; }
    virtual void SetHeight(int32_t nHeight) { m_nHeight = nHeight; }
    virtual void SetWidth(int32_t nWidth) { m_nWidth = nWidth; }
    virtual int32_t GetHeight() const { return m_nHeight; }
    virtual int32_t GetWidth() const { return m_nWidth; }
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void SetVolume(float fGain) = 0;
    // Creates the video texture on the first call; makes it the process-wide video texture.
    virtual int32_t GetTexture() = 0;

protected:
    int32_t m_nPixelFormat = 3; // output pixel format choice: 3 = B, G, R and a pad byte
    int32_t m_nHeight = -1;     // configured size, -1 = the display's
    int32_t m_nWidth = -1;
    int32_t m_nLoop = 0;
};

// Creates the player (pixel format 3, not playing, the configured size, no loop) and makes it the
// process-wide player (a previous one is destroyed first).
CKelvarVideo* CreateVideoPlayer(int nOverlay, int nHeight, int nWidth);
// Stops and closes a playing player, then destroys it and clears the pointer.
void DestroyVideoPlayer();
// The process-wide video texture handle becomes -1 (at level close).
void ResetVideoTexture();

extern CKelvarVideo* g_pVideoPlayer;
extern int32_t g_nVideoTextureHandle; // -1 when there is none

// Display size the shell reports for players opened with the display size.
void SetVideoDisplaySize(int32_t nWidth, int32_t nHeight);
