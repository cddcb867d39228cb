// The start-up logos.
#include "game/fx/screen/LogoSequence.h"

#include "engine/foundation/input/PaddleManager.h"
#include "game/fx/screen/LoadingOverlay.h"
#include "game/levels/level/GameSounds.h"

#include <atomic>
#include <cmath>

namespace
{
CLogoSequence* s_pLogoSequence = nullptr;      // set by the main game at start-up, read by the loading thread
std::atomic<bool> s_abSkipLatch[3] = {};        // per stage, never cleared by the game
constexpr uint32_t kLogoWhite = 0x00FFFFFFu;
constexpr uint32_t kLogoBlack = 0x00000000u;
constexpr uint32_t kLogoGrey = 0xFF808080u;     // the pictures' own colours

// EaseInOutLerp of time left over duration: 1 at a phase's start, 0 at its end.
float LogoEased(float fTimeLeft, float fDuration)
{
    float t = fDuration > 0.0f ? fTimeLeft / fDuration : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return t <= 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
}

uint32_t LogoOverlay(uint32_t nRgb, float fFade)
{
    const float f = std::trunc(fFade * 255.0f);
    const uint32_t a = f <= 0.0f ? 0u : (f >= 255.0f ? 255u : uint32_t(f));
    return (a << 24) | nRgb;
}

} // namespace

CLogoSequence::CLogoSequence()
{
    s_pLogoSequence = this;
}

CLogoSequence::~CLogoSequence()
{
    if (s_pLogoSequence == this)
        s_pLogoSequence = nullptr;
}

CLogoSequence* CLogoSequence::Get()
{
    return s_pLogoSequence;
}

bool CLogoSequence::IsSkipLatched(int32_t nStage)
{
    return nStage >= 0 && nStage < 3 && s_abSkipLatch[nStage].load();
}

void CLogoSequence::ClearSkipLatches()
{
    for (std::atomic<bool>& b : s_abSkipLatch)
        b.store(false);
}

bool CLogoSequence::IsSkipHeld()
{
    const CPaddleManager* pPads = CPaddleManager::Get();
    if (!pPads)
        return false;
    // The loading thread asks while the main thread may apply the controls: under the manager's lock.
    std::lock_guard<std::mutex> lock(pPads->GetLock());
    // A player whose paddle has no skip goal (no bindings read yet, or none for it) is not holding it: asking
    // the paddle for an unknown goal would pop a message box from the loading thread.
    for (int32_t n = 0; n < pPads->GetNumberOfPlayers(); ++n)
        if (pPads->HasGoal(n, kSkipAction) && (pPads->IsPressed(n, kSkipAction) || pPads->IsJustPressed(n, kSkipAction)))
            return true;
    return false;
}

int32_t CLogoSequence::GetAnimationFrame() const
{
    const int32_t n = static_cast<int32_t>(std::trunc(m_fPhase * 16.0f));
    return n >= 0 && n < 16 ? n : 0;
}

bool CLogoSequence::Update(float fSeconds, bool bLoadDone)
{
    if (bLoadDone)
        m_bLoadFinished = 1;
    return Step(fSeconds);
}

void CLogoSequence::PlayReveal(int32_t nSound)
{
    // The sounds play over the load (the loading thread keeps the sound manager running). Each plays once:
    // a looping reveal would carry on into the game. The plain sounds halve their volume: 2 plays it full.
    ++m_nSoundsPlayed;
    PlaySoundWithSetting(nSound, 2.0f, 0.0f, 1.0f, 0.0f);
}

