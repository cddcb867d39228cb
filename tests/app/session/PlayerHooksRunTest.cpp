// The player characters' shell in the built game on the sample camp (the memory device, stepped game time):
// a keyboard-and-mouse player's mouse cursor is the menus' pointer sprite drawn where the mouse stands, and
// goes where the mouse goes ("PlayerCursorA.png" and "PlayerCursorB.png" beside the test binary); a phrase
// sent from the quick-chat wheel (one of the first category, one of the last) arrives as its text in a bubble
// over the sender, every category's title and phrases having their texts, while a line naming a text
// that is no phrase of the wheel shows nothing and is logged; the wheel, held open, shows its phrases as
// buttons round the centre with the one under the mouse lit and its category's and option's icons in its
// header ("RadialChat.png"); a stun lasts 4 s in the dry
// and 1 s once a storm's rain is heavy.
#include "app/AppTestSupport.h"

#include "app/MainGame.h"
#include "app/RunFramePreamble.h"
#include "engine/foundation/debug/Log.h"
#include "engine/render/device/Display.h"
#include "game/data/database/TextTable.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/network/NetworkInstanceOwnerEvent.h"
#include "game/entities/network/PackList.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/weather/FxMeteo.h"
#include "game/player/character/PersoShell.h"
#include "game/player/character/Personnage.h"
#include "net/object/NetworkObject.h"
#include "online/account/LevelKinds.h"
#include "platform/render/GpuDevice.h"
#include "engine/foundation/input/KeyboardFakeInput.h"
#include "engine/foundation/input/Mouse.h"
#include "support/LogCapture.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/hud/ButtonRadialChat.h"
#include "ui/hud/HudRadialChat.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/MenuIds.h"
#include "game/player/character/PadGoals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace apptest;

namespace
{
namespace fs = std::filesystem;

constexpr int32_t kHooksFrameWidth = 320, kHooksFrameHeight = 240;
// The steps, in frames of play (30 a second).
constexpr int32_t kCursorAAt = 20, kCursorBAt = 40, kChatAt = 50, kForgedAt = 55, kStormAt = 60, kHooksEndAt = 400;
constexpr int32_t kWheelAt = 56, kWheelShotAt = 59; // the wheel held open, its frame, then let go
constexpr int32_t kForgedText = 0x1023700; // a text of the common bank's range that no wheel category holds

// The pixels of a square of the frame around a point of the 640 x 480 virtual screen for which the test
// holds; the test takes the pixel's brightness (0 to 765) in the first and in the second frame.
template <typename F>
int32_t CountSquarePixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const float* pPoint, F test)
{
    const int32_t cx = int32_t(pPoint[0] * kHooksFrameWidth / 640.0f);
    const int32_t cy = int32_t(pPoint[1] * kHooksFrameHeight / 480.0f);
    constexpr int32_t kHalf = 6;
    const auto luma = [](uint32_t t) { return int32_t(t & 0xFF) + int32_t((t >> 8) & 0xFF) + int32_t((t >> 16) & 0xFF); };
    int32_t n = 0;
    for (int32_t y = std::max(cy - kHalf, 0); y <= std::min(cy + kHalf, kHooksFrameHeight - 1); ++y)
        for (int32_t x = std::max(cx - kHalf, 0); x <= std::min(cx + kHalf, kHooksFrameWidth - 1); ++x)
        {
            const size_t i = size_t(y) * kHooksFrameWidth + size_t(x);
            n += test(luma(a[i]), luma(b[i])) ? 1 : 0;
        }
    return n;
}

// The pixels of that square whose brightness differs by more than 40 between two frames.
int32_t ChangedPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const float* pPoint)
{
    return CountSquarePixels(a, b, pPoint, [](int32_t nA, int32_t nB) { return std::abs(nA - nB) > 3 * 40; });
}

// The pixels of that square, black in the first frame, that the second shows lit (the wheel's letters,
// still fading in).
int32_t InkedPixels(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after, const float* pPoint)
{
    return CountSquarePixels(before, after, pPoint, [](int32_t nBefore, int32_t nAfter) {
        return nBefore < 15 && nAfter >= 30;
    });
}

