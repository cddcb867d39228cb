/*
 * Pages a run of dialogue texts through one box and starts a voice file as each page comes up.
 * SetSpeech cuts the run into pages, Open arms the first advance, and Update performs every
 * advance, so SelectMenu only raises a flag for the next Update. Update closes the screen once the
 * page index reaches the page count; SetSpeech must therefore fill the pages before the first
 * Update that finds the menu on the stack. DrawMain reads the same index and count.
 */
#include "ui/hud/MenuQuestSpeech.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/foundation/debug/Log.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/TextTable.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "ui/framework/buttons/ButtonFilter.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/buttons/GameButtons.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/hud/QuestMenuShell.h"
#include "engine/foundation/resources/FontIds.h"

namespace
{
constexpr float kSpeechBoxX = 65.0f, kSpeechBoxY = 820.0f, kSpeechBoxWidth = 1785.0f, kSpeechBoxHeight = 230.0f;
constexpr float kSpeechInnerX = 85.0f, kSpeechInnerY = 840.0f, kSpeechInnerWidth = 1745.0f, kSpeechInnerHeight = 190.0f;
constexpr float kSpeechPortraitX = 105.0f, kSpeechPortraitY = 840.0f;
constexpr float kSpeechLineX = 170.0f, kSpeechLineY = 880.0f, kSpeechLineStep = 40.0f, kSpeechLineSize = 30.0f;
constexpr uint32_t kSpeechOutline = 0xFF808080u;
constexpr int32_t kSpeechOuterFrame = 163, kSpeechInnerFrame = 171;
constexpr float kSpeechFrameInset = 5.0f;
constexpr uint32_t kSpeechOuterBrightness = 178, kSpeechInnerBrightness = 255;
constexpr float kSpeechOffScreen = -500.0f;
constexpr int32_t kSpeechVoicePathCapacity = 512;
constexpr int32_t kSpeechNameTail = 5; // the "NN_01" that ends a dialogue text's name
} // namespace

CMenuQuestSpeech* CMenuQuestSpeech::Get()
{
    return FindMenu<CMenuQuestSpeech>(kMenuIndex);
}

CMenuQuestSpeech::CMenuQuestSpeech()
{
    SetMatrixCount(1);
    SetMatrix(new CEIHM_ButtonMatrix(2, 1), 0, true);
    // Next stands at 65 + 0.8 * 1785 = 1493 and skip at 65 + 0.9 * 1785 = 1671.5, both 40 above
    // the box. Update repeats these expressions to bring the buttons back on screen, so a new
    // position must be set in both places.
    m_pNext = new CButtonFilterNext(kSpeechBoxX + 0.8f * kSpeechBoxWidth, kSpeechBoxY - 40.0f, MenuSprites::kPadConfirm, m_aNextCaption);
    m_pSkip = new CButtonFilterNext(kSpeechBoxX + 0.9f * kSpeechBoxWidth, kSpeechBoxY - 40.0f, MenuSprites::kPadBack, m_aSkipCaption);
    if (AddButton(m_pNext, 0, kCodeNext, 0, 0) != 0)
        m_pNext = nullptr;
    if (AddButton(m_pSkip, 0, kCodeSkip, 1, 0) != 0)
        m_pSkip = nullptr;
}

bool CMenuQuestSpeech::MakeVoiceKey(const char* pFirstName, int32_t nPage, char* pOut, int32_t nCapacity)
{
    // The capacity is tested before the first write and the key is emptied before the name is
    // checked, so a later failure leaves an empty string.
    if (nCapacity <= 0)
        return false;
    pOut[0] = 0;
    const size_t nLength = pFirstName ? std::strlen(pFirstName) : 0;
    // A name too short to hold the page number, or one too long for the key, gives no voice.
    if (nLength < size_t(kSpeechNameTail) || nLength > size_t(kMaxTextNameLength))
        return false;
    // The digits open the five-character tail: in "Talk_03_01" (10 characters) they are at 5 and
    // 6, and the prefix is "Talk_".
    const char c0 = pFirstName[nLength - kSpeechNameTail], c1 = pFirstName[nLength - kSpeechNameTail + 1];
    if (!std::isdigit(static_cast<unsigned char>(c0)) || !std::isdigit(static_cast<unsigned char>(c1)))
        return false;
    const int32_t nBase = (c0 - '0') * 10 + (c1 - '0');
    // Base 3 and page 2 give "Talk_05_01". The two digits are a minimum width, so base 98 and page
    // 2 write 100 and a key one character longer.
    const int nWritten = std::snprintf(pOut, size_t(nCapacity), "%.*s%02d_01", int(nLength - kSpeechNameTail), pFirstName,
                                       int(nBase + nPage));
    // snprintf returns the length it wanted, so a result equal to the capacity already means a cut
    // key, which is dropped whole. With a capacity of 128, names of 128 to 132 characters pass the
    // length check above but end here.
    if (nWritten < 0 || nWritten >= nCapacity)
    {
        pOut[0] = 0;
        return false;
    }
    return true;
}

