#include "ui/camp/craft/MenuRepair.h"

#include "engine/foundation/debug/Log.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "game/data/items/ItemRecords.h"
#include "ui/camp/tabs/CharacterScreens.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "engine/foundation/resources/FontIds.h"

#include <algorithm>

CMenuRepair::CMenuRepair()
{
    BuildRows();
}

void CMenuRepair::BuildRows()
{
    const CGameDataXML* pData = CGameDataXML::Get();
    if (m_bBuilt || !pData || pData->GetObjectCount() <= 0)
        return;
    m_bBuilt = true;
    m_nRows = 0;
    for (int32_t i = 0; i < pData->GetObjectCount(); ++i)
    {
        const SObjectRecord* pRecord = pData->GetObjectRecord(i);
        if (!pRecord || pRecord->repairs.empty())
            continue;
        if (m_nRows == kMaxRows)
        {
            LogPrintf("CMenuRepair: more than %d repairable items, the rest left out\n", kMaxRows);
            break;
        }
        m_anDefinitions[m_nRows++] = i;
    }
}

void CMenuRepair::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuRepair");
    BuildRows();
    m_fScroll = 0.0f;
}

void CMenuRepair::Update(float dt)
{
    CGameMenu::Update(dt);
    if (GetState() != e_MenuState_Open || !IsInTopLayer())
        return;
    const float fMaxScroll = std::max(float(m_nRows) * (kRowHeight + kRowGap) + 24.0f - kPanelHeight, 0.0f);
    if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Back))
        SelectMenu(kMenuCodeBack);
    else if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Down) ||
             IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_ScrollDown))
        m_fScroll = std::min(m_fScroll + kRowHeight + kRowGap, fMaxScroll);
    else if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Up) ||
             IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_ScrollUp))
        m_fScroll = std::max(m_fScroll - kRowHeight - kRowGap, 0.0f);
}

void CMenuRepair::OnClosed()
{
    ResetMatrices();
    CGameMenu::OnClosed();
    CharacterScreens::PushReturnMenu(m_nReturnMenu);
}

void CMenuRepair::DrawMain()
{
    const float fAlpha = GetTransitionRatio();
    DrawSprite(kPanelX, kPanelY, kBlankTexture, kPanelWidth, kPanelHeight, -1, 0.0f, fAlpha, 255, false, 0xCCC0C0C0u);
    CGameMenu::DrawMain();
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!pData)
        return;
    CEIHM_DrawInterface& draw = GetDrawInterface();
    for (int32_t r = 0; r < m_nRows; ++r)
    {
        const float y = 192.0f + (kRowHeight + kRowGap) * float(r) - m_fScroll;
        if (y + kRowHeight < kPanelY - 300.0f || y > kPanelY + kPanelHeight + 300.0f)
            continue;
        if (y < kPanelY || y + kRowHeight > kPanelY + kPanelHeight)
            continue; // outside the panel's view
        DrawSprite(70.0f, y, kBlankTexture, 1785.0f, kRowHeight, -1, 0.0f, fAlpha, 255, false, 0xCC111111u);
        const SObjectRecord* pRecord = pData->GetObjectRecord(m_anDefinitions[r]);
        if (!pRecord)
            continue;
        if (const GlyphCode* pName = CTextTable::GetText(pRecord->GetFirstTextId()))
            draw.DrawTextAligned(90.0f, y + 10.0f, 1, pName, kDefaultFontId, 25.0f, FadeColour(0xF2CF39u, 1.0f));
        const int32_t nMaterials = std::min(int32_t(pRecord->repairs.size()), kMaxMaterials);
        const float fFirst = 960.0f - kMaterialStep * float(nMaterials - 1) / 2.0f;
        for (int32_t m = 0; m < nMaterials; ++m)
            DrawSprite(fFirst + kMaterialStep * float(m) - 50.0f, y + 40.0f, kBlankTexture, 100.0f, 100.0f, -1, 0.0f,
                       fAlpha, 255, false, 0xFF79671Cu);
        DrawMenuButton(1675.0f, y + 20.0f, 150.0f, 135.0f, nullptr, kLargeFontId, false, fAlpha);
    }
}