bool CLogoSequence::StepLogo(float fTick, bool bSecond)
{
    const uint32_t nInColour = bSecond ? kLogoWhite : kLogoBlack;
    const uint32_t nOutColour = bSecond ? kLogoBlack : kLogoWhite;
    const int32_t* pSounds = bSecond ? kSecondLogoSounds : kFirstLogoSounds;
    m_fTimeLeft -= fTick;
    const bool bEnded = m_fTimeLeft < 0.0f;
    switch (m_nState)
    {
    case e_FadeIn:
        if (!bEnded)
        {
            m_fFade = LogoEased(m_fTimeLeft, m_fDuration);
            m_nOverlayColour = LogoOverlay(nInColour, m_fFade);
            break;
        }
        m_fDuration = m_fTimeLeft = kHoldTime;
        m_fFade = 0.0f;
        m_nOverlayColour = LogoOverlay(nInColour, 0.0f);
        m_nState = e_Hold;
        break;
    case e_Hold:
        if (!bEnded)
            break;
        PlayReveal(pSounds[0]);
        m_fDuration = m_fTimeLeft = kFirstRevealTime;
        m_nSprite = (bSecond ? kSecondLogoImage : kFirstLogoImage) + 1;
        m_nState = e_Reveal;
        break;
    case e_Reveal:
        if (!bEnded)
            break;
        if (m_nStep == 0)
        {
            m_nStep = 1;
            PlayReveal(pSounds[1]);
            m_fDuration = m_fTimeLeft = kSecondRevealTime;
            break;
        }
        m_fDuration = m_fTimeLeft = kLogoFadeTime;
        m_nState = e_FadeOut;
        break;
    case e_FadeOut:
        if (!bEnded)
        {
            m_fFade = 1.0f - LogoEased(m_fTimeLeft, m_fDuration);
            m_nOverlayColour = LogoOverlay(nOutColour, m_fFade);
            break;
        }
        m_fFade = 1.0f;
        m_nOverlayColour = LogoOverlay(nOutColour, 1.0f);
        m_fDuration = m_fTimeLeft = kLogoFadeTime;
        m_nStage = bSecond ? e_LoadingAnimation : e_SecondLogo;
        m_nSprite = bSecond ? m_nSprite : kSecondLogoImage;
        m_nStep = 0;
        m_nState = e_FadeIn;
        break;
    default:
        break;
    }
    return true; // both logos always show
}

bool CLogoSequence::Step(float fSeconds)
{
    if (m_nStage < e_FirstLogo || m_nStage > e_LoadingAnimation)
        return false;
    std::atomic<bool>& latch = s_abSkipLatch[m_nStage];
    if (!latch.load() && IsSkipHeld())
        latch.store(true);
    const float fTick = latch.load() ? kSkipSpeed * fSeconds : fSeconds;
    if (m_nStage != e_LoadingAnimation)
        return StepLogo(fTick, m_nStage == e_SecondLogo);

    m_fPhase += fSeconds * 2.0f;
    m_fPhase = std::isfinite(m_fPhase) && m_fPhase >= 0.0f ? m_fPhase - std::floor(m_fPhase) : 0.0f;
    switch (m_nState)
    {
    case e_FadeIn:
        m_fTimeLeft -= fTick;
        if (!(m_fTimeLeft < 0.0f))
        {
            m_fFade = LogoEased(m_fTimeLeft, m_fDuration);
            m_nOverlayColour = LogoOverlay(kLogoBlack, m_fFade);
            return true;
        }
        m_fFade = 0.0f;
        m_nOverlayColour = LogoOverlay(kLogoBlack, 0.0f);
        m_fTimeLeft = m_fDuration = 0.0f;
        m_nState = e_Hold;
        return true;
    case e_Hold: // waiting for the load, never sped up
        m_fTimeLeft -= fSeconds;
        if (m_bLoadFinished && m_fTimeLeft < 0.0f)
        {
            m_fDuration = m_fTimeLeft = 1.0f;
            m_nState = e_FadeOut;
        }
        return true;
    case e_FadeOut:
        m_fTimeLeft -= fTick;
        if (m_fTimeLeft < 0.0f)
        {
            m_nState = e_Finished;
            m_fTimeLeft = m_fDuration = 0.0f;
        }
        return false;
    default:
        return false;
    }
}

void CLogoSequence::Draw()
{
    if (m_nState == e_Finished)
        return;
    if (m_nStage == e_LoadingAnimation)
    {
        float aRect[4];
        LoadingSheetFrame(GetAnimationFrame(), aRect);
        DrawLoadingSprite(860.0f, 620.0f, kAnimationImage, aRect, 1.5f, -1.5f, kLogoGrey, 0, 5);
    }
    else
    {
        DrawLoadingSprite(480.0f, 360.0f, GetShownImage(), nullptr, 1.0f, -1.0f, kLogoGrey, 0, 1);
    }
    DrawLoadingSprite(480.0f, 360.0f, kFadeImage, nullptr, 1280.0f, 720.0f, m_nOverlayColour, 1, 1);
}
