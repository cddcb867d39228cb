/*
 * Runs a menu button from pointer input to drawing. Update advances the state time, lets the mouse
 * and pad pointers highlight, press or drag the button, and calls the menu's SelectMenu once a
 * press has lasted for the click delay. The owning matrix supplies scroll, clip zone and device
 * mask, and the menu supplies the fade. Positions are stored unscrolled, and the scroll is added
 * for drawing and taken off for hit tests. The button owns its pop-up, which fades in while the
 * button is highlighted.
 */
#include "ui/framework/buttons/Button.h"

#include "game/data/database/TextTable.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/Menu.h"

#include <algorithm>
#include <cmath>

namespace
{
// Shared by all buttons; it also governs the backing of the dragged copy.
bool s_bButtonBackground = true; // main thread
constexpr uint32_t kButtonBlank = 0x10000u;
constexpr float kButtonWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
constexpr float kButtonCaptionStep = 0.5f;
constexpr float kButtonClipMargin = 0.1f; // of the screen on every side

uint32_t ButtonAlphaTimes(uint32_t nColour, float fFactor)
{
    // Scales the alpha the colour already has: 0xFF times 0.25 gives 63.75, stored as 63.
    const float a = float(nColour >> 24) * std::clamp(fFactor, 0.0f, 1.0f);
    return (nColour & 0xFFFFFFu) | (uint32_t(std::clamp(a, 0.0f, 255.0f)) << 24);
}
} // namespace

void CEIHM_Button::SetBackgroundSwitch(bool bOn)
{
    s_bButtonBackground = bOn;
}

CEIHM_Button::CEIHM_Button()
{
    // Leaves the size open until Update first finds the button visible and in its clip, when Place
    // fits it to its caption or icon.
    m_nPlacement = 3;
    Reset();
}

CEIHM_Button::CEIHM_Button(float x, float y, int32_t nFont, const GlyphCode* pText, int32_t nPlacement, float fWidth,
                           float fHeight)
{
    m_Rect = {x, y, fWidth, fHeight};
    m_nPlacement = nPlacement;
    SCaption c;
    c.pText = pText;
    c.fX = x;
    c.fY = y;
    c.nFont = nFont;
    const uint32_t aColours[4] = {0xFF00FFFFu, 0xFFF0F0F0u, 0xFFFFFF00u, 0xFFFFFFFFu};
    for (int32_t s = 0; s < 4; ++s)
    {
        // The states share one text and position and differ in colour. The highlighted size is set
        // after the loop because this copy would overwrite it.
        m_aCaptions[s] = c;
        m_aCaptions[s].nColour = aColours[s];
    }
    m_aCaptions[e_ButtonState_Highlighted].fSize = 55.0f;
    Reset();
}

CEIHM_Button::~CEIHM_Button() = default;

CEIHM_Menu* CEIHM_Button::GetMenu() const
{
    return m_pOwner ? m_pOwner->GetScreen() : nullptr;
}

int32_t CEIHM_Button::GetDeviceMask() const
{
    // Without an owner the mask is -1, which has every bit set once it is read as unsigned, so no
    // device is shut out.
    return m_pOwner ? m_pOwner->GetDeviceMask() : -1;
}

void CEIHM_Button::SetCaption(int32_t nState, const SCaption& caption)
{
    if (nState == e_ButtonState_All)
        for (SCaption& c : m_aCaptions)
            c = caption;
    else if (nState >= 0 && nState < kStates)
        m_aCaptions[nState] = caption;
}

void CEIHM_Button::AddIcon(int32_t nState, const SIcon& icon)
{
    if (nState == e_ButtonState_All)
        for (std::vector<SIcon>& icons : m_aIcons)
            icons.push_back(icon);
    else if (nState >= 0 && nState < kStates)
        m_aIcons[nState].push_back(icon);
}

void CEIHM_Button::LinkPartner(CEIHM_ButtonPopUp* pPopUp)
{
    // The button takes ownership, and a pop-up linked earlier is deleted here. Null just unlinks.
    m_pPartner.reset(pPopUp);
    if (pPopUp)
        pPopUp->SetOwner(this);
}

std::unique_ptr<CEIHM_ButtonPopUp> CEIHM_Button::ReleasePartner()
{
    // Hidden before it is handed over, so the new holder gets it with no fade half done.
    if (m_pPartner)
        m_pPartner->Hide();
    return std::move(m_pPartner);
}

float CEIHM_Button::GetStateBlend(float fDuration) const
{
    // Runs from 0 to 1 and stays there: 0.05 s into a blend of 0.1 s gives 0.5. A duration of zero
    // counts as finished, which also avoids the division.
    return fDuration > 0.0f ? std::min(m_fStateTime / fDuration, 1.0f) : 1.0f;
}

