// The character menus in the sample camp, run as the game runs on the memory device: the character-screens
// goal opens the category bar with the equipment, inventory and filter screens, the inventory lists the
// player's bag in rows 85 apart with their icons, counts and names, and with its first row lit the frame
// ("CharacterScreens.png", beside the test binary) shows the row's tooltip beside it and the equipment's
// slot boxes, its survival gauges' icons, and the rows' weight lines with the weight icon drawn as a
// picture; a rifle put in the bag and dragged onto the first weapon slot comes with the bag's bullets and a
// full magazine; the bar's next tab then opens the items log, and three tabs back the character's skills.
#include "app/AppTestSupport.h"
#include "app/MainGame.h"
#include "app/session/PlayerOptions.h"
#include "app/startup/GameMain.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "engine/render/device/Display.h"
#include "game/data/database/GameDataXML.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/session/GameSession.h"
#include "game/player/character/PadGoals.h"
#include "game/player/character/PersoStats.h"
#include "game/player/character/Personnage.h"
#include "game/player/weapons/PersoEquipment.h"
#include "net/object/NetworkLayer.h"
#include "platform/render/GpuDevice.h"
#include "ui/camp/tabs/MenuCategory.h"
#include "ui/framework/menus/MenuCodes.h"
#include "ui/camp/character/MenuCharacterSlots.h"
#include "ui/camp/items/MenuInventory.h"
#include "ui/camp/craft/MenuCraft.h"
#include "ui/camp/items/MenuItemsLog.h"
#include "engine/foundation/resources/ResourceBank.h"
#include "engine/media/sound/SoundManager.h"
#include "ui/camp/character/ButtonSkill2.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/camp/character/MenuSkills2.h"
#include "ui/framework/buttons/ButtonListInventory.h"
#include "ui/framework/buttons/ButtonMatrix.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/hud/MenuTutorial.h"
#include "game/entities/session/MenuIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kRunWidth = 640, kRunHeight = 360;

// The mean of one colour channel (0..2, as the frame stores them) of the frame's pixels under a design
// rectangle; with -1 the mean brightness (0..255), the channels' mean.
double MeanChannel(const std::vector<uint32_t>& texels, float x, float y, float w, float h, int32_t nChannel)
{
    float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
    CEIHM_DrawInterface::DesignToScreen(x, y, 0, -1.0f, &u0, &v0);
    CEIHM_DrawInterface::DesignToScreen(x + w, y + h, 0, -1.0f, &u1, &v1);
    double fSum = 0.0;
    int32_t n = 0;
    for (int32_t py = int32_t(v0 * kRunHeight) + 1; py < int32_t(v1 * kRunHeight) - 1; ++py)
        for (int32_t px = int32_t(u0 * kRunWidth) + 1; px < int32_t(u1 * kRunWidth) - 1; ++px)
        {
            const uint32_t t = texels[size_t(py) * kRunWidth + size_t(px)];
            fSum += nChannel >= 0 ? double((t >> (8 * nChannel)) & 0xFF)
                                  : double((t & 0xFF) + ((t >> 8) & 0xFF) + ((t >> 16) & 0xFF)) / 3.0;
            ++n;
        }
    return n ? fSum / n : -1.0;
}

double MeanBrightness(const std::vector<uint32_t>& texels, float x, float y, float w, float h)
{
    return MeanChannel(texels, x, y, w, h, -1);
}

// How far the colours under two design rectangles stand apart: the largest difference of a channel's means.
double ColourDistance(const std::vector<uint32_t>& texels, const float* pRectA, const float* pRectB)
{
    double fDistance = 0.0;
    for (int32_t c = 0; c < 3; ++c)
        fDistance = std::max(fDistance, std::abs(MeanChannel(texels, pRectA[0], pRectA[1], pRectA[2], pRectA[3], c) -
                                                 MeanChannel(texels, pRectB[0], pRectB[1], pRectB[2], pRectB[3], c)));
    return fDistance;
}

