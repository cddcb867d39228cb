/*
 * Runs the warning pop-ups. For the command warnings, Show starts the fade, Update draws the
 * current picture and then advances the fade, and Hide ends the showing. The warnings share a busy
 * hook behind a lock and a per-thread drawing mode, which picks the draw interface or the sprite
 * batch for a box. Visible texts go through one helper that measures the line and places box and
 * glyphs from that size. The factory owns the objects and lends out plain pointers.
 */
#include "ui/framework/popups/Warnings.h"

#include "engine/render/frame/draw/SpriteBatch.h"
#include "game/data/database/TextTable.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "engine/foundation/resources/FontIds.h"

#include <mutex>

namespace ErrorViewer
{
namespace
{
std::mutex s_BusyHookLock; // guards s_BusyHook: installed by the main thread, called from either thread
WarningBusyHook s_BusyHook;

constexpr uint32_t kBlankTexture = 0x10000u; // the plain white texture

// Puts an opacity into the top byte of a colour and leaves the other 24 bits zero, so a caller can
// OR its RGB in.
uint32_t AlphaByte(float fAlpha)
{
    const float f = fAlpha < 0.0f ? 0.0f : (fAlpha > 1.0f ? 1.0f : fAlpha);
    // The product is cut, not rounded: 0.5 gives 127.5, then 127, so 0x7F000000. The clamp above
    // keeps the number within 0..255; a larger one would lose its high bits in the shift.
    return uint32_t(int32_t(f * 255.0f)) << 24;
}

// The text's box: in menu mode a plain patch centred on (half the menu width, 30) through the draw
// interface; in loader mode through the sprite batch around the loading screen's centre.
void DrawWarningBox(float fTextWidth, float fTextHeight, float fOpacity)
{
    const uint32_t nColour = WarningBoxColour(fOpacity);
    if (CBaseWarning::IsMenuMode())
    {
        // The plain patch: the blank texture stretched over the box.
        static constexpr float kWholeUv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        // The margins are split evenly by the centring below: a text of 200 by 20 gets a box of
        // 250 by 28, whose top is 30 - 14 = 16.
        const float fBoxW = fTextWidth + 50.0f, fBoxH = fTextHeight + 8.0f;
        GetDrawInterface().DrawQuad(CEIHM_DrawInterface::kDesignWidth * 0.5f - fBoxW * 0.5f, kWarningTop - fBoxH * 0.5f,
                                    fBoxW, fBoxH, kWholeUv, kBlankTexture, nColour);
        return;
    }
    CSpriteBatch* pBatch = GetSpriteBatch();
    if (!pBatch)
        return;
    const SSpriteRecord& patch = GetMenuSprite(0);
    // A patch with no width counts as 1 wide, which keeps the division below from dividing by
    // zero.
    const float fPatchWidth = GetSpriteWidth(patch) > 0.0f ? GetSpriteWidth(patch) : 1.0f;
    const float fScaledWidth = fTextWidth / fPatchWidth;
    pBatch->DrawSprite(kLoaderCentreX - fScaledWidth * 0.5f, kWarningTop, patch, fScaledWidth + 50.0f,
                       fTextHeight + 8.0f, nColour, 0.0f, true, 0);
}

// Which of the box and the text a warning draws in each mode.
enum class EWarningLayout
{
    e_TextOnBox,    // the box in both modes, the text over it in menu mode only (the text warning)
    e_LoaderBoxed,  // the text in both modes, on a box in loader mode only (the load warning)
};

// The text centred on the line of the box.
void DrawWarningText(float x, const GlyphCode* pText, float fOpacity, EWarningLayout eLayout)
{
    float w = 0.0f, h = 0.0f;
    CEIHM_DrawInterface::MeasureText(pText, kDefaultFontId, kWarningFontSize, &w, &h);
    const bool bMenuMode = CBaseWarning::IsMenuMode();
    // The box goes first so that the text lands on top of it. The text warning in loader mode
    // passes this test and fails the next, so it leaves a box without text.
    if (eLayout == EWarningLayout::e_TextOnBox || !bMenuMode)
        DrawWarningBox(w, h, fOpacity);
    if (eLayout == EWarningLayout::e_LoaderBoxed || bMenuMode)
        GetDrawInterface().DrawText(x - w * 0.5f, kWarningTop - (h * 0.5f + 4.0f), pText, kDefaultFontId,
                                    kWarningFontSize, WarningTextColour(fOpacity), 0.0f, 0xFF000000u);
}

// Copies at most kWarningTextCapacity - 1 glyphs and always writes the end mark, so a null text
// gives an empty one. The destination must hold kWarningTextCapacity glyphs, since no size is
// passed. Returns the length without the end mark.
size_t CopyGlyphs(GlyphCode* pDest, const GlyphCode* pText)
{
    size_t n = 0;
    if (pText)
        for (; n + 1 < size_t(kWarningTextCapacity) && pText[n] != kGlyphEnd; ++n)
            pDest[n] = pText[n];
    pDest[n] = kGlyphEnd;
    return n;
}
} // namespace

// Each thread has its own copy, starting in menu mode. A thread that draws the loading screen must
// call SetMenuMode(false) itself; a call on another thread does not reach it.
thread_local bool CBaseWarning::s_bMenuMode = true;

uint32_t WarningTextColour(float fOpacity) { return AlphaByte(fOpacity) | kWarningTextColour; }
// The box is fainter than its text at the same opacity: at 1 the alpha is 0.65 * 255 = 165.75, cut
// to 165. The RGB stays zero, which makes the box black.
uint32_t WarningBoxColour(float fOpacity) { return AlphaByte(fOpacity * 0.65f); }

void CBaseWarning::SetBusyHook(WarningBusyHook hook)
{
    std::lock_guard<std::mutex> lock(s_BusyHookLock);
    s_BusyHook = std::move(hook);
}

void CBaseWarning::SetBusy(bool bSet)
{
    // The hook runs with the lock held, so it cannot be replaced halfway through a call. For the
    // same reason it must not call SetBusy or SetBusyHook, as std::mutex cannot be locked twice by
    // one thread.
    std::lock_guard<std::mutex> lock(s_BusyHookLock);
    if (s_BusyHook)
        s_BusyHook(kWarningBusyFlag, bSet);
}

// ---------------------------------------------------------------------------------------------------
// Command warnings
// ---------------------------------------------------------------------------------------------------
bool CCommandWarning::Show()
{
    StartFadeIn();
    m_bShown = true;
    return true;
}

int32_t CCommandWarning::Update(float fDt)
{
    // Drawn before the fade moves on, so the picture uses the opacity the last update left. Draw
    // is virtual, which lets a warning add a picture without its own Update.
    Draw();
    // Going idle is only reported here; m_bShown stays set until Hide, which for the save and load
    // warnings also clears the busy flag.
    return CFadeCommandStateMachine::Update(fDt) == e_Idle ? 1 : 0;
}

CWarningSaveInProgress::CWarningSaveInProgress()
{
    SSwayIcon::Init(&m_Icon, kIconX, kIconY, kIconScale, kIconScale, kIconTexture, kIconBlend);
}

bool CWarningSaveInProgress::Show()
{
    SetBusy(true);
    return CCommandWarning::Show();
}

void CWarningSaveInProgress::Hide()
{
    SetBusy(false);
    CBaseWarning::Hide();
}

int32_t CWarningSaveInProgress::Update(float fDt)
{
    Draw();
    // The sway needs a step of its own, which is why the base Update is not used here. It moves
    // after the draw, like the fade.
    SSwayIcon::Update(&m_Icon, fDt);
    return CFadeCommandStateMachine::Update(fDt) == e_Idle ? 1 : 0;
}

void CWarningSaveInProgress::Draw()
{
    const float fOpacity = GetOpacity();
    // Called in menu mode too, with the visible argument false.
    SSwayIcon::Draw(&m_Icon, fOpacity > 0.0f && !IsMenuMode(), fOpacity);
}

bool CWarningHomeButtonDisabled::Show()
{
    StartFadeIn();
    m_bShown = true;
    return true;
}

int32_t CWarningHomeButtonDisabled::Update(float fDt)
{
    // No Draw call here: this warning only runs its timed fade.
    return CFadeAutoStateMachine::Update(fDt) == e_Idle ? 1 : 0;
}

void CWarningCustom::SetText(const GlyphCode* pText)
{
    CopyGlyphs(m_aText, pText);
    // Points at the object's own array, so the caller may free its text after the call. After a
    // null text the pointer is set but the array is empty, hence the two tests in Draw.
    m_pText = m_aText;
}

void CWarningCustom::Draw()
{
    if (m_pText && m_pText[0] != kGlyphEnd)
        DrawWarningText(CEIHM_DrawInterface::kDesignWidth * 0.5f, m_pText, GetOpacity(), EWarningLayout::e_TextOnBox);
}

bool CWarningLoadInProgress::Show()
{
    SetBusy(true);
    return CCommandWarning::Show();
}

void CWarningLoadInProgress::Hide()
{
    SetBusy(false);
    CBaseWarning::Hide();
}

void CWarningLoadInProgress::Draw()
{
    // Looked up on each draw and not kept. With a missing or empty text the box is left out as
    // well.
    const GlyphCode* pText = CTextTable::GetText(int32_t(kLoadInProgressText));
    if (pText && pText[0] != kGlyphEnd)
        DrawWarningText(kLoaderCentreX, pText, GetOpacity(), EWarningLayout::e_LoaderBoxed);
}

void CWarningAudioChat::SetText(const GlyphCode* pText) { CopyGlyphs(m_aText, pText); }

int32_t CWarningAudioChat::Update(float fDt)
{
    Draw();
    // At most one pulse is counted per update, and the rest carries over: a step of 0.7 from zero
    // counts one and leaves 0.4, so the next update counts another.
    if ((m_fPulseTime += fDt) > kPulsePeriod)
    {
        ++m_nPulseCount;
        m_fPulseTime -= kPulsePeriod;
    }
    return CFadeCommandStateMachine::Update(fDt) == e_Idle ? 1 : 0;
}

void CWarningAudioChat::Draw()
{
    // Measured only: the voice chat's picture is the HUD's.
    float w = 0.0f, h = 0.0f;
    CEIHM_DrawInterface::MeasureText(m_aText, kDefaultFontId, kWarningFontSize, &w, &h);
}

// ---------------------------------------------------------------------------------------------------
// Factory
// ---------------------------------------------------------------------------------------------------
void CWarningFactory::Create()
{
    // Assigning to a slot destroys the warning it held, so pointers taken from Get before a second
    // Create are no longer valid.
    m_apWarnings[e_WarningStorageFull] = std::make_unique<CWarningStorageFull>();
    m_apWarnings[e_WarningSaveInProgress] = std::make_unique<CWarningSaveInProgress>();
    m_apWarnings[e_WarningHomeButtonDisabled] = std::make_unique<CWarningHomeButtonDisabled>();
    m_apWarnings[e_WarningCustom] = std::make_unique<CWarningCustom>();
    m_apWarnings[e_WarningAutoPowerDown] = std::make_unique<CWarningAutoPowerDown>();
    m_apWarnings[e_WarningPlayerOneDisconnection] = std::make_unique<CWarningPlayerOneDisconnection>();
    // The same class as the slot before, but a separate object, so the two pads' warnings fade
    // independently.
    m_apWarnings[e_WarningPlayerTwoDisconnection] = std::make_unique<CWarningPlayerOneDisconnection>();
    m_apWarnings[e_WarningPlayerOneNoBattery] = std::make_unique<CWarningPlayerNoBattery>();
    m_apWarnings[e_WarningPlayerTwoNoBattery] = std::make_unique<CWarningPlayerNoBattery>();
    m_apWarnings[e_WarningCorruptedSave] = std::make_unique<CWarningCorruptedSave>();
    m_apWarnings[e_WarningDeleteSave] = std::make_unique<CWarningDeleteSave>();
    m_apWarnings[e_WarningLoadInProgress] = std::make_unique<CWarningLoadInProgress>();
    m_apWarnings[e_WarningAudioChat] = std::make_unique<CWarningAudioChat>();
}

// Null for an index out of range, and for a valid one until Create has run. The factory keeps
// ownership.
CBaseWarning* CWarningFactory::Get(int32_t nKind) const
{
    return nKind >= 0 && nKind < e_WarningKindCount ? m_apWarnings[nKind].get() : nullptr;
}

} // namespace ErrorViewer