void CEIHM_Button::ResetWithDelay(float fClickDelay)
{
    Reset();
    m_fClickDelay = fClickDelay;
}

void CEIHM_Button::Reset()
{
    m_fStateTime = 0.0f;
    UpdateClip();
    // These frames silence the highlight sound, so a button under a resting pointer makes no noise
    // right after a reset. They do not hold back presses.
    m_nInputDelayFrames = kInputDelayFrames;
    // A disabled button stays disabled through a reset.
    if (m_eState != e_ButtonState_Disabled)
        m_ePreviousState = m_eState = e_ButtonState_Normal;
    if (m_pPartner)
        m_pPartner->Hide();
    m_nPointerMask = 0;
    m_nDragPointer = -1;
}

// Decides whether the button is near enough to its zone to be updated and drawn. Without an owner
// the flag keeps its value, and an owner without a zone puts the button in the clip.
void CEIHM_Button::UpdateClip()
{
    CEIHM_ButtonMatrix::SRect zone;
    if (!m_pOwner)
        return;
    if (!m_pOwner->GetZoneRect(zone))
    {
        m_bInClip = true;
        return;
    }
    const float mx = CEIHM_DrawInterface::kDesignWidth * kButtonClipMargin;
    const float my = CEIHM_DrawInterface::kDesignHeight * kButtonClipMargin;
    const float x = m_Rect.fX + m_pOwner->GetScrollX(), y = m_Rect.fY + m_pOwner->GetScrollY();
    // The zone is widened by the margin on each side. With a zone starting at 100 and a margin of
    // 50, a button 40 wide at x = 20 is in, as 60 reaches past 50; at x = 5 it ends at 45 and is
    // out.
    m_bInClip = x + m_Rect.fWidth >= zone.fLeft - mx && x <= zone.fRight + mx && y + m_Rect.fHeight >= zone.fTop - my &&
                y <= zone.fBottom + my;
}

// Turns the placement into a plain corner and size. With 1 the position is the centre: 200, 100,
// 80, 40 becomes 160, 80, 80, 40. With 2 the last two values are the right and bottom edges: 200,
// 100, 280, 140 becomes 80 wide and 40 high.
void CEIHM_Button::Place(const SRect& rect, int32_t nPlacement)
{
    m_Rect = rect;
    if (nPlacement == 1)
    {
        m_Rect.fX -= rect.fWidth * 0.5f;
        m_Rect.fY -= rect.fHeight * 0.5f;
    }
    else if (nPlacement == 2)
    {
        m_Rect.fWidth = rect.fWidth - rect.fX;
        m_Rect.fHeight = rect.fHeight - rect.fY;
    }
    else if (nPlacement == 3)
    {
        FitText(true, true);
    }
    // Update calls Place while the placement is not 0. Without this a centred button would move by
    // half its size again on each update.
    m_nPlacement = 0;
}

void CEIHM_Button::FitText(bool bByCaption, bool bByIcon)
{
    const SCaption& c0 = m_aCaptions[0];
    if (bByCaption && (m_aCaptions[1].pText || c0.pText) && c0.pText)
    {
        float w = 0.0f, h = 0.0f;
        CEIHM_DrawInterface::MeasureText(c0.pText, uint32_t(c0.nFont), c0.fSize, &w, &h);
        // The caption comes before the icon, and room is added to its measured size: a text of 160
        // by 30 at 300, 200 gives a button of 200 by 80 there.
        m_Rect = {c0.fX, c0.fY, w + 40.0f, h + 50.0f};
        m_nPlacement = 0;
        return;
    }
    if (bByIcon && !m_aIcons[0].empty())
    {
        const SIcon& icon = m_aIcons[0].front();
        float w = 0.0f, h = 0.0f;
        GetDrawInterface().GetMenuSpriteSize(icon.nSprite, icon.bFromTable, &w, &h);
        m_Rect = {icon.fX, icon.fY, w * icon.fScaleX, h * icon.fScaleY};
        m_nPlacement = icon.nCentred ? 1 : 0;
    }
}

void CEIHM_Button::MoveTo(float x, float y)
{
    // Captions and icons hold design positions of their own, not offsets from the button, so they
    // have to move by the same distance as the rectangle.
    const float dx = x - m_Rect.fX, dy = y - m_Rect.fY;
    for (SCaption& c : m_aCaptions)
    {
        c.fX += dx;
        c.fY += dy;
    }
    for (auto& list : m_aIcons)
        for (SIcon& icon : list)
        {
            // A sprite of -1 ends the list, here as in DrawIcons, so entries after it are neither
            // moved nor drawn.
            if (icon.nSprite == -1)
                break;
            icon.fX += dx;
            icon.fY += dy;
        }
    m_Rect.fX = x;
    m_Rect.fY = y;
}

