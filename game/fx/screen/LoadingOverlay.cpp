// The loading overlay of the later level loads, and the loading presentations' sprites.
#include "game/fx/screen/LoadingOverlay.h"

#include "engine/foundation/core/FrameClock.h"
#include "engine/render/frame/draw/SpriteBatch.h"

#include <cmath>

namespace
{
CLoadingOverlay* s_pLoadingOverlay = nullptr; // set by the main game at start-up, read by the loading thread
std::atomic<float> s_fSpinnerPhase{0.0f};      // 0 up to 1, kept from load to load
constexpr uint32_t kOverlayGrey = 0xFF808080u;
// The background's rectangle: half a texel in on a 1280 x 720 picture.
constexpr float kBackgroundRect[4] = {0.000390625f, 0.00069444446f, 0.999609375f, 0.99930555f};
constexpr float kFadeRect[4] = {0.03125f, 0.03125f, 0.09375f, 0.09375f};
} // namespace

void DrawLoadingSprite(float x, float y, int32_t nImage, const float* pRect4, float sx, float sy, uint32_t nColour,
                       int32_t nFlag, int32_t nBlend)
{
    CSpriteBatch* pBatch = GetSpriteBatch();
    if (!pBatch)
        return;
    SSpriteRecord sprite;
    sprite.m_nResourceId = nImage;
    sprite.m_fLeft = pRect4 ? pRect4[0] : 0.0f;
    sprite.m_fTop = pRect4 ? pRect4[1] : 0.0f;
    sprite.m_fRight = pRect4 ? pRect4[2] : 1.0f;
    sprite.m_fBottom = pRect4 ? pRect4[3] : 1.0f;
    pBatch->DrawSprite(x, y, sprite, sx, sy, nColour, 0.0f, nBlend != 5, nFlag == 1 ? 1 : 0);
}

void LoadingSheetFrame(int32_t nFrame, float* pRect4)
{
    const int32_t f = nFrame >= 0 && nFrame < 16 ? nFrame : 0;
    const float fColumn = float(f % 4), fRow = float(f / 4);
    pRect4[0] = (64.0f * fColumn + 0.5f) / 256.0f;
    pRect4[2] = pRect4[0] + 63.0f / 256.0f;
    pRect4[1] = 1.0f - (64.0f * fRow + 0.5f) / 256.0f;
    pRect4[3] = pRect4[1] - 63.0f / 256.0f;
}

CLoadingOverlay::CLoadingOverlay()
{
    s_pLoadingOverlay = this;
}

CLoadingOverlay::~CLoadingOverlay()
{
    if (s_pLoadingOverlay == this)
        s_pLoadingOverlay = nullptr;
}

CLoadingOverlay* CLoadingOverlay::Get()
{
    return s_pLoadingOverlay;
}

void CLoadingOverlay::Reset()
{
    m_nState = e_FadeIn;
    m_fTime = 0.0f;
    m_bActive = 1;
}

bool CLoadingOverlay::Update(float fSeconds, bool bLoadDone)
{
    if (bLoadDone && m_nState != e_FadeIn && m_nState != e_FadeOut)
    {
        m_nState = e_FadeOut;
        m_fTime = 0.0f;
    }
    switch (m_nState)
    {
    case e_Idle:
        return false;
    case e_FadeIn:
        m_fTime += fSeconds;
        if (m_fTime > kFadeInTime)
        {
            m_nState = e_Shown;
            m_fTime = 0.0f;
        }
        return true;
    case e_FadeOut:
        m_fTime += fSeconds;
        if (m_fTime > kFadeOutTime)
        {
            m_nState = e_Finished;
            m_fTime = 0.0f;
            m_bActive = 0;
            return false;
        }
        return true;
    default: // shown, finished
        return true;
    }
}

uint8_t CLoadingOverlay::GetFadeAlpha() const
{
    float a = 1.0f;
    switch (m_nState)
    {
    case e_FadeIn:
        a = 1.0f - m_fTime;
        break;
    case e_Shown:
        a = 0.0f;
        break;
    case e_FadeOut:
        a = m_fTime / kFadeOutTime;
        break;
    default:
        break;
    }
    const float f = std::trunc(a * 255.0f);
    return static_cast<uint8_t>(f <= 0.0f ? 0.0f : (f >= 255.0f ? 255.0f : f));
}

int32_t CLoadingOverlay::GetSpinnerFrame()
{
    const int32_t n = static_cast<int32_t>(std::trunc(s_fSpinnerPhase.load() * 16.0f));
    return n >= 0 && n < 16 ? n : 0;
}

void CLoadingOverlay::SetSpinnerPhase(float fPhase)
{
    s_fSpinnerPhase.store(fPhase);
}

void CLoadingOverlay::Draw()
{
    if (m_nState == e_Idle)
        return;
    const int32_t nBackground = m_bKeyboardMouse.load() ? kBackgroundKeyboardImage : kBackgroundPadImage;
    DrawLoadingSprite(480.0f, 360.0f, nBackground, kBackgroundRect, 4.0f / 3.0f, -1.0f, kOverlayGrey, 1, 0);

    float fPhase = s_fSpinnerPhase.load() + static_cast<float>(GetFrameDeltaSeconds()) * 2.0f;
    fPhase = std::isfinite(fPhase) && fPhase >= 0.0f ? fPhase - std::floor(fPhase) : 0.0f;
    s_fSpinnerPhase.store(fPhase);
    float aRect[4];
    LoadingSheetFrame(GetSpinnerFrame(), aRect);
    DrawLoadingSprite(880.0f, 630.0f, kSpinnerImage, aRect, 2.0f, -1.5f, kOverlayGrey, 0, 0);

    DrawLoadingSprite(480.0f, 360.0f, kFadeImage, kFadeRect, 2080.0f, 720.0f, uint32_t(GetFadeAlpha()) << 24, 1, 1);
}
