/*
 * Drives a whole game from inside a test and looks at what came of it. CSampleCampRun lays out a
 * data folder, prepares the start-up record and runs GameMain; the game then calls the test back
 * through the frame hook, where the small helpers press goals, place the mouse, find the player or
 * move walkers. Others read the results: recorded message boxes, drawn text, picture texels, or
 * the exit of a second test process. Much of this works on process-wide state (options, settings,
 * device choice, font target, working folder), so what a run changes is put back by Restore, by
 * destructors, or by the GoogleTest environments and listeners registered at the end.
 */
#include "app/AppTestSupport.h"

#include "app/level/LoadingScreenThread.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/network/NetworkInstance.h"

#include "app/MainGame.h"
#include "app/session/PlayerOptions.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/PaddleManager.h"
#include "engine/foundation/input/KeyboardFakeInput.h"
#include "net/object/NetworkLayer.h"
#include "online/account/LevelKinds.h"
#include "platform/render/GpuDevice.h"
#include "engine/render/device/Display.h"

#include "game/camp/services/CampEntity.h"
#include "game/camp/services/CampManager.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/StringId.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/items/InventoryComponent.h"
#include "game/entities/items/ItemStack.h"
#include "game/entities/session/GameSession.h"
#include "game/fx/fire/FxFlamethrower.h"
#include "game/fx/pools/FxParticles.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/level/LevelContent.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/player/actions/PersoTutorials.h"
#include "game/player/character/PadGoals.h"
#include "game/player/character/Personnage.h"
#include "game/player/character/PersoStates.h"
#include "game/player/weapons/PersoEquipment.h"

#include "tests/engine/foundation/text/FontTestBank.h" // the text tests' common resource file
#include "engine/foundation/settings/GeneralConfig.h"
#include "engine/foundation/text/ZorvFont.h"
#include "net/socket/SocketManagerPC.h"
#include "platform/process/CallTrace.h"
#include "platform/process/FileSystem.h"
#include "platform/process/ProcessPC.h"
#include "platform/socket/SocketPC.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/menus/Menu.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/hud/MenuTutorial.h"
#include "tools/sample_data/WalkerSamples.h"
#include "support/LoopbackAddress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <string>
#include <unistd.h>