// Clears the name, the portrait and the pages before filling them, so an unknown NPC leaves both
// ids at -1. The page index and the advance flag are not touched: Open sets those.
void CMenuQuestSpeech::SetSpeech(int32_t nFirstTextId, int32_t nNpcIndex)
{
    m_nFirstTextId = nFirstTextId;
    m_nNameTextId = -1;
    m_nPortrait = -1;
    if (const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get())
        if (const SNpcDescription* pNpc = pTable->GetDescription(nNpcIndex))
        {
            m_nNameTextId = pNpc->nNameTextId;
            m_nPortrait = pNpc->nPortraitTextId;
        }
    m_nPageCount = 0;
    for (SPage& page : m_aPages)
        page = SPage();
    const CGameDataXML* pData = CGameDataXML::Get();
    const char* pName = pData && nFirstTextId != -1 ? pData->GetTextName(nFirstTextId) : nullptr;
    const int32_t nLines = QuestMenus::CountRun(nFirstTextId, kMaxLines);
    for (int32_t i = 0; i < nLines; ++i)
    {
        SPage& page = m_aPages[i / kLinesPerPage];
        page.anLines[i % kLinesPerPage] = nFirstTextId + i;
        if (i % kLinesPerPage == 0)
            MakeVoiceKey(pName, i / kLinesPerPage, page.szVoiceKey, kVoiceKeyCapacity);
        m_nPageCount = int16_t(i / kLinesPerPage + 1);
    }
    LogPrintf("Quest dialogue: text 0x%x, %d lines in %d pages\n", unsigned(nFirstTextId), nLines, int(m_nPageCount));
    if (nLines == 0)
        SelectMenu(kCodeSkip);
}

void CMenuQuestSpeech::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuQuestSpeech");
    CopyCaption(m_aNextCaption, 32, CTextTable::GetText(kTextNext));
    CopyCaption(m_aSkipCaption, 32, CTextTable::GetText(kTextSkip));
    // Index -1 with the advance flag raised lets the first Update reach page 0 by the same path as
    // later pages, voice included.
    m_nCurrentPage = -1;
    m_bWaiting = false;
    m_bAdvance = true;
}

void CMenuQuestSpeech::Update(float dt)
{
    CGameMenu::Update(dt);
    if (!m_pMenuList || !m_pMenuList->IsMenuInStack(kMenuIndex) || GetState() == e_MenuState_Closing)
        return;
    if (m_bAdvance)
    {
        m_bAdvance = false;
        m_bWaiting = false;
        ++m_nCurrentPage;
        if (m_nCurrentPage < m_nPageCount)
        {
            char szPath[kSpeechVoicePathCapacity];
            std::snprintf(szPath, sizeof(szPath), "Voices/%s.ogg", m_aPages[m_nCurrentPage].szVoiceKey);
            if (QuestMenus::GetHooks().pfnPlayVoice)
                QuestMenus::GetHooks().pfnPlayVoice(szPath);
        }
    }
    const bool bKeyboardMouse = QuestMenus::IsKeyboardMouse();
    if (m_pNext)
        m_pNext->MoveTo(bKeyboardMouse ? kSpeechOffScreen : kSpeechBoxX + 0.8f * kSpeechBoxWidth, bKeyboardMouse ? kSpeechOffScreen : kSpeechBoxY - 40.0f);
    if (m_pSkip)
        m_pSkip->MoveTo(bKeyboardMouse ? kSpeechOffScreen : kSpeechBoxX + 0.9f * kSpeechBoxWidth, bKeyboardMouse ? kSpeechOffScreen : kSpeechBoxY - 40.0f);
    if (m_nCurrentPage >= m_nPageCount)
    {
        SelectMenu(kCodeSkip); // the dialogue is over
        return;
    }
    // From here Next is accepted. The pad goals are read only while the screen is fully open and
    // on top, so a press made for a menu above it turns no page.
    m_bWaiting = true;
    if (GetState() != e_MenuState_Open || m_pMenuList->GetTopMenu() != kMenuIndex)
        return;
    if (IsGoalJustPressed(kGoalNext))
        SelectMenu(kCodeNext);
    else if (IsGoalJustPressed(kGoalSkip))
        SelectMenu(kCodeSkip);
}

