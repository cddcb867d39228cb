// The video player over FFmpeg: opening, the per-frame presentation into the video bitmap, and the
// process-wide player.
#include "engine/media/video/KelvarVideoLibav.h"

#include "engine/foundation/debug/Log.h"
#include "engine/media/video/VideoStream_local.h"
#include "engine/scene/texture/BitmapTable.h"

#include <algorithm>
#include <cstring>

CKelvarVideo* g_pVideoPlayer = nullptr;
int32_t g_nVideoTextureHandle = -1;

namespace
{
int32_t s_nDisplayWidth = 1280;
int32_t s_nDisplayHeight = 720;

void ClearBitmap(int32_t nBitmap)
{
    uint32_t nPitch = 0;
    uint8_t* pTexels = static_cast<uint8_t*>(BitmapLock(nBitmap, 0, 0, &nPitch));
    if (!pTexels)
        return;
    std::memset(pTexels, 0, size_t(nPitch) * size_t(BitmapGetHeight(nBitmap)));
    BitmapUnlock(nBitmap, 0);
}
} // namespace

void SetVideoDisplaySize(int32_t nWidth, int32_t nHeight)
{
    s_nDisplayWidth = nWidth;
    s_nDisplayHeight = nHeight;
}

CKelvarVideo* CreateVideoPlayer(int nOverlay, int nHeight, int nWidth)
{
    DestroyVideoPlayer();
    CKelvarVideoLibav* pPlayer = new CKelvarVideoLibav(nOverlay);
    pPlayer->SetHeight(nHeight);
    pPlayer->SetWidth(nWidth);
    g_pVideoPlayer = pPlayer;
    return g_pVideoPlayer;
}

void DestroyVideoPlayer()
{
    if (!g_pVideoPlayer)
        return;
    CKelvarVideoLibav* pPlayer = static_cast<CKelvarVideoLibav*>(g_pVideoPlayer);
    if (pPlayer->IsPlaying())
    {
        pPlayer->Stop();
        pPlayer->Close();
    }
    delete g_pVideoPlayer;
    g_pVideoPlayer = nullptr;
}

void ResetVideoTexture()
{
    g_nVideoTextureHandle = -1;
}

CKelvarVideoLibav::CKelvarVideoLibav(int nOverlay) : m_nOverlay(nOverlay), m_pStream(std::make_unique<SVideoStream>()) {}

CKelvarVideoLibav::~CKelvarVideoLibav()
{
    m_pStream->Stop();
    if (m_nBitmap >= 0)
        BitmapRelease(m_nBitmap);
    if (m_nTexture >= 0)
    {
        ReleaseTextureHandle(m_nTexture);
        if (g_nVideoTextureHandle == m_nTexture)
            g_nVideoTextureHandle = -1;
    }
    m_pStream.reset();
}

int CKelvarVideoLibav::OpenSized(const char* pszPath, bool bWithSound, bool bUseDisplaySize)
{
    m_nPlaying = 1;
    m_nGameClock = 0;
    m_fShownTime = -1;
    m_nWithSound = bWithSound ? 1 : 0;
    m_pStream->m_nPictureWidth = bUseDisplaySize ? s_nDisplayWidth : m_nWidth;
    m_pStream->m_nPictureHeight = bUseDisplaySize ? s_nDisplayHeight : m_nHeight;
    m_pStream->m_bLoop = m_nLoop != 0;
    if (!m_pStream->Open(pszPath, bWithSound, m_nPixelFormat))
    {
        m_nPlaying = 0;
        return -2;
    }
    // A second movie in the same player keeps its texture only when the picture size is the same.
    if (m_nBitmap >= 0 && (BitmapGetWidth(m_nBitmap) != m_pStream->m_nPictureWidth ||
                           BitmapGetHeight(m_nBitmap) != m_pStream->m_nPictureHeight))
    {
        BitmapRelease(m_nBitmap);
        ReleaseTextureHandle(m_nTexture);
        if (g_nVideoTextureHandle == m_nTexture)
            g_nVideoTextureHandle = -1;
        m_nBitmap = m_nTexture = -1;
    }
    GetTexture();
    return 1;
}

int CKelvarVideoLibav::Open(const char* pszPath, bool bWithSound)
{
    return OpenSized(pszPath, bWithSound, true);
}

int32_t CKelvarVideoLibav::GetTexture()
{
    if (m_nTexture < 0)
    {
        m_nBitmap = BitmapCreate(nullptr);
        if (m_nBitmap >= 0)
        {
            BitmapDesc desc;
            desc.m_nHandle = m_nBitmap;
            desc.m_nFlags = 5;
            desc.m_nKind = 1;
            desc.m_nFormat = 2;
            desc.m_nWidth = m_pStream->m_nPictureWidth;
            desc.m_nHeight = m_pStream->m_nPictureHeight;
            desc.m_nDepth = 1;
            desc.m_fScaleU = desc.m_fScaleV = 1.0f;
            if (!desc.CreateGpuObjects())
                LogPrintf("Video : cannot create the %d x %d video bitmap\n", desc.m_nWidth, desc.m_nHeight);
            m_nTexture = AllocTextureHandle(m_nBitmap);
            SetTextureHandleAddressModes(m_nTexture, 2, 2, 0);
            ClearBitmap(m_nBitmap);
        }
    }
    g_nVideoTextureHandle = m_nTexture;
    return m_nTexture;
}