namespace apptest
{

// Writes the state straight into player 0's goal and does not take it back: the caller ends a
// press by passing e_ButtonNoForcedState, as StepBuildingPlacement does. Without a pad manager, or
// for a goal player 0 does not have, nothing happens.
void ForceGoal(int32_t nGoal, int32_t eState)
{
    if (CPaddleManager* pPads = CPaddleManager::Get())
        if (CPaddleManager::SPlayerGoal* pGoal = pPads->FindPlayerGoal(0, nGoal))
            pGoal->m_eForcedState = eState;
}

// Each pair is a goal and a scan code, which KeyOfScanCode turns into the key the pad manager
// links. Without a pad manager the call returns silently and no link is made, so make it once the
// game has created one.
void LinkGoalsToKeys(std::initializer_list<std::pair<int32_t, int>> goalScans)
{
    CPaddleManager* pPads = CPaddleManager::Get();
    if (!pPads)
        return;
    for (const auto& [nGoal, nScan] : goalScans)
        pPads->SetLinkKeyboard(0, nGoal, KeyOfScanCode(nScan));
    pPads->SetPlayerPaddle(0, 0, 0);
}

// DesignToScreen gives fractions of the client area, which are scaled by the backend's client
// size: u = 0.5 with a width of 1280 puts the cursor at 640. Set the client size before calling,
// as a later change does not move the cursor.
void PlaceDesignMouse(inputtest::CFakeInputBackend& backend, float x, float y)
{
    float u = 0.0f, v = 0.0f;
    CEIHM_DrawInterface::DesignToScreen(x, y, 0, -1.0f, &u, &v);
    // The backend contract lets a cursor read fail when there is no window, so the fake has to
    // claim one for the position to count.
    backend.m_bHasWindow = true;
    backend.m_nCursorX = int(u * float(backend.m_nClientWidth));
    backend.m_nCursorY = int(v * float(backend.m_nClientHeight));
}

// Null until the level of that kind is loaded, its start fade is over, a player exists and the
// game is in the play state. A frame hook can therefore call it each frame and begin its steps at
// the first non-null answer.
CPersonnage* PlayerInLevel(CMainGame& game, int32_t nKind)
{
    CGameSession* pSession = CGameSession::Get();
    if (!(game.IsLevelLoaded() && game.GetLevelKind() == nKind && game.IsLevelStartFadeDone() && pSession &&
          pSession->GetPlayerCount() > 0 && game.GetState() == IMainGameValues::e_StatePlay))
        return nullptr;
    return pSession->GetPlayer(0);
}

// Same conditions as PlayerInLevel, except that the menu state is accepted too: use it for steps
// that go on while a screen is open over the level.
CPersonnage* PlayerUnderScreens(CMainGame& game, int32_t nKind)
{
    CGameSession* pSession = CGameSession::Get();
    const int32_t nState = game.GetState();
    if (!(game.IsLevelLoaded() && game.GetLevelKind() == nKind && game.IsLevelStartFadeDone() && pSession &&
          pSession->GetPlayerCount() > 0 && (nState == IMainGameValues::e_StatePlay || nState == IMainGameValues::e_StateMenu)))
        return nullptr;
    return pSession->GetPlayer(0);
}

// Acts when the tutorial is the top menu and otherwise does nothing, so it can be called on each
// frame without closing another menu.
void CloseTutorial()
{
    if (CEIHM_MenuList* pMenus = GetMenuList(); pMenus && pMenus->GetTopMenu() == CMenuTutorial::kMenuIndex)
        CMenuTutorial::Get()->Close(CMenuTutorial::kCodeOk);
}

void EnterTheCamp(CMainGame& game)
{
    game.RequestLevelClose(0.0f, true, e_LevelKind_Camp, IMainGameValues::e_StatePlay, 0, false);
}

// nAt is the caller's step counter and works in rounds of 20: step 10 opens the placement unless
// the player is already placing, step 19 presses Use, and the other steps release it. So 10 opens,
// 19 presses, 20 releases and 30 opens again if needed. Raise nAt by one per call, since a skipped
// 10 or 19 loses that action for the round.
void StepBuildingPlacement(CPersonnage& player, const char* szBuilding, int32_t nAt)
{
    if (player.GetActionState() != e_PersoState_PlaceBuilding && nAt % 20 == 10)
        player.OpenPlacement(HashStringId(szBuilding), 1, -1, 0, -1);
    ForceGoal(e_PadGoal_Use, nAt % 20 == 19 ? e_ButtonJustPressed : e_ButtonNoForcedState);
}

std::vector<CGameEntity*> Buildings()
{
    // The loader fills at most these 64 places and returns the count, to which the list is then
    // cut; without a loader the list comes back empty.
    std::vector<CGameEntity*> buildings(64, nullptr);
    const CBuildingLoader* pLoader = CBuildingLoader::Get();
    buildings.resize(size_t(pLoader ? pLoader->GetBuildings(buildings.data(), int32_t(buildings.size())) : 0));
    return buildings;
}

// The entity answers the message by writing into the buffer, whose first four bytes are read as a
// float. The buffer starts as zeros, so a message that nothing answers reads as 0. The entity must
// not be null.
float Life(CGameEntity* pEntity, int32_t nMessage)
{
    uint8_t aValue[8] = {};
    pEntity->SendGameplayMessage(nMessage, aValue, 8);
    float f = 0.0f;
    std::memcpy(&f, aValue, 4);
    return f;
}

std::string ReadText(const std::filesystem::path& path)
{
    std::string text;
    PlatformReadWholeFile(path.string().c_str(), 1u << 24, text);
    return text;
}

// The same start as the arguments CSampleCampRun sets, with "+camp" added.
std::vector<std::string> DirectCampStartArgs(const char* szDevice)
{
    return {"-device", szDevice, "+direct_start", "+camp", "+level", "Raids/Camp/Camp/save.xml"};
}

// -1 means there is no camp manager or no camp entity yet; 0 is also what comes back when the
// entity leaves the query unanswered.
int32_t CampSaveId()
{
    CCampManager* pCamp = CCampManager::Get();
    CGameEntity* pEntity = pCamp ? pCamp->GetCampEntity() : nullptr;
    if (!pEntity)
        return -1;
    int32_t nId = 0;
    pEntity->SendGameplayMessage(CGameComponent_Camp_SaveId::kMessageQuery, &nId, sizeof(nId));
    return nId;
}

// Starts the test program next to this one with a filter for a single test, and returns what
// RunProgramAndWait gives, or -1 when the program's own folder cannot be found. Disabled tests are
// allowed to run, so a test meant just for the second process can be named DISABLED_ and stay out
// of normal runs.
int RunSecondProcess(const char* szTest, const std::vector<std::string>& arguments)
{
    char sFolder[4096];
    if (!PlatformGetExecutableFolder(sFolder, sizeof(sFolder)))
        return -1;
    const std::string sProgram = std::string(sFolder) + "test_app";
    const std::string sFilter = std::string("--gtest_filter=") + szTest;
    // The list holds bare pointers into sFilter and the caller's strings. Both outlive the call
    // below; a temporary string put in here would not.
    std::vector<const char*> args = {sFilter.c_str(), "--gtest_also_run_disabled_tests"};
    for (const std::string& argument : arguments)
        args.push_back(argument.c_str());
    return RunProgramAndWait(sProgram.c_str(), args.data(), int(args.size()));
}

// Flag and text travel as one argument, which SecondProcessArgument takes apart again in the other
// process when given the same flag.
int RunSecondProcess(const char* szTest, const char* szFlag, const std::string& text)
{
    return RunSecondProcess(szTest, {szFlag + text});
}

// Matches by prefix and takes the first hit: with the flag "--root=" the argument "--root=/tmp/a"
// yields "/tmp/a". End a flag with a separator such as "=", or it also matches longer flags that
// begin the same way. When nothing matches, *pText keeps its old value.
bool SecondProcessArgument(const char* szFlag, std::string* pText)
{
    const size_t nFlag = std::strlen(szFlag);
    for (const std::string& arg : ::testing::internal::GetArgvs())
        if (arg.compare(0, nFlag, szFlag) == 0)
        {
            *pText = arg.substr(nFlag);
            return true;
        }
    return false;
}

// The type check leaves out characters below the first NPC type, such as other registered
// entities. It reaches the NPCs active at this moment; ones that appear later need another call.
void PutNpcsOnThePlayersTeam()
{
    for (int32_t i = 0; i < CCharacterMessage::GetRegistryCount(); ++i)
        if (auto* p = dynamic_cast<CGameEntity_Character*>(CCharacterMessage::GetRegistered(i));
            p && p->IsActive() && p->GetEntityType() >= kEntityTypeNpcFirst)
            p->SetTeam(0);
}

// Sends one message per player and tutorial number. Players who join afterwards are not covered,
// and without a session the loop ends at once.
void MarkTutorialsSeen()
{
    CGameSession* pSession = CGameSession::Get();
    for (int32_t p = 0; pSession && p < pSession->GetPlayerCount(); ++p)
        if (CPersonnage* pPlayer = pSession->GetPlayer(p))
            for (int32_t nTutorial = 0; nTutorial < e_Tutorial_Count; ++nTutorial)
                pPlayer->SendGameplayMessage(CPersoComponent_Tutorials::kMessageSetSeen, &nTutorial,
                                             sizeof(nTutorial));
}

// A box is dropped when it contains one of these texts anywhere, compared with case. A short text
// hides every box that contains it, so keep a new entry as specific as the message allows; what
// remains is what a test should treat as unexpected.
std::vector<std::string> BoxesBesidesMissingData(const CRecorder& recorder)
{
    static const char* const kMissingData[] = {
        "Can't open file : GeneralVars2.dat", // tuning values
        "/Layer1/Common.h' est introuvable",  // text headers
        "/Layer1/Local.h' est introuvable",
        "cant find file",                     // weapon animation sets, melee combos
        "ERROR READING",                      // world description
        "XML invalid (",                      // characters' customisation
        "Checksum file not found",            // game data sets and the session's level
        "The file 'raidinfos.xml' can't be found", // the raid list and the raids' files
        "Objects/Collisions/Collision1x1/Collision1x1", // the players' screen-border walls
        "Objects/Props/Sky/Sky",                        // the effects' sky dome
    };
    std::vector<std::string> boxes;
    for (const std::string& box : recorder.Boxes())
    {
        bool bMissing = false;
        for (const char* pText : kMissingData)
            bMissing |= box.find(pText) != std::string::npos;
        if (!bMissing)
            boxes.push_back(box);
    }
    return boxes;
}

// The previous draw target is read in the initialiser list, before the recorder replaces it, so
// that the destructor can put it back. m_bReady ends up true when both the resource load succeeded
// and the default font is there; a test should check it before relying on captured text.
CTextCapture::CTextCapture(bool bKeepBanks) : m_pPrevious(GetFontDrawTarget())
{
    if (bKeepBanks)
    {
        // The stream is given a pointer into these bytes, so they must stay alive until the load
        // has returned.
        const std::vector<uint8_t> bytes = FontTestBank::MakeCommonWriter(1).Build();
        CMemoryResourceStream stream(bytes.data(), bytes.size());
        m_bReady = LoadResourceStream(&stream, -1, -1);
    }
    else
        m_bReady = FontTestBank::LoadCommon();
    CZorvFont* pFont = GetResourceFont(kDefaultFontId);
    m_bReady = m_bReady && pFont;
    if (pFont)
        pFont->SetCoordinateFrame(3);
    GetDrawInterface(); // the menu framework's design space becomes the fonts' 2D reference size
    m_Recorder.SetDisplaySize(1920, 1080);
    SetFontDrawTarget(&m_Recorder);
}

// Puts the old target back first, because the recorder dies with this object and must not stay the
// font target. Captures that overlap have to end in reverse order, or one would restore a recorder
// that is already gone. The unload happens in both modes, with bKeepBanks too.
CTextCapture::~CTextCapture()
{
    SetFontDrawTarget(m_pPrevious);
    UnloadResourceTypes(1, 0xF);
}


// Builds the folder tree a game run expects: Data, a second copy of Layer1 under ObjetCommun, and
// Bin with the settings file. The root must exist and hold no earlier run, because these copies do
// not overwrite files. A failed copy or folder throws; false means the settings file could not be
// written.
bool LayOutSampleRun(const std::filesystem::path& root, const char* szData, int32_t nWidth, int32_t nHeight,
                     bool bShaders)
{
    namespace fs = std::filesystem;
    fs::copy(szData, root / "Data", fs::copy_options::recursive);
    // A recursive copy creates its target folder but not the missing parents above it, so the path
    // is made first.
    fs::create_directories(root / "Data/ObjetCommun/WldExportation/Layer1");
    fs::copy(root / "Data/Layer1", root / "Data/ObjetCommun/WldExportation/Layer1", fs::copy_options::recursive);
    fs::create_directories(root / "Bin");
    if (bShaders)
    {
        fs::create_directories(root / "Bin/Shaders");
        fs::copy(root / "Data/Shaders", root / "Bin/Shaders", fs::copy_options::recursive);
    }
    SGeneralSettings settings;
    // The defaults come first, since they would otherwise undo the size, window and sync values
    // set below.
    settings.SetToolDefaults();
    settings.m_nWidth = nWidth;
    settings.m_nHeight = nHeight;
    settings.m_nWindowed = 1;
    settings.m_nVerticalSync = 0;
    return WriteGeneralConfigFile((root / "Bin" / kGeneralConfigName).string().c_str(), settings);
}
// Prepares the run without starting it: the folder is laid out, the process-wide options are
// cleared of what an earlier run left, and m_Startup is filled for Play. Check m_bReady before
// playing.
CSampleCampRun::CSampleCampRun(const char* szData, int32_t nWidth, int32_t nHeight, const char* szDevice)
{
    m_bReady = LayOutSampleRun(m_Folder.Path(), szData, nWidth, nHeight, true);
    SetDatedLogging(false);
    ResetNetworkLayerRecord();
    GetPlayerOptions() = SPlayerOptions{};
    GetPlayerOptions().SetTwitchServers(STwitchServers{});
    // Read before the game starts, so that Restore can bring back the choice that held before this
    // run.
    m_nSavedDeviceChoice = Gpu::GetDeviceChoice();
    m_Startup.sWorkingFolder = (m_Folder.Path() / "Bin").string();
    m_Startup.nShowCommand = 0;
    m_Startup.bLoadingQuiz = false;
    m_Startup.args = {"-device", szDevice, "+direct_start", "+level", "Raids/Camp/Camp/save.xml"};
}

CSampleCampRun::~CSampleCampRun()
{
    Restore();
}

// A test may call this early to get the process-wide state back; the flag turns the destructor's
// later call into nothing. Dated logging is set to on and the settings to their start values, not
// to values saved beforehand. The working folder is not handled here: CWorkingFolderGuard puts it
// back.
void CSampleCampRun::Restore()
{
    if (m_bRestored)
        return;
    m_bRestored = true;
    Gpu::SetDeviceChoice(m_nSavedDeviceChoice);
    SetDatedLogging(true);
    // The options a run's file gave (the account token, the chat's servers) stay with the run.
    GetPlayerOptions() = SPlayerOptions{};
    GetPlayerOptions().SetTwitchServers(STwitchServers{});
    GetGeneralSettings().SetStartValues();
}

// Replaces the hook and the clock, so call it before Play. The hook keeps a bare pointer to the
// clock owned by m_pClock, which ties the game to this object's lifetime. With a step of 1/60 s
// and nQuitFrame 300 the game asks to quit after about 5 s of game time, however long the machine
// takes; 0 leaves quitting to onFrame.
void CSampleCampRun::SetFrameHook(double fStepSeconds, uint32_t nQuitFrame, std::function<void(CMainGame&)> onFrame)
{
    m_pClock = std::make_unique<CSteppedTimeSource>(fStepSeconds);
    m_Startup.onFrame = [pClock = m_pClock.get(), nQuitFrame, onFrame = std::move(onFrame)](CMainGame& game) {
        // The stepped clock is installed at frame count 1 alone, so a hook that does not see that
        // frame leaves the game on its own time source.
        if (game.GetFrameCount() == 1)
            game.SetFrameTimeSource(pClock);
        // Tested before onFrame, which therefore still runs in the frame that asks to quit. The >=
        // repeats the request on any frame that follows.
        if (nQuitFrame > 0 && game.GetFrameCount() >= nQuitFrame)
            game.RequestQuit();
        if (onFrame)
            onFrame(game);
    };
}

// Wraps the hook set so far when walkers are wanted, moving the old one into the new. The walkers
// are thus moved before the test's own hook sees the frame. A SetFrameHook call made after this
// point would drop the wrapper.
int CSampleCampRun::Play()
{
    if (m_bBringWalkers)
        m_Startup.onFrame = [onFrame = std::move(m_Startup.onFrame), bBrought = false](CMainGame& game) mutable {
            // Once in each level: a level change loads the camp's walkers anew.
            if (!game.IsLevelLoaded())
                bBrought = false;
            else if (!bBrought)
                bBrought = BringFarWalkersToThePlayersBlock();
            // Empty when SetFrameHook was not called, and calling an empty std::function throws.
            if (onFrame)
                onFrame(game);
        };
    return GameMain(m_Startup);
}

// An NPC's entity type is kEntityTypeNpcFirst plus the index of its kind in the description table.
// An unknown kind gives -1, and the loop guard stops it from matching the type just below the
// first NPC. The first match in registry order is returned.
CGameEntity_Character* ActiveSampleNpcOfKind(const char* szKind)
{
    const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
    const int32_t nKind = pTable ? pTable->FindNpcDescriptionIndex(NpcNameId(szKind)) : -1;
    for (int32_t i = 0; nKind >= 0 && i < CCharacterMessage::GetRegistryCount(); ++i)
        if (auto* p = dynamic_cast<CGameEntity_Character*>(CCharacterMessage::GetRegistered(i));
            p && p->IsActive() && p->GetEntityType() == kEntityTypeNpcFirst + nKind)
            return p;
    return nullptr;
}

// Shifts the living walkers of the far block one block along x, which keeps their place within the
// block. A moved walker is then in column 0, so a repeated call does not move it again. False
// means nobody was moved, which Play uses to try again on the next frame.
bool BringFarWalkersToThePlayersBlock()
{
    constexpr float kBlock = CBlockGrid::kBlockSize;
    constexpr int32_t kSide = 2;             // the camp's grid: two blocks by two, centred on the origin
    constexpr int32_t kFarCell[2] = {1, 0}; // column, row: the walkers' block
    // Adding half the grid's width makes the cells count from 0: a coordinate of half a block
    // gives floor(1.5) = 1, minus half a block gives floor(0.5) = 0. Floor matters outside the
    // grid: minus one and a half blocks gives -1, where a plain cast would give 0 and count it as
    // inside.
    const auto cell = [](float f) { return int32_t(std::floor((f + float(kSide) * kBlock * 0.5f) / kBlock)); };
    // The block's rarer kinds (the bomber and the brute) stay where the camp placed them.
    const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
    const auto stays = [pTable](const CGameEntity_Character& npc) {
        for (const char* szKind : {SampleData::kBomberNpc, SampleData::kBruteNpc})
        {
            const int32_t nKind = pTable ? pTable->FindNpcDescriptionIndex(NpcNameId(szKind)) : -1;
            if (nKind >= 0 && npc.GetEntityType() == kEntityTypeNpcFirst + nKind)
                return true;
        }
        return false;
    };
    bool bMoved = false;
    for (int32_t i = 0; i < CCharacterMessage::GetRegistryCount(); ++i)
        if (auto* p = dynamic_cast<CGameEntity_Character*>(CCharacterMessage::GetRegistered(i)); p && !p->IsDead())
        {
            float v[3];
            p->GetGameplayPosition(v);
            // x picks the column and z the row; height plays no part. Characters simulated
            // elsewhere are left alone, as are the kinds that stay.
            if (cell(v[0]) != kFarCell[0] || cell(v[2]) != kFarCell[1] || !p->IsSimulatedHere() || stays(*p))
                continue;
            v[0] -= kBlock;
            p->SetPosition(v, true);
            bMoved = true;
        }
    return bMoved;
}

// Tries the three ports in turn by really listening or binding, and returns a sentence about the
// first that fails, or an empty string when all could be opened. The answer describes the moment
// of the call, so ask just before starting the game.
std::string GamePortTakenAt(const std::string& address)
{
    struct SPort
    {
        uint16_t nPort;
        bool bStream;
    };
    for (const SPort port : {SPort{4242, true}, SPort{4243, false}, SPort{4244, false}})
    {
        uint32_t nAddress = 0;
        if (!PlatformSocketParseAddress(address.c_str(), &nAddress))
            return "the address " + address + " cannot be read";
        const int nHandle = port.bStream ? PlatformSocketCreateStream() : PlatformSocketCreateDatagram();
        const bool bFree = nHandle >= 0 && (port.bStream ? PlatformSocketListen(nHandle, address.c_str(), port.nPort)
                                                        : PlatformSocketBind(nHandle, nAddress, port.nPort));
        // Closed before the result is looked at, so that both outcomes give the port back and the
        // game can open it next.
        PlatformSocketClose(nHandle);
        if (!bFree)
            return std::string(port.bStream ? "stream" : "datagram") + " port " + std::to_string(port.nPort) +
                   " is taken at " + address + " by another program";
    }
    return {};
}

std::string OwnLoopbackAddress()
{
    return testsupport::ProcessLoopbackAddress(7);
}

// The rectangle is in design units and is mapped to the picture through fractions of its size.
// Texels are read row by row with red in the lowest byte, so the vector must hold nWidth times
// nHeight of them; the means run from 0 to 255.
SMeanColour MeanColourUnder(const std::vector<uint32_t>& texels, int32_t nWidth, int32_t nHeight, float x, float y,
                            float w, float h)
{
    float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
    CEIHM_DrawInterface::DesignToScreen(x, y, 0, -1.0f, &u0, &v0);
    CEIHM_DrawInterface::DesignToScreen(x + w, y + h, 0, -1.0f, &u1, &v1);
    SMeanColour c{0.0, 0.0, 0.0};
    int32_t n = 0;
    // The area shrinks by a pixel on each side, so that pixels shared with the surroundings do not
    // tint the mean, and is held within the picture. For a width of 1920 and fractions 0.25 to
    // 0.5, nLeft is 481 and nRight 959, so columns 481 to 958 count.
    const int32_t nTop = std::max(0, int32_t(v0 * float(nHeight)) + 1), nBottom = std::min(nHeight, int32_t(v1 * float(nHeight)) - 1);
    const int32_t nLeft = std::max(0, int32_t(u0 * float(nWidth)) + 1), nRight = std::min(nWidth, int32_t(u1 * float(nWidth)) - 1);
    for (int32_t py = nTop; py < nBottom; ++py)
        for (int32_t px = nLeft; px < nRight; ++px)
        {
            const uint32_t t = texels[size_t(py) * size_t(nWidth) + size_t(px)];
            c.r += double(t & 0xFF);
            c.g += double((t >> 8) & 0xFF);
            c.b += double((t >> 16) & 0xFF);
            ++n;
        }
    // A rectangle off the picture, or two pixels wide or less, leaves nothing to average; this
    // avoids dividing by zero.
    if (n == 0)
        return SMeanColour{};
    c.r /= n;
    c.g /= n;
    c.b /= n;
    return c;
}

// The equipment slot refers to the stack by the index Add returned, and the hands refer to the
// slot, hence the order add, slot, hands. Without game data, the item's definition or an
// inventory, it returns false with nothing changed.
bool HoldSampleFlamethrower(CPersonnage& player)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    const int32_t nDef = pData ? pData->FindObjectIndexByName("ID_FLAMETHROWER") : -1;
    CGameComponent_Inventory* pInventory = player.GetInventory();
    if (nDef < 0 || !pInventory)
        return false;
    const int32_t nStack = pInventory->GetInventory().Add(MakeItemStack(nDef, 1, e_StackWeapon), true);
    player.GetEquipment().SetSlotItem(e_Slot_Weapon_01, nStack);
    player.GetEquipment().SetInHands(e_Slot_Weapon_01);
    player.SetKeyboardMouseMode(true);
    return nStack >= 0;
}

