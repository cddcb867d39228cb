// The online games list in the built game, as a player goes through it with the keyboard: the normal start
// opens the start screen over the menu level; its "Online games" entry opens the games list (65), which
// signs in through the Steam stand-in on the project's hub and the cloud-save test service (HTTPS with a
// throw-away CA in the data folder, the service named by accesspoint.txt) and lists the service's three
// camps. With the pad's pointer over the first row, a double confirm joins the player's own camp: the
// service gives him its lock, so this machine hosts it (the players' rights come from the service from then on), the session connection
// screen (52) shows and the camp the service holds (a delta against the second reference save) comes down and
// loads into the camp level. The hosted camp then takes the camp's metadata from the service and sends its
// own (with the camp's level), and a camp save (asked for through the session as the camp's own events ask)
// goes up as a delta against the second reference save, holding what the stored camp brought. In the camp the
// raid joining screen's invite command opens the game's invite dialog on a friend the player played with
// (his persona from the hub); the confirm on his name hands him the lobby's join request. The friend then
// invites the player to a lobby of his own: the game leaves its camp and the games list joins that lobby.
// The list's frame is saved as a picture; the log tells the steps in order and never holds the token.
#include "app/AppTestSupport.h"
#include "app/MainGame.h"
#include "app/RunFramePreamble.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/KeyboardFakeInput.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/foundation/text/GlyphText.h"
#include "engine/render/device/Display.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/entities/session/GameSession.h"
#include "game/entities/session/MainGameValues.h"
#include "net/HubProcess.h"
#include "net/lobby/MatchMaking.h"
#include "net/lobby/RoomEvents.h"
#include "net/lobby/RawHubUser.h"
#include "net/session/NetworkRights.h"
#include "online/CloudSaveServer.h"
#include "online/http/SaveHttp.h"
#include "online/http/Vcdiff.h"
#include "platform/render/GpuDevice.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/popups/MenuChoiceList.h"
#include "ui/frontend/online/MenuConnectSession.h"
#include "ui/frontend/coop/ButtonCoopChoosePlayer.h"
#include "ui/frontend/coop/MenuCopyOldSave.h"
#include "ui/frontend/online/MenuGamesList.h"
#include "ui/frontend/online/MenuJoinRaid.h"
#include "ui/frontend/title/ButtonMenuStart.h"
#include "ui/frontend/title/MenuStartGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace apptest;

namespace gameslistrun
{
namespace fs = std::filesystem;

constexpr uint64_t kRunUser = 76561198000000321ull;
constexpr uint64_t kOtherUser = 76561198000000322ull;
constexpr int32_t kListWidth = 320, kListHeight = 180;
constexpr int kConfirmScan = 0x1C;
constexpr int kCancelScan = 0x01;
constexpr uint32_t kOwnCamp = 501;
constexpr uint64_t kFriendUser = 76561198000000323ull;

// One games-list entry of the service: the camp, its metadata and the player's rights on it.
std::string Entry(uint32_t nId, uint64_t nHolder, const std::string& name, int nLevel, bool bAuthor)
{
    const char* pAuthor = bAuthor ? "true" : "false";
    const char* pAll = bAuthor ? "true" : "false";
    char text[2048];
    std::snprintf(text, sizeof(text),
                  R"({"Id": %u, "PlatformId": "%llu", "Meta": {"Name": "%s", "CampLVL": %d, "NbPlayers": 0,)"
                  R"( "NbMaxPlayers": 4, "Public": false, "TimeSinceUpdate": 5, "ClientVersion": 21, "FriendlyFire": 10},)"
                  R"( "Rights": {"Author": %s, "Read": true, "Write": true, "Category": %d, "CanDeleteCamp": %s,)"
                  R"( "CanAccessParamsScreen": %s, "CanAccessCommunityManagementScreen": %s,)"
                  R"( "CanBanishSubHierarchy": %s, "CanDestroyBuildings": %s, "CanLevelUpCamp": %s,)"
                  R"( "CanLayDownBuildings": %s, "CanTakeItemsFromChest": true, "CanTriggerBarskChallenges": true,)"
                  R"( "CanLevelUpBuildings": true, "CanCraftFromBuildings": true, "CanCraftBuildings": true}})",
                  nId, static_cast<unsigned long long>(nHolder), name.c_str(), nLevel, pAuthor, bAuthor ? 100 : 300,
                  pAll, pAll, pAll, pAll, pAll, pAll, pAll);
    return text;
}

bool IsOnTop(const CEIHM_MenuList& menus, int32_t nMenu)
{
    const CEIHM_Menu* pMenu = menus.GetMenu(nMenu);
    return menus.GetTopMenu() == nMenu && pMenu && pMenu->GetState() == e_MenuState_Open;
}

// The mean brightness (0..255) of the frame's pixels under a design rectangle.
double Brightness(const std::vector<uint32_t>& texels, float x, float y, float w, float h)
{
    float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
    CEIHM_DrawInterface::DesignToScreen(x, y, 0, -1.0f, &u0, &v0);
    CEIHM_DrawInterface::DesignToScreen(x + w, y + h, 0, -1.0f, &u1, &v1);
    double fSum = 0.0;
    int32_t n = 0;
    for (int32_t py = int32_t(v0 * kListHeight); py < int32_t(v1 * kListHeight); ++py)
        for (int32_t px = int32_t(u0 * kListWidth); px < int32_t(u1 * kListWidth); ++px)
        {
            if (px < 0 || py < 0 || px >= kListWidth || py >= kListHeight)
                continue;
            const uint32_t t = texels[size_t(py) * kListWidth + size_t(px)];
            fSum += double((t & 0xFF) + ((t >> 8) & 0xFF) + ((t >> 16) & 0xFF)) / 3.0;
            ++n;
        }
    return n ? fSum / n : -1.0;
}

// The mean difference (0..255, over the colour channels) between two frames' pixels under a design rectangle.
double MeanDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, float x, float y, float w,
                      float h)
{
    float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
    CEIHM_DrawInterface::DesignToScreen(x, y, 0, -1.0f, &u0, &v0);
    CEIHM_DrawInterface::DesignToScreen(x + w, y + h, 0, -1.0f, &u1, &v1);
    double fSum = 0.0;
    int32_t n = 0;
    for (int32_t py = std::max(0, int32_t(v0 * kListHeight)); py < std::min(kListHeight, int32_t(v1 * kListHeight)); ++py)
        for (int32_t px = std::max(0, int32_t(u0 * kListWidth)); px < std::min(kListWidth, int32_t(u1 * kListWidth)); ++px)
        {
            const size_t i = size_t(py) * kListWidth + size_t(px);
            for (int32_t c = 0; c < 3; ++c)
                fSum += std::abs(int32_t((a[i] >> (8 * c)) & 0xFF) - int32_t((b[i] >> (8 * c)) & 0xFF)) / 3.0;
            ++n;
        }
    return n ? fSum / n : -1.0;
}