// The input delay runs down even while the button is invisible. The state time does not: out of
// sight or out of the clip, a pending click and the pop-up's fade stand still.
void CEIHM_Button::Update(float dt)
{
    if (m_nInputDelayFrames > 0)
        --m_nInputDelayFrames;
    if (!m_bVisible)
        return;
    UpdateClip();
    if (!m_bInClip)
        return;
    const float fOld = m_fStateTime;
    m_fStateTime += dt;
    if (m_nPlacement != 0)
        Place(m_Rect, m_nPlacement);
    // While the owner reports a press, pointers are not read, so a pending press is not turned
    // back into a highlight by the pointer still resting on the button.
    if ((!m_pOwner || !m_pOwner->IsPressed()) && m_eState != e_ButtonState_Disabled)
        UpdatePointers(); // no touch surface on the desktop
    // Fires on the one update that crosses the delay. With a delay of 0.25 and steps of 0.1 that
    // is the step from 0.2 to 0.3. The delay has to be above zero, since an old time of 0 is not
    // below a delay of 0.
    if (m_eState == e_ButtonState_Pressed && fOld < m_fClickDelay && m_fStateTime >= m_fClickDelay)
        Activate();
    // The pop-up follows the highlighted state alone, so a press starts its fade-out.
    if (m_pPartner)
        m_pPartner->Update(dt, m_eState == e_ButtonState_Highlighted);
}

// Feeds the mouse and then each pad pointer to OnPointer. Each device owns the bit of its id in
// m_nPointerMask, so several can hover over the button at once.
void CEIHM_Button::UpdatePointers()
{
    const CEIHM_InputStatus* pInput = CEIHM_InputStatus::Get();
    if (!pInput)
        return;
    const uint32_t nMask = uint32_t(GetDeviceMask());
    const CEIHM_Menu* pMenu = GetMenu();
    if (!pMenu || pMenu->IsMouseEnabled())
    {
        if ((nMask >> CEIHM_InputStatus::kMouseDevice & 1u) && !pInput->IsPointerSuppressed())
        {
            const CEIHM_InputStatus::SPointer& mouse = pInput->GetMouse();
            float x = 0.0f, y = 0.0f;
            pInput->GetMouseDesign(0, &x, &y);
            // Tested on the raw position, not on the converted one passed along with it.
            const bool bValid = mouse.fX >= 0.0f && mouse.fY >= 0.0f;
            OnPointer(x, y, bValid, bValid, CEIHM_InputStatus::kMouseDevice,
                      mouse.aeButtons[0] == e_Edge_Pressed && !m_bIgnorePress, true, mouse.aeButtons[0] == e_Edge_Released);
        }
        else
        {
            // Just the hover bit is dropped; the button's state is left as it is.
            m_nPointerMask &= ~(1u << CEIHM_InputStatus::kMouseDevice);
        }
    }
    for (int32_t k = 0; k < CEIHM_InputStatus::kPadDevices; ++k)
    {
        const int32_t nId = CEIHM_InputStatus::kFirstPadDevice + k;
        const CEIHM_InputStatus::SPadDevice* pPad = pInput->GetPad(k);
        if ((nMask >> nId & 1u) && pPad->eMode == e_DeviceMode_Pointer && pPad->bPadUsed)
        {
            float x = 0.0f, y = 0.0f;
            pInput->VirtualToDesign(pPad->fPointerX, pPad->fPointerY, 0, &x, &y);
            const int32_t eClick = pPad->aeClick[CEIHM_InputStatus::e_MenuButton_Confirm];
            OnPointer(x, y, true, true, nId, eClick == e_Edge_Pressed && !m_bIgnorePress, false,
                      eClick == e_Edge_Released);
        }
        else
        {
            m_nPointerMask &= ~(1u << nId);
        }
    }
}

