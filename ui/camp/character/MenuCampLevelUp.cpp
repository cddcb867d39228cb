/*
 * Runs the screen that buys camp levels one quarter at a time. Camp state, prices, points, rights
 * and saving are reached through the function pointers in s_CampLevelSources, which SetSources can
 * replace. Update calls Read on each frame to work out the flags, then turns input into
 * SelectMenu. SelectMenu sends the request and OnLevelUpAnswer settles it later; m_bPending and
 * m_nCost carry the purchase from one to the other.
 */
#include "ui/camp/character/MenuCampLevelUp.h"
#include "ui/framework/drawing/MenuSpriteTable.h"

#include "engine/foundation/debug/Log.h"
#include "game/camp/services/CampEventRecords.h"
#include "game/camp/services/CampManager.h"
#include "game/camp/services/GlobalLevel.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "game/data/world/CampRecords.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/session/GameSession.h"
#include "game/player/character/Personnage.h"
#include "net/object/NetworkObject.h"
#include "net/session/NetworkRights.h"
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
constexpr int32_t kMessageCampStep = 178; // the attack component's current level step, 1 byte

CGameEntity* CampEntity()
{
    const CCampManager* pManager = CCampManager::Get();
    return pManager ? pManager->GetCampEntity() : nullptr;
}

bool GameReadCamp(int32_t* pLevel, int32_t* pProgress)
{
    CGameEntity* pCamp = CampEntity();
    if (!pCamp)
        return false;
    return QueryGlobalLevel(*pCamp, pLevel, pProgress);
}

int32_t GameReadStep()
{
    CGameEntity* pCamp = CampEntity();
    if (!pCamp)
        return -1;
    // 0xFF stands for no answer: the byte keeps it when nothing handles the message, and the
    // caller then gets -1.
    uint8_t nStep = 0xFF;
    pCamp->SendDrawMessage(kMessageCampStep, &nStep, 1);
    return nStep == 0xFF ? -1 : int32_t(nStep);
}

const CampGlobalDesc* GameCampDesc()
{
    const CGameDataXML* pData = CGameDataXML::Get();
    return pData ? &pData->GetCampDesc() : nullptr;
}

float GameCampLevelXP(int32_t nLevel)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    // The -1 given without game data is below 0, so QuarterCost rejects it and reports no price.
    return pData ? pData->GetCurve(e_CurveCampLevelXP).Evaluate(nLevel) : -1.0f;
}

bool GameSendCampLevelUp(CPersonnage* pPlayer, int32_t nLevel, int32_t nProgress)
{
    CGameEntity* pCamp = CampEntity();
    if (!pCamp || !pPlayer)
        return false;
    return SendLevelUpRequest(pCamp->GetNetworkId(), pPlayer->GetNetworkId(), nLevel, nProgress);
}

// Filled during static initialisation. GameSources just stores function addresses, so no game
// object has to exist yet.
CMenuCampLevelUp::SSources s_CampLevelSources = CMenuCampLevelUp::GameSources(); // main thread
} // namespace

CMenuCampLevelUp::SSources CMenuCampLevelUp::GameSources()
{
    SSources s;
    s.pfnReadCamp = &GameReadCamp;
    s.pfnReadStep = &GameReadStep;
    s.pfnGetCampDesc = &GameCampDesc;
    s.pfnCampLevelXP = &GameCampLevelXP;
    s.pfnHasRight = [](int32_t n) { return Network::CNetworkRights::Get().HasRight(GetLocalPeerId(), n); };
    s.pfnGetPoints = [](CPersonnage* p) { return p ? p->GetPoints() : 0; };
    s.pfnAddPoints = [](CPersonnage* p, int32_t n) {
        if (p)
            p->AddPoints(n);
    };
    s.pfnSendLevelUp = &GameSendCampLevelUp;
    s.pfnRequestSave = [](CPersonnage* p) {
        if (p)
            CGameSession::GetShell().RequestSaveCharacter(p->GetLocalIndex());
    };
    return s;
}

CMenuCampLevelUp::SSources CMenuCampLevelUp::SetSources(const SSources& sources)
{
    // Hands back the sources used until now, so that a caller can restore them later.
    return std::exchange(s_CampLevelSources, sources);
}

CMenuCampLevelUp* CMenuCampLevelUp::Get()
{
    return FindMenu<CMenuCampLevelUp>(kMenuIndex);
}