// The text of the JSON string member szKey (its name with its quotes) at or past nFrom, as the service's
// control answer writes it; empty when there is none.
std::string StringAfter(const std::string& text, const std::string& key, size_t nFrom)
{
    const size_t at = nFrom == std::string::npos ? nFrom : text.find(key + ": \"", nFrom);
    if (at == std::string::npos)
        return std::string();
    const size_t begin = at + key.size() + 3;
    const size_t end = text.find('"', begin);
    return end == std::string::npos ? std::string() : text.substr(begin, end - begin);
}

std::string ToHex(const uint8_t* pData, size_t nLength)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < nLength; ++i)
    {
        hex.push_back(kDigits[pData[i] >> 4]);
        hex.push_back(kDigits[pData[i] & 15]);
    }
    return hex;
}

// The second reference save as the game reads it (deciphered).
// The centre of the character import's slot button n (0-3 the camp's, 4-7 the public slots).
float ImportSlotCentreX(int32_t n)
{
    return (n < CMenuCopyOldSave::kSlotsPerSide ? CMenuCopyOldSave::kSourceX : CMenuCopyOldSave::kDestX) +
           CMenuCopyOldSave::kSlotWidth * 0.5f;
}
float ImportSlotCentreY(int32_t n)
{
    return CMenuCopyOldSave::kSlotY + CMenuCopyOldSave::kSlotStep * float(n % CMenuCopyOldSave::kSlotsPerSide) +
           CMenuCopyOldSave::kSlotHeight * 0.5f;
}

std::vector<uint8_t> SecondReference(const fs::path& root)
{
    const std::string text = ReadFileText((root / "Data" / "XML" / "WDM2" / "Documents" / "SaveReference2.ynm").string());
    std::vector<uint8_t> reference(text.begin(), text.end());
    RC4Transform(reference.data(), reference.data(), reference.size(), "SaveReference2.ynm");
    return reference;
}

std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A run of 48 hexadecimal digits or more: what the service's tokens look like.
bool HoldsTokenLikeText(const std::string& text)
{
    size_t nRun = 0;
    for (const char c : text)
    {
        nRun = std::isxdigit(static_cast<unsigned char>(c)) ? nRun + 1 : 0;
        if (nRun >= 48)
            return true;
    }
    return false;
}
} // namespace gameslistrun

namespace glr = gameslistrun;