// The pixels under a design rectangle whose brightness differs from the rectangle's median by more than
// nContrast (or, bBrighterOnly, exceeds it by more than nContrast).
int32_t PixelsOffMedian(const std::vector<uint32_t>& texels, float x, float y, float w, float h, bool bBrighterOnly,
                        int32_t nContrast = 40)
{
    float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
    CEIHM_DrawInterface::DesignToScreen(x, y, 0, -1.0f, &u0, &v0);
    CEIHM_DrawInterface::DesignToScreen(x + w, y + h, 0, -1.0f, &u1, &v1);
    std::vector<int32_t> values;
    for (int32_t py = int32_t(v0 * kRunHeight); py < int32_t(v1 * kRunHeight); ++py)
        for (int32_t px = int32_t(u0 * kRunWidth); px < int32_t(u1 * kRunWidth); ++px)
        {
            const uint32_t t = texels[size_t(py) * kRunWidth + size_t(px)];
            values.push_back(int32_t(((t & 0xFF) + ((t >> 8) & 0xFF) + ((t >> 16) & 0xFF)) / 3));
        }
    if (values.empty())
        return 0;
    std::vector<int32_t> sorted = values;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const int32_t nMedian = sorted[sorted.size() / 2];
    return int32_t(std::count_if(values.begin(), values.end(), [&](int32_t v) {
        return (bBrighterOnly ? v - nMedian : std::abs(v - nMedian)) > nContrast;
    }));
}

// The inventory rows' texts are black glyphs on the slate row, which one frame draws 39 bright over the
// cleared scene: a glyph stands at most 39 below its row, so their ink is what differs from the row by more
// than 20.
constexpr int32_t kRowTextContrast = 20;
int32_t RowTextPixels(const std::vector<uint32_t>& texels, float x, float y, float w, float h)
{
    return PixelsOffMedian(texels, x, y, w, h, false, kRowTextContrast);
}
constexpr uint32_t kRefitBullets = 12; // fewer than a magazine holds

struct SRifleRefit
{
    bool bDone = false;
    int32_t nRifle = -1, nBullets = -1, nFirstWeaponBefore = -1, nFirstWeaponAfter = -1, nAmmoAfter = -1;
    int32_t nLoadedBefore = -1, nLoadedAfter = -1, nCapacity = -1, nLaterLoaded = -1, nAmmoHeld = -1;
};

// The rifle and bullets put in the player's bag before the screens open.
void PutARifleInTheBag(CGameSession& session)
{
    CPersonnage* pPlayer = session.GetPlayer(0);
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!pPlayer || !pPlayer->GetInventory() || !pData)
        return;
    SInventory& bag = pPlayer->GetInventory()->GetInventory();
    bag.Add(MakeItemStack(pData->FindObjectIndexByName("ID_RIFLE"), 1, e_StackWeapon), false);
    bag.Add(MakeItemStack(pData->FindObjectIndexByName("ID_BULLETS"), kRefitBullets), false);
}