// Counts pixels that are both warm and brighter than the scene. Brightness is r + g + b, and the
// median stands for the usual background, so a darker or lighter scene shifts the limit with it.
// With a median of 300, a pixel of (200, 120, 60) counts: 200 > 100 and 380 > 330. One of (120,
// 100, 90) does not, as 120 is below 130.
int32_t WarmFlamePixels(const std::vector<uint32_t>& texels)
{
    std::vector<int> lumas;
    for (uint32_t t : texels)
        lumas.push_back(int(t & 0xFF) + int((t >> 8) & 0xFF) + int((t >> 16) & 0xFF));
    // A copy, because nth_element reorders its input while lumas[i] must still belong to texels[i]
    // in the loop below.
    std::vector<int> sorted = lumas;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const int nUsual = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    int32_t n = 0;
    for (size_t i = 0; i < texels.size(); ++i)
    {
        const int r = int(texels[i] & 0xFF), b = int((texels[i] >> 16) & 0xFF);
        n += (r > b + 40 && lumas[i] > nUsual + 30) ? 1 : 0;
    }
    return n;
}

// Flame sprites share the pool with other effects and are recognised by their update function;
// renaming is harmless, but giving them another function makes this count 0.
int32_t FlameBurnSprites()
{
    CFxParticles* pPool = CFxParticles::GetCurrent();
    int32_t n = 0;
    for (int32_t i = 0; pPool && i < pPool->GetCount(CFxParticles::e_ListSprites); ++i)
        n += pPool->GetSprite(i)->m_pfnUpdate == &UpdateFlameBurn ? 1 : 0;
    return n;
}