bool CEIHM_Button::OnPointer(float x, float y, bool bValidA, bool bValidB, int32_t nId, bool bPressed, bool bIsMouse,
                             bool bReleased)
{
    // A pointer without a valid position changes nothing: its hover bit, the state and a running
    // drag are kept.
    if (x < 0.0f || y < 0.0f || !bValidA || !bValidB)
        return false;
    CEIHM_Menu* pMenu = GetMenu();
    const uint32_t nBit = 1u << nId;
    if (HitTest(x, y))
    {
        if (pMenu)
            pMenu->m_nLastPointer = nId;
        m_nPointerMask |= nBit;
        // Repeated on each update while the pointer hovers. SetState returns at once when the
        // state is unchanged, so the state time goes on running.
        SetState(e_ButtonState_Highlighted);
        m_bPointerHover = true;
        if (!bIsMouse && m_bPointerMagnet)
            if (CEIHM_InputStatus* pInput = CEIHM_InputStatus::Get())
                pInput->AddSlowDevice(nId);
    }
    else if (m_eState == e_ButtonState_Highlighted && (m_nPointerMask & nBit))
    {
        // With this setting the last highlighted button stays lit after the pointer leaves. The
        // hover bit stays as well, so the button can let go once another one is highlighted.
        // Returning here also skips the press test, so a click beside the button does not press
        // it.
        if (m_pOwner && m_pOwner->IsKeepHighlight() && m_pOwner->CountHighlightedButtons() <= 1)
            return false;
        m_nPointerMask &= ~nBit;
        if (pMenu)
            pMenu->m_nLastPointer = nId;
        // With the mouse and a pad both on the button, the first to leave clears its bit alone,
        // and the highlight goes when the second leaves.
        if (m_nPointerMask == 0)
        {
            SetState(e_ButtonState_Normal);
            m_bPointerHover = false;
        }
    }
    if (!m_bDraggable)
    {
        // The pressing device must itself be hovering: a click of the mouse elsewhere does not
        // press a button that a pad has highlighted.
        if (m_eState == e_ButtonState_Highlighted && bPressed && (m_nPointerMask & nBit))
        {
            if (pMenu)
                pMenu->m_nLastPointer = nId;
            // The mouse path moves the matrix's cursor to this button. The pad path does not, and
            // it stays silent while the menu is still opening.
            if (bIsMouse)
                SetState(e_ButtonState_Pressed);
            else
                SetStateFromMatrix(e_ButtonState_Pressed);
            m_bPointerHover = false;
            m_nPointerMask = 0;
        }
        return false;
    }
    // The entry belongs to the pointer and not to the button. That is how the button under a
    // release learns which button was being dragged.
    CEIHM_InputStatus::SDragEntry* pEntry = CEIHM_InputStatus::GetDragEntry(nId);
    // A button follows one pointer at a time, so a second press during a drag is ignored.
    if (bPressed && m_eState == e_ButtonState_Highlighted && (m_nPointerMask & nBit) && m_nDragPointer == -1 && pEntry)
    {
        m_nDragPointer = nId;
        *pEntry = {code, pMenu ? pMenu->GetMenuIndex() : -1, true};
        m_bPointerHover = false;
        OnDragStart();
    }
    if (bReleased)
    {
        const int32_t nMenuIndex = pMenu ? pMenu->GetMenuIndex() : -1;
        // A drop activates the button it lands on, not the dragged one. If button 4 is dragged
        // onto button 7, button 7 finds code 4 in the entry and selects its own code. Released
        // over itself, a button finds its own code and menu and does nothing.
        if (pEntry && m_eState == e_ButtonState_Highlighted && (m_nPointerMask & nBit) &&
            ((pEntry->nCode != -1 && pEntry->nCode != code) || (pEntry->nMenu != -1 && pEntry->nMenu != nMenuIndex)))
        {
            if (pMenu)
                pMenu->m_nLastPointer = nId;
            Activate();
        }
        // Ends the drag wherever the release happened. It comes after the drop test, which still
        // needs the entry.
        if (m_nDragPointer == nId)
        {
            m_nDragPointer = -1;
            OnDragEnd();
        }
    }
    return false;
}

bool CEIHM_Button::HitTest(float x, float y) const
{
    // A button that has not been given a size yet cannot be hit.
    if (m_Rect.fWidth <= 0.0f || m_Rect.fHeight <= 0.0f)
        return false;
    if (m_pOwner)
    {
        CEIHM_ButtonMatrix::SRect zone;
        // The zone does not scroll, so it is tested with the pointer's own position, before the
        // scroll is taken off. With a scroll of -100, a pointer at y = 250 is then compared with
        // the rectangle at 350.
        if (m_pOwner->GetZoneRect(zone) && (x < zone.fLeft || x > zone.fRight || y < zone.fTop || y > zone.fBottom))
            return false;
        x -= m_pOwner->GetScrollX();
        y -= m_pOwner->GetScrollY();
    }
    return x >= m_Rect.fX && x <= m_Rect.fX + m_Rect.fWidth && y >= m_Rect.fY && y <= m_Rect.fY + m_Rect.fHeight;
}

void CEIHM_Button::Activate()
{
    if (CEIHM_Menu* pMenu = GetMenu())
        pMenu->SelectMenu(code);
}

