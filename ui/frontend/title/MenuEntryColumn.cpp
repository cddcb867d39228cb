/*
 * Holds a screen's entries in a fixed array, turns one frame of pad and mouse input into a chosen
 * code, and draws the entries. Callers address entries by code, and a setter given an unknown code
 * does nothing. The highlight is kept as a code, not an index: ReadInput moves it through Step and
 * EntryAt, while Draw and GetWindow compare it with each entry to decide what is lit. Panel
 * windows are picked during drawing, so the const Draw writes to the mutable array.
 */
#include "ui/frontend/title/MenuEntryColumn.h"

#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/ListNavigation.h"
#include "ui/framework/menus/MenuCodes.h"
#include "engine/foundation/resources/FontIds.h"

namespace
{
constexpr float kIconScale = 0.546875f; // for an icon whose size the sprite table does not know
} // namespace

// Codes are not checked for duplicates. Find returns the first match, so the setters could not
// reach a second entry with the same code.
bool CMenuEntryColumn::Add(float x, float y, float fWidth, float fHeight, int32_t nCode, int32_t nIcon, int32_t nIconLit)
{
    if (m_nCount >= kMaxEntries)
        return false;
    SEntry& e = m_aEntries[m_nCount++];
    e = SEntry();
    e.x = x;
    e.y = y;
    e.fWidth = fWidth;
    e.fHeight = fHeight;
    e.nCode = nCode;
    e.nIcon = nIcon;
    e.nIconLit = nIconLit;
    // The look follows the column's mode at this moment. A later SetStartButtons rewrites it for
    // the entries already present, including a look given through SetLook, so individual looks
    // have to be set after it.
    e.eLook = m_bStartButtons ? e_Look_Start : e_Look_Box;
    return true;
}

CMenuEntryColumn::SEntry* CMenuEntryColumn::Find(int32_t nCode)
{
    for (int32_t n = 0; n < m_nCount; ++n)
        if (m_aEntries[n].nCode == nCode)
            return &m_aEntries[n];
    return nullptr;
}

const CMenuEntryColumn::SEntry* CMenuEntryColumn::Find(int32_t nCode) const
{
    return const_cast<CMenuEntryColumn*>(this)->Find(nCode);
}

void CMenuEntryColumn::SetCaption(int32_t nCode, const GlyphCode* pText)
{
    if (SEntry* e = Find(nCode))
        CopyCaption(e->aCaption, kCaptionCapacity, pText);
}

void CMenuEntryColumn::SetLook(int32_t nCode, ELook eLook)
{
    if (SEntry* e = Find(nCode))
        e->eLook = eLook;
}

void CMenuEntryColumn::SetShown(int32_t nCode, bool bShown)
{
    if (SEntry* e = Find(nCode))
        e->bShown = bShown;
}

void CMenuEntryColumn::SetEnabled(int32_t nCode, bool bEnabled)
{
    if (SEntry* e = Find(nCode))
        e->bEnabled = bEnabled;
}

void CMenuEntryColumn::SetClickSound(int32_t nCode, int32_t nSound)
{
    if (SEntry* e = Find(nCode))
        e->nClickSound = nSound;
}

bool CMenuEntryColumn::IsSelectable(int32_t nCode) const
{
    const SEntry* e = Find(nCode);
    return e && e->bShown && e->bEnabled;
}

// The loop stops as soon as a highlight is found. With no shown and enabled entry the highlight
// stays kNone.
void CMenuEntryColumn::HighlightFirst()
{
    m_nHighlight = kNone;
    for (int32_t n = 0; n < m_nCount && m_nHighlight == kNone; ++n)
        if (m_aEntries[n].bShown && m_aEntries[n].bEnabled)
            m_nHighlight = m_aEntries[n].nCode;
}

// The box is half-open: x = 100 with width 200 takes 100 up to but not including 300, so two
// touching boxes never both match. Where boxes overlap, the entry added first wins.
int32_t CMenuEntryColumn::EntryAt(float fX, float fY) const
{
    for (int32_t n = 0; n < m_nCount; ++n)
    {
        const SEntry& e = m_aEntries[n];
        if (e.bShown && e.bEnabled && fX >= e.x && fX < e.x + e.fWidth && fY >= e.y && fY < e.y + e.fHeight)
            return e.nCode;
    }
    return kNone;
}

