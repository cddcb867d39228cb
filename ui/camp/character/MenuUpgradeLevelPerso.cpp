/*
 * Sells a character's next level in quarters and draws the state of that purchase. Update rereads
 * the level and progress, settles a pending purchase, then works out whether the next quarter can
 * be bought, an answer SelectMenu and DrawMain rely on. SelectMenu sends the request and keeps the
 * level, progress and price it was made at, so that a later Update can recognise the bought
 * quarter and charge for it. The level, points, prices and camp limits are reached through one
 * shared table of function pointers, which SetSources can replace.
 */
#include "ui/camp/character/MenuUpgradeLevelPerso.h"
#include "ui/framework/drawing/MenuSpriteTable.h"

#include "engine/foundation/debug/Log.h"
#include "game/camp/services/CampEventRecords.h"
#include "game/camp/services/GlobalLevel.h"
#include "game/data/characters/GameLevels.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "game/entities/entity/GameEntity.h"
#include "game/player/character/Personnage.h"
#include "ui/camp/character/LevelUpRequests.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "engine/foundation/resources/FontIds.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace
{
// Without a player the outputs are left untouched, so the screen keeps the values it last held.
bool GameReadLevel(CPersonnage* pPlayer, int32_t* pLevel, int32_t* pProgress)
{
    if (!pPlayer)
        return false;
    return QueryGlobalLevel(*pPlayer, pLevel, pProgress);
}

float GameLevelXP(int32_t nLevel)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    // The -1 without game data is turned by QuarterPrice into "no price", which keeps the button
    // off.
    return pData ? pData->GetCurve(e_CurvePersoLevelXP).Evaluate(nLevel) : -1.0f;
}

int32_t GameCampMaxLevel()
{
    const CGameDataXML* pData = CGameDataXML::Get();
    // Without game data the limit is 1, so CanLevelUp refuses from level 1 on (1 + 1 > 1).
    return pData ? pData->GetCampDesc().GetMaxLevel() : 1;
}

// The player must not be null here. SelectMenu calls this only while m_bPurchasable is set, and
// Update sets that only with a player.
bool GameSendLevelUp(CPersonnage* pPlayer, int32_t nLevel, int32_t nProgress)
{
    return SendLevelUpRequest(pPlayer->GetNetworkId(), -1, nLevel, nProgress);
}

// An entry may be null, so test it before calling, as the methods below do. The fallbacks lean
// towards refusing: no points, no price, camp level 1.
CMenuUpgradeLevelPerso::SSources s_LevelUpSources = CMenuUpgradeLevelPerso::GameSources(); // main thread
} // namespace

CMenuUpgradeLevelPerso::SSources CMenuUpgradeLevelPerso::GameSources()
{
    SSources s;
    s.pfnReadLevel = &GameReadLevel;
    s.pfnGetPoints = [](CPersonnage* p) { return p ? p->GetPoints() : 0; };
    s.pfnAddPoints = [](CPersonnage* p, int32_t n) {
        if (p)
            p->AddPoints(n);
    };
    s.pfnLevelXP = &GameLevelXP;
    s.pfnGetCampLevel = [] { return GetGameLevels().m_nCampLevel; };
    s.pfnGetCampMaxLevel = &GameCampMaxLevel;
    s.pfnSendLevelUp = &GameSendLevelUp;
    return s;
}

// Swaps the whole table and hands back the previous one, so a caller can restore it afterwards.
CMenuUpgradeLevelPerso::SSources CMenuUpgradeLevelPerso::SetSources(const SSources& sources)
{
    return std::exchange(s_LevelUpSources, sources);
}

CMenuUpgradeLevelPerso* CMenuUpgradeLevelPerso::Get()
{
    return FindMenu<CMenuUpgradeLevelPerso>(kMenuIndex);
}

int32_t CMenuUpgradeLevelPerso::QuarterPrice(int32_t nLevel)
{
    if (nLevel + 1 > kMaxLevel || !s_LevelUpSources.pfnLevelXP)
        return -1;
    // The curve is read at the level being reached, not the current one. With 1001 XP for that
    // level a quarter costs trunc(250.25) = 250; a negative or non-finite value gives -1.
    const float fXP = s_LevelUpSources.pfnLevelXP(nLevel + 1);
    return std::isfinite(fXP) && fXP >= 0.0f ? int32_t(std::trunc(0.25f * fXP)) : -1;
}

