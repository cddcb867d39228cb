/*
 * Keeps a text button's captions ready per state and adds a variant that opens a platform profile
 * when pressed. Captions are laid out from m_Origin, which MoveTo keeps in step with the position,
 * so one set after a move lands in the new place. An installed opener takes the place of the Steam
 * profile, and setting a null one brings Steam back.
 */
#include "ui/frontend/online/ButtonJoinRaid.h"

#include <algorithm>
#include <utility>

#include "net/lobby/FriendHelper.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "engine/foundation/resources/FontIds.h"
#include "game/entities/sound/InterfaceSounds.h"

namespace
{
CButtonPlayerNameProfile::ProfileOpener s_pfnOpenProfile = nullptr; // main thread
} // namespace

CButtonJoinRaid::CButtonJoinRaid(float x, float y, float fWidth, float fHeight)
{
    m_Rect = {x, y, fWidth, fHeight};
    m_Origin = m_Rect;
    m_nPlacement = 0;
    m_nClickSound = kInterfaceSoundClick;
    m_PanelRegion = {int32_t(MenuSprites::kBlankTexture), 0.0f, 0.0f, 1.0f, 1.0f};
    FitText(true, false);
}

void CButtonJoinRaid::Reset()
{
    CGameButton::Reset();
    m_nOwner = kNoOwner;
}

void CButtonJoinRaid::MoveTo(float x, float y)
{
    CGameButton::MoveTo(x, y);
    m_Origin.fX = x;
    m_Origin.fY = y;
}

void CButtonJoinRaid::SetSize(float fWidth, float fHeight)
{
    m_Rect.fWidth = std::max(fWidth, 0.0f);
    m_Rect.fHeight = std::max(fHeight, 0.0f);
}

// Each call fills one group of states, enabled or disabled, and leaves the other as it was. The
// text is limited to the origin's width less 10, so 300 leaves 290.
void CButtonJoinRaid::SetCaption(const GlyphCode* pText, float fSize, bool bEnabled, bool bApply)
{
    SCaption c;
    c.pText = pText;
    c.fX = m_Origin.fX;
    c.fY = m_Origin.fY;
    c.nFont = kDefaultFontId;
    c.fSize = fSize;
    c.fMaxWidth = m_Origin.fWidth - 10.0f;
    c.nAlignment = 3;
    if (bEnabled)
    {
        c.nColour = kEnabledColour;
        CEIHM_Button::SetCaption(e_ButtonState_Normal, c);
        CEIHM_Button::SetCaption(e_ButtonState_Pressed, c);
        // Raised only after the other two states are stored, because c is reused: a size of 30
        // gives 35 when highlighted.
        c.fSize = fSize + 5.0f;
        CEIHM_Button::SetCaption(e_ButtonState_Highlighted, c);
        if (bApply)
            SetState(e_ButtonState_Normal);
        return;
    }
    c.nColour = kDisabledColour;
    CEIHM_Button::SetCaption(e_ButtonState_Default, c);
    CEIHM_Button::SetCaption(e_ButtonState_Disabled, c);
    if (bApply)
        SetState(e_ButtonState_Disabled);
}

CButtonPlayerNameProfile::ProfileOpener CButtonPlayerNameProfile::SetProfileOpener(ProfileOpener pfnOpen)
{
    return std::exchange(s_pfnOpenProfile, pfnOpen);
}

void CButtonPlayerNameProfile::OpenProfileWhenPressed(int32_t eState) const
{
    if (eState != e_ButtonState_Pressed)
        return;
    if (s_pfnOpenProfile)
        s_pfnOpenProfile(m_nPlatformId);
    else
        FriendHelper::OpenSteamProfile(m_nPlatformId);
}

// The base goes first, so the button has taken its new state before the opener runs.
void CButtonPlayerNameProfile::SetState(int32_t eState)
{
    CButtonJoinRaid::SetState(eState);
    OpenProfileWhenPressed(eState);
}

void CButtonPlayerNameProfile::SetStateFromMatrix(int32_t eState)
{
    CButtonJoinRaid::SetStateFromMatrix(eState);
    OpenProfileWhenPressed(eState);
}