// Being on top is not enough: the menu must also have reached its open state.
bool IsMenuOpenOnTop(const CEIHM_MenuList& menus, int32_t nMenu)
{
    const CEIHM_Menu* pMenu = menus.GetMenu(nMenu);
    return menus.GetTopMenu() == nMenu && pMenu && pMenu->GetState() == e_MenuState_Open;
}

// The report describes the last device choice, so the display is first checked to still have a
// device.
bool DrawsThroughOpenGL()
{
    const CDisplay* pDisplay = GetDisplay();
    return pDisplay && pDisplay->m_pDevice && Gpu::LastDeviceChoiceReport().m_nDevice == Gpu::e_DeviceOpenGL;
}

// Meant for optional output: a picture the run did not write is skipped, and a failed copy is
// ignored because errors go to the code instead of being thrown. The keep folder must already
// exist, as copy_file does not create it; an older picture of the same name is replaced.
void KeepRunPictures(const std::filesystem::path& runRoot, const std::filesystem::path& keep,
                     std::initializer_list<const char*> names)
{
    for (const char* szName : names)
    {
        std::error_code error;
        if (std::filesystem::exists(runRoot / "Bin" / szName, error))
            std::filesystem::copy_file(runRoot / "Bin" / szName, keep / szName,
                                       std::filesystem::copy_options::overwrite_existing, error);
    }
}

} // namespace apptest

