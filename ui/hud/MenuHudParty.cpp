// CMenu_HUD's party elements, drawn by the first local player's HUD: the markers of the session's other
// players and the join hints of the pads no local player uses.
#include "ui/hud/MenuHud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/GameLevel.h"
#include "game/data/database/TextTable.h"
#include "game/player/character/PersoShell.h"
#include "game/player/character/Personnage.h"
#include "online/account/LevelKinds.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/menus/MenuList.h"
#include "engine/foundation/resources/FontIds.h"

namespace
{
constexpr float kMarkerNameSize = 20.0f;
constexpr float kMarkerNameGap = 5.0f;
// The clamp in DrawTeammateMarkers bounds the top of the icon, not its bottom, so the icon's
// height, the name gap and the name itself all have to fit into this margin.
constexpr float kMarkerBottomMargin = 100.0f;
constexpr float kJoinHintSize = 25.0f;
constexpr float kJoinHintPulse = 6.0f; // radians a second of the hints' beat
// The hint of pads 1, 2 and 3: where it stands and whether it ends there (right-aligned).
struct SJoinHintPlace
{
    float x, y;
    bool bRight;
};
// Indexed by nPad - 1, since pad 0 gets no hint: top right, bottom left, bottom right.
constexpr SJoinHintPlace kJoinHintPlaces[3] = {{1870.0f, 125.0f, true}, {50.0f, 830.0f, false}, {1870.0f, 830.0f, true}};

bool IsLocalPlayer(const CPersonnage& player)
{
    return player.IsLocallyOwned();
}
} // namespace

// Takes a snapshot that StepPlayer stores in m_Party; DrawTeammateMarkers and DrawJoinHints work
// from that copy. The player is only tested for null. On false, out is left untouched, so the
// caller has to remember the result.
bool CMenu_HUD::ReadParty(const CPersonnage* pPlayer, SPartyView& out)
{
    const CGameSession* pSession = CGameSession::Get();
    if (!pPlayer || !pSession)
        return false;
    // The loop below only sets pad flags and appends teammates, so without this reset the pads and
    // markers of players who have left would stay.
    out = SPartyView{};
    out.nSessionPlayers = pSession->GetPlayerCount();
    out.abPadUsed[0] = false;
    out.fDisplayHeight = CEIHM_DrawInterface::GetDisplayDesignHeight();
    out.fSessionTime = pSession->GetLevelTime();
    const SShellHooks& hooks = GetShellHooks();
    for (int32_t nPad = 0; nPad < 4; ++nPad)
        out.anPadController[nPad] = hooks.pfnGetPadController ? hooks.pfnGetPadController(nPad) : 0;
    IPersoShell& shell = GetPersoShell();
    CGameSession::ForEachPlayer([&](CPersonnage& other) {
        if (IsLocalPlayer(other))
        {
            // A local player gets no marker but occupies his pad, which drops that pad's join
            // hint. The range test protects the four-entry array.
            if (other.GetPadIndex() >= 0 && other.GetPadIndex() < 4)
                out.abPadUsed[other.GetPadIndex()] = true;
            return;
        }
        const SVec3 vHead = other.GetLogicalPosition() + SVec3(0.0f, CPersonnage::kHeadHeight, 0.0f);
        // Tested before a slot is taken, so an underground teammate uses up no entry. Once the
        // array is full, the remaining players of the iteration are left out.
        if (out.nTeammates >= kMaxTeammates || IsUndergroundAt(&vHead))
            return;
        STeammateView& mate = out.aTeammates[out.nTeammates++];
        const char* pName = shell.GetPeerName(other.GetOwner());
        // Copied rather than pointed to, and cut to the size of szName; a missing name becomes an
        // empty string.
        std::snprintf(mate.szName, sizeof(mate.szName), "%s", pName ? pName : "");
        // The first match wins: a teammate who is down while his chat bubble runs shows the chat
        // icon.
        mate.nIcon = other.GetChatBubbleTime() > 0.0f ? kSpriteMateChat
                     : other.IsInLastStand()           ? kSpriteMateDown
                     : other.IsDownState()             ? kSpriteMateDead
                                                       : kSpriteMateUp;
        const float a[3] = {vHead.x, vHead.y, vHead.z};
        float xy[2] = {0.0f, 0.0f};
        // In front of the camera the head's projection (held at the screen's edge when drawn); behind it,
        // the point of the screen's border on the teammate's side, so he keeps his marker.
        mate.bProjected = CEIHM_DrawInterface::WorldToScreen(a, xy) || CEIHM_DrawInterface::WorldToScreenClamped(a, xy);
        // std::clamp lets a NaN through, so a non-finite point has to be rejected here; the
        // drawing loop skips teammates that are not projected.
        mate.bProjected = mate.bProjected && std::isfinite(xy[0]) && std::isfinite(xy[1]);
        mate.fX = xy[0];
        mate.fY = xy[1];
    });
    return true;
}

