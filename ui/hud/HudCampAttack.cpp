/*
 * Shows an attack on the camp in phases: a countdown, the attack, a result banner, then nothing.
 * The entry points store a phase and its end time, Update speaks the narrator's timed lines and
 * drops the phase once its end has passed, and DrawMain draws the phase that is left. Time comes
 * from the shell's hook or, without it, from a sum of frame times, so end times must be given on
 * that same clock. Drawing an attack also stores the camp's share, from which EndAttack later
 * picks its line.
 */
#include "ui/hud/HudCampAttack.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/text/ZorvFont.h"
#include "game/data/database/TextTable.h"
#include "game/entities/session/MainGameValues.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/MenuList.h"
#include "engine/foundation/resources/FontIds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace
{
CHUDCampAttack::SShellHooks s_CampAttackHooks; // main thread
double s_dCampAttackClock = 0.0;               // the menus' own time, without a game clock

constexpr int32_t kCampLineCapacity = 128; // glyphs of a text with its time
constexpr float kCampCentreX = 960.0f;
constexpr float kCountdownTitleY = 30.0f;
constexpr float kCountdownTimeY = 60.0f;
constexpr float kAttackTimeY = 151.0f;
constexpr float kIconX = 737.5f, kCampIconY = 51.0f, kEmitterIconY = 101.0f, kIconSize = 45.0f;
constexpr float kEmitterTextY = kEmitterIconY + kIconSize * 0.5f;
constexpr float kBannerSize = 38.0f;
constexpr float kBannerY = 540.0f;
constexpr uint32_t kBannerColour = 0x6E6222u;
constexpr float kBannerSwitchK = 5.0f; // the second text shows from this k on

// The shadow goes first so that the text lies over it; the mask keeps only the alpha, so
// 0xB9808080 casts 0xB9000000.
void DrawCampText(float x, float y, const GlyphCode* pText, uint32_t nFont, float fSize, uint32_t nColour)
{
    CEIHM_DrawInterface& draw = GetDrawInterface();
    // The shadow: black with the text's alpha, one unit lower right.
    draw.DrawTextCentred(x + 1.0f, y + 1.0f, pText, nFont, fSize, nColour & CHUDCampAttack::kShadowColour, 0.0f, 0u);
    draw.DrawTextCentred(x, y, pText, nFont, fSize, nColour, 0.0f, 0u);
}
} // namespace

CHUDCampAttack::SShellHooks CHUDCampAttack::SetShellHooks(const SShellHooks& hooks)
{
    return std::exchange(s_CampAttackHooks, hooks);
}

CHUDCampAttack::CHUDCampAttack() = default;

CHUDCampAttack* CHUDCampAttack::Get()
{
    return FindMenu<CHUDCampAttack>(kMenuIndex);
}

double CHUDCampAttack::Now() const
{
    return s_CampAttackHooks.pfnNow ? s_CampAttackHooks.pfnNow() : s_dCampAttackClock;
}

void CHUDCampAttack::StartCountdown(double dEndTime)
{
    m_dEndTime = dEndTime;
    m_nPhase = e_PhaseCountdown;
    m_bHalfLinePlayed = false;
}

void CHUDCampAttack::StartAttack(double dEndTime)
{
    m_dEndTime = dEndTime;
    m_nPhase = e_PhaseAttack;
    // The length is fixed here because the half and quarter marks in Update are fractions of it:
    // an end 600 seconds away puts them at 300 and 150 seconds left.
    m_dDuration = dEndTime - Now();
    m_bHalfLinePlayed = false;
    m_bQuarterLinePlayed = false;
    PlayNarratorLine(kLineStart);
    PlayMenuSound(kSoundAttackStart);
}

void CHUDCampAttack::EndAttack(int32_t nResult)
{
    if (nResult < 1 || nResult > kResultVictory)
    {
        LogPrintf("CHUDCampAttack: attack result %d refused (1, 2 or 3)\n", nResult);
        return;
    }
    m_nPhase = e_PhaseResult;
    m_nResult = nResult;
    m_dEndTime = Now() + kBannerSeconds;
    PlayMenuSound(kSoundAttackEnd);
    if (nResult == kResultVictory)
    {
        PlayMenuSound(kSoundVictory);
        // m_fCampRatio is the share of the last attack frame drawn, or one set through
        // SetCampRatio; at 0, or at its initial -1, a victory speaks no line.
        if (m_fCampRatio >= 0.75f)
            PlayNarratorLine(kLineVictoryGood);
        else if (m_fCampRatio >= 0.25f)
            PlayNarratorLine(kLineVictoryMedium);
        else if (m_fCampRatio > 0.0f)
            PlayNarratorLine(kLineVictoryLow);
    }
    else
    {
        PlayMenuSound(kSoundDefeat);
        // A share of 0 already means camp life at one half or less, and picks the camp's line;
        // above that the emitter's line is spoken.
        PlayNarratorLine(m_fCampRatio <= 0.0f ? kLineDefeatCamp : kLineDefeatEmitter);
    }
    PlayMenuSound(kSoundBannerEnd);
}