namespace
{
// Games started by these tests that host a direct connection listen on the fixed ports: on a loopback
// address of this process's own, so that tests running at once (and the network tests' peers) never meet.
class CLoopbackBindEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        Network::GetSocketManagerPCImpl().SetBindAddressText(apptest::OwnLoopbackAddress().c_str());
    }
    void TearDown() override { Network::GetSocketManagerPCImpl().SetBindAddress(0); }
};
// The variable exists for its initialiser, which registers the environment before the tests run.
// GoogleTest owns and deletes the object.
[[maybe_unused]] ::testing::Environment* const s_pLoopbackBind =
    ::testing::AddGlobalTestEnvironment(new CLoopbackBindEnvironment);

// Each test ends in the working folder it started in: a game run changes it to its "Bin" folder, where
// "../Data/" is that run's data; a test that left it there would hand the next games someone else's data
// folder. The folder is put back and the test named on the error stream.
class CWorkingFolderGuard final : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        std::error_code error;
        m_start = std::filesystem::current_path(error);
    }
    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        std::error_code error;
        const std::filesystem::path now = std::filesystem::current_path(error);
        // An empty start means the folder could not be read when the test began, so there is
        // nothing to go back to. Failing to read the present folder counts as having left, which
        // is the case when a test deletes the folder it stands in.
        if (m_start.empty() || (!error && now == m_start))
            return;
        std::fprintf(stderr, "%s.%s left the working folder at %s; it goes back to %s\n", info.test_suite_name(),
                     info.name(), error ? "(a removed folder)" : now.string().c_str(), m_start.string().c_str());
        std::filesystem::current_path(m_start, error);
    }