// The next selectable entry from the entry nFrom (+1 down, -1 up), wrapping round; nFrom itself when no
// other entry can be chosen.
int32_t CMenuEntryColumn::Step(int32_t nFrom, int32_t nStep) const
{
    int32_t nAt = -1;
    for (int32_t n = 0; n < m_nCount; ++n)
        if (m_aEntries[n].nCode == nFrom)
            nAt = n;
    // A highlight that matches no entry starts just outside the column: at -1 for a step down, or
    // at 4 in a column of four for a step up, so the move enters from the matching end.
    if (nAt < 0)
        nAt = nStep > 0 ? -1 : m_nCount;
    // The predicate must agree with IsSelectable and EntryAt, or the pad could rest on an entry
    // that cannot be confirmed.
    const int32_t nNext = ListNavigation::NextChoosable(
        nAt, nStep, m_nCount, [this](int32_t n) { return m_aEntries[n].bShown && m_aEntries[n].bEnabled; }, -1);
    return nNext >= 0 ? m_aEntries[nNext].nCode : nFrom;
}

// Back is tested before anything else, so it wins over a move, confirm or click in the same frame
// and leaves the highlight alone. An empty column reports nothing, not even back.
int32_t CMenuEntryColumn::ReadInput()
{
    if (m_nCount == 0)
        return kNone;
    if (CGameMenu::IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Back))
        return kMenuCodeBack;
    const int32_t nBefore = m_nHighlight;
    // The pad's step comes before the confirm test, so a confirm in the same frame takes the newly
    // highlighted entry.
    ListNavigation::StepByPad(m_nHighlight, [this](int32_t nFrom, int32_t nStep) { return Step(nFrom, nStep); });
    int32_t nChosen = kNone;
    // A confirm on a hidden or disabled highlight falls through to the mouse, so it does not
    // swallow a click made in the same frame.
    if (CGameMenu::IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Confirm) && IsSelectable(m_nHighlight))
        nChosen = m_nHighlight;
    else
        nChosen = ListNavigation::PointAt(m_nHighlight, [this](float x, float y) { return EntryAt(x, y); }, kNone);
    // Compared with the highlight at the start of the call, so one sound covers a pad or mouse
    // move, and a SetHighlight made by the screen stays silent.
    if (m_nHighlight != nBefore && IsSelectable(m_nHighlight))
        m_Voice.PlayHighlightSound(1.0f);
    if (const SEntry* e = nChosen != kNone ? Find(nChosen) : nullptr; e && e->nClickSound >= 0)
        CGameMenu::PlayMenuSound(e->nClickSound);
    return nChosen;
}

// A null pWindow only asks whether the window has been picked.
bool CMenuEntryColumn::GetWindow(int32_t nCode, SSpriteRecord* pWindow) const
{
    const SEntry* e = Find(nCode);
    if (!e || !e->bWindowPicked)
        return false;
    if (pWindow)
    {
        *pWindow = e->window;
        // The same choice of texture as in DrawWindowButton; change both together, or the reported
        // window will differ from the drawn one.
        pWindow->m_nResourceId = int32_t(nCode == m_nHighlight && e->bEnabled ? kStartWindowLitTexture
                                         : !e->bEnabled && e->eLook == e_Look_Slot ? kSlotWindowDimTexture
                                                                                   : kStartWindowTexture);
    }
    return true;
}