// Event 259 of a line naming the text, sent to the player's owner as the wheel sends its lines.
void SendChatLine(const CPersonnage& player, int32_t nText)
{
    uint8_t aPacket[CHUDRadialChat::kChatBytes];
    CHUDRadialChat::DeclareChatPacket(player.GetOwner(), player.GetNetworkId(), nText, aPacket);
    Network::PackList list;
    Network::SPackField node;
    Network::PackList::Begin(&list);
    Network::PackList::AddField(&list, aPacket, uint32_t(sizeof(aPacket)), &node);
    CNetworkInstanceOwnerEvent::Get().Send(player.GetOwner(), CHUDRadialChat::kChatEvent, &list);
}

TEST(PlayerHooksRun, TheCursorFollowsTheMouseAPhraseArrivesAsABubbleAndRainShortensAStun)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    const fs::path keep = fs::current_path(); // beside the test binary
    CSampleCampRun run(szData, kHooksFrameWidth, kHooksFrameHeight);
    ASSERT_TRUE(run.IsReady());
    const fs::path& root = run.Root();
    inputtest::CFakeInputScope input;
    CRunFramePreamble preamble(
        {.bWindowActive = true, .bQuietNpcs = true, .bTutorialsSeen = true, .nLevelKind = e_LevelKind_Editor});
    std::vector<uint32_t> frameA, frameB;
    float afA[2] = {-1.0f, -1.0f}, afB[2] = {-1.0f, -1.0f};
    int32_t nInPlay = 0, nSent = 0;
    bool bHudActive = false, bBlocking = true;
    std::string sBubble, sBubbleLast, sBubbleAfterForged, sLog;
    int32_t nSentLast = 0;
    std::vector<int32_t> untold; // the wheel's titles and phrases the banks give no text
    std::vector<uint32_t> wheelFrame;
    int32_t nLitButton = -1;
    float afLitText[2] = {-1.0f, -1.0f}; // the lit phrase's first letters, on the 640 x 480 screen
    float aafHeaderIcons[2][2] = {}; // the wheel's category and option icons, on the 640 x 480 screen
    bool bPaused = true, bHintsPad = false, bHintsKeyboard = false;
    float fRainBefore = -1.0f, fRainDuring = -1.0f, fDryStun = -1.0f, fWetStun = -1.0f;
    run.SetFrameHook(1.0 / 30.0, 1500, [&](CMainGame& game) {
        CPersonnage* pPlayer = preamble.Step(game);
        const CDisplay* pDisplay = GetDisplay();
        if (!pPlayer || !pDisplay || !pDisplay->m_pSwapChain)
            return;
        ++nInPlay;
        pPlayer->SetKeyboardMouseMode(true);
        IPersoShell& shell = GetPersoShell();
        // The mouse over the left of the screen's upper half, then over the right of its lower half.
        if (CMouseZozUre* pMouse = CMouseZozUre::Get(0))
        {
            const bool bFirst = nInPlay <= kCursorAAt;
            pMouse->m_Cursor.SetX((bFirst ? 0.25f : 0.75f) * pMouse->m_Cursor.m_fMaxX);
            pMouse->m_Cursor.SetY((bFirst ? 0.25f : 0.75f) * pMouse->m_Cursor.m_fMaxY);
        }
        if (nInPlay == kCursorAAt)
        {
            bHudActive = shell.IsHudActive();
            bBlocking = shell.IsBlockingMenuOpen();
            shell.GetCursorScreenPoint(&afA[0], &afA[1]);
            frameA = pDisplay->m_pSwapChain->GetFrameImage();
            pDisplay->m_pSwapChain->SaveFramePng("PlayerCursorA.png");
        }
        if (nInPlay == kCursorBAt)
        {
            shell.GetCursorScreenPoint(&afB[0], &afB[1]);
            frameB = pDisplay->m_pSwapChain->GetFrameImage();
            pDisplay->m_pSwapChain->SaveFramePng("PlayerCursorB.png");
        }
        if (nInPlay == kChatAt)
            if (CHUDRadialChat* pWheel = CHUDRadialChat::Get())
            {
                pWheel->SetPlayer(pPlayer->GetOwner(), pPlayer->GetNetworkId());
                pWheel->SetCategory(0);
                pWheel->SetRecipientOption(0);
                nSent = pWheel->SendEntry(0); // "Follow me"
                pWheel->ClearPlayer();
            }
        if (nInPlay == kChatAt + 1)
            sBubble = pPlayer->GetChatBubble();
        if (nInPlay == kChatAt + 2)
            if (CHUDRadialChat* pWheel = CHUDRadialChat::Get())
            {
                pWheel->SetPlayer(pPlayer->GetOwner(), pPlayer->GetNetworkId());
                pWheel->SetCategory(4);
                nSentLast = pWheel->SendEntry(CHUDRadialChat::kCategories[4].nCount - 1); // its last phrase
                pWheel->SetCategory(0);
                pWheel->ClearPlayer();
                for (const CHUDRadialChat::SCategory& category : CHUDRadialChat::kCategories)
                    for (int32_t i = -1; i < category.nCount; ++i)
                    {
                        const int32_t nText = i < 0 ? category.nTitle : category.nFirstPhrase + i;
                        const GlyphCode* pText = CTextTable::GetText(nText);
                        if (!pText || !pText[0])
                            untold.push_back(nText);
                    }
            }
        if (nInPlay == kChatAt + 3)
            sBubbleLast = pPlayer->GetChatBubble();
        if (nInPlay == kForgedAt)
        {
            pPlayer->ShowChatBubble("");
            sLog = testsupport::CaptureLog([&] { SendChatLine(*pPlayer, kForgedText); });
        }
        if (nInPlay == kForgedAt + 1)
            sBubbleAfterForged = pPlayer->GetChatBubble();
        // The wheel, held open by the chat action: its phrase under the mouse (down and right) is lit.
        if (nInPlay == kWheelAt)
        {
            ForceGoal(e_PadGoal_RadialChat, e_ButtonHeld);
            MainGameOpenMenu(kMenuHudRadialChat, pPlayer);
        }
        if (nInPlay == kWheelShotAt)
        {
            if (const CHUDRadialChat* pWheel = CHUDRadialChat::Get())
                for (int32_t i = 0; i < CHUDRadialChat::kMaxEntries && nLitButton < 0; ++i)
                    if (const CButtonRadialChat* pButton = pWheel->GetButton(i);
                        pButton && pButton->IsVisible() && pButton->GetState() == e_ButtonState_Highlighted)
                    {
                        nLitButton = i;
                        const CEIHM_Button::SRect rect = pButton->GetRect();
                        float dx = 0.0f, dy = 0.0f;
                        CHUDRadialChat::EntryDirection(i, CHUDRadialChat::kMaxEntries, &dx, &dy);
                        const float x = dx > 0.1f ? rect.fX + 30.0f : dx < -0.1f ? rect.fX + rect.fWidth - 30.0f
                                                                          : rect.fX + rect.fWidth * 0.5f;
                        float fx = 0.0f, fy = 0.0f;
                        CEIHM_DrawInterface::DesignToScreen(x, rect.fY + rect.fHeight * 0.5f, 0, -1.0f, &fx, &fy);
                        afLitText[0] = fx * 640.0f, afLitText[1] = fy * 480.0f;
                    }
            // The header's icons: the category's above the centre, the option's below.
            for (int32_t k = 0; k < 2; ++k)
            {
                float fx = 0.0f, fy = 0.0f;
                CEIHM_DrawInterface::DesignToScreen(CGameMenu::kCentreX - 100.0f, CGameMenu::kCentreY + (k ? 120.0f : -120.0f),
                                                    0, -1.0f, &fx, &fy);
                aafHeaderIcons[k][0] = fx * 640.0f, aafHeaderIcons[k][1] = fy * 480.0f;
            }
            wheelFrame = pDisplay->m_pSwapChain->GetFrameImage();
            pDisplay->m_pSwapChain->SaveFramePng("RadialChat.png");
            ForceGoal(e_PadGoal_RadialChat, e_ButtonNoForcedState);
        }
        // A stun in the dry, then a wet storm; once its rain is heavy, a stun lasts a quarter as long.
        CFX_Meteo* pMeteo = CFX_Meteo::Get();
        if (nInPlay == kStormAt && pMeteo)
        {
            bPaused = shell.IsGamePaused();
            // The first player's mode, told as his character screens open, is the one the loading screens hint.
            shell.SetHudKeyboardMouse(false);
            bHintsPad = !game.IsFirstPlayerKeyboardMouse();
            shell.SetHudKeyboardMouse(true);
            bHintsKeyboard = game.IsFirstPlayerKeyboardMouse();
            fRainBefore = shell.GetRainIntensity();
            pPlayer->ReceiveNetworkEvent(CPersonnage::e_Receive_Stun, nullptr, 0, Network::kPeerNone);
            fDryStun = pPlayer->GetStunTimer();
            pMeteo->SetInitialWeather(4, false);
        }
        if (nInPlay > kStormAt && fWetStun < 0.0f && pMeteo && pMeteo->GetRainIntensity() > 0.5f)
        {
            fRainDuring = shell.GetRainIntensity();
            pPlayer->ReceiveNetworkEvent(CPersonnage::e_Receive_Stun, nullptr, 0, Network::kPeerNone);
            fWetStun = pPlayer->GetStunTimer();
        }
        if (nInPlay == kHooksEndAt || fWetStun >= 0.0f)
            game.RequestQuit();
    });
    const int nResult = run.Play();
    run.Restore();
    preamble.Restore();
    for (const char* szName : {"PlayerCursorA.png", "PlayerCursorB.png", "RadialChat.png"})
        if (fs::exists(root / "Bin" / szName))
            fs::copy_file(root / "Bin" / szName, keep / szName, fs::copy_options::overwrite_existing);
    ASSERT_EQ(nResult, 0);
    ASSERT_GT(nInPlay, kStormAt) << "the camp's run ended early";

    // In play the HUD is active and no menu blocks it: the cursor is drawn where the mouse stands.
    EXPECT_TRUE(bHudActive);
    EXPECT_FALSE(bBlocking);
    ASSERT_EQ(frameA.size(), size_t(kHooksFrameWidth) * kHooksFrameHeight);
    ASSERT_EQ(frameB.size(), frameA.size());
    EXPECT_LT(afA[0], 320.0f) << "the mouse stood left";
    EXPECT_GT(afB[0], 320.0f) << "then right";
    const float afCalm[2] = {afA[0], afB[1]}; // neither mouse point
    const int32_t nAtA = ChangedPixels(frameA, frameB, afA), nAtB = ChangedPixels(frameA, frameB, afB);
    const int32_t nCalm = ChangedPixels(frameA, frameB, afCalm);
    LogPrintf("PlayerHooksRun: cursor at (%.0f, %.0f) then (%.0f, %.0f); %d and %d pixels changed, %d elsewhere\n",
              double(afA[0]), double(afA[1]), double(afB[0]), double(afB[1]), nAtA, nAtB, nCalm);
    EXPECT_GE(nAtA, 2) << "the pointer left the first point";
    EXPECT_GE(nAtB, 2) << "the pointer came to the second point";
    EXPECT_EQ(nCalm, 0) << "the frame stood still elsewhere";

    // The wheel's phrase reached the sender's player, who shows its text.
    EXPECT_GE(nSent, 1) << "the wheel reached the player's own peer";
    EXPECT_EQ(sBubble, "\xA4" "CHAT_BUBBLE Follow me");
    // So does the last phrase of the last chat category; every category's title and phrases have their texts.
    EXPECT_GE(nSentLast, 1);
    EXPECT_EQ(sBubbleLast, "\xA4" "CHAT_BUBBLE Good night");
    EXPECT_EQ(untold, std::vector<int32_t>{}) << "titles and phrases without a text";
    // A line naming another text of the banks is refused, with a log line.
    EXPECT_EQ(sBubbleAfterForged, "");
    EXPECT_NE(sLog.find("no phrase of the chat wheel"), std::string::npos) << sLog;

    // The held wheel: the phrase under the mouse lit, its letters drawn over what the frame showed before.
    ASSERT_EQ(wheelFrame.size(), frameB.size());
    ASSERT_GE(nLitButton, 0) << "no phrase lit under the mouse";
    EXPECT_GE(InkedPixels(frameB, wheelFrame, afLitText), 4) << "the lit phrase " << nLitButton << " at ("
                                                             << afLitText[0] << ", " << afLitText[1] << ")";
    EXPECT_GE(InkedPixels(frameB, wheelFrame, aafHeaderIcons[0]), 8) << "the category's icon";
    EXPECT_GE(InkedPixels(frameB, wheelFrame, aafHeaderIcons[1]), 8) << "the option's icon";

    // The game plays unpaused; a stun lasts 4 s in the dry and 1 s in heavy rain.
    EXPECT_FALSE(bPaused);
    EXPECT_TRUE(bHintsPad);
    EXPECT_TRUE(bHintsKeyboard);
    EXPECT_LE(fRainBefore, 0.3f);
    EXPECT_FLOAT_EQ(fDryStun, 4.0f);
    ASSERT_GE(fWetStun, 0.0f) << "the storm's rain never grew heavy";
    EXPECT_GT(fRainDuring, 0.5f);
    EXPECT_FLOAT_EQ(fWetStun, 1.0f);
}
} // namespace