private:
    std::filesystem::path m_start;
};
[[maybe_unused]] const bool s_bWorkingFolderGuard = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CWorkingFolderGuard);
    return true;
}();

// The loading screens of the games these tests start step by a fixed 0.1 s a turn: the start-up logos take
// their turns, not their eight seconds, whatever the machine's speed.
class CLoadingScreenStepEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_fSaved = CThreadResourceLoader::GetScreenStep();
        CThreadResourceLoader::SetScreenStep(0.1f);
    }
    void TearDown() override { CThreadResourceLoader::SetScreenStep(m_fSaved); }

private:
    float m_fSaved = 0.0f;
};
[[maybe_unused]] ::testing::Environment* const s_pLoadingScreenStep =
    ::testing::AddGlobalTestEnvironment(new CLoadingScreenStepEnvironment);

// A test that makes a networked instance outside a level (a player on its own) also makes the instance
// event, which takes a slot of the network table until a level's end frees it. Left behind, it would move
// the slots of the network singletons a later test's game registers, and a second process started by that
// test would disagree with it on their numbers: the event goes with the test that made it.
class CInstanceEventListener final : public ::testing::EmptyTestEventListener
{
public:
    // This runs before the fixture's SetUp, so an event made there belongs to the test and goes
    // with it, while one that existed earlier is kept.
    void OnTestStart(const ::testing::TestInfo&) override { m_bHadEvent = CNetworkInstanceEvent::Get() != nullptr; }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        if (!m_bHadEvent && CNetworkInstanceEvent::Get())
            DestroyInstanceEvent();
    }

private:
    bool m_bHadEvent = false;
};

class CInstanceEventEnvironment final : public ::testing::Environment
{
public:
    // Appended at environment set-up, thus after CWorkingFolderGuard, which is added during static
    // initialisation. GoogleTest calls OnTestEnd in reverse order, so the event is destroyed
    // before the working folder is put back.
    void SetUp() override { ::testing::UnitTest::GetInstance()->listeners().Append(new CInstanceEventListener); }
};
[[maybe_unused]] ::testing::Environment* const s_pInstanceEvent =
    ::testing::AddGlobalTestEnvironment(new CInstanceEventEnvironment);
} // namespace