// Works on a position already clamped to the same limits, which is why comparing with the bounds
// is enough. The sides are tested before top and bottom, so a marker in the upper left corner gets
// pi, not pi/2. A marker away from every edge gets 0, the same as one at the right edge.
float CMenu_HUD::MarkerAngle(float x, float y, float fMinX, float fMaxX, float fMinY, float fMaxY)
{
    if (x <= fMinX)
        return std::numbers::pi_v<float>;
    if (x >= fMaxX)
        return 0.0f;
    if (y <= fMinY)
        return std::numbers::pi_v<float> * 0.5f;
    if (y >= fMaxY)
        return -std::numbers::pi_v<float> * 0.5f;
    return 0.0f;
}

void CMenu_HUD::DrawTeammateMarkers()
{
    if (this != Get(kFirstMenuIndex) || !m_bHasParty || m_Party.nSessionPlayers <= 1)
        return;
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const float h = m_Party.fDisplayHeight;
    // Half of the height the display has beyond the design height; the visible range runs from -m
    // to h - m. With a design height of 1080 and h = 1200, m is 60 and y goes from -60 to 1140.
    const float m = (h - CEIHM_DrawInterface::kDesignHeight) * 0.5f;
    for (int32_t n = 0; n < m_Party.nTeammates; ++n)
    {
        const STeammateView& mate = m_Party.aTeammates[n];
        if (!mate.bProjected)
            continue;
        const SSpriteRecord& icon = GetMenuSprite(mate.nIcon);
        float w = 0.0f, fHeight = 0.0f;
        CEIHM_DrawInterface::GetSpriteSize(icon, &w, &fHeight);
        const float fMaxX = CEIHM_DrawInterface::kDesignWidth - w, fMinY = -m, fMaxY = h - m - kMarkerBottomMargin;
        // The inner std::max keeps the upper bound from falling below the lower one, for which
        // std::clamp is undefined.
        const float x = std::clamp(mate.fX, 0.0f, std::max(0.0f, fMaxX));
        const float y = std::clamp(mate.fY, fMinY, std::max(fMinY, fMaxY));
        // The standing marker points off the screen's edge it is held at.
        const float fAngle = mate.nIcon == kSpriteMateUp ? MarkerAngle(x, y, 0.0f, fMaxX, fMinY, fMaxY) : 0.0f;
        const float aUv[4] = {icon.m_fLeft, icon.m_fTop, icon.m_fRight, icon.m_fBottom};
        // An icon without a size is skipped, yet the name below is still drawn.
        if (w > 0.0f && fHeight > 0.0f)
            draw.DrawQuadTurned(x, y, w, fHeight, aUv, uint32_t(icon.m_nResourceId), 0xFF000000u | kUntinted, 0, fAngle);
        draw.DrawTextAligned(x + w * 0.5f, y + fHeight + kMarkerNameGap, e_TextAlignCentre,
                             FormatLine(nullptr, mate.szName), kDefaultFontId, kMarkerNameSize, kTextColour);
    }
}

// The remaining time is counted down here and not in StepPlayer, so it only runs on frames that
// get past these tests: a menu level or an unseen quest tutorial does not use it up.
void CMenu_HUD::DrawJoinHints(float fFrameTime)
{
    if (this != Get(kFirstMenuIndex) || !m_bHasParty || m_fJoinHintTime <= 0.0f || !m_View.bQuestTutorialSeen ||
        MainGameGetLevelKind() == e_LevelKind_Menu)
        return;
    m_fJoinHintTime -= fFrameTime;
    // Swings between 1 and 0: full at time 0, gone after about 0.52 seconds, full again after
    // about 1.05.
    const float fAlpha = 0.5f + 0.5f * std::cos(kJoinHintPulse * m_Party.fSessionTime);
    // The alpha goes into the top byte by OR, so kJoinHintColour must leave that byte zero for the
    // pulse to show.
    const uint32_t nColour = (uint32_t(std::clamp(fAlpha, 0.0f, 1.0f) * 255.0f) << 24) | kJoinHintColour;
    const uint32_t nShadow = nColour & 0xFF000000u;
    CEIHM_DrawInterface& draw = GetDrawInterface();
    for (int32_t nPad = 1; nPad < 4; ++nPad)
    {
        if (m_Party.abPadUsed[nPad])
            continue;
        const bool bKeyboard = m_Party.anPadController[nPad] == kKeyboardController;
        const GlyphCode* pText = FormatLine(CTextTable::GetText(bKeyboard ? kTextJoinKeyboard : kTextJoinPad), nullptr);
        const SJoinHintPlace& place = kJoinHintPlaces[nPad - 1];
        const int32_t nAlign = place.bRight ? e_TextAlignRight : e_TextAlignLeft;
        // The shadow comes first so that the text lies over it; it is black with the text's alpha,
        // so both fade together.
        draw.DrawTextAligned(place.x + kShadowOffset, place.y + kShadowOffset, nAlign, pText, kDefaultFontId, kJoinHintSize, nShadow);
        draw.DrawTextAligned(place.x, place.y, nAlign, pText, kDefaultFontId, kJoinHintSize, nColour);
    }
}
