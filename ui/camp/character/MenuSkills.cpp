#include "ui/camp/character/MenuSkills.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/camp/SkillRecords.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "ui/camp/tabs/CharacterScreens.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "engine/foundation/resources/FontIds.h"

#include <algorithm>
#include <cstdio>

void CMenuSkills::CellPosition(int32_t nCell, float* pX, float* pY)
{
    *pX = 102.0f + 433.25f * float(nCell % kColumns);
    *pY = 302.0f + (kSpacing + kCellHeight) * float(nCell / kColumns);
}

void CMenuSkills::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuSkills");
    m_fScroll = 0.0f;
    const CGameDataXML* pData = CGameDataXML::Get();
    const int32_t nCount = pData ? pData->GetSkillCount() : 0;
    if (nCount > kMaxSkills)
        LogPrintf("CMenuSkills: %d skills in the game data, the first %d shown\n", nCount, kMaxSkills);
    m_nCells = std::min(nCount, kMaxSkills);
}

void CMenuSkills::OnClosed()
{
    ResetMatrices();
    CGameMenu::OnClosed();
    CharacterScreens::PushReturnMenu(m_nReturnMenu);
}

void CMenuSkills::Update(float dt)
{
    CGameMenu::Update(dt);
    if (GetState() != e_MenuState_Open || !IsInTopLayer())
        return;
    const float fRows = float((m_nCells + kColumns - 1) / kColumns);
    const float fMaxScroll = std::max(fRows * (kCellHeight + kSpacing) + 12.0f - (kClipBottom - kClipTop), 0.0f);
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Back))
        SelectMenu(kMenuCodeBack);
    else if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Down) ||
             IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_ScrollDown))
        m_fScroll = std::min(m_fScroll + kCellHeight + kSpacing, fMaxScroll);
    else if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Up) ||
             IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_ScrollUp))
        m_fScroll = std::max(m_fScroll - kCellHeight - kSpacing, 0.0f);
}

void CMenuSkills::DrawMain()
{
    const float fAlpha = GetTransitionRatio();
    DrawSprite(kAreaX, kAreaY, kPanelOuterTexture, kAreaWidth, kAreaHeight, 163, 5.0f, fAlpha, 178, false, 0xFF000000u);
    CGameMenu::DrawMain();
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!pData)
        return;
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const float w = kCellWidth, h = kCellHeight;
    for (int32_t i = 0; i < m_nCells; ++i)
    {
        const SSkillRecord* pSkill = pData->GetSkill(i);
        float x = 0.0f, y = 0.0f;
        CellPosition(i, &x, &y);
        y -= m_fScroll;
        if (!pSkill || y + h < kClipTop || y > kClipBottom)
            continue;
        DrawSprite(x, y, kBlankTexture, w, h, -1, 0.0f, fAlpha, 255, false, 0xE5000000u);
        // The icon, scaled to 0.45 h wide.
        if (!pSkill->icons.empty())
        {
            float fIconWidth = 0.0f, fIconHeight = 0.0f;
            CEIHM_DrawInterface::GetMenuSpriteSize(pSkill->icons.front(), false, &fIconWidth, &fIconHeight);
            const float fScale = fIconWidth > 0.0f ? 0.45f * h / fIconWidth : 0.0f;
            if (fScale > 0.0f)
                draw.DrawMenuSprite(pSkill->icons.front(), false, x + 0.085f * w, y + 0.4f * h, fScale, fScale,
                                    FadeColour(kUntinted, 1.0f), false);
        }
        const float fNameSize = std::min(100.0f, 0.17f * h);
        if (const GlyphCode* pName = pSkill->textIds.empty() ? nullptr : CTextTable::GetText(pSkill->textIds.front()))
            draw.DrawTextAligned(x + 0.07f * w, y + 0.11f * h, 1, pName, kDefaultFontId, fNameSize, FadeColour(0x808080u, 1.0f));
        else
            draw.DrawString(x + 0.07f * w, y + 0.11f * h, 1, pSkill->sId.c_str(), kDefaultFontId, fNameSize,
                            FadeColour(0x808080u, 1.0f));
        DrawSprite(x + 0.42f * w, y + 0.71f * h, kBlankTexture, 0.52f * w, 0.14f * h, -1, 0.0f, fAlpha, 255, false,
                   0xFF7C7C7Cu);
        char szLine[64];
        std::snprintf(szLine, sizeof(szLine), "Step: %d / %d", pSkill->nStepOffset, pSkill->nStepValue);
        draw.DrawString(x + 0.29f * w, y + 0.49f * h, 1, szLine, kDefaultFontId, fNameSize - 2.0f, FadeColour(0x808080u, 1.0f));
        draw.DrawString(x + 0.29f * w, y + 0.71f * h, 1, "Xp:", kDefaultFontId, fNameSize - 2.0f, FadeColour(0x808080u, 1.0f));
    }
}