void CEIHM_Button::SetState(int32_t eState)
{
    // A press made in this same update has a state time of 0 and cannot be replaced by another
    // pointer. Setting the current state again does not restart its time.
    if ((m_eState == e_ButtonState_Pressed && m_fStateTime == 0.0f) || eState == m_eState)
        return;
    m_ePreviousState = m_eState;
    m_eState = eState;
    m_fStateTime = 0.0f;
    if (eState == e_ButtonState_Highlighted)
    {
        if (m_pOwner)
            m_pOwner->SetCursorToButton(this);
        // Going back from pressed to highlighted is silent, as are the first frames after a reset.
        if (m_nInputDelayFrames <= 0 && m_ePreviousState != e_ButtonState_Pressed)
            PlayHighlightSound(1.0f);
    }
    else if (eState == e_ButtonState_Pressed)
    {
        if (m_pOwner)
        {
            m_pOwner->SetCursorToButton(this);
            m_pOwner->LatchPress();
        }
        PlayClickSound(1.0f);
    }
}

// Unlike SetState, this does not move the matrix's cursor and does not protect a fresh press. The
// state time restarts even when the state stays the same, which starts the click delay and the
// caption's growth again.
void CEIHM_Button::SetStateFromMatrix(int32_t eState)
{
    if (eState != m_eState)
    {
        m_ePreviousState = m_eState;
        m_eState = eState;
    }
    m_fStateTime = 0.0f;
    const CEIHM_Menu* pMenu = GetMenu();
    // Sounds wait until the menu has opened and its state time has left 0. A button without a menu
    // counts as settled.
    const bool bMenuSettled = !pMenu || (pMenu->GetStateTime() != 0.0f && !pMenu->IsOpening());
    if (eState == e_ButtonState_Highlighted)
    {
        if (m_nInputDelayFrames <= 0 && m_ePreviousState != e_ButtonState_Pressed && bMenuSettled)
            PlayHighlightSound(1.0f);
    }
    else if (eState == e_ButtonState_Pressed)
    {
        if (m_pOwner)
            m_pOwner->LatchPress();
        if (bMenuSettled)
            PlayClickSound(1.0f);
    }
}

void CEIHM_Button::DrawCaption(const SCaption& c, float fAlpha, float fOffsetX, float fOffsetY) const
{
    if (!c.pText || c.nFont < 0)
        return;
    const SCaption& prev = m_aCaptions[m_ePreviousState >= 0 && m_ePreviousState < kStates ? m_ePreviousState : 0];
    const float fStart = prev.fSize > 0.0f ? prev.fSize : m_aCaptions[0].fSize;
    // The size glides from the previous state's to this one's within 0.1 s: from 50 to 55, it is
    // 52.5 after 0.05 s.
    float fSize = fStart + GetStateBlend(0.1f) * (c.fSize - fStart);
    float w = 0.0f, h = 0.0f;
    for (;;)
    {
        CEIHM_DrawInterface::MeasureText(c.pText, uint32_t(c.nFont), fSize, &w, &h);
        // Shrinks the text in half steps until it fits. The lower limit on the size ends the loop
        // even when no size fits.
        if (!(w > c.fMaxWidth && fSize > 1.0f))
            break;
        fSize -= kButtonCaptionStep;
    }
    float x = c.fX + fOffsetX, y = c.fY + fOffsetY;
    const float bw = m_Rect.fWidth, bh = m_Rect.fHeight;
    // The caption's position is the corner of a box as large as the button. In a button 200 wide,
    // a text of 120 moves right by 40 when centred (1, 3) and by 80 when right-aligned (2, 5).
    // Cases 3, 4 and 5 also centre it vertically.
    switch (c.nAlignment)
    {
    case 1: x += (bw - w) * 0.5f; break;
    case 2: x += bw - w; break;
    case 3:
        x += (bw - w) * 0.5f;
        y += (bh - h) * 0.5f;
        break;
    case 4: y += (bh - h) * 0.5f; break;
    case 5:
        x += bw - w;
        y += (bh - h) * 0.5f;
        break;
    default: break;
    }
    GetDrawInterface().DrawText(x, y, c.pText, uint32_t(c.nFont), fSize, ButtonAlphaTimes(c.nColour, fAlpha), 0.0f,
                                0xFF000000u);
}