bool CHUDCampAttack::MakeVoicePath(const char* pKey, char* pPath, int32_t nCapacity)
{
    if (!pKey || !pPath || nCapacity <= 0 || std::strchr(pKey, '/') || std::strchr(pKey, '\\') ||
        std::strstr(pKey, ".."))
        return false;
    const int n = std::snprintf(pPath, size_t(nCapacity), "Voices/%s.ogg", pKey);
    // snprintf returns the length it needed, so a value at or above the capacity means a cut path;
    // it is emptied so that no half name is left behind.
    if (n < 0 || n >= nCapacity)
    {
        pPath[0] = 0;
        return false;
    }
    return true;
}

bool CHUDCampAttack::PlayNarratorLine(int32_t nLine)
{
    if (nLine < 0 || nLine >= int32_t(std::size(kLineSuffixes)))
        return false;
    int32_t nDigit = s_CampAttackHooks.pfnRandomDigit ? s_CampAttackHooks.pfnRandomDigit() : 1;
    nDigit = std::clamp(nDigit, 1, 3);
    char szKey[kKeyCapacity];
    std::snprintf(szKey, sizeof(szKey), "%s%s%d", kLinePrefix, kLineSuffixes[nLine], nDigit);
    char szPath[kKeyCapacity + 16];
    if (!MakeVoicePath(szKey, szPath, int32_t(sizeof(szPath))))
    {
        LogPrintf("CHUDCampAttack: voice key \"%s\" refused\n", szKey);
        return false;
    }
    if (s_CampAttackHooks.pfnPlayVoice)
        s_CampAttackHooks.pfnPlayVoice(szPath);
    return true;
}

float CHUDCampAttack::CampShare(float fCampRatio)
{
    if (!std::isfinite(fCampRatio))
        return 0.0f;
    // A life of 0.65 gives a share of about 0.3, where the bar's colour changes; at 0.5 or less
    // the bar is empty.
    return std::clamp((fCampRatio - 0.5f) * 2.0f, 0.0f, 1.0f);
}

int32_t CHUDCampAttack::EmitterStateText(float r)
{
    // The limits are exclusive, so exactly 0.5 falls to state 2; a NaN fails every comparison and
    // ends in state 0.
    if (r > 0.99f)
        return kTextEmitterStates[5];
    if (r > 0.75f)
        return kTextEmitterStates[4];
    if (r > 0.5f)
        return kTextEmitterStates[3];
    if (r > 0.25f)
        return kTextEmitterStates[2];
    if (r > 0.0f)
        return kTextEmitterStates[1];
    return kTextEmitterStates[0];
}

void CHUDCampAttack::FormatTimeLeft(double dSecondsLeft, char* pOut, int32_t nCapacity)
{
    // Limited as a double before the cast, since converting a value too large for int64_t is
    // undefined. Fractions are cut: 125.9 gives 02:05, while NaN and infinity give 00:00.
    const int64_t nSeconds = std::isfinite(dSecondsLeft) && dSecondsLeft > 0.0
                                 ? int64_t(std::min(dSecondsLeft, 5999.0))
                                 : 0; // 99:59 at most
    std::snprintf(pOut, size_t(nCapacity), " %02d:%02d", int(nSeconds / 60), int(nSeconds % 60));
}

void CHUDCampAttack::Open()
{
    CGameMenu::Open();
    // Shown at once: no opening transition.
    m_eState = e_MenuState_Open;
    m_fTime = 0.0f;
}

void CHUDCampAttack::Update(float dt)
{
    CGameMenu::Update(dt);
    s_dCampAttackClock += dt;
    if (m_pMenuList && m_pMenuList->IsMenuInStack(kQuestTrackerIndex))
        if (const CEIHM_Menu* pTracker = m_pMenuList->GetMenu(kQuestTrackerIndex))
            m_nLayer = pTracker->GetLayer();
    const double dNow = Now();
    if (m_nPhase == e_PhaseAttack)
    {
        const double dLeft = m_dEndTime - dNow;
        // The flags let each line play once per attack; a long frame that passes both marks plays
        // both, the half first.
        if (dLeft < m_dDuration * 0.5 && !m_bHalfLinePlayed)
        {
            m_bHalfLinePlayed = true;
            PlayNarratorLine(kLineHalf);
        }
        if (dLeft < m_dDuration * 0.25 && !m_bQuarterLinePlayed)
        {
            m_bQuarterLinePlayed = true;
            PlayNarratorLine(kLineLastQuarter);
        }
    }
    // Applies to every phase, so an attack whose time runs out before EndAttack is called ends
    // without a banner.
    if (m_nPhase != e_PhaseNone && dNow > m_dEndTime)
        m_nPhase = e_PhaseNone;
}