bool CMenuUpgradeLevelPerso::CanLevelUp(int32_t nLevel)
{
    const int32_t nCamp = s_LevelUpSources.pfnGetCampLevel ? s_LevelUpSources.pfnGetCampLevel() : 1;
    const int32_t nCampMax = s_LevelUpSources.pfnGetCampMaxLevel ? s_LevelUpSources.pfnGetCampMaxLevel() : 1;
    // Both limits apply to the next level. With the camp at 10 and its maximum at 20, level 9 may
    // rise to 10, but level 10 may not start towards 11.
    return nLevel + 1 <= nCamp && nLevel + 1 <= nCampMax;
}

void CMenuUpgradeLevelPerso::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuUpgradeLevelPerso");
    // Stays off until the first Update has checked price, points and limits.
    m_bPurchasable = false;
    m_bPending = false; // an answer that never came does not outlive the screen
    ReadLevel();
}

void CMenuUpgradeLevelPerso::ReadLevel()
{
    if (s_LevelUpSources.pfnReadLevel)
        s_LevelUpSources.pfnReadLevel(m_pPlayer, &m_nLevel, &m_nProgress);
}

void CMenuUpgradeLevelPerso::Update(float dt)
{
    // Must come first: the settlement, the price and the limits below all use the level of this
    // frame.
    ReadLevel();
    // While the level and progress still equal those sent, the purchase stays pending and the
    // button stays off.
    if (m_bPending && (m_nLevel != m_nPendingLevel || m_nProgress != m_nPendingProgress))
    {
        // The level moved: paid when it is the quarter bought.
        const int32_t nBought = m_nPendingLevel * kQuarters + m_nPendingProgress + 1;
        if (m_nLevel * kQuarters + m_nProgress == nBought && s_LevelUpSources.pfnAddPoints)
            s_LevelUpSources.pfnAddPoints(m_pPlayer, -m_nPendingPrice);
        m_bPending = false;
    }
    const int32_t nPrice = QuarterPrice(m_nLevel);
    // Read after the settlement above, so a charge made this frame comes before the test of what
    // the player can afford.
    const int32_t nPoints = s_LevelUpSources.pfnGetPoints ? s_LevelUpSources.pfnGetPoints(m_pPlayer) : 0;
    // A price of 0, from a curve value below 4, counts as not for sale, just like -1.
    m_bPurchasable = m_pPlayer && !m_bPending && nPrice > 0 && nPoints >= nPrice && CanLevelUp(m_nLevel);
    CGameMenu::Update(dt);
    SMouseRead mouse;
    const bool bMouse = ReadMenuMouse(mouse);
    // The level, the settlement and m_bPurchasable are kept up to date in any state; input is
    // taken only when the menu is open and on top.
    if (GetState() != e_MenuState_Open || !IsInTopLayer())
        return;
    // Back wins when both buttons are pressed in the same frame. The click area is the button's
    // square, 1760 to 1820 across and 180 to 240 down, with the right and bottom edges excluded.
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Back))
        SelectMenu(kMenuCodeBack);
    else if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Confirm) ||
             (bMouse && mouse.bClick && mouse.fX >= kButtonX - kButtonSize / 2 && mouse.fX < kButtonX + kButtonSize / 2 &&
              mouse.fY >= kButtonY - kButtonSize / 2 && mouse.fY < kButtonY + kButtonSize / 2))
        SelectMenu(kCodeLevelUp);
}