void CEIHM_Button::DrawIcons(float fAlpha, float fOffsetX, float fOffsetY, bool bTopLeftFromCorner) const
{
    const std::vector<SIcon>& own = m_aIcons[m_eState >= 0 && m_eState < kStates ? m_eState : 0];
    // A state without icons of its own shows those of state 0.
    const std::vector<SIcon>& list = own.empty() ? m_aIcons[0] : own;
    for (const SIcon& icon : list)
    {
        if (icon.nSprite == -1)
            break;
        // For a dragged copy the offset is the copy's corner, so the icon's distance from the
        // button is added to it: an icon at 310 on a button at 300 lands 10 to the right of that
        // corner.
        const float x = bTopLeftFromCorner ? icon.fX - m_Rect.fX + fOffsetX : icon.fX + fOffsetX;
        const float y = bTopLeftFromCorner ? icon.fY - m_Rect.fY + fOffsetY : icon.fY + fOffsetY;
        GetDrawInterface().DrawMenuSprite(icon.nSprite, icon.bFromTable, x, y, icon.fScaleX, icon.fScaleY,
                                          ButtonAlphaTimes(icon.nColour, fAlpha),
                                          !bTopLeftFromCorner && icon.nCentred != 0);
    }
}

void CEIHM_Button::Draw()
{
    if (!m_bVisible || !m_bInClip)
        return;
    const CEIHM_Menu* pMenu = GetMenu();
    const float fRatio = pMenu ? pMenu->GetTransitionRatio() : 1.0f;
    const bool bDragged = m_nDragPointer != -1;
    // While it is dragged, the button stays in its place at a quarter of its strength, and
    // DrawDragged draws the copy at the pointer.
    const float a = fRatio * (bDragged ? 0.25f : 1.0f);
    const float sx = m_pOwner ? m_pOwner->GetScrollX() : 0.0f, sy = m_pOwner ? m_pOwner->GetScrollY() : 0.0f;
    if (s_bButtonBackground)
    {
        const float fBack = fRatio * (bDragged ? 63.0f : 204.0f);
        GetDrawInterface().DrawQuad(m_Rect.fX + sx, m_Rect.fY + sy, m_Rect.fWidth, m_Rect.fHeight, kButtonWhole,
                                    kButtonBlank, uint32_t(std::clamp(fBack, 0.0f, 255.0f)) << 24);
    }
    DrawIcons(a, sx, sy, false);
    const SCaption& own = m_aCaptions[m_eState >= 0 && m_eState < kStates ? m_eState : 0];
    // A negative font marks a state without a caption of its own; caption 0 stands in for it.
    DrawCaption(own.nFont < 0 ? m_aCaptions[0] : own, a, sx, sy);
}

bool CEIHM_Button::GetDragPointerPosition(float* pX, float* pY) const
{
    *pX = *pY = 0.0f;
    if (m_nDragPointer == -1)
        return false;
    const CEIHM_InputStatus::SDragEntry* pEntry = CEIHM_InputStatus::GetDragEntry(m_nDragPointer);
    const CEIHM_Menu* pMenu = GetMenu();
    // Another button may have taken over this pointer's entry since, so it has to name this button
    // and this menu still.
    if (!pEntry || !pEntry->bActive || pEntry->nCode != code || pEntry->nMenu != (pMenu ? pMenu->GetMenuIndex() : -1))
        return false;
    const CEIHM_InputStatus* pInput = CEIHM_InputStatus::Get();
    if (!pInput)
        return false;
    if (m_nDragPointer == CEIHM_InputStatus::kMouseDevice)
        pInput->GetMouseDesign(0, pX, pY);
    else if (const CEIHM_InputStatus::SPadDevice* pPad = pInput->GetPad(m_nDragPointer - CEIHM_InputStatus::kFirstPadDevice))
        pInput->VirtualToDesign(pPad->fPointerX, pPad->fPointerY, 0, pX, pY);
    return true;
}

void CEIHM_Button::DrawDragged()
{
    if (!m_bVisible || !m_bInClip || m_nDragPointer == -1)
        return;
    float px = 0.0f, py = 0.0f;
    if (!GetDragPointerPosition(&px, &py))
        return;
    const CEIHM_Menu* pMenu = GetMenu();
    const float a = pMenu ? pMenu->GetTransitionRatio() : 1.0f;
    // Centres the copy on the pointer: a button of 200 by 80 at pointer 500, 300 has its corner at
    // 400, 260.
    const float bx = px - m_Rect.fWidth * 0.5f, by = py - m_Rect.fHeight * 0.5f;
    if (s_bButtonBackground)
        GetDrawInterface().DrawQuad(bx, by, m_Rect.fWidth, m_Rect.fHeight, kButtonWhole, kButtonBlank,
                                    uint32_t(std::clamp(a * 172.0f, 0.0f, 255.0f)) << 24);
    DrawIcons(a, bx, by, true);
    const SCaption& own = m_aCaptions[m_eState >= 0 && m_eState < kStates ? m_eState : 0];
    SCaption c = own.nFont < 0 ? m_aCaptions[0] : own;
    c.fX = c.fX - m_Rect.fX + bx;
    c.fY = c.fY - m_Rect.fY + by;
    // Made opaque so that the menu's fade alone sets the strength. The position already includes
    // the copy's corner, hence the zero offsets below.
    c.nColour = (c.nColour & 0xFFFFFFu) | 0xFF000000u;
    DrawCaption(c, a, 0.0f, 0.0f);
}