int32_t CMenuCampLevelUp::QuarterCost(int32_t nLevel)
{
    // The last step's level is the highest that can be bought. If it is 20, level 19 still has a
    // price and level 20 gives -1.
    const CampGlobalDesc* pDesc = s_CampLevelSources.pfnGetCampDesc ? s_CampLevelSources.pfnGetCampDesc() : nullptr;
    if (!pDesc || pDesc->steps.empty() || nLevel + 1 > pDesc->steps.back().level.Get() ||
        !s_CampLevelSources.pfnCampLevelXP)
        return -1;
    const float fXP = s_CampLevelSources.pfnCampLevelXP(nLevel + 1);
    // The fraction is dropped: a curve value of 1010 gives 252 a quarter, not 252.5. Negative and
    // non-finite values are refused first, since converting a NaN or an infinity to an integer is
    // undefined.
    return std::isfinite(fXP) && fXP >= 0.0f ? int32_t(std::trunc(0.25f * fXP)) : -1;
}

void CMenuCampLevelUp::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuCampLevelUp");
    // Cleared before Read, which takes m_bPending into account when it works out m_bCanLevelUp.
    m_bMaxLevel = m_bBlocked = m_bPending = m_bCanLevelUp = false;
    m_nCost = 0;
    Read();
}

void CMenuCampLevelUp::Read()
{
    // A failed read leaves both values alone, so the screen goes on showing the last known level,
    // or 1 and 0 before the first answer.
    if (s_CampLevelSources.pfnReadCamp)
        s_CampLevelSources.pfnReadCamp(&m_nLevel, &m_nProgress);
    const CampGlobalDesc* pDesc = s_CampLevelSources.pfnGetCampDesc ? s_CampLevelSources.pfnGetCampDesc() : nullptr;
    const int32_t nStep = s_CampLevelSources.pfnReadStep ? s_CampLevelSources.pfnReadStep() : -1;
    // Stays 0 without a description, which makes the m_bBlocked test below fail before it reaches
    // pDesc.
    const int32_t nSteps = pDesc ? int32_t(pDesc->steps.size()) : 0;
    m_bMaxLevel = pDesc && m_nLevel == pDesc->GetMaxLevel();
    // The current step blocks the level until its attack is won (the last step never blocks).
    m_bBlocked = nStep >= 0 && nStep < nSteps - 1 && m_nLevel >= pDesc->steps[size_t(nStep)].level.Get();
    const int32_t nCost = QuarterCost(m_nLevel);
    const int32_t nPoints = s_CampLevelSources.pfnGetPoints ? s_CampLevelSources.pfnGetPoints(m_pPlayer) : 0;
    // A price of 0 or -1 counts as nothing to buy. The player's right is not part of this flag; it
    // has its own, which SelectMenu checks.
    m_bCanLevelUp = m_pPlayer && nCost > 0 && nPoints >= nCost && !m_bMaxLevel && !m_bBlocked && !m_bPending;
    m_bNoRight = !(s_CampLevelSources.pfnHasRight && s_CampLevelSources.pfnHasRight(Network::kRightLevelUpCamp));
}

void CMenuCampLevelUp::Update(float dt)
{
    // Read first, so that the input below is judged by this frame's level and points.
    Read();
    CGameMenu::Update(dt);
    SMouseRead mouse;
    const bool bMouse = ReadMenuMouse(mouse);
    if (GetState() != e_MenuState_Open || !IsInTopLayer())
        return;
    // Back wins over a purchase in the same frame. A click counts inside the 60-unit square
    // centred on the button: x between 1760 and 1820, y between 180 and 240.
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Back))
        SelectMenu(kMenuCodeBack);
    else if (m_bCanLevelUp &&
             (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Confirm) ||
              (bMouse && mouse.bClick && std::fabs(mouse.fX - kButtonX) < kButtonSize / 2 &&
               std::fabs(mouse.fY - kButtonY) < kButtonSize / 2)))
        SelectMenu(kCodeLevelUp);
}

void CMenuCampLevelUp::SelectMenu(int32_t nCode)
{
    if (GetState() == e_MenuState_Closing || GetState() == e_MenuState_Closed)
        return;
    if (nCode == kMenuCodeBack)
    {
        CGameMenu::SelectMenu(nCode);
        return;
    }
    if (nCode == kCodeLevelUp && !m_bNoRight && !m_bPending)
    {
        // The price is fixed here and kept in m_nCost. When the answer arrives the camp's level
        // may already have changed, and a price worked out then could be another one.
        const int32_t nCost = QuarterCost(m_nLevel);
        if (nCost >= 0 && m_bCanLevelUp && s_CampLevelSources.pfnSendLevelUp)
        {
            // Pending before the send: a camp simulated here answers within it.
            m_nCost = nCost;
            m_bPending = true;
            m_bCanLevelUp = false;
            if (!s_CampLevelSources.pfnSendLevelUp(m_pPlayer, m_nLevel, m_nProgress))
            {
                // Nothing went out, so no answer will come; undoing all three lets the player try
                // again.
                m_nCost = 0;
                m_bPending = false;
                m_bCanLevelUp = true;
            }
        }
    }
    ResetMatrices();
}

