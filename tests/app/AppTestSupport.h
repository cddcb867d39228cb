#pragma once
// Shared helpers of the shell's tests: those of every folder's tests (a temporary run folder, a recorder
// of service calls and message boxes, file helpers), a small level file, and the text capture.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/frame/FrameTimeSource.h"
#include "app/startup/GameMain.h"
#include "engine/foundation/text/FontDrawTarget.h"
#include "game/levels/LevelFileFixture.h"
#include "support/RunFolder.h"

class CEIHM_MenuList;
class CGameEntity;
class CGameEntity_Character;
class CMainGame;
class CPersonnage;
namespace inputtest
{
class CFakeInputBackend;
}

namespace apptest
{
using namespace testsupport;
using levelstest::WriteDataXml;
using levelstest::WriteGridLevel;

// The message boxes the recorder saw, without those about the start-up's data files (tuning values, text
// headers, game data sets and the checksums of data files and levels): the shell's tests start the game
// without a data folder, and each missing file says so.
std::vector<std::string> BoxesBesidesMissingData(const CRecorder& recorder);

// Empty when this process can take the game's fixed ports at the address (the stream port 4242, the
// datagram ports 4243 and 4244); otherwise which one another program holds there, for a test to say so
// rather than fail on a game that listened elsewhere.
std::string GamePortTakenAt(const std::string& address);

// Lays out a run folder under root as the run script makes it: the data folder copied to "Data", its
// "Layer1" also where the engine reads the resource banks, the shaders beside the program when asked, and
// a windowed general configuration of the given size without vertical sync. False when the configuration
// cannot be written.
bool LayOutSampleRun(const std::filesystem::path& root, const char* szData, int32_t nWidth, int32_t nHeight,
                     bool bShaders);

// A frame clock that moves by a fixed step at each read: a frame loop reading it once a frame sees frames
// of exactly that step, however long they took to run.
class CSteppedTimeSource final : public IFrameTimeSource
{
public:
    explicit CSteppedTimeSource(double fStepSeconds) : m_fStep(fStepSeconds) {}
    double Now() override { return static_cast<double>(++m_nReads) * m_fStep; }

private:
    double m_fStep;
    uint64_t m_nReads = 0;
};

// A run of the built game on the sample camp ("+direct_start" into the camp's level) on the given device
// (the memory device unless told), in a fresh run folder laid out as the run script makes it (shaders beside
// the program). While it exists, dated logging is off and the network layer's record and the player options
// (the chat's servers with them) start afresh; Restore(), or its end, gives back the device choice, dated
// logging, the general settings' and the player options' start values. The test gives its frame hook through
// SetFrameHook (or Startup().onFrame with its own clock) and calls Play().
class CSampleCampRun
{
public:
    CSampleCampRun(const char* szData, int32_t nWidth, int32_t nHeight, const char* szDevice = "memory");
    ~CSampleCampRun();
    CSampleCampRun(const CSampleCampRun&) = delete;
    CSampleCampRun& operator=(const CSampleCampRun&) = delete;
    // False when the run folder could not be laid out.
    bool IsReady() const { return m_bReady; }
    SGameStartup& Startup() { return m_Startup; }
    // The hook each frame of the run calls: from the first frame the game reads the run's own clock, stepped by
    // fStepSeconds a frame; from frame nQuitFrame on (0: never) it is asked to quit, the bound of a run whose
    // awaited state never comes; then onFrame, the test's own steps.
    void SetFrameHook(double fStepSeconds, uint32_t nQuitFrame, std::function<void(CMainGame&)> onFrame);
    // The sample camp places its two walkers on its far flat block, out of a new player's way. The runs of the
    // fight want them where they come at the player at once: unless told otherwise here, each level's first
    // frame that finds walkers on that block moves them one block over, onto the NPC surface before the
    // player's spawn. A run of the camp as a new player meets it keeps them where the camp placed them.
    void KeepWalkersWhereTheCampPlacesThem() { m_bBringWalkers = false; }
    // The game's exit code.
    int Play();
    // Gives back what the run changed now, once, rather than at its end.
    void Restore();
    // The run folder: the program's folder is "Bin" in it.
    const std::filesystem::path& Root() const { return m_Folder.Path(); }

private:
    CTempRunFolder m_Folder;
    SGameStartup m_Startup;
    std::unique_ptr<CSteppedTimeSource> m_pClock; // the frame hook's, while the game runs
    uint32_t m_nSavedDeviceChoice = 0;
    bool m_bReady = false;
    bool m_bRestored = false;
    bool m_bBringWalkers = true;
};

// Moves the living NPCs that stand on the sample camp's far flat block (column 1, row 0 of its two-by-two
// grid) one block over, onto the player's spawn block, each at the same place on its block; true when it
// moved any (only NPCs simulated here move). The sample's bomber and brute placed there stay.
bool BringFarWalkersToThePlayersBlock();

// The first active NPC of that sample kind (a name of SampleData); null when none stands in the level.
CGameEntity_Character* ActiveSampleNpcOfKind(const char* szKind);

// The loopback address this test process binds its sockets to ("127.<a>.<b>.7", from the process id): a game
// it starts that hosts a direct connection listens there on the fixed ports.
std::string OwnLoopbackAddress();

// Puts every active NPC of the level on the players' team (0), so the camp's walkers leave the player
// alone: for tests of what a quiet camp shows or costs, not of the fight.
void PutNpcsOnThePlayersTeam();

// Marks every tutorial seen by the session's players, so none opens its screen (and starts its voice) in
// the middle of a run measuring a quiet camp; one already due only leaves the queue.
void MarkTutorialsSeen();

// Holds the first player's pad goal (an e_PadGoal_* value) in a forced button state, as if the pad pressed
// it; e_ButtonNoForcedState gives the goal back to the pad.
void ForceGoal(int32_t nGoal, int32_t eState);

// Links each of the first pad's goals to a key of the keyboard (a goal and the key's scan code each) and gives
// that pad to the first player, as a player's own key choice does.
void LinkGoalsToKeys(std::initializer_list<std::pair<int32_t, int>> goalScans);

// Puts the fake platform cursor on a point of the menus' design area of the client window.
void PlaceDesignMouse(inputtest::CFakeInputBackend& backend, float x, float y);

// The first player while the game plays a level of that kind with its start's fade over; null before.
CPersonnage* PlayerInLevel(CMainGame& game, int32_t nKind);
// The same while a full-screen menu stands over the running game (state 0: a building's or the character's
// bar) as well as in play.
CPersonnage* PlayerUnderScreens(CMainGame& game, int32_t nKind);

// Closes the tutorial page when it is the top screen, as its OK button does: for runs whose steps do not
// wait on the tutorials.
void CloseTutorial();

// The session flow's way into the camp: the level closes into a camp level (the direct start's level is not
// a camp level, and its host plays the level's raid, which the camp's is).
void EnterTheCamp(CMainGame& game);

// One frame of the player placing a building, nAt frames into the placement: the placement mode reopened
// when a screen that opened (a tutorial page) ended it, and the use input pressed every 20 frames to confirm
// the ghost ahead of him.
void StepBuildingPlacement(CPersonnage& player, const char* szBuilding, int32_t nAt);

// The buildings the building loader knows (at most 64).
std::vector<CGameEntity*> Buildings();

// The float an entity answers to a life message (its first four bytes).
float Life(CGameEntity* pEntity, int32_t nMessage);

// A text file's whole content, empty when it cannot be read (at most 16 MiB).
std::string ReadText(const std::filesystem::path& path);

// The run script's start, which plays the sample camp's level as the camp and saves it: "+direct_start +camp
// +level Raids/Camp/Camp/save.xml" on the given device.
std::vector<std::string> DirectCampStartArgs(const char* szDevice = "memory");

// The camp's save number as the camp entity answers it (0 for a camp never saved nor loaded from a save, up by
// one at each save); -1 without a camp entity.
int32_t CampSaveId();

// A second process of this test binary, for a run that needs a new process on the files a first one left: it
// runs the one test named (a disabled test, started only this way) and is handed the text as the value of the
// flag ("<flag><text>", the flag ending in "="). Its exit code: 0 when its checks passed, -1 when it could not
// be started.
int RunSecondProcess(const char* szTest, const char* szFlag, const std::string& text);
// The same with the arguments given as they are (each "<flag><value>"), in order.
int RunSecondProcess(const char* szTest, const std::vector<std::string>& arguments);
// In such a second process: the text handed with the flag; false when this process was handed none (the test
// was not started by its first process).
bool SecondProcessArgument(const char* szFlag, std::string* pText);

// The text tests' font (tests/engine/foundation/text/FontTestBank.h) as the default font of bank 1 and a 1920 x 1080
// recorder as the fonts' draw target while the object exists; then the previous target is back and
// bank 1's resources are unloaded. With bKeepBanks the font joins what the banks hold (a started game);
// otherwise the banks start afresh.
class CTextCapture
{
public:
    explicit CTextCapture(bool bKeepBanks = false);
    ~CTextCapture();
    CTextCapture(const CTextCapture&) = delete;
    CTextCapture& operator=(const CTextCapture&) = delete;
    bool IsReady() const { return m_bReady; }