// On the open equipment screen, as the player drags with the mouse (the pointer's drag record): the rifle's
// row, its magazine emptied, onto the first weapon slot (the bat's). The screen puts the bag's bullets in
// the ammunition slot and loads the magazine.
void RefitTheRifle(CEIHM_MenuList& menus, SRifleRefit& out)
{
    auto* pSlots = dynamic_cast<CMenuCharacterSlots*>(menus.GetMenu(CMenuCharacterSlots::kMenuIndex));
    auto* pList = dynamic_cast<CMenuInventory*>(menus.GetMenu(kMenuPlayerInventory));
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!pSlots || !pList || !pSlots->GetPlayer() || !pSlots->GetEquipment() || !pList->GetInventory() || !pData)
        return;
    SInventory& bag = pList->GetInventory()->GetInventory();
    const CPersoEquipment& equipment = *pSlots->GetEquipment();
    if (bag.GetItems(pData->FindObjectIndexByName("ID_RIFLE"), &out.nRifle, 1) != 1)
        return;
    if (bag.GetItems(pData->FindObjectIndexByName("ID_BULLETS"), &out.nBullets, 1) == 1)
        out.nAmmoHeld = int32_t(bag.GetItem(out.nBullets)->GetCount());
    constexpr int32_t kPointer = CEIHM_InputStatus::kMouseDevice;
    pSlots->m_nLastPointer = kPointer;
    out.nFirstWeaponBefore = equipment.GetSlotItem(e_Slot_Weapon_01);
    SItemStack* pRifle = bag.GetItem(out.nRifle);
    pRifle->state.weapon.nBullets = 0;
    out.nLoadedBefore = pRifle->state.weapon.nBullets;
    int32_t p = 0;
    while (p < pList->GetShownCount() && pList->GetRowHandle(p) != out.nRifle)
        ++p;
    if (p == pList->GetShownCount() || out.nFirstWeaponBefore == out.nRifle)
        return;
    *CEIHM_InputStatus::GetDragEntry(kPointer) = {4 * p + CMenuInventory::e_Action_Row, kMenuPlayerInventory, true};
    pSlots->SelectMenu(e_Slot_Weapon_01);
    out.nFirstWeaponAfter = equipment.GetSlotItem(e_Slot_Weapon_01);
    out.nAmmoAfter = equipment.GetSlotItem(e_Slot_Ammo_01);
    out.nLoadedAfter = bag.GetItem(out.nRifle)->state.weapon.nBullets;
    SStatQuery query;
    query.nHandle = out.nRifle;
    out.nCapacity = pSlots->GetPlayer()->GetStats()->GetItemCapacity(&query);
    out.bDone = true;
}
// The contrast ratio of a line of text to the fill behind it, under a design rectangle that holds only the two:
// the fill is the pixels' median relative luminance (sRGB), the text the darkest pixel's.
double TextContrast(const std::vector<uint32_t>& texels, float x, float y, float w, float h)
{
    const auto Linear = [](uint32_t n) {
        const double c = double(n & 0xFF) / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
    CEIHM_DrawInterface::DesignToScreen(x, y, 0, -1.0f, &u0, &v0);
    CEIHM_DrawInterface::DesignToScreen(x + w, y + h, 0, -1.0f, &u1, &v1);
    std::vector<double> values;
    for (int32_t py = int32_t(v0 * kRunHeight); py < int32_t(v1 * kRunHeight); ++py)
        for (int32_t px = int32_t(u0 * kRunWidth); px < int32_t(u1 * kRunWidth); ++px)
        {
            const uint32_t t = texels[size_t(py) * kRunWidth + size_t(px)];
            values.push_back(0.2126 * Linear(t) + 0.7152 * Linear(t >> 8) + 0.0722 * Linear(t >> 16));
        }
    if (values.empty())
        return 0.0;
    std::vector<double> sorted = values;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double fFill = sorted[sorted.size() / 2];
    const double fText = *std::min_element(values.begin(), values.end());
    return (fFill + 0.05) / (fText + 0.05);
}

// The pixels under a design rectangle brighter than the rectangle's median by more than 40.
int32_t BrightPixels(const std::vector<uint32_t>& texels, float x, float y, float w, float h)
{
    return PixelsOffMedian(texels, x, y, w, h, true);
}
// The pixels under a design rectangle of which a colour channel differs from that channel's median by more
// than 40: a coloured icon on a plain panel, whatever its brightness.
int32_t ColourInkPixels(const std::vector<uint32_t>& texels, float x, float y, float w, float h)
{
    float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
    CEIHM_DrawInterface::DesignToScreen(x, y, 0, -1.0f, &u0, &v0);
    CEIHM_DrawInterface::DesignToScreen(x + w, y + h, 0, -1.0f, &u1, &v1);
    std::vector<uint32_t> pixels;
    for (int32_t py = int32_t(v0 * kRunHeight); py < int32_t(v1 * kRunHeight); ++py)
        for (int32_t px = int32_t(u0 * kRunWidth); px < int32_t(u1 * kRunWidth); ++px)
            pixels.push_back(texels[size_t(py) * kRunWidth + size_t(px)]);
    if (pixels.empty())
        return 0;
    int32_t anMedian[3] = {};
    for (int32_t c = 0; c < 3; ++c)
    {
        std::vector<int32_t> values;
        for (uint32_t t : pixels)
            values.push_back(int32_t((t >> (8 * c)) & 0xFF));
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        anMedian[c] = values[values.size() / 2];
    }
    return int32_t(std::count_if(pixels.begin(), pixels.end(), [&](uint32_t t) {
        for (int32_t c = 0; c < 3; ++c)
            if (std::abs(int32_t((t >> (8 * c)) & 0xFF) - anMedian[c]) > 40)
                return true;
        return false;
    }));
}
// The game's sound manager plays the language bank's sound of that index.
bool IsSoundPlaying(int32_t nSound)
{
    const void* pResource = CResourceBank::Find(uint32_t(nSound));
    const CSoundManager* m = g_pSoundManager;
    for (int32_t i = 0; pResource && m && i < m->m_nCapacity; ++i)
    {
        const SoundInstance& sound = m->m_pSounds[size_t(i)];
        if (!sound.m_bFree && sound.m_pResource == pResource)
            return true;
    }
    return false;
}
} // namespace