void CMenuUpgradeLevelPerso::SelectMenu(int32_t nCode)
{
    if (GetState() == e_MenuState_Closing || GetState() == e_MenuState_Closed)
        return;
    if (nCode == kMenuCodeBack)
    {
        CGameMenu::SelectMenu(nCode);
        return;
    }
    // Any code other than back ends up here as a purchase attempt. Nothing is marked pending
    // unless the send reports success.
    if (m_bPurchasable && s_LevelUpSources.pfnSendLevelUp &&
        s_LevelUpSources.pfnSendLevelUp(m_pPlayer, m_nLevel, m_nProgress))
    {
        m_bPending = true;
        // Cleared at once, so a second press before the next Update cannot send another request.
        m_bPurchasable = false;
        m_nPendingLevel = m_nLevel;
        m_nPendingProgress = m_nProgress;
        // The price is fixed now because the level may have risen by the time it is charged: after
        // 4/3 becomes 5/0, QuarterPrice would give the price towards level 6.
        m_nPendingPrice = QuarterPrice(m_nLevel);
    }
    ResetMatrices();
}

void CMenuUpgradeLevelPerso::DrawMain()
{
    const float fAlpha = GetTransitionRatio();
    DrawTitledPanel(kPanelX, kPanelY, kPanelWidth, kPanelHeight, kPanelHeight - 20.0f, 0x1023c82, false);
    CGameMenu::DrawMain();
    CEIHM_DrawInterface& draw = GetDrawInterface();
    char szLine[64];
    std::snprintf(szLine, sizeof(szLine), "%d", m_nLevel);
    draw.DrawString(1000.0f, 175.0f, 1, szLine, kDefaultFontId, 25.0f, FadeColour(0xDDC445u, 1.0f));
    const int32_t nPoints = s_LevelUpSources.pfnGetPoints ? s_LevelUpSources.pfnGetPoints(m_pPlayer) : 0;
    std::snprintf(szLine, sizeof(szLine), "%d", nPoints);
    draw.DrawString(1000.0f, 217.0f, 1, szLine, kDefaultFontId, 25.0f, FadeColour(0xDDC445u, 1.0f));
    // At level 100 there is no next quarter, so the bar, the camp notice and the price are left
    // out.
    if (m_nLevel < kMaxLevel)
    {
        DrawSprite(990.0f, 255.0f, kBlankTexture, 750.0f, 15.0f, -1, 0.0f, fAlpha, 255, false, 0xE5000000u);
        // Four segments and five 3-unit gaps fill the 750-unit bar: (750 - 15) / 4 = 183.75 each.
        // The last one ends at 1737, leaving 3 units before the bar's end at 1740.
        const float fQuarter = (750.0f - 15.0f) / 4.0f;
        for (int32_t i = 0; i < kQuarters; ++i)
            DrawSprite(993.0f + (fQuarter + 3.0f) * float(i), 258.0f, kBlankTexture, fQuarter, 9.0f, -1, 0.0f, fAlpha,
                       255, false, i < m_nProgress ? 0xFF2D5D01u : 0xFF261B08u);
        // The notice sits 20 units below the panel (150 + 132 = 282, strip at 302) and is centred
        // on it.
        if (!CanLevelUp(m_nLevel))
        {
            DrawSprite(970.0f, 302.0f, kBlankTexture, 880.0f, 33.0f, -1, 0.0f, fAlpha, 255, false, 0xBE000000u);
            draw.DrawTextAligned(970.0f + 440.0f, 305.0f, 0, CTextTable::GetText(kTextCampLevelTooLow), kDefaultFontId, 25.0f,
                                 FadeColour(0xCC0000u, 1.0f));
        }
        const int32_t nPrice = QuarterPrice(m_nLevel);
        if (nPrice >= 1)
        {
            std::snprintf(szLine, sizeof(szLine), "+%d", nPrice);
            draw.DrawString(kButtonX, 250.0f, 0, szLine, kDefaultFontId, 20.0f, FadeColour(0xF2CF39u, 0.75f));
        }
    }
    DrawMenuButton(kButtonX - kButtonSize / 2, kButtonY - kButtonSize / 2, kButtonSize, kButtonSize, nullptr,
                   kLargeFontId, m_bPurchasable, m_bPurchasable ? fAlpha : fAlpha * 0.5f);
    // The buy icon on the button, at half alpha while a quarter cannot be bought.
    draw.DrawMenuSprite(MenuSprites::kBuyIcon, true, kButtonX, kButtonY, 1.0f, 1.0f,
                        ApplyFade(kUntinted, m_bPurchasable ? fAlpha : fAlpha * 0.5f), true);
}