// A start or slot button: its window of the panel texture (the same window of the lit texture while
// highlighted, of the dim one for a disabled slot), then its caption in black: a start button's centred,
// a slot button's from kSlotCaptionX right of its left edge.
void CMenuEntryColumn::DrawWindowButton(SEntry& e, bool bLit, uint32_t nFont, float fAlpha) const
{
    // A failed pick is tried again at the next draw, and until it succeeds only the caption
    // appears. Once picked, the region is kept, so changing the entry's size later does not pick a
    // new one.
    if (!e.bWindowPicked)
        e.bWindowPicked = MakeRandomSpriteRegion(&e.window, int32_t(kStartWindowTexture), e.fWidth, e.fHeight);
    const bool bSlot = e.eLook == e_Look_Slot;
    if (e.bWindowPicked)
    {
        // Works on a copy, so the stored region keeps its own texture id while the lit or dim one
        // is swapped in.
        SSpriteRecord window = e.window;
        window.m_nResourceId = int32_t(bLit                        ? kStartWindowLitTexture
                                       : bSlot && !e.bEnabled ? kSlotWindowDimTexture
                                                              : kStartWindowTexture);
        // A disabled start button is drawn at half alpha. A disabled slot keeps the full alpha
        // because its dim texture already marks it.
        CGameMenu::DrawSpriteEx(e.x, e.y, window, e.fWidth, e.fHeight, -1, 0.0f,
                                e.bEnabled || bSlot ? fAlpha : fAlpha * 0.5f, 255, 0xFF000000u);
    }
    // The caption follows the transition alone and is not halved for a disabled entry.
    const uint32_t nColour = CGameMenu::ApplyFade(kStartCaptionColour, fAlpha);
    if (!bSlot)
    {
        // A caption wider than its window is made smaller, so it never runs under the icon left of it.
        const float fSize = CGameMenu::FitTextSize(e.aCaption, nFont, kStartCaptionSize,
                                                   e.fWidth - 2.0f * CGameMenu::kCaptionMargin);
        GetDrawInterface().DrawTextCentred(e.x + e.fWidth * 0.5f, e.y + e.fHeight * 0.5f, e.aCaption, nFont, fSize,
                                           nColour, 0.0f, kStartCaptionColour);
        return;
    }
    // Only the height is used, to centre the caption vertically. A slot caption is not shrunk to
    // its window and ignores nFont.
    float w = 0.0f, h = 0.0f;
    CEIHM_DrawInterface::MeasureText(e.aCaption, kDefaultFontId, kSlotCaptionSize, &w, &h);
    GetDrawInterface().DrawText(e.x + kSlotCaptionX, e.y + (e.fHeight - h) * 0.5f, e.aCaption, kDefaultFontId,
                                kSlotCaptionSize, nColour, 0.0f, kStartCaptionColour);
}

void CMenuEntryColumn::Draw(uint32_t nFont, float fAlpha) const
{
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const uint32_t nIconColour = CGameMenu::ApplyFade(CGameMenu::kUntinted, fAlpha);
    for (int32_t n = 0; n < m_nCount; ++n)
    {
        const SEntry& e = m_aEntries[n];
        if (!e.bShown)
            continue;
        // A disabled entry is never lit, even if SetHighlight named it.
        const bool bLit = e.nCode == m_nHighlight && e.bEnabled;
        // A bare entry skips its icon as well as its box.
        if (e.eLook == e_Look_Bare)
            continue;
        if (e.eLook != e_Look_Box)
            DrawWindowButton(m_aEntries[n], bLit, nFont, fAlpha);
        else
            CGameMenu::DrawMenuButton(e.x, e.y, e.fWidth, e.fHeight, e.aCaption, nFont, bLit,
                                      e.bEnabled ? fAlpha : fAlpha * 0.5f);
        // Without a lit icon the normal one stays while highlighted.
        const int32_t nIcon = bLit && e.nIconLit >= 0 ? e.nIconLit : e.nIcon;
        if (nIcon < 0)
            continue;
        // Scaled to kIconSize high, its right edge at the box's left edge: beside the caption.
        float fIconW = 0.0f, fIconH = 0.0f;
        CEIHM_DrawInterface::GetMenuSpriteSize(nIcon, true, &fIconW, &fIconH);
        // An icon 160 high gets scale 80 / 160 = 0.5. A height of 0 would divide by zero, so the
        // fixed scale stands in. The width is not used: the icon meets the box's edge exactly only
        // if it is as wide as it is high.
        const float fScale = fIconH > 0.0f ? kIconSize / fIconH : kIconScale;
        draw.DrawMenuSprite(nIcon, true, e.x - kIconSize, e.y, fScale, fScale, nIconColour, false);
    }
}