TEST(GamesListRun, OnlineGamesListsTheServicesCampsAndHostsThePlayersOwn)
{
    const char* szData = std::getenv("ROOKFIELD_TEST_DATA");
    if (!szData || !*szData)
        GTEST_SKIP() << "no data folder given";
    testsupport::CTempRunFolder hubFolder;
    nettest::CHubProcess hub(hubFolder);
    ASSERT_NE(hub.GetPort(), 0);
    const std::filesystem::path keep = std::filesystem::current_path(); // the test binary's folder
    CSampleCampRun run(szData, glr::kListWidth, glr::kListHeight);
    ASSERT_TRUE(run.IsReady());
    const std::filesystem::path& root = run.Root();

    // The service, its CA in the data folder and its address beside the program.
    CCloudSaveServer server((root / "Cloud").string(), true);
    ASSERT_TRUE(server.IsRunning());
    std::filesystem::copy_file(server.CaFile(), root / "Data" / "root.crt", std::filesystem::copy_options::overwrite_existing);
    {
        std::ofstream access(root / "Bin" / "accesspoint.txt");
        access << "127.0.0.1\n" << server.Port() << "\n";
    }
    // The service already holds the player's camp, as a delta against the second reference: a camp of level 2
    // with seven planks in its chest.
    const std::string storedCamp = "<globalLevel level=\"2\" nextLevelProgression=\"1\">\n    <Skills_Info/>\n"
                                   "    <saveId id=\"1\"/>\n    <inventory>\n        <item id=\"ID_PLANK\" c=\"7\" t=\"1\"/>\n"
                                   "    </inventory>\n    <craft/>\n</globalLevel>\n";
    const std::vector<uint8_t> reference = glr::SecondReference(root);
    ASSERT_FALSE(reference.empty());
    std::vector<uint8_t> storedDelta(4096);
    SVcdiffOutput storedOut{storedDelta.data(), storedDelta.size(), 0};
    ASSERT_TRUE(VcdiffEncode({reference.data(), reference.size()},
                             {reinterpret_cast<const uint8_t*>(storedCamp.data()), storedCamp.size() + 1}, storedOut));
    const std::string storedHex = glr::ToHex(storedDelta.data(), storedOut.nLength);
    const std::string longName(70, 'W');
    const std::string state = "{\"saves\": {\"" + std::to_string(glr::kOwnCamp) + "\": {\"version\": 1, \"hex\": \"" +
                              storedHex + "\"}}, \"list\": [" + glr::Entry(glr::kOwnCamp, glr::kRunUser, "Home Camp", 3, true) + "," +
                              glr::Entry(502, glr::kOtherUser, longName, 5, false) + "," +
                              glr::Entry(503, glr::kOtherUser, "Far Camp", 1, false) + "], \"webIds\": {\"" +
                              std::to_string(glr::kRunUser) + "\": 1000}, \"rights\": {\"1000\": " +
                              R"({"PlatformId": ")" + std::to_string(glr::kRunUser) +
                              R"(", "Rights": {"Author": true, "Read": true, "Write": true, "Category": 100}}}})";
    ASSERT_EQ(server.Control("/control/state", state), 200);

    // A friend on the hub, whom the player played with before.
    nettest::CRawHubUser friendUser(hub.GetPort(), glr::kFriendUser);
    ASSERT_TRUE(friendUser.SetPersona("Hanna"));

    inputtest::CFakeInputScope input;
    CRunFramePreamble preamble({.bWindowActive = true, .nQuitFrame = 8000});
    const int32_t nController = CGameMenu::GetActiveController();
    SGameStartup& startup = run.Startup();
    startup.args = {"-device", "memory", "-framepng", "LastFrame.png", "-steamhub",
                    "127.0.0.1:" + std::to_string(hub.GetPort()), "-steamuser", std::to_string(glr::kRunUser)};

    // The steps: 0 the start screen's second entry, 1 the list shows its camps, 2 the first row selected,
    // 20 its characters' import opened over the list, 21 back to the list, 22 the double confirm on the
    // first row, 3 the connection screen, 4 the camp.
    int32_t nStep = 0;
    int64_t nReleaseAt = -1, nNextPressAt = -1, nCampFrame = -1, nPointedAt = -1;
    int nPressedKey = 0;
    std::vector<int> pendingKeys;
    std::vector<uint32_t> listFrame, importFrame;
    std::vector<std::string> pictures;
    int32_t nRows = -1;
    std::vector<std::u16string> cells, expected;
    bool bConnectionSeen = false, bRightsServiceWhileHosting = false;
    int32_t nImportCamp = -1;
    // The import's drag: the camp's character in slot 1 offered, the first public slot empty before and
    // holding the copy after, with its label; the frames during the drag and after the copy.
    int64_t nDragAt = -1, nCopiedAt = -1;
    bool bCampCharacterWritten = false;
    bool bSourceOffered = false, bDestinationEmpty = false, bDestinationFilled = false;
    std::vector<GlyphCode> destinationLabel;
    std::vector<uint32_t> dragFrame, importedFrame;
    bool bListUnderImport = false, bImportClosed = false;
    int32_t nLevelKind = -1;
    // The cloud cycle of the hosted camp: how many metadata uploads and downloads began, the camp's level and
    // the service's state at the end.
    int32_t nMetaUps = 0, nInfoDowns = 0;
    int32_t nCloudState = -1, nCampLevel = -1;
    std::string serviceState, storedSave, uploadedText;
    // The invitations: the dialog's names, the join request the friend got (its lobby), the friend's own
    // lobby and the one the games list joined after his invitation.
    std::vector<std::u16string> inviteNames;
    uint64_t nOwnLobby = 0, nRequestedLobby = 0, nFriendLobby = 0, nJoinedLobby = 0;
    bool bInvitedListOnTop = false;
    int64_t nJoinedAt = -1, nListedAt = -1;
    std::vector<uint32_t> invitedFrame;
    const auto Picture = [&](const char* szName, std::vector<uint32_t>* pImage) {
        const CDisplay* pDisplay = GetDisplay();
        if (pDisplay && pDisplay->SaveLastFramePng((root / "Bin" / szName).string().c_str()))
            pictures.push_back(szName);
        if (pImage && pDisplay && pDisplay->m_pSwapChain)
            *pImage = pDisplay->m_pSwapChain->GetFrameImage();
    };
    run.SetFrameHook(1.0 / 30.0, 0, [&](CMainGame& game) {
        const int64_t nFrame = int64_t(game.GetFrameCount());
        if (nFrame == 1)
        {
            // A character kept under the player's camp (its slot 1): the sample's public character, enciphered
            // for its name there.
            size_t nLength = 0;
            const std::unique_ptr<char[]> pCharacter =
                ReadCipheredFile((root / "Data" / "Save" / "SaveCharF_Public_slot2.sav").string().c_str(), &nLength);
            bCampCharacterWritten =
                pCharacter && WriteCipheredFile((root / "Data" / "Save" / "SaveCharF_501_slot2.sav").string().c_str(),
                                                pCharacter.get(), nLength);
            LinkGoalsToKeys({{CGameMenu::kGoalConfirm, glr::kConfirmScan}, {CGameMenu::kGoalCancel, glr::kCancelScan}});
            nNextPressAt = 10; // a freshly linked key is inhibited for 0.1 s
        }
        preamble.Step(game);
        const int32_t nState = SaveHTTP::GetState();
        nMetaUps += nState != nCloudState && nState == SaveHTTP::e_State_UploadingInfo ? 1 : 0;
        nInfoDowns += nState != nCloudState && nState == SaveHTTP::e_State_DownloadingInfo ? 1 : 0;
        nCloudState = nState;
        if (nFrame == nReleaseAt)
        {
            input.m_backend.Key(nPressedKey, false);
            nNextPressAt = nFrame + 5; // a key is taken again 0.1 s after its release
        }
        if (nReleaseAt >= nFrame || nFrame < nNextPressAt)
            return;
        if (!pendingKeys.empty())
        {
            nPressedKey = pendingKeys.front();
            pendingKeys.erase(pendingKeys.begin());
            input.m_backend.Key(nPressedKey, true);
            nReleaseAt = nFrame + 1;
            return;
        }
        CEIHM_MenuList* pMenus = GetMenuList();
        if (!pMenus)
            return;
        const CMenuStartGame* pStart = CMenuStartGame::Get();
        const CMenuGamesList* pList = CMenuGamesList::Get();
        switch (nStep)
        {
        case 0:
            if (glr::IsOnTop(*pMenus, CMenuStartGame::kMenuIndex) && pStart && pStart->GetTimeSinceOpen() > 0.3f)
            {
                // The player's pointer onto the second entry (online games), then the confirm key clicks there.
                if (nPointedAt < 0)
                {
                    const CEIHM_Button::SRect r = pStart->GetEntry(CMenuStartGame::e_Entry_Online)->GetRect();
                    CGameMenu::SetCursorPosition(r.fX + r.fWidth * 0.5f, r.fY + r.fHeight * 0.5f);
                    nPointedAt = nFrame;
                }
                else if (nFrame >= nPointedAt + 3)
                {
                    pendingKeys = {glr::kConfirmScan};
                    nStep = 1;
                }
            }
            break;
        case 1:
            if (glr::IsOnTop(*pMenus, CMenuGamesList::kMenuIndex) && pList &&
                pList->GetGamesListState() == CMenuGamesList::e_GamesList_List && !pList->IsBusy() &&
                pList->GetRowCount() == 3)
            {
                nRows = pList->GetRowCount();
                // The texts the cells should show, through the game's code page.
                const std::string longCut(63, 'W');
                for (const char* pText : {"501", "Home Camp", "502", longCut.c_str()})
                {
                    GlyphCode glyphs[CMenuGamesList::kCellGlyphs] = {};
                    TextToGlyphs(glyphs, pText, CMenuGamesList::kCellGlyphs);
                    std::u16string text;
                    for (int32_t k = 0; glyphs[k] != 0; ++k)
                        text.push_back(char16_t(glyphs[k]));
                    expected.push_back(text);
                }
                for (int32_t r = 0; r < nRows; ++r)
                    for (int32_t c : {0, 1})
                    {
                        const GlyphCode* pCell = pList->GetCell(r, c);
                        std::u16string text;
                        for (int32_t k = 0; pCell && pCell[k] != 0; ++k)
                            text.push_back(char16_t(pCell[k]));
                        cells.push_back(text);
                    }
                nStep = 2; // the picture once the rows have been drawn
            }
            break;
        case 2:
            Picture("GamesList.png", &listFrame);
            // The pad's pointer over the first row's name, and a confirm selects it.
            CGameMenu::SetCursorPosition(CMenuGamesList::ColumnX(1) + 100.0f, CMenuGamesList::kListY + 80.0f);
            pendingKeys = {glr::kConfirmScan};
            nStep = 20;
            break;
        case 20:
            if (pList && pList->GetSelectedId() != 0 && glr::IsOnTop(*pMenus, CMenuGamesList::kMenuIndex))
            {
                // The import command (450, 920), 300 x 50.
                CGameMenu::SetCursorPosition(600.0f, 945.0f);
                pendingKeys = {glr::kConfirmScan};
                nStep = 21;
            }
            break;
        case 21:
            if (glr::IsOnTop(*pMenus, CMenuCopyOldSave::kMenuIndex) && CMenuCopyOldSave::Get() &&
                CMenuCopyOldSave::Get()->GetRefreshPhase() == CMenuCopyOldSave::e_Refresh_Idle)
            {
                nImportCamp = CMenuCopyOldSave::Get()->GetCampNumber();
                bListUnderImport = pMenus->IsMenuInStack(CMenuGamesList::kMenuIndex);
                bSourceOffered = CMenuCopyOldSave::Get()->GetSlotButton(1)->GetState() != e_ButtonState_Disabled;
                bDestinationEmpty = CMenuCopyOldSave::Get()->GetRecord(CMenuCopyOldSave::kSlotsPerSide).m_bEmpty;
                Picture("CharacterImport.png", &importFrame);
                // The player takes the mouse: its pointer over the camp's character in slot 1.
                if (CEIHM_InputStatus* pInput = CEIHM_InputStatus::Get())
                    pInput->SetPointerSuppressed(false);
                PlaceDesignMouse(input.m_backend, glr::ImportSlotCentreX(1), glr::ImportSlotCentreY(1));
                input.m_backend.m_Mouse.nMoveX = 8;
                nDragAt = nFrame;
                nStep = 23;
            }
            break;
        case 23:
        {
            // The character pressed, carried half way (the picture shows it under the pointer), then onto the
            // first public slot and let go there: the empty slot takes the copy without a question.
            const int64_t nAfter = nFrame - nDragAt;
            if (nAfter == 2)
                input.m_backend.m_Mouse.nMoveX = 0;
            if (nAfter == 3)
                input.m_backend.m_Mouse.aButtons[0] = 0x80;
            if (nAfter == 5)
                PlaceDesignMouse(input.m_backend, 960.0f, glr::ImportSlotCentreY(0));
            if (nAfter == 8)
                Picture("CharacterImportDrag.png", &dragFrame);
            if (nAfter == 9)
                PlaceDesignMouse(input.m_backend, glr::ImportSlotCentreX(CMenuCopyOldSave::kSlotsPerSide),
                                 glr::ImportSlotCentreY(CMenuCopyOldSave::kSlotsPerSide));
            if (nAfter == 11)
                input.m_backend.m_Mouse.aButtons[0] = 0;
            const CMenuCopyOldSave* pImport = CMenuCopyOldSave::Get();
            if (nCopiedAt < 0 && nAfter > 12 && pImport &&
                pImport->GetRefreshPhase() == CMenuCopyOldSave::e_Refresh_Idle)
            {
                nCopiedAt = nFrame;
                bDestinationFilled = !pImport->GetRecord(CMenuCopyOldSave::kSlotsPerSide).m_bEmpty;
                if (const GlyphCode* pLabel = pImport->GetSlotButton(CMenuCopyOldSave::kSlotsPerSide)->GetLabel())
                    for (; *pLabel; ++pLabel)
                        destinationLabel.push_back(*pLabel);
            }
            if (nCopiedAt >= 0 && nFrame == nCopiedAt + 3) // the refreshed labels drawn and presented
            {
                Picture("CharacterImported.png", &importedFrame);
                pendingKeys = {glr::kCancelScan};
                nStep = 22;
            }
            else if (nAfter > 300)
                nStep = 22; // the copy never showed: the checks below say so
            break;
        }
        case 22:
            if (glr::IsOnTop(*pMenus, CMenuGamesList::kMenuIndex))
            {
                bImportClosed = !pMenus->IsMenuInStack(CMenuCopyOldSave::kMenuIndex);
                // Two confirms on the first row: the first selects it again, the second joins it.
                CGameMenu::SetCursorPosition(CMenuGamesList::ColumnX(1) + 100.0f, CMenuGamesList::kListY + 80.0f);
                pendingKeys = {glr::kConfirmScan, glr::kConfirmScan};
                nStep = 3;
            }
            break;
        case 3:
            bRightsServiceWhileHosting =
                bRightsServiceWhileHosting || Network::CNetworkRights::Get().HasRightsService();
            if (pMenus->IsMenuInStack(CMenuConnectSession::kMenuIndex))
            {
                bConnectionSeen = true;
                nStep = 4;
            }
            break;
        case 4:
            if (nCampFrame < 0 && game.IsLevelLoaded() && game.GetLevelKind() == 1)
            {
                nCampFrame = nFrame;
                nLevelKind = game.GetLevelKind();
            }
            if (nCampFrame >= 0 && nFrame == nCampFrame + 60)
            {
                Picture("OnlineCamp.png", nullptr);
                // A camp save, asked for as the camp's own events ask (a level step, a changed building).
                CGameSession::GetShell().RequestSaveCamp();
            }
            // Once the cycle rests after the save, the service's copy of it (no longer the camp it held)
            // beside the text handed over.
            if (nCampFrame >= 0 && storedSave.empty() && nFrame % 10 == 0 && !SaveHTTP::GetLastUpload().empty() &&
                SaveHTTP::IsIdle() && SaveHTTP::GetState() == SaveHTTP::e_State_Idle && !SaveHTTP::IsRequestPending())
            {
                std::string answer;
                const std::string key = "\"" + std::to_string(glr::kOwnCamp) + "\": {\"version\": 1,";
                if (server.Control("/control/state", "", &answer) == 200)
                {
                    const std::string hex = glr::StringAfter(answer, "\"hex\"", answer.find(key));
                    if (hex != storedHex)
                    {
                        storedSave = hex;
                        uploadedText = SaveHTTP::GetLastUpload();
                    }
                }
            }
            // Once the camp's metadata has come down and gone up.
            if (nCampFrame >= 0 && nFrame >= nCampFrame + 60 && nMetaUps >= 1 && nInfoDowns >= 1 &&
                !storedSave.empty() && !SaveHTTP::IsRequestPending())
            {
                nCampLevel = game.GetCampLevel();
                server.Control("/control/state", "", &serviceState);
                // The friend is among the players this one played with; the map key's screen opens.
                MatchMaking::AddPlayedWith(&glr::kFriendUser, 1);
                MainGameOpenMenu(kMenuJoinRaid, nullptr);
                nStep = 5;
            }
            break;
        case 5:
            if (const CMenuJoinRaid* pJoin = dynamic_cast<const CMenuJoinRaid*>(pMenus->GetMenu(kMenuJoinRaid));
                pJoin && glr::IsOnTop(*pMenus, kMenuJoinRaid) && pJoin->GetQueryState() == CMenuJoinRaid::e_State_Idle)
            {
                if (const MatchMaking::Room::InternalInfoRoom* pRoom = MatchMaking::Room::GetSession(0))
                    nOwnLobby = pRoom->GetId();
                // The screen's invite command, as its button sends it.
                pMenus->GetMenu(kMenuJoinRaid)->SelectMenu(CMenuJoinRaid::e_Id_Invite);
                nStep = 6;
            }
            break;
        case 6:
            if (glr::IsOnTop(*pMenus, CMenuChoiceList::kMenuIndex) && CMenuChoiceList::Get())
            {
                const CMenuChoiceList& choices = *CMenuChoiceList::Get();
                for (int32_t i = 0; i < choices.GetChoiceCount(); ++i)
                {
                    std::u16string name;
                    for (const GlyphCode* p = choices.GetCaption(i); p && *p; ++p)
                        name.push_back(char16_t(*p));
                    inviteNames.push_back(name);
                }
                nStep = 7; // the picture once the dialog has been drawn
            }
            break;
        case 7:
        {
            Picture("InviteDialog.png", nullptr);
            // The friend's name chosen, as its button sends it.
            pMenus->GetMenu(CMenuChoiceList::kMenuIndex)->SelectMenu(0);
            nStep = 8;
            break;
        }
        case 8:
            if (!pMenus->IsMenuInStack(CMenuChoiceList::kMenuIndex))
            {
                // The friend's side: the join request, then a lobby of his own for his camp 502, to which he
                // invites the player.
                std::vector<uint8_t> body;
                if (friendUser.WaitForFrame(e_HubLobbyJoinRequested, &body) && body.size() == 16)
                    std::memcpy(&nRequestedLobby, body.data(), 8);
                body.clear();
                if (friendUser.Create() && friendUser.WaitForFrame(e_HubLobbyCall, &body) && body.size() >= 12)
                    std::memcpy(&nFriendLobby, body.data() + 4, 8);
                if (nFriendLobby != 0)
                {
                    char sCamp[16] = {};
                    const int32_t nCamp = 502;
                    MatchMaking::Base64Encode(&nCamp, sizeof(nCamp), sCamp, sizeof(sCamp));
                    friendUser.SetData(nFriendLobby, "Bin_0", sCamp);
                    friendUser.Invite(nFriendLobby, glr::kRunUser);
                }
                nStep = 9;
            }
            break;
        case 9:
            if (const MatchMaking::Room::InternalInfoRoom* pRoom = Network::Game::Get().GetRoom())
                if (nFriendLobby != 0 && pRoom->GetId() == nFriendLobby)
                {
                    nJoinedLobby = pRoom->GetId();
                    bInvitedListOnTop = glr::IsOnTop(*pMenus, CMenuGamesList::kMenuIndex);
                    nJoinedAt = nFrame;
                    nStep = 10;
                }
            break;
        case 10:
            // The menu level back under the list, then the list drawn and presented.
            if (nListedAt < 0 && game.IsLevelLoaded() && game.GetLevelKind() == 0 && !game.IsClosing())
                nListedAt = nFrame;
            if (nListedAt >= 0 && nFrame == nListedAt + 60)
            {
                Picture("InvitedGamesList.png", &invitedFrame);
                game.RequestQuit();
                nStep = 11;
            }
            break;
        default: break;
        }
    });
    const int nResult = run.Play();
    KeepRunPictures(root, keep, {"CharacterImport.png", "CharacterImportDrag.png", "CharacterImported.png", "InviteDialog.png",
                                "InvitedGamesList.png"});
    run.Restore();
    preamble.Restore();
    CGameMenu::SetActiveController(nController);
    ASSERT_EQ(nResult, 0);
    EXPECT_GE(nStep, 4) << "stopped at step " << nStep;
    ASSERT_EQ(nRows, 3) << "the service's three camps";
    ASSERT_EQ(cells.size(), 6u);
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(cells[0], expected[0]);
    EXPECT_EQ(cells[1], expected[1]);
    EXPECT_EQ(cells[2], expected[2]);
    EXPECT_EQ(cells[3], expected[3]) << "a long name shows its first 63 glyphs";
    EXPECT_TRUE(bRightsServiceWhileHosting) << "the host takes the players' rights from the service";
    EXPECT_FALSE(Network::CNetworkRights::Get().HasRightsService()) << "and they go with the game";
    EXPECT_TRUE(bConnectionSeen) << "the session connection screen";
    EXPECT_EQ(nLevelKind, 1) << "the hosted camp loads";
    EXPECT_EQ(nImportCamp, 501) << "the import lists the selected camp's characters";
    EXPECT_TRUE(bListUnderImport) << "over the games list";
    EXPECT_TRUE(bImportClosed) << "back returns to the list";
    // The camp's character dragged by the mouse onto the first public slot: copied there at once (the slot was
    // empty), the slot's label now names its level, and the public slot's file holds the character.
    EXPECT_TRUE(bCampCharacterWritten);
    EXPECT_TRUE(bSourceOffered) << "the camp's character in slot 1 can be dragged";
    EXPECT_TRUE(bDestinationEmpty);
    EXPECT_TRUE(bDestinationFilled) << "the copy reached the first public slot";
    GlyphCode aLevelLabel[64] = {};
    TextToGlyphs(aLevelLabel, " 1 : ", 64);
    EXPECT_NE(std::search(destinationLabel.begin(), destinationLabel.end(), aLevelLabel, aLevelLabel + 5),
              destinationLabel.end())
        << "the label names the first slot and the character's level";
    EXPECT_FALSE(ReadFileText((root / "Data" / "Save" / "SaveCharF_Public_slot1.ynm").string()).empty())
        << "the first public slot's file";
    // During the drag the slot's window follows the pointer half way between the columns, where the import's
    // own frame showed the bare panel.
    ASSERT_EQ(dragFrame.size(), listFrame.size());
    const double fCarried = glr::MeanDifference(dragFrame, importFrame, 960.0f - 150.0f, glr::ImportSlotCentreY(0) - 30.0f,
                                                300.0f, 60.0f);
    EXPECT_GT(fCarried, 10.0) << "the dragged slot's window under the pointer";
    // After the copy the first public slot's label ("Slot 1 : Level 3") stands where it read "Empty slot".
    ASSERT_EQ(importedFrame.size(), listFrame.size());
    const double fRelabelled = glr::MeanDifference(importedFrame, importFrame, CMenuCopyOldSave::kDestX + 115.0f,
                                                   CMenuCopyOldSave::kSlotY + 20.0f, 335.0f, 60.0f);
    EXPECT_GT(fRelabelled, 1.0) << "the first public slot's label";
    EXPECT_EQ(pictures.size(), 7u);
    // The invitations both ways.
    GlyphCode aFriendName[16] = {};
    TextToGlyphs(aFriendName, "Hanna", 16); // his persona through the game's code page
    EXPECT_EQ(inviteNames, std::vector<std::u16string>{std::u16string(aFriendName, aFriendName + 5)})
        << "the friend in the invite dialog";
    EXPECT_NE(nOwnLobby, 0u);
    EXPECT_EQ(nRequestedLobby, nOwnLobby) << "the friend is asked to join the hosted camp's lobby";
    EXPECT_NE(nFriendLobby, 0u);
    EXPECT_EQ(nJoinedLobby, nFriendLobby) << "the friend's invitation took the player into his lobby";
    EXPECT_TRUE(bInvitedListOnTop) << "through the games list";
    ASSERT_EQ(invitedFrame.size(), listFrame.size());
    EXPECT_GT(glr::Brightness(invitedFrame, 144.0f, 144.0f, 1632.0f, 800.0f), 20.0) << "the games list shows";
    for (const std::string& name : pictures)
        EXPECT_GT(std::filesystem::file_size(root / "Bin" / name), 0u) << name;

    // The rows: the first row's cells are lit boxes over the darker panel below the three rows.
    ASSERT_EQ(listFrame.size(), size_t(glr::kListWidth) * glr::kListHeight);
    const double fRow = glr::Brightness(listFrame, 144.0f, 366.0f, 1200.0f, 50.0f);
    const double fEmpty = glr::Brightness(listFrame, 144.0f, 366.0f + 4.0f * 55.0f, 1200.0f, 50.0f);
    EXPECT_NE(fRow, fEmpty) << "row " << fRow << ", below the rows " << fEmpty;

    // The sort arrow beside each sortable heading: a bright mark at the heading's right end, brighter than
    // the heading's middle.
    for (int32_t c = 0; c < CMenuGamesList::kColumns; ++c)
    {
        if (!CMenuGamesList::kColumnShown[c] || CMenuGamesList::kColumnSortKey[c] == CMenuGamesList::kSortNone)
            continue;
        const float fRight = CMenuGamesList::ColumnX(c) + CMenuGamesList::kColumnWidths[c];
        const double fArrow = glr::Brightness(listFrame, fRight - 45.0f, CMenuGamesList::kHeadingY, 24.0f, 24.0f);
        const double fMiddle = glr::Brightness(listFrame, fRight - 45.0f - 60.0f, CMenuGamesList::kHeadingY, 24.0f, 24.0f);
        EXPECT_GT(fArrow, fMiddle + 40.0) << "column " << c << ": arrow " << fArrow << ", heading " << fMiddle;
    }

    // The import's slot buttons: the camp's characters on the left, the public slots on the right, boxes of
    // their own where the list beneath showed its rows' windows.
    ASSERT_EQ(importFrame.size(), listFrame.size());
    const double fSources = glr::MeanDifference(importFrame, listFrame, 232.0f, 452.0f, 500.0f, 100.0f);
    const double fDestinations = glr::MeanDifference(importFrame, listFrame, 1188.0f, 452.0f, 500.0f, 100.0f);
    EXPECT_GT(fSources, 15.0) << "the sources' buttons over the list's rows";
    EXPECT_GT(fDestinations, 10.0) << "the destinations' buttons over the list's rows";

    // The camp save on the service: a delta against the second reference save (deciphered as the game reads
    // it) that gives back the text the save manager handed over.
    ASSERT_FALSE(storedSave.empty()) << "no camp save reached the service";
    const std::vector<uint8_t> delta = glr::FromHex(storedSave);
    std::vector<uint8_t> decoded(102400);
    SVcdiffOutput decodedOut{decoded.data(), decoded.size(), 0};
    ASSERT_TRUE(VcdiffDecode({reference.data(), reference.size()}, {delta.data(), delta.size()}, decodedOut));
    EXPECT_EQ(std::string(decoded.begin(), decoded.begin() + static_cast<std::ptrdiff_t>(decodedOut.nLength)),
              uploadedText);
    EXPECT_NE(uploadedText.find("<"), std::string::npos) << "a camp text";
    EXPECT_LT(delta.size(), uploadedText.size()) << "the delta takes from the reference";
    // The stored camp came down into the camp level: the save made there holds its level and its planks.
    EXPECT_NE(uploadedText.find("<globalLevel level=\"2\""), std::string::npos) << uploadedText;
    EXPECT_NE(uploadedText.find("<item id=\"ID_PLANK\" c=\"7\""), std::string::npos) << uploadedText;

    // The metadata on the service: the hosted camp's level and the client's version.
    ASSERT_GE(nMetaUps, 1);
    ASSERT_GE(nInfoDowns, 1);
    const size_t nMeta = serviceState.find("\"meta\": {\"" + std::to_string(glr::kOwnCamp) + "\": {");
    ASSERT_NE(nMeta, std::string::npos) << serviceState;
    const std::string meta = serviceState.substr(nMeta, serviceState.find('}', nMeta) - nMeta);
    ASSERT_GE(nCampLevel, 1);
    EXPECT_NE(meta.find("\"CampLVL\": " + std::to_string(nCampLevel) + ","), std::string::npos) << meta;
    EXPECT_NE(meta.find("\"ClientVersion\": 21"), std::string::npos) << meta;

    // The log: the steps in order, and never the token.
    const std::string log = ReadFileText((root / "Bin" / "Log.txt").string());
    size_t at = 0;
    for (const char* pStep : {"open CMenuStartGame", "Start game screen: entry 1", "open CMenuGamesList",
                              "MenuGamesList state 0 -> 2", "MenuGamesList state 2 -> 3", "MenuGamesList state 3 -> 4",
                              "MenuGamesList: signed in", "MenuGamesList state 4 -> 5", "Games list: the characters of camp 501",
                              "open CMenuCopyOldSave", "Start Join",
                              "MenuGamesList: hosting camp 501", "the cloud-save service gives the players' rights",
                              "MenuGamesList state 12 -> 11", "CMenuConnectSession Reset"})
    {
        const size_t next = log.find(pStep, at);
        EXPECT_NE(next, std::string::npos) << pStep;
        if (next != std::string::npos)
            at = next;
    }
    // The cloud-save states in their order: hosting, the download, the metadata's download and upload; after
    // the download, the camp save's upload.
    const size_t nDownloaded = log.find("e_State_Uncompressing -> e_State_Idle");
    size_t nSaveAt = nDownloaded;
    for (const char* pStep : {"SaveHTTP::Upload.", "e_State_Idle -> e_State_Compressing",
                              "e_State_Compressing -> e_State_Uploading", "e_State_Uploading -> e_State_Idle"})
    {
        const size_t next = nSaveAt == std::string::npos ? nSaveAt : log.find(pStep, nSaveAt);
        EXPECT_NE(next, std::string::npos) << pStep;
        nSaveAt = next;
    }
    size_t nCloudAt = 0;
    for (const char* pStep : {"e_State_None -> e_State_IdleShort", "e_State_IdleShort -> e_State_Idle",
                              "e_State_Idle -> e_State_Downloading", "e_State_Downloading -> e_State_Uncompressing",
                              "e_State_Uncompressing -> e_State_Idle", "e_State_Idle -> e_State_DownloadingInfo",
                              "e_State_Idle -> e_State_UploadingInfo"})
    {
        const size_t next = log.find(pStep, nCloudAt);
        EXPECT_NE(next, std::string::npos) << pStep;
        if (next != std::string::npos)
            nCloudAt = next + 1;
    }
    size_t nInviteAt = 0;
    for (const char* pStep : {"Invite dialog for lobby", "players to invite", "Invitation to lobby",
                              "Invitation to lobby", "Leaving game", "open CMenuGamesList"})
    {
        const size_t next = log.find(pStep, nInviteAt);
        EXPECT_NE(next, std::string::npos) << pStep;
        if (next != std::string::npos)
            nInviteAt = next + 1;
    }
    EXPECT_EQ(log.find("Bearer"), std::string::npos);
    // Both reference saves were read from the documents folder of the data.
    EXPECT_EQ(log.find("SaveHTTP: the reference save"), std::string::npos) << log;
    EXPECT_FALSE(glr::HoldsTokenLikeText(log)) << "a token-like text in the log";
    std::string answer;
    ASSERT_EQ(server.Control("/control/state", "", &answer), 200);
    EXPECT_NE(answer.find("/saves/501/lock"), std::string::npos) << "the camp's lock was asked for";
}