void CHUDCampAttack::DrawTimeLeft(float y, double dSecondsLeft, uint32_t nColour) const
{
    GlyphCode aLine[kCampLineCapacity];
    int32_t n = 0;
    // Stops at 127 glyphs, which leaves ToGlyphs at least one slot; without a text the time stands
    // alone on the line.
    for (const GlyphCode* p = CTextTable::GetText(kTextTimeLeft); p && *p && n + 1 < kCampLineCapacity; ++p)
        aLine[n++] = *p;
    char szTime[32];
    FormatTimeLeft(dSecondsLeft, szTime, int32_t(sizeof(szTime)));
    CZorvFont::ToGlyphs(szTime, aLine + n, size_t(kCampLineCapacity - n));
    aLine[kCampLineCapacity - 1] = 0;
    DrawCampText(kCampCentreX, y, aLine, kDefaultFontId, kTextSize, nColour);
}

void CHUDCampAttack::DrawAttack(double dNow)
{
    SCampState camp;
    if (s_CampAttackHooks.pfnGetCampState)
        s_CampAttackHooks.pfnGetCampState(camp);
    const float s = CampShare(camp.fCampRatio);
    m_fCampRatio = s;
    const uint32_t t = s < kLowCampShare ? kAlertColour : kAttackColour;
    CEIHM_DrawInterface& draw = GetDrawInterface();
    static constexpr float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    draw.DrawQuad(kIconX, kCampIconY, kIconSize, kIconSize, kWhole, kCampIcon, t);
    draw.DrawQuad(kBarX, kBarY, kBarWidth, kBarHeight, kWhole, kBlankTexture, kBarBackColour);
    // The inset comes off both ends before the scaling, so a full share is 292 wide and a half one
    // 146.
    draw.DrawQuad(kBarX + kFillInset, kBarY + kFillInset, (kBarWidth - 2.0f * kFillInset) * s, kFillHeight, kWhole,
                  kBlankTexture, t);
    draw.DrawQuad(kIconX, kEmitterIconY, kIconSize, kIconSize, kWhole, kEmitterIcon, t);
    const int32_t nState = EmitterStateText(camp.fEmitterRatio);
    // State 1 covers ratios above 0 up to 0.25 and is the only one in the alert colour; state 0
    // keeps the normal one.
    DrawCampText(kCampCentreX, kEmitterTextY, CTextTable::GetText(nState), kDefaultFontId, kTextSize,
                 nState == kTextEmitterStates[1] ? kAlertColour : kAttackColour);
    DrawTimeLeft(kAttackTimeY, m_dEndTime - dNow, kAttackColour);
}

void CHUDCampAttack::DrawMain()
{
    CGameMenu::DrawMain();
    if (MainGameGetState() != IMainGameValues::e_StatePlay || (m_pMenuList && m_pMenuList->IsAnyOpenMenuBlocking()))
        return;
    const double dNow = Now();
    switch (m_nPhase)
    {
    case e_PhaseCountdown:
        DrawCampText(kCampCentreX, kCountdownTitleY, CTextTable::GetText(kTextAttackComing), kDefaultFontId, kTextSize,
                     kCountdownColour);
        DrawTimeLeft(kCountdownTimeY, m_dEndTime - dNow, kCountdownColour);
        break;
    case e_PhaseAttack:
        DrawAttack(dNow);
        break;
    case e_PhaseResult:
    {
        const double dLeft = m_dEndTime - dNow;
        // With 10.75 seconds left k starts at 0.25, so the second text comes 4.75 seconds in, with
        // 6 seconds left. The fade e stays at 1 until the last second, then falls to 0.
        const float k = float(11.0 - dLeft);
        const float e = std::clamp(float(dLeft), 0.0f, 1.0f);
        const int32_t* pTexts = kTextResults[std::clamp(m_nResult, 1, 3) - 1];
        DrawCampText(kCampCentreX, kBannerY, CTextTable::GetText(pTexts[k < kBannerSwitchK ? 0 : 1]), kLargeFontId,
                     kBannerSize, FadeColour(kBannerColour, e));
        break;
    }
    default:
        break;
    }
}