void CKelvarVideoLibav::Update(float fFrameTime)
{
    if (m_nPaused || m_pStream->m_bBuffering || !m_nPlaying)
        return;
    m_nGameClock = 1;
    m_pStream->UpdateWallClock();
    m_pStream->m_fPlayerClock += fFrameTime;
    Present(m_pStream->m_fPlayerClock);
}

void CKelvarVideoLibav::UpdateSynced()
{
    if (m_nPaused || m_pStream->m_bBuffering || m_pStream->m_bFinished || !m_nPlaying)
        return;
    m_nGameClock = 0;
    m_pStream->UpdateWallClock();
    Present(m_pStream->m_bHasSound ? m_pStream->m_Track.Clock() : m_pStream->m_fWallClock);
}

void CKelvarVideoLibav::Present(float fClock)
{
    m_pStream->m_fPresentedClock = fClock;
    SVideoPicture* pPicture = m_pStream->GetPicture(fClock);
    if (pPicture)
    {
        uint32_t nPitch = 0;
        uint8_t* pTexels = m_nBitmap >= 0 ? static_cast<uint8_t*>(BitmapLock(m_nBitmap, 0, 0, &nPitch)) : nullptr;
        if (pTexels)
        {
            // Row by row: the bitmap's rows may be padded beyond the picture's.
            const int nRows = std::min(m_pStream->m_nPictureHeight, BitmapGetHeight(m_nBitmap));
            const size_t nRowBytes = std::min(size_t(pPicture->m_nLineSize), size_t(nPitch));
            for (int y = 0; y < nRows; ++y)
                std::memcpy(pTexels + size_t(y) * nPitch, pPicture->m_pData + size_t(y) * size_t(pPicture->m_nLineSize), nRowBytes);
            BitmapUnlock(m_nBitmap, 0);
        }
        m_fShownTime = double(pPicture->m_nTimestamp) * m_pStream->m_fVideoTimeBase;
        m_pStream->m_FreePictures.Push(pPicture);
        m_pStream->m_pFreePictureSem->Release();
        return;
    }
    // No picture now and no more to come: playback ends. On the game clock that is once every picture has
    // been shown and the clock has reached the movie's end, whatever the sound output has played by then
    // (the game may run faster or slower than real time); on the sound track's or the wall clock, once the
    // stream's threads have ended, the sound having played out.
    const bool bEnded = m_nGameClock ? m_pStream->HasPresentedAll() && fClock >= EndTime() : bool(m_pStream->m_bFinished);
    if (bEnded)
    {
        Stop();
        Close();
    }
}

bool CKelvarVideoLibav::IsFinished() const
{
    // On the game clock the stream's threads may end before the clock has shown the last pictures: the
    // movie has finished only when the presenter has ended it (or it was closed).
    return m_pStream->m_bFinished && (!m_nGameClock || !m_nPlaying);
}

float CKelvarVideoLibav::EndTime() const
{
    // The container's duration covers the sound as well; without one, the last picture ends the movie.
    return m_pStream->m_fDuration > 0.0f ? m_pStream->m_fDuration : float(m_fShownTime);
}

void CKelvarVideoLibav::Stop()
{
    m_nPlaying = 0;
    if (m_nTexture >= 0 && m_nBitmap >= 0)
        ClearBitmap(m_nBitmap);
}

void CKelvarVideoLibav::Close()
{
    m_nPlaying = 0;
    m_pStream->Stop();
}

void CKelvarVideoLibav::SetLoop(bool bLoop)
{
    CKelvarVideo::SetLoop(bLoop);
    m_pStream->m_bLoop = bLoop;
}

void CKelvarVideoLibav::SetVolume(float fGain)
{
    if (m_pStream->m_bFinished)
        return;
    m_pStream->m_Track.SetGain(fGain);
}

bool CKelvarVideoLibav::IsBuffering() const { return m_pStream->m_bBuffering; }
bool CKelvarVideoLibav::HasSound() const { return m_pStream->m_bHasSound; }
int CKelvarVideoLibav::GetQueuedPictures() const
{
    return m_pStream->m_DecodedPictures.m_pMutex ? m_pStream->m_DecodedPictures.Count() : 0;
}
float CKelvarVideoLibav::GetPlayerClock() const { return m_pStream->m_fPlayerClock; }
float CKelvarVideoLibav::GetDuration() const { return m_pStream->m_fDuration; }
int32_t CKelvarVideoLibav::GetPictureWidth() const { return m_pStream->m_nPictureWidth; }
int32_t CKelvarVideoLibav::GetPictureHeight() const { return m_pStream->m_nPictureHeight; }