    CFontDrawRecorder m_Recorder;

private:
    IFontDrawTarget* m_pPrevious = nullptr;
    bool m_bReady = false;
};

// The mean red, green and blue (0..255) of a width x height RGBA8 frame's pixels under a design rectangle,
// its border pixels left out; all -1 when the rectangle covers no pixel.
struct SMeanColour
{
    double r = -1.0, g = -1.0, b = -1.0;
    double Brightness() const { return (r + g + b) / 3.0; }
};
SMeanColour MeanColourUnder(const std::vector<uint32_t>& texels, int32_t nWidth, int32_t nHeight, float x, float y,
                            float w, float h);
// Puts the sample flamethrower into the player's bag, his first weapon slot and his hands, for keyboard-and-mouse
// play; false when the data has none or his bag does not take it.
bool HoldSampleFlamethrower(CPersonnage& player);

// The warm, bright pixels of a frame of RGBA8 texels: flame (red well above blue, brighter than the frame's
// median pixel).
int32_t WarmFlamePixels(const std::vector<uint32_t>& texels);
// The sprites of a flamethrower's stream (its burning drops) in the particle pool now.
int32_t FlameBurnSprites();

// The menu is the list's top menu and fully open.
bool IsMenuOpenOnTop(const CEIHM_MenuList& menus, int32_t nMenu);

// The display has a device and it is the OpenGL one (asked by the frame hooks of the OpenGL runs).
bool DrawsThroughOpenGL();
// Copies the named pictures a run saved beside its program ("Bin" of the run folder) into the folder (the
// test binary's), for whoever looks at them; a picture the run did not save is passed over.
void KeepRunPictures(const std::filesystem::path& runRoot, const std::filesystem::path& keep,
                     std::initializer_list<const char*> names);

} // namespace apptest