CEIHM_ButtonPopUp::CEIHM_ButtonPopUp() = default;

CEIHM_ButtonPopUp::CEIHM_ButtonPopUp(int32_t nFirstText, uint32_t nTextColour, int32_t nFont, float fTextSize,
                                     CEIHM_Button* pOwner, uint32_t nBackColour, int32_t nPreferredSide)
    : m_nFirstText(nFirstText), m_nTextColour(nTextColour), m_nBackColour(nBackColour), m_nFont(nFont),
      m_fTextSize(fTextSize), m_ePreferredSide(nPreferredSide), m_fFadeInTime(0.15f), m_fFadeOutTime(0.15f),
      m_pOwner(pOwner)
{
}

void CEIHM_ButtonPopUp::Layout()
{
    m_bLaidOut = true;
    if (!m_pOwner)
        return;
    m_fWidth = m_fHeight = 0.0f;
    m_nLines = 0;
    // The lines are consecutive text ids, up to the first one that is missing or has no width. The
    // widest line sets the width and the heights add up: lines of 120 by 30 and 200 by 30 give 200
    // by 60. A negative first id gives no lines.
    for (int32_t n = 0; m_nFirstText >= 0; ++n)
    {
        float w = 0.0f, h = 0.0f;
        const GlyphCode* pText = CTextTable::GetText(m_nFirstText + n);
        if (!pText || !CEIHM_DrawInterface::MeasureText(pText, uint32_t(m_nFont), m_fTextSize, &w, &h) || w <= 0.0f)
            break;
        m_fWidth = std::max(m_fWidth, w);
        m_fHeight += h;
        ++m_nLines;
    }
    Place();
}

void CEIHM_ButtonPopUp::Place()
{
    if (!m_pOwner)
        return;
    const CEIHM_Button::SRect r = m_pOwner->GetRect();
    const CEIHM_ButtonMatrix* pMatrix = m_pOwner->GetOwner();
    const float sx = pMatrix ? pMatrix->GetScrollX() : 0.0f, sy = pMatrix ? pMatrix->GetScrollY() : 0.0f;
    const float W = CEIHM_DrawInterface::kDesignWidth, H = CEIHM_DrawInterface::kDesignHeight;
    // Starts from the preferred side each time, so a pop-up that had to switch returns once the
    // button has scrolled back.
    m_eSide = m_ePreferredSide;
    switch (m_eSide)
    {
    case e_PopUpSide_Above:
        // The scroll is part of the test because the rectangle is unscrolled. A button at y = 50
        // has no room above for a pop-up 60 high, so it goes below. The new side is not tested
        // again.
        if (r.fY - m_fHeight - kGap + sy < 0.0f)
            m_eSide = e_PopUpSide_Below;
        break;
    case e_PopUpSide_Below:
        if (r.fY + r.fHeight + kGap + m_fHeight + sy > H)
            m_eSide = e_PopUpSide_Above;
        break;
    case e_PopUpSide_Left:
        if (r.fX - m_fWidth - kGap + sx < 0.0f)
            m_eSide = e_PopUpSide_Right;
        break;
    default:
        if (r.fX + r.fWidth + kGap + m_fWidth + sx > W)
            m_eSide = e_PopUpSide_Left;
        break;
    }
    switch (m_eSide)
    {
    case e_PopUpSide_Above:
        m_fX = r.fX + r.fWidth * 0.5f - m_fWidth * 0.5f;
        m_fY = r.fY - m_fHeight - kGap;
        break;
    case e_PopUpSide_Below:
        m_fX = r.fX + r.fWidth * 0.5f - m_fWidth * 0.5f;
        m_fY = r.fY + r.fHeight + kGap;
        break;
    case e_PopUpSide_Left:
        m_fX = r.fX - m_fWidth - kGap;
        m_fY = r.fY + r.fHeight * 0.5f - m_fHeight * 0.5f;
        break;
    default:
        m_fX = r.fX + r.fWidth + kGap;
        m_fY = r.fY + r.fHeight * 0.5f - m_fHeight * 0.5f;
        break;
    }
    m_fX += sx;
    m_fY += sy;
    // Pulls the pop-up back onto the screen where the chosen side has no room either, even if it
    // then covers the button.
    if (m_fX < 0.0f)
        m_fX = kEdge;
    if (m_fY < 0.0f)
        m_fY = kEdge;
    if (m_fX + m_fWidth > W)
        m_fX = W - m_fWidth - kEdge;
    if (m_fY + m_fHeight > H)
        m_fY = H - m_fHeight - kEdge;
}