void CMenuCampLevelUp::OnLevelUpAnswer(bool bSuccess)
{
    // Without a pending request an answer does nothing, so a repeated one cannot take the points
    // twice.
    if (!m_bPending)
        return;
    m_bPending = false;
    if (!bSuccess)
        return;
    // The points are taken before the save is requested, so that the saved character has already
    // paid.
    if (s_CampLevelSources.pfnAddPoints)
        s_CampLevelSources.pfnAddPoints(m_pPlayer, -m_nCost);
    m_nCost = 0;
    if (s_CampLevelSources.pfnRequestSave)
        s_CampLevelSources.pfnRequestSave(m_pPlayer);
}

void CMenuCampLevelUp::DrawMain()
{
    const float fAlpha = GetTransitionRatio();
    DrawTitledPanel(kPanelX, kPanelY, kPanelWidth, kPanelHeight, kPanelHeight - 20.0f, 0x1023c82, false);
    CGameMenu::DrawMain();
    CEIHM_DrawInterface& draw = GetDrawInterface();
    char szLine[32];
    std::snprintf(szLine, sizeof(szLine), "%d", m_nLevel);
    draw.DrawString(1000.0f, 175.0f, 1, szLine, kDefaultFontId, 25.0f, FadeColour(0xDDC445u, 1.0f));
    std::snprintf(szLine, sizeof(szLine), "%d",
                  s_CampLevelSources.pfnGetPoints ? s_CampLevelSources.pfnGetPoints(m_pPlayer) : 0);
    draw.DrawString(1000.0f, 217.0f, 1, szLine, kDefaultFontId, 25.0f, FadeColour(0xDDC445u, 1.0f));
    if (m_nLevel <= 99)
    {
        DrawSprite(990.0f, 255.0f, kBlankTexture, 750.0f, 15.0f, -1, 0.0f, fAlpha, 255, false, 0xE5000000u);
        // Five gaps of 3 units leave 183.75 for a quarter. The starts are 186.75 apart, so the
        // last quarter runs from 1553.25 to 1737, 3 units short of the track's end at 1740.
        const float fQuarter = (750.0f - 15.0f) / 4.0f;
        for (int32_t i = 0; i < 4; ++i)
            DrawSprite(993.0f + (fQuarter + 3.0f) * float(i), 258.0f, kBlankTexture, fQuarter, 9.0f, -1, 0.0f, fAlpha,
                       255, false, i < m_nProgress ? 0xFF2D5D01u : 0xFF261B08u);
    }
    const int32_t nCost = QuarterCost(m_nLevel);
    if (nCost >= 1)
    {
        std::snprintf(szLine, sizeof(szLine), "+%d", nCost);
        draw.DrawString(kButtonX, 250.0f, 0, szLine, kDefaultFontId, 20.0f, FadeColour(0xF2CF39u, 0.75f));
    }
    // The button is placed by its top left corner, hence the half size taken off, while the icon
    // below is given the centre.
    DrawMenuButton(kButtonX - kButtonSize / 2, kButtonY - kButtonSize / 2, kButtonSize, kButtonSize, nullptr,
                   kLargeFontId, m_bCanLevelUp, m_bCanLevelUp ? fAlpha : fAlpha * 0.5f);
    // The buy icon on the button, at half alpha while the camp cannot level up.
    draw.DrawMenuSprite(MenuSprites::kBuyIcon, true, kButtonX, kButtonY, 1.0f, 1.0f,
                        ApplyFade(kUntinted, m_bCanLevelUp ? fAlpha : fAlpha * 0.5f), true);
    if (m_bMaxLevel || m_bBlocked)
    {
        DrawSprite(970.0f, 302.0f, kBlankTexture, 880.0f, 33.0f, -1, 0.0f, fAlpha, 255, false, 0xBE000000u);
        // When both flags are set, the highest-level text wins over the blocked one.
        draw.DrawTextAligned(1410.0f, 305.0f, 0, CTextTable::GetText(m_bMaxLevel ? kTextMaxLevel : kTextBlocked1),
                             kDefaultFontId, 25.0f, FadeColour(0xCC0000u, 0.75f));
    }
}