void CMenuQuestSpeech::SelectMenu(int32_t nCode)
{
    if (nCode == kCodeNext)
    {
        // Next counts once per page: the first press drops the waiting flag and Update raises it
        // again, so two presses before an update turn one page.
        if (m_bWaiting)
        {
            m_bAdvance = true;
            m_bWaiting = false;
        }
        ResetMatrices();
        return;
    }
    if (nCode != kCodeSkip && nCode != kMenuCodeBack)
        return;
    // Skip, back, the end of the last page and an empty run in SetSpeech all pass through here, so
    // the voice stops in each case.
    if (QuestMenus::GetHooks().pfnStopVoice)
        QuestMenus::GetHooks().pfnStopVoice();
    CGameMenu::SelectMenu(nCode);
}

void CMenuQuestSpeech::OnClosed()
{
    CGameMenu::OnClosed();
    ClearData();
    DrawLetterbox();
}

void CMenuQuestSpeech::ClearData()
{
    m_nFirstTextId = -1;
    m_nPageCount = 0;
}

void CMenuQuestSpeech::DrawMain()
{
    if (m_nCurrentPage >= 0 && m_nCurrentPage < m_nPageCount)
    {
        const float fAlpha = GetTransitionRatio();
        DrawButtonPrompt(kSpeechBoxX, kSpeechBoxY, m_nNameTextId, false, -1);
        DrawSprite(kSpeechBoxX, kSpeechBoxY, kPanelOuterTexture, kSpeechBoxWidth, kSpeechBoxHeight, kSpeechOuterFrame, kSpeechFrameInset, fAlpha,
                   kSpeechOuterBrightness, false, 0xFF000000u);
        DrawSprite(kSpeechInnerX, kSpeechInnerY, kPanelInnerTexture, kSpeechInnerWidth, kSpeechInnerHeight, kSpeechInnerFrame, kSpeechFrameInset, fAlpha,
                   kSpeechInnerBrightness, false, 0xFF000000u);
        float fPortraitWidth = 0.0f;
        if (m_nPortrait != -1)
        {
            // The portrait is a square as high as the inner panel, and its width shifts the text:
            // lines start at 170 + 190 = 360 with a portrait, at 170 without.
            fPortraitWidth = kSpeechInnerHeight;
            DrawSprite(kSpeechPortraitX, kSpeechPortraitY, uint32_t(m_nPortrait), fPortraitWidth, kSpeechInnerHeight, -1, 0.0f, fAlpha,
                       0x80, false, 0xFF808080u);
        }
        CEIHM_DrawInterface& draw = GetDrawInterface();
        const SPage& page = m_aPages[m_nCurrentPage];
        // Lines stand at y 880, 920 and 960. SetSpeech fills the slots without gaps, so the first
        // -1 ends the page.
        for (int32_t i = 0; i < kLinesPerPage && page.anLines[i] != -1; ++i)
            draw.DrawText(kSpeechLineX + fPortraitWidth, kSpeechLineY + kSpeechLineStep * float(i), CTextTable::GetText(page.anLines[i]),
                          kDefaultFontId, kSpeechLineSize, ApplyFade(0xFF000000u, fAlpha), 0.0f, kSpeechOutline);
    }
    CGameMenu::DrawMain();
}