void CEIHM_ButtonPopUp::Hide()
{
    m_eFade = e_PopUpFade_Hidden;
    m_fFadeTime = 0.0f;
}

void CEIHM_ButtonPopUp::Update(float dt, bool bOwnerHighlighted)
{
    if (!m_bLaidOut)
        Layout();
    else if (m_pOwner && m_pOwner->GetOwner() && m_pOwner->GetOwner()->GetScrollView().nZone != -1)
        Place();
    // A fade that has begun runs to its end: if the highlight goes during the fade-in, the
    // fade-out starts on the first update after the pop-up is fully shown.
    if (bOwnerHighlighted && m_eFade == e_PopUpFade_Hidden)
        m_eFade = e_PopUpFade_FadingIn;
    else if (!bOwnerHighlighted && m_eFade == e_PopUpFade_Shown)
        m_eFade = e_PopUpFade_FadingOut;
    m_fFadeTime += dt;
    // Held at 0 between fades so that the next one starts from nothing. With a fade time of 0.15
    // and steps of 0.1, the pop-up is at two thirds after one step and shown after the second.
    if (m_eFade == e_PopUpFade_Hidden || m_eFade == e_PopUpFade_Shown)
        m_fFadeTime = 0.0f;
    else if (m_eFade == e_PopUpFade_FadingIn && m_fFadeTime / m_fFadeInTime >= 1.0f)
    {
        m_eFade = e_PopUpFade_Shown;
        m_fFadeTime = 0.0f;
    }
    else if (m_eFade == e_PopUpFade_FadingOut && m_fFadeTime / m_fFadeOutTime >= 1.0f)
    {
        m_eFade = e_PopUpFade_Hidden;
        m_fFadeTime = 0.0f;
    }
}

float CEIHM_ButtonPopUp::GetFadeAlpha() const
{
    // A hidden pop-up gets 1 here too, so Draw has to test for it before using this value.
    float a = 1.0f;
    if (m_eFade == e_PopUpFade_FadingIn)
        a = m_fFadeTime / m_fFadeInTime;
    else if (m_eFade == e_PopUpFade_FadingOut)
        a = 1.0f - m_fFadeTime / m_fFadeOutTime;
    return std::clamp(a, 0.0f, 1.0f);
}

void CEIHM_ButtonPopUp::Draw()
{
    if (m_eFade == e_PopUpFade_Hidden || !m_pOwner || !m_pOwner->IsInClip())
        return;
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const int32_t nClip = draw.GetClipZone();
    // Drawn without clipping so that it can reach out of the button's zone. The former zone is set
    // again at the end, so the loop below must leave by break and not by return.
    draw.SetClipZone(-1);
    const CEIHM_Menu* pMenu = m_pOwner->GetMenu();
    const float fRatio = pMenu ? pMenu->GetTransitionRatio() : 1.0f;
    const float fFade = GetFadeAlpha();
    const uint32_t nText = (m_nTextColour & 0xFFFFFFu) | (uint32_t(fRatio * float(int(fFade * 255.0f))) << 24);
    // The backing reaches 191 of 255 at most. Both steps round down: a fade of 0.5 gives 95, and a
    // menu ratio of 0.5 then makes it 47.
    const uint32_t nBack = (m_nBackColour & 0xFFFFFFu) | (uint32_t(fRatio * float(int(fFade * 191.0f))) << 24);
    if (m_bDrawBackground)
        draw.DrawQuad(m_fX - 10.0f, m_fY - 10.0f, m_fWidth + 20.0f, m_fHeight + 20.0f, kButtonWhole, kButtonBlank,
                      nBack);
    float y = m_fY;
    for (int32_t n = 0; n < m_nLines; ++n)
    {
        const GlyphCode* pText = CTextTable::GetText(m_nFirstText + n);
        float w = 0.0f, h = 0.0f;
        if (!pText || !CEIHM_DrawInterface::MeasureText(pText, uint32_t(m_nFont), m_fTextSize, &w, &h))
            break;
        draw.DrawText(m_fX, y, pText, uint32_t(m_nFont), m_fTextSize, nText, 0.0f, 0xFF000000u);
        y += h;
    }
    draw.SetClipZone(nClip);
}