TEST(CharacterScreensRun, TheGoalOpensTheBarWithEquipmentInventoryAndFilter)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    CTempRunFolder folder;
    const fs::path root = folder.Path();
    const fs::path keep = fs::current_path() / "CharacterScreens.png";
    const fs::path keepSkills = fs::current_path() / "CharacterSkills.png";
    ASSERT_TRUE(LayOutSampleRun(root, szData, kRunWidth, kRunHeight, true));
    SetDatedLogging(false);
    ResetNetworkLayerRecord();
    GetPlayerOptions() = SPlayerOptions{};

    SGameStartup startup;
    startup.sWorkingFolder = (root / "Bin").string();
    startup.nShowCommand = 0;
    startup.bLoadingQuiz = false;
    startup.args = {"-device", "memory", "-framepng", "LastFrame.png", "+direct_start", "+level", "Raids/Camp/Camp/save.xml"};
    CSteppedTimeSource clock(1.0 / 30.0);
    std::vector<uint32_t> unlit, after;
    std::vector<int32_t> stacked;
    int32_t nRows = -1;
    float fRowStep = 0.0f;
    float fRowLeft = 0.0f, fRowTop0 = 0.0f;
    int32_t nBagItems = -1;
    int32_t nFrameAtGoal = -1;
    int32_t nFrameAtLogTab = -1;
    // The bar's previous and next arrows: for the player's pad, then for the keyboard and mouse.
    std::vector<int32_t> anArrowsKeys, anArrowsPad;
    // The screens' sounds: a tab turn heard; the skill, close and tab sounds the language bank lacks.
    bool bTabSoundPlayed = false;
    std::vector<int32_t> missingSounds;
    bool bWasKeyboardMouse = true;
    int32_t nStateUnderBar = -1, nStateAfterBar = -1; // the main game's state while the bar stands, after it
    std::vector<int32_t> logStacked;
    int32_t nLogEntries = -1;
    bool bRecorded = false;
    std::vector<int32_t> craftStacked;
    std::vector<uint32_t> craft;
    bool bCraftOwned = false;
    int32_t nCraftRows = -1;
    bool bSkillsOwned = false;
    std::vector<std::pair<int32_t, int32_t>> skillRows; // skill index, enabled
    std::vector<std::vector<GlyphCode>> skillNames;     // the rows' captions
    std::vector<uint32_t> skills;
    // The rifle (put in the bag), its magazine emptied, dragged from its row onto the first weapon slot: what
    // the slots hold, the magazine and the rifle's capacity for this player.
    SRifleRefit refit;
    std::vector<int32_t> rowHandles;
    float afSecondLine[2] = {-1.0f, -1.0f}; // where the first row's weight line starts (design units)
    startup.onFrame = [&](CMainGame& game) {
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(&clock);
        apptest::PutNpcsOnThePlayersTeam();
        CEIHM_MenuList* pMenus = GetMenuList();
        const CDisplay* pDisplay = GetDisplay();
        const CGameSession* pSession = CGameSession::Get();
        if (game.GetFrameCount() >= 1200)
            game.RequestQuit();
        // Once the camp has faded in from black: the frames' colours are the screens' own.
        if (!pMenus || !game.IsLevelLoaded() || game.GetLevelKind() != 3 || !game.IsLevelStartFadeDone() ||
            game.IsFading() || !pSession || pSession->GetPlayerCount() == 0)
            return;
        // The camp's first tutorials: read and closed.
        if (pMenus->GetTopMenu() == CMenuTutorial::kMenuIndex)
        {
            CMenuTutorial::Get()->Close(CMenuTutorial::kCodeOk);
            return;
        }
        if (nFrameAtGoal < 0 && !pMenus->IsAnyOpenMenuBlocking())
        {
            CPaddleManager::SPlayerGoal* pGoal = CPaddleManager::Get()->FindPlayerGoal(0, e_PadGoal_CharacterScreens);
            if (pGoal)
                pGoal->m_eForcedState = e_ButtonJustPressed;
            PutARifleInTheBag(*CGameSession::Get());
            nFrameAtGoal = int32_t(game.GetFrameCount());
            return;
        }
        if (nFrameAtGoal >= 0 && int32_t(game.GetFrameCount()) == nFrameAtGoal + 1)
            if (CPaddleManager::SPlayerGoal* pGoal = CPaddleManager::Get()->FindPlayerGoal(0, e_PadGoal_CharacterScreens))
                pGoal->m_eForcedState = e_ButtonNoForcedState;
        // The inventory's first row lit, as the pad's cursor lights it: its tooltip comes in beside it.
        if (nFrameAtGoal >= 0 && int32_t(game.GetFrameCount()) == nFrameAtGoal + 20)
        {
            if (pDisplay && pDisplay->m_pSwapChain)
                unlit = pDisplay->m_pSwapChain->GetFrameImage();
            if (auto* pList = dynamic_cast<CMenuInventory*>(pMenus->GetMenu(kMenuPlayerInventory));
                pList && pList->GetShownCount() > 0 && pList->GetMatrix(0))
            {
                pList->FocusMatrix(0);
                pList->GetMatrix(0)->SetCursor(0, 0);
                pList->GetRow(0)->SetStateFromMatrix(e_ButtonState_Highlighted);
            }
        }
        if (nFrameAtGoal >= 0 && int32_t(game.GetFrameCount()) == nFrameAtGoal + 25)
            RefitTheRifle(*pMenus, refit);
        if (nFrameAtGoal >= 0 && int32_t(game.GetFrameCount()) == nFrameAtGoal + 35)
            nStateUnderBar = game.GetState();
        // (A tutorial the screens call up is closed first: its closing transition may cover that frame.)
        if (nFrameAtGoal >= 0 && !bRecorded && int32_t(game.GetFrameCount()) >= nFrameAtGoal + 40)
        {
            bRecorded = true;
            for (int32_t i = 0; i < pMenus->GetStackDepth(); ++i)
                stacked.push_back(pMenus->GetStackEntry(i));
            if (const auto* pList = dynamic_cast<const CMenuInventory*>(pMenus->GetMenu(kMenuPlayerInventory)))
            {
                nRows = pList->GetShownCount();
                if (nRows >= 1)
                {
                    fRowLeft = pList->GetRow(0)->GetRect().fX;
                    fRowTop0 = pList->GetRow(0)->GetRect().fY;
                }
                if (nRows >= 2)
                    fRowStep = pList->GetRow(1)->GetRect().fY - pList->GetRow(0)->GetRect().fY;
                for (int32_t p = 0; p < nRows; ++p)
                    rowHandles.push_back(pList->GetRowHandle(p));
                if (nRows >= 1)
                {
                    const CEIHM_Button::SCaption& name = pList->GetRow(0)->GetCaption(e_ButtonState_Default);
                    afSecondLine[0] = name.fX;
                    afSecondLine[1] = name.fY + CButtonListInventory::kSecondLineDrop;
                }
                if (pList->GetInventory())
                    nBagItems = pList->GetInventory()->GetInventory().GetCount();
            }
            if (pDisplay && pDisplay->m_pSwapChain)
            {
                after = pDisplay->m_pSwapChain->GetFrameImage();
                pDisplay->m_pSwapChain->SaveFramePng("CharacterScreens.png");
            }
            // The bar's next tab: the items log with the filter row.
            if (auto* pBar = dynamic_cast<CMenuCategory*>(pMenus->GetMenu(CMenuCategory::kMenuIndex)))
                pBar->SelectMenu(CMenuCategory::kNextCode);
            nFrameAtLogTab = int32_t(game.GetFrameCount());
            return;
        }
        if (nFrameAtLogTab >= 0 && int32_t(game.GetFrameCount()) == nFrameAtLogTab + 30)
        {
            for (int32_t i = 0; i < pMenus->GetStackDepth(); ++i)
                logStacked.push_back(pMenus->GetStackEntry(i));
            if (const auto* pLog = dynamic_cast<const CMenuItemsLog*>(pMenus->GetMenu(CMenuItemsLog::kMenuIndex)))
                nLogEntries = pLog->GetEntryCount();
            // The bar's arrows for the player's input (his pad); then he takes the keyboard and mouse.
            if (const auto* pBar = dynamic_cast<const CMenuCategory*>(pMenus->GetMenu(CMenuCategory::kMenuIndex)))
                anArrowsPad = {pBar->GetArrowSprite(CMenuCategory::kPreviousCode),
                               pBar->GetArrowSprite(CMenuCategory::kNextCode)};
            if (CPersonnage* pPlayer = pSession->GetPlayer(0))
            {
                bWasKeyboardMouse = pPlayer->IsKeyboardMouseMode();
                pPlayer->SetKeyboardMouseMode(true);
            }
        }
        if (nFrameAtLogTab >= 0 && int32_t(game.GetFrameCount()) == nFrameAtLogTab + 32)
        {
            // The tab turn a frame before sounded one of the bar's two tab sounds.
            bTabSoundPlayed = IsSoundPlaying(CMenuCategory::kTabSounds[0]) || IsSoundPlaying(CMenuCategory::kTabSounds[1]);
            for (const int32_t nSound : {CButtonSkill2::kClickSound, CMenuCategory::kCloseSound,
                                         CMenuCategory::kTabSounds[0], CMenuCategory::kTabSounds[1]})
                if (!CResourceBank::Find(uint32_t(nSound)))
                    missingSounds.push_back(nSound);
            if (const auto* pBar = dynamic_cast<const CMenuCategory*>(pMenus->GetMenu(CMenuCategory::kMenuIndex)))
                anArrowsKeys = {pBar->GetArrowSprite(CMenuCategory::kPreviousCode),
                                pBar->GetArrowSprite(CMenuCategory::kNextCode)};
            if (CPersonnage* pPlayer = pSession->GetPlayer(0))
                pPlayer->SetKeyboardMouseMode(bWasKeyboardMouse);
        }
        // Two tabs back: the crafting screen with the filter row.
        if (nFrameAtLogTab >= 0 && (int32_t(game.GetFrameCount()) == nFrameAtLogTab + 31 ||
                                    int32_t(game.GetFrameCount()) == nFrameAtLogTab + 61))
            if (auto* pBar = dynamic_cast<CMenuCategory*>(pMenus->GetMenu(CMenuCategory::kMenuIndex)))
                pBar->SelectMenu(CMenuCategory::kPreviousCode);
        if (nFrameAtLogTab >= 0 && int32_t(game.GetFrameCount()) == nFrameAtLogTab + 100)
        {
            for (int32_t i = 0; i < pMenus->GetStackDepth(); ++i)
                craftStacked.push_back(pMenus->GetStackEntry(i));
            if (const auto* pCraft = dynamic_cast<const CMenuCraft*>(pMenus->GetMenu(CMenuCraft::kMenuIndex)))
            {
                bCraftOwned = pCraft->GetOwner() == pSession->GetPlayer(0);
                nCraftRows = pCraft->GetRowCount();
            }
            if (pDisplay && pDisplay->m_pSwapChain)
                craft = pDisplay->m_pSwapChain->GetFrameImage();
            // One more tab back: the character's skills.
            if (auto* pBar = dynamic_cast<CMenuCategory*>(pMenus->GetMenu(CMenuCategory::kMenuIndex)))
                pBar->SelectMenu(CMenuCategory::kPreviousCode);
        }
        if (nFrameAtLogTab >= 0 && int32_t(game.GetFrameCount()) == nFrameAtLogTab + 140)
        {
            if (const CMenuSkills2* pSkills = CMenuSkills2::Get();
                pSkills && pMenus->IsMenuInStack(CMenuSkills2::kMenuIndex))
            {
                bSkillsOwned = pSkills->GetSkillOwner() == pSession->GetPlayer(0);
                for (int32_t r = 0; r < pSkills->GetRowCount(); ++r)
                {
                    skillRows.push_back({pSkills->GetRowSkill(r), pSkills->IsRowEnabled(r) ? 1 : 0});
                    std::vector<GlyphCode> name;
                    const CButtonSkill2* pRow = pSkills->GetRowButton(r);
                    for (const GlyphCode* p = pRow ? pRow->GetCaptionText() : nullptr; p && *p; ++p)
                        name.push_back(*p);
                    skillNames.push_back(name);
                }
            }
            if (pDisplay && pDisplay->m_pSwapChain)
            {
                skills = pDisplay->m_pSwapChain->GetFrameImage();
                pDisplay->m_pSwapChain->SaveFramePng("CharacterSkills.png");
            }
            // The bar closed: play again.
            if (auto* pBar = dynamic_cast<CMenuCategory*>(pMenus->GetMenu(CMenuCategory::kMenuIndex)))
                pBar->SelectMenu(kMenuCodeBack);
        }
        // Back in play, the player's weapon code runs again over the refitted rifle.
        if (nFrameAtLogTab >= 0 && nStateAfterBar < 0 && int32_t(game.GetFrameCount()) >= nFrameAtLogTab + 170)
        {
            nStateAfterBar = game.GetState();
            if (CPersonnage* pPlayer = CGameSession::Get()->GetPlayer(0))
                refit.nLaterLoaded = pPlayer->GetEquipment().GetLoadedAmmoCount(e_Slot_Ammo_01);
            game.RequestQuit();
        }
    };
    const int nResult = GameMain(startup);
    if (fs::exists(root / "Bin" / "CharacterScreens.png"))
        fs::copy_file(root / "Bin" / "CharacterScreens.png", keep, fs::copy_options::overwrite_existing);
    if (fs::exists(root / "Bin" / "CharacterSkills.png"))
        fs::copy_file(root / "Bin" / "CharacterSkills.png", keepSkills, fs::copy_options::overwrite_existing);
    SetDatedLogging(true);
    GetGeneralSettings().SetStartValues();
    ASSERT_EQ(nResult, 0);
    ASSERT_GE(nFrameAtGoal, 0) << "the camp never let the player act";
    const auto Has = [&](int32_t n) { return std::find(stacked.begin(), stacked.end(), n) != stacked.end(); };
    EXPECT_TRUE(Has(CMenuCategory::kMenuIndex));
    EXPECT_TRUE(Has(CMenuCharacterSlots::kMenuIndex));
    EXPECT_TRUE(Has(kMenuPlayerInventory));
    EXPECT_TRUE(Has(16)) << "the filter screen";
    EXPECT_GT(nRows, 0) << "the player's kit is listed";
    EXPECT_EQ(nRows, nBagItems) << "every stack of the bag has its row";
    if (nRows >= 2)
    {
        EXPECT_EQ(fRowStep, CMenuInventory::kRowStep) << "rows 85 apart";
    }
    EXPECT_TRUE(fs::exists(root / "Bin" / "LastFrame.png"));
    // The next tab closes the inventory's screens and opens the items log with the filter row.
    const auto LogHas = [&](int32_t n) { return std::find(logStacked.begin(), logStacked.end(), n) != logStacked.end(); };
    EXPECT_TRUE(LogHas(CMenuItemsLog::kMenuIndex));
    EXPECT_TRUE(LogHas(16));
    EXPECT_FALSE(LogHas(kMenuPlayerInventory));
    EXPECT_GE(nLogEntries, 0);

    // The frame with the inventory ("CharacterScreens.png"): the equipment's slot boxes (dark, nearly opaque)
    // on its panel; each row of the list with its icon, its count and its name; the first row lit, with its
    // tooltip's dark box beside it over the equipment's panel, which the frame before the row was lit shows
    // bare.
    const size_t nFrameSize = size_t(kRunWidth) * kRunHeight;
    ASSERT_EQ(after.size(), nFrameSize);
    ASSERT_EQ(unlit.size(), nFrameSize);
    EXPECT_TRUE(fs::exists(keep));
    const double fPanel = MeanBrightness(after, 400.0f, 700.0f, 200.0f, 100.0f);
    const double fHeadBox = MeanBrightness(after, 835.0f, 285.0f, 80.0f, 80.0f);
    EXPECT_GT(fPanel, 20.0) << "the equipment's panel is drawn";
    EXPECT_LT(fHeadBox, fPanel * 0.5) << "the head's slot box, panel " << fPanel << ", box " << fHeadBox;
    for (int32_t p = 0; p < nRows && p < 5; ++p)
    {
        SCOPED_TRACE(p);
        if (rowHandles[size_t(p)] == refit.nRifle || rowHandles[size_t(p)] == refit.nBullets)
            continue; // the rifle and the bullets have no icon in the sample
        const float fRowTop = fRowTop0 + CMenuInventory::kRowStep * float(p);
        // In colour: a brown icon on the slate row may be as bright as the row.
        const float afIcon[4] = {fRowLeft + 20.0f, fRowTop + 20.0f, 40.0f, 40.0f};
        const float afRowPanel[4] = {fRowLeft + 450.0f, fRowTop + 45.0f, 200.0f, 30.0f};
        const double fIconDistance = ColourDistance(after, afIcon, afRowPanel);
        EXPECT_GT(fIconDistance, 25.0) << "the icon stands out of its row: " << fIconDistance;
        EXPECT_GT(RowTextPixels(after, fRowLeft + 85.0f, fRowTop + 5.0f, 400.0f, 35.0f), 10) << "the count and the name";
    }
    // The first row's weight line: the weight icon (grey, brighter than the slate row, where the text's
    // glyphs are black) in front of the weight, and no letters of the icon's name after the number.
    ASSERT_GE(afSecondLine[0], 0.0f);
    const float fLineHeight = CButtonListInventory::kTextSize * 1.4f;
    EXPECT_GT(BrightPixels(after, afSecondLine[0], afSecondLine[1], 40.0f, fLineHeight), 15) << "the weight icon";
    EXPECT_EQ(RowTextPixels(after, afSecondLine[0] + 110.0f, afSecondLine[1], 150.0f, fLineHeight), 0)
        << "nothing after the icon and the weight";
    // The equipment's two survival gauges: their icons (atlas entries 117 and 120) stand out of the panel.
    for (int32_t i = 0; i < 2; ++i)
    {
        const MenuSprites::SAtlasCell cell = MenuSprites::GetAtlasCell(CMenuCharacterSlots::kGaugeSprites[i]);
        const float w = float(cell.nWidth), h = float(cell.nHeight);
        EXPECT_GT(ColourInkPixels(after, CMenuCharacterSlots::kGaugeX[i] - 0.5f * w,
                                  CMenuCharacterSlots::kGaugeY - 0.5f * h, w, h),
                  20)
            << "gauge icon " << i;
    }
    const double fBare = MeanBrightness(unlit, 450.0f, 190.0f, 250.0f, 70.0f);
    const double fTooltip = MeanBrightness(after, 450.0f, 190.0f, 250.0f, 70.0f);
    EXPECT_LT(fTooltip, fBare * 0.6) << "the tooltip beside the lit row: bare " << fBare << ", with it " << fTooltip;

    // The rifle dragged back onto the first weapon slot: worn again with the bag's bullets, and its empty
    // magazine loaded to the rifle's capacity (the screen's message 77 reaching the player's inventory); the
    // player's weapon code then keeps no more in it than the bullets held.
    ASSERT_TRUE(refit.bDone) << "the player's kit has a rifle and its row";
    EXPECT_EQ(refit.nFirstWeaponAfter, refit.nRifle);
    EXPECT_NE(refit.nAmmoAfter, -1) << "the bag's bullets in the ammunition slot";
    EXPECT_EQ(refit.nLoadedBefore, 0);
    EXPECT_GT(refit.nCapacity, 0);
    EXPECT_EQ(refit.nLoadedAfter, refit.nCapacity);
    // The bar holds the game in the menu state (the player is not simulated under it); once it has closed
    // the player's weapon code keeps no more in the magazine than the bullets held.
    EXPECT_EQ(nStateUnderBar, IMainGameValues::e_StateMenu);
    EXPECT_EQ(nStateAfterBar, IMainGameValues::e_StatePlay);
    EXPECT_EQ(refit.nLaterLoaded, std::min(refit.nCapacity, refit.nAmmoHeld));

    // The crafting tab: screen 8 and the filter row, filled for the player; its header bar (black, nearly
    // opaque) over its panel.
    const auto CraftHas = [&](int32_t n) { return std::find(craftStacked.begin(), craftStacked.end(), n) != craftStacked.end(); };
    EXPECT_TRUE(CraftHas(CMenuCraft::kMenuIndex));
    EXPECT_TRUE(CraftHas(16));
    EXPECT_FALSE(CraftHas(CMenuItemsLog::kMenuIndex));
    EXPECT_TRUE(bCraftOwned);
    EXPECT_GE(nCraftRows, 0);
    ASSERT_EQ(craft.size(), nFrameSize);
    const double fCraftPanel = MeanBrightness(craft, 300.0f, 500.0f, 600.0f, 200.0f);
    const double fHeader = MeanBrightness(craft, 300.0f, 212.0f, 600.0f, 30.0f);
    EXPECT_LT(fHeader, fCraftPanel * 0.3 + 1.0) << "panel " << fCraftPanel << ", header " << fHeader;

    EXPECT_TRUE(bTabSoundPlayed) << "the bar's tab turn";
    EXPECT_TRUE(missingSounds.empty()) << ::testing::PrintToString(missingSounds);
    // The bar's arrows follow the first player's input: the pad's pair, then the keys'.
    EXPECT_FALSE(bWasKeyboardMouse) << "the run's player plays with a pad";
    EXPECT_EQ(anArrowsKeys, (std::vector<int32_t>{MenuSprites::kArrowPreviousKeys, MenuSprites::kArrowNextKeys}));
    EXPECT_EQ(anArrowsPad, (std::vector<int32_t>{MenuSprites::kArrowPreviousPad, MenuSprites::kArrowNextPad}));
    // The skills tab: the character's three skills (not the camp's), the second waiting for the first's
    // step; the rows' boxes stand out of the list's bare background below them.
    EXPECT_TRUE(bSkillsOwned);
    const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 1}, {1, 0}, {4, 1}};
    EXPECT_EQ(skillRows, expected)
        << "the rifle expert and the lockpicking can be bought, the rifle master waits for its parent";
    ASSERT_EQ(skills.size(), nFrameSize);
    // Each row is a framed window of the list's own texture: its frame, caption, buy icon and progress track
    // stand out of the fill, lighter or darker, where the list below the rows is bare.
    const int32_t nListBare = PixelsOffMedian(skills, 990.0f, 700.0f, 820.0f, 110.0f, false);
    const int32_t nRow = PixelsOffMedian(skills, 990.0f, 255.0f, 820.0f, 110.0f, false);
    EXPECT_GT(nRow, nListBare + 100) << "the list " << nListBare << ", its first row " << nRow;
    // The rows show the skills' names from the language's texts, never their ids.
    std::vector<std::vector<GlyphCode>> names;
    for (const char* szName : {"Rifle expert", "Rifle master", "Lockpicking"})
    {
        GlyphCode aName[32] = {};
        names.emplace_back(aName, aName + TextToGlyphs(aName, szName, 32));
    }
    EXPECT_EQ(skillNames, names);
    // The enabled rows' names, grey (0x808080), read on their windows of the list's fill: at least 3 to 1.
    for (const int32_t nRowAt : {0, 2})
    {
        const double fContrast = TextContrast(skills, 988.0f + 121.0f, 260.0f + 108.0f * float(nRowAt) + 8.0f, 400.0f, 26.0f);
        EXPECT_GE(fContrast, 3.0) << "row " << nRowAt;
    }
}
