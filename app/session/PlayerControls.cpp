// Player controls.
//
// [SECTION] state and small operations
// [SECTION] the controls file
// [SECTION] applying to the paddle manager
// [SECTION] the shell's input steps
#include "app/session/PlayerControls.h"
#include "online/account/AccountManager.h"

#include "app/session/ControlsDefaults.h"

#include "engine/foundation/settings/GeneralConfig.h"
#include "app/session/PlayerOptions.h"
#include "engine/foundation/text/BoundedString.h"
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/Mouse.h"
#include "engine/foundation/input/PaddleManager.h"
#include "platform/process/FileSystem.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/popups/WarningManager.h"
#include "platform/window/InputPC.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

// [SECTION] state and small operations
namespace
{
char s_szDataFolder[2048] = {}; // main thread
// Not owned; while it is null, Session() answers with the default session below.
IControlsSession* s_pSession = nullptr;
// A full controls file is a few tens of kilobytes; anything far larger is not one.
constexpr size_t kMaxControlsFileBytes = 1 << 20;

// Pairs a controller number with the name stored in the controls file. LoadFromText looks names up
// and ControllerName looks numbers up in the same table, so renaming an entry makes files saved
// earlier lose that player's choice.
struct SControllerName
{
    int nController;
    const char* pName;
};
const SControllerName kControllerNames[] = {{-1, "noController"}, {0, "paddle1"}, {1, "paddle2"},
                                            {2, "paddle3"},       {3, "paddle4"}, {4, "keyboard"}};

const char* ControllerName(int nController)
{
    for (const SControllerName& c : kControllerNames)
        if (c.nController == nController)
            return c.pName;
    // A number outside the table is saved as no controller.
    return "noController";
}

// The session without a game: one active player.
class CDefaultSession final : public IControlsSession
{
public:
    // A count of 1 lets Apply give player 0 double controls even before a game has set its own
    // session.
    int GetPlayerCount() const override { return 1; }
    bool IsPlayerActive(int nPlayer) const override { return nPlayer == 0; }
    void ClearInterfaceFlag() override {}
    void SetCharacterKeyboardMouse(int, bool) override {}
};
CDefaultSession s_defaultSession;

IControlsSession& Session()
{
    return s_pSession ? *s_pSession : s_defaultSession;
}
} // namespace

bool IsPadController(int nController)
{
    // Pads are numbers 0 to 3; -1 (none) and 4 (keyboard) both fail the test.
    return nController >= 0 && nController <= 3;
}

CControls& GetControls()
{
    // Constructed on first call, so it is ready whenever another static object or the start-up
    // code first asks for it.
    static CControls s_controls;
    return s_controls;
}

// Starts with every binding empty and players 0 to 3 on pad 0, the keyboard, pad 1 and pad 2.
// CreatePlayerInput fills in the default bindings later.
CControls::CControls()
{
    ClearSet(m_Live);
    ClearSet(m_Working);
    const int32_t defaults[kControlsPlayers] = {0, kControllerKeyboard, 1, 2};
    for (int i = 0; i < kControlsPlayers; ++i)
    {
        m_anController[i] = defaults[i];
        m_abDoubleControls[i] = 0;
    }
}

void CControls::ClearSet(SControlsBindingSet& set)
{
    ClearKeyboardMap(set.m_Keyboard);
    ClearKeyboardMap(set.m_Keyboard2);
    ClearPadMap(set.m_Pad);
    ClearPadMap(set.m_Pad2);
}

// A negative key value marks an unbound goal, which Apply and SaveFile both skip; zero cannot
// serve for this because Apply links key 0.
void CControls::ClearKeyboardMap(SKeyboardMap& map)
{
    std::fill(std::begin(map.m_anValue), std::end(map.m_anValue), -1);
    std::fill(std::begin(map.m_anType), std::end(map.m_anType), -1);
}

// A goal's buttons form a list that ends at the first negative entry, so a row full of -1 is an
// empty list.
void CControls::ClearPadMap(SPadMap& map)
{
    for (auto& goal : map.m_anButtons)
        std::fill(std::begin(goal), std::end(goal), -1);
}

// Returns the earlier session so that the caller can put it back. Only the pointer is kept, so the
// session must outlive its use here, and null brings back the default one. Existing links do not
// change until the next Apply.
IControlsSession* CControls::SetSession(IControlsSession* pSession)
{
    IControlsSession* pPrevious = s_pSession;
    s_pSession = pSession;
    return pPrevious;
}

int CControls::GetPlayerController(int nPlayer) const
{
    return nPlayer >= 0 && nPlayer < kControlsPlayers ? m_anController[nPlayer] : kControllerNone;
}

// Reports whether the last Apply gave the player double controls. Numbers above 3 answer true and
// negative ones false, and neither reaches the array.
bool CControls::GetPlayerFlag(int nPlayer) const
{
    if (nPlayer > 3)
        return true;
    return nPlayer >= 0 && m_abDoubleControls[nPlayer] != 0;
}

// Only stores the choice; the devices follow at the next Apply. A player out of range is ignored.
void CControls::SetPlayerController(int nPlayer, int nController)
{
    if (nPlayer >= 0 && nPlayer < kControlsPlayers)
        m_anController[nPlayer] = nController;
}

// [SECTION] the controls file
void CControls::SetDataFolder(const char* pFolder)
{
    StringCopyBounded(s_szDataFolder, sizeof(s_szDataFolder), pFolder ? pFolder : "");
}

const char* CControls::GetDataFolder()
{
    return s_szDataFolder;
}

namespace
{
// data folder + "Save" (with a separator between them when the folder has none at its end).
bool SaveFolder(char* pOut, int nCapacity)
{
    // Both "data" and "data/" give "data/Save", while an empty data folder gets no separator and
    // gives the relative path "Save".
    const size_t n = std::strlen(s_szDataFolder);
    const char* pSep = n > 0 && s_szDataFolder[n - 1] != '/' ? "/" : "";
    return FormatStringBounded(pOut, static_cast<size_t>(nCapacity), nCapacity - 1, "%s%sSave", s_szDataFolder,
                               pSep) < nCapacity;
}

// Load and Save do not look at this result: when the folder cannot be made, opening the file fails
// in turn and is reported there.
bool MakeSaveFolder()
{
    char folder[2100];
    if (!SaveFolder(folder, sizeof(folder)))
        return false;
    if (PlatformFolderExists(folder))
        return true;
    if (PlatformCreateFolder(folder))
        return true;
    LogPrintf("Controls: the folder \"%s\" cannot be made\n", folder);
    return false;
}

// An integer attribute; the default when it is missing or not a number.
int IntAttribute(const tinyxml2::XMLElement* p, const char* pName, int nDefault)
{
    int v = nDefault;
    if (p->QueryIntAttribute(pName, &v) != tinyxml2::XML_SUCCESS)
        return nDefault;
    return v;
}
} // namespace

bool CControls::GetSaveFolder(char* pOut, int nCapacity)
{
    return SaveFolder(pOut, nCapacity);
}

bool CControls::GetFilePath(char* pOut, int nCapacity)
{
    // The buffers are sized for the longest data folder, 2047 characters: a separator and "Save"
    // make 2052, which fits in 2100, and "/Controls.sax" makes 2065, which fits in the callers'
    // 2200.
    char folder[2100];
    if (!SaveFolder(folder, sizeof(folder)))
        return false;
    // "Controls.sav" with its last three characters replaced by "sax".
    std::string name = "Controls.sav";
    name.replace(name.size() - 3, 3, "sax");
    return FormatStringBounded(pOut, static_cast<size_t>(nCapacity), nCapacity - 1, "%s/%s", folder, name.c_str()) <
           nCapacity;
}

bool CControls::Load()
{
    MakeSaveFolder();
    char path[2200];
    if (!GetFilePath(path, sizeof(path)))
    {
        LogPrintf("Controls: the data folder's path is too long\n");
        return false;
    }
    return LoadFile(path);
}

bool CControls::Save() const
{
    MakeSaveFolder();
    char path[2200];
    if (!GetFilePath(path, sizeof(path)))
    {
        LogPrintf("Controls: the data folder's path is too long\n");
        return false;
    }
    return SaveFile(path);
}

bool CControls::LoadFile(const char* pPath)
{
    std::FILE* pFile = pPath ? std::fopen(pPath, "rb") : nullptr;
    if (!pFile)
    {
        LogPrintf("Controls: \"%s\" cannot be read, the controls are kept\n", pPath ? pPath : "");
        return false;
    }
    std::string text;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pFile)) > 0)
    {
        text.append(buffer, n);
        // Tested after each block, so memory use stays within one 4096-byte block of the limit. A
        // file of exactly 1048576 bytes passes and one byte more is refused.
        if (text.size() > kMaxControlsFileBytes)
        {
            std::fclose(pFile);
            LogPrintf("Controls: \"%s\" is larger than %zu bytes, the controls are kept\n", pPath,
                      kMaxControlsFileBytes);
            return false;
        }
    }
    const bool bError = std::ferror(pFile) != 0;
    std::fclose(pFile);
    if (bError)
    {
        LogPrintf("Controls: \"%s\" cannot be read, the controls are kept\n", pPath);
        return false;
    }
    // Passed on as a C string, so a zero byte inside the file ends the text there.
    return LoadFromText(text.c_str());
}

bool CControls::LoadFromText(const char* pText)
{
    tinyxml2::XMLDocument doc;
    if (!pText || doc.Parse(pText) != tinyxml2::XML_SUCCESS)
    {
        LogPrintf("Controls: the controls file is not readable XML (%s, line %d), the controls are kept\n",
                  pText ? doc.ErrorName() : "no text", doc.ErrorLineNum());
        return false;
    }
    const tinyxml2::XMLElement* pRoot = doc.FirstChildElement("controls");
    if (!pRoot)
    {
        LogPrintf("Controls: the controls file has no \"controls\" element, the controls are kept\n");
        return false;
    }

    // Reached only once the text has parsed and has its root element, so each earlier failure
    // leaves the controls untouched. From here the file replaces both maps whole: a goal it does
    // not list ends up unbound, not on its default. Player controllers are not reset, so a player
    // the file leaves out keeps the current one.
    ClearKeyboardMap(m_Live.m_Keyboard);
    ClearPadMap(m_Live.m_Pad);

    int index = 0; // an element without an index keeps the previous element's
    for (const tinyxml2::XMLElement* p = pRoot->FirstChildElement("playerConfig"); p;
         p = p->NextSiblingElement("playerConfig"))
    {
        // With index 2 on one element and none on the next, both address player 2 and the later
        // one wins. An out-of-range index is carried over too, so elements without an index that
        // follow it are skipped as well.
        index = IntAttribute(p, "index", index);
        const char* pController = p->Attribute("controller");
        if (!pController || index < 0 || index >= kControlsPlayers)
            continue;
        // An unknown name matches nothing and leaves the player's controller as it was.
        for (const SControllerName& c : kControllerNames)
            if (std::strcmp(pController, c.pName) == 0)
                m_anController[index] = c.nController;
    }

    if (const tinyxml2::XMLElement* pKeys = pRoot->FirstChildElement("keyboardConfig"))
    {
        for (const tinyxml2::XMLElement* p = pKeys->FirstChildElement("control"); p;
             p = p->NextSiblingElement("control"))
        {
            const int goal = IntAttribute(p, "index", -1);
            if (goal < 0 || goal >= kControlsGoals)
                continue;
            // A missing value becomes -1, which leaves the goal unbound. If a goal is listed
            // twice, the later entry replaces the earlier one.
            m_Live.m_Keyboard.m_anValue[goal] = IntAttribute(p, "value", -1);
            m_Live.m_Keyboard.m_anType[goal] = IntAttribute(p, "type", -1);
        }
    }

    if (const tinyxml2::XMLElement* pPads = pRoot->FirstChildElement("paddleConfig"))
    {
        for (const tinyxml2::XMLElement* p = pPads->FirstChildElement("control"); p;
             p = p->NextSiblingElement("control"))
        {
            const int goal = IntAttribute(p, "index", -1);
            if (goal < 0 || goal >= kControlsGoals)
                continue;
            int slot = 0;
            // Buttons fill the slots in file order, and those beyond kControlsPadButtons are
            // dropped. A button without a value stores -1, which ends the list for Apply and
            // SaveFile even if more buttons follow.
            for (const tinyxml2::XMLElement* b = p->FirstChildElement("button"); b && slot < kControlsPadButtons;
                 b = b->NextSiblingElement("button"))
                m_Live.m_Pad.m_anButtons[goal][slot++] = IntAttribute(b, "value", -1);
        }
    }
    return true;
}

// Writes the player controllers and the live set's first keyboard and pad maps; the second maps,
// the working set and the double-control flags are not part of the file.
bool CControls::SaveFile(const char* pPath) const
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* pRoot = doc.NewElement("controls");
    doc.InsertEndChild(pRoot);
    for (int i = 0; i < kControlsPlayers; ++i)
    {
        tinyxml2::XMLElement* p = doc.NewElement("playerConfig");
        p->SetAttribute("index", i);
        p->SetAttribute("controller", ControllerName(m_anController[i]));
        pRoot->InsertEndChild(p);
    }
    tinyxml2::XMLElement* pKeys = doc.NewElement("keyboardConfig");
    pRoot->InsertEndChild(pKeys);
    for (int goal = 0; goal < kControlsGoals; ++goal)
    {
        // Unbound goals can be left out because LoadFromText empties the maps before it reads the
        // entries.
        if (m_Live.m_Keyboard.m_anValue[goal] < 0)
            continue;
        tinyxml2::XMLElement* p = doc.NewElement("control");
        p->SetAttribute("index", goal);
        p->SetAttribute("value", m_Live.m_Keyboard.m_anValue[goal]);
        p->SetAttribute("type", m_Live.m_Keyboard.m_anType[goal]);
        pKeys->InsertEndChild(p);
    }
    tinyxml2::XMLElement* pPads = doc.NewElement("paddleConfig");
    pRoot->InsertEndChild(pPads);
    for (int goal = 0; goal < kControlsGoals; ++goal)
    {
        const int32_t* buttons = m_Live.m_Pad.m_anButtons[goal];
        if (buttons[0] < 0)
            continue;
        tinyxml2::XMLElement* p = doc.NewElement("control");
        p->SetAttribute("index", goal);
        // Stops at the first negative slot, so buttons 5, 7, -1, -1 are written as two elements.
        for (int b = 0; b < kControlsPadButtons && buttons[b] >= 0; ++b)
        {
            tinyxml2::XMLElement* pButton = doc.NewElement("button");
            pButton->SetAttribute("value", buttons[b]);
            p->InsertEndChild(pButton);
        }
        pPads->InsertEndChild(p);
    }

    // Written beside the old file, then renamed over it: an interrupted save keeps the previous controls.
    tinyxml2::XMLPrinter printer; // indented
    doc.Print(&printer);
    const std::string temp = std::string(pPath ? pPath : "") + ".tmp";
    std::FILE* pFile = pPath ? std::fopen(temp.c_str(), "wb") : nullptr;
    if (!pFile)
    {
        LogPrintf("Controls: \"%s\" cannot be written\n", pPath ? pPath : "");
        return false;
    }
    // CStrSize counts the terminating zero, which does not belong in the file.
    const size_t size = static_cast<size_t>(printer.CStrSize() - 1);
    const bool bWritten = std::fwrite(printer.CStr(), 1, size, pFile) == size;
    // Closing flushes buffered data, so a full disk may show up only here; a failed close
    // therefore counts as a failed write. The file must also be closed before it is renamed or
    // removed.
    const bool bClosed = std::fclose(pFile) == 0;
    if (!bWritten || !bClosed || std::rename(temp.c_str(), pPath) != 0)
    {
        std::remove(temp.c_str());
        LogPrintf("Controls: \"%s\" cannot be written\n", pPath);
        return false;
    }
    return true;
}

// [SECTION] applying to the paddle manager
void CControls::Apply(bool bUpdatePlayers)
{
    // Rebuilds every player's links from m_anController and the live maps. The manager's lock is a
    // std::mutex held until the function returns, so the resets, links and thresholds appear as
    // one change to other users of the lock, and a caller must not already hold it.
    CPaddleManager* pm = CPaddleManager::Get();
    if (!pm)
    {
        LogPrintf("Controls: no paddle manager, the controls are not applied\n");
        return;
    }
    IControlsSession& session = Session();
    // The start-up applies the controls while the loading thread's logos read the pads.
    std::lock_guard<std::mutex> lock(pm->GetLock());
    pm->ResetAllPlayers();
    pm->ResetAllPaddles();
    session.ClearInterfaceFlag();

    // Worked out before the main loop because player 0's links depend on players that come later.
    // With the constructor's controllers and only player 0 active, player 1's keyboard does not
    // count and this stays false.
    bool bAnyKeyboard = false;
    for (int i = 0; i < kControlsPlayers; ++i)
        if (session.IsPlayerActive(i) && m_anController[i] == kControllerKeyboard)
            bAnyKeyboard = true;

    const bool bDoubleOption = GetPlayerOptions().m_nDoubleControls != 0;
    const bool bWindowed = GetGeneralSettings().m_nWindowed != 0;
    int deviceIndex[kControlsPlayers] = {};
    for (int i = 0; i < kControlsPlayers; ++i)
    {
        const int controller = m_anController[i];
        // The resets come before this, and the goals are created before any link is made to them;
        // 68 is the highest goal linked by number below.
        for (int goal = 0; goal <= 68; ++goal)
            pm->CreateGoal(i, goal);
        // Double controls go to player 0 alone, and only with the option on and at most one
        // player. The player then passes through both the pad and the keyboard block, whichever
        // controller is chosen.
        const bool bDouble = bDoubleOption && session.GetPlayerCount() <= 1 && i == 0;
        m_abDoubleControls[i] = bDouble ? 1 : 0;
        const bool bPad = IsPadController(controller) || bDouble;
        const bool bKeyboard = controller == kControllerKeyboard || bDouble;
        // Controller 2 gives device 2, while the keyboard or no controller gives 0, so a keyboard
        // player with double controls uses the first pad.
        deviceIndex[i] = IsPadController(controller) ? controller : 0;

        if (bPad)
        {
            for (int goal = 0; goal < kControlsGoals; ++goal)
            {
                // Can apply only with double controls, the one case where a keyboard player enters
                // the pad block. Goal 16 then takes its link from the keyboard block.
                if (goal == 16 && controller == kControllerKeyboard)
                    continue;
                for (int b = 0; b < kControlsPadButtons && m_Live.m_Pad.m_anButtons[goal][b] >= 0; ++b)
                    pm->SetLinkPad(i, goal, m_Live.m_Pad.m_anButtons[goal][b]);
            }
            if (!bKeyboard)
            {
                // Player 0 on a pad gets this key only if no active player has the keyboard as
                // controller.
                if (i == 0 && !bAnyKeyboard)
                    pm->SetLinkKeyboard(i, 16, 0);
                if (!bWindowed)
                    CGameMenu::PlaceMousePointer(CGameMenu::kMousePointerAwayX, CGameMenu::kMousePointerAwayY);
            }
            // These links are fixed: they are added on top of the pad map whatever it holds, so
            // changing the layout cannot remove them.
            pm->SetLinkKeyboard(i, 13, 0);
            pm->SetLinkKeyboard(i, 12, 27);
            pm->SetLinkMouse(i, 17, 4);
            pm->SetLinkKeyboard(i, 17, 0);
            pm->SetLinkKeyboard(i, 17, 27);
            pm->SetLinkPad(i, 29, 7);
        }
        if (bKeyboard)
        {
            for (int goal = 0; goal < kControlsGoals; ++goal)
            {
                const int value = m_Live.m_Keyboard.m_anValue[goal];
                if (value < 0)
                    continue;
                // Type 0 selects a keyboard key; any other type sends the value to the mouse.
                if (m_Live.m_Keyboard.m_anType[goal] != 0)
                    pm->SetLinkMouse(i, goal, value);
                else
                    pm->SetLinkKeyboard(i, goal, value);
            }
            pm->SetLinkKeyboard(i, 12, 56);
            pm->SetLinkMouse(i, 12, 4);
            // A player with double controls skips this group: the pad block has already made the
            // same links for goals 13 and 17, and goals 8 to 11 keep only what the two maps give
            // them.
            if (!bPad)
            {
                pm->SetLinkKeyboard(i, 13, 0);
                pm->SetLinkKeyboard(i, 8, 120);
                pm->SetLinkKeyboard(i, 9, 125);
                pm->SetLinkKeyboard(i, 10, 122);
                pm->SetLinkKeyboard(i, 11, 123);
                pm->SetLinkMouse(i, 17, 4);
                pm->SetLinkKeyboard(i, 17, 0);
                pm->SetLinkKeyboard(i, 17, 27);
            }
            pm->SetLinkKeyboard(i, 16, 0);
            pm->SetLinkKeyboard(i, 29, 27);
            pm->SetLinkKeyboard(i, 68, 47);
        }
        // Follows the chosen controller, not the links: a pad player with double controls is still
        // reported as not using keyboard and mouse.
        if (bUpdatePlayers)
            session.SetCharacterKeyboardMouse(i, controller == kControllerKeyboard);
    }

    for (int i = 0; i < kControlsPlayers; ++i)
        pm->SetPlayerPaddle(i, i, deviceIndex[i]);

    // Lists goals 0 to 11, each once. The general 0.5 has to be set first, because the second loop
    // raises these goals to 0.7: goal 4 ends at 0.7 and goal 12 stays at 0.5.
    static const int kFirmGoals[] = {0, 3, 1, 2, 8, 9, 11, 10, 4, 5, 6, 7};
    for (int i = 0; i < kControlsPlayers; ++i)
    {
        for (int goal = 0; goal <= 68; ++goal)
            if (pm->HasGoal(i, goal))
                pm->SetMinPressureForPush(i, goal, 0.5f);
        for (int goal : kFirmGoals)
            if (pm->HasGoal(i, goal))
                pm->SetMinPressureForPush(i, goal, 0.7f);
    }
}

// [SECTION] the shell's input steps
namespace
{
// Stays empty when a manager already existed at start-up, so DestroyPlayerInput destroys only a
// manager made here.
std::unique_ptr<CPaddleManager> s_pOwnedManager; // made by CreatePlayerInput (main thread)
} // namespace

namespace
{
int32_t s_nInputConfigChanged = 0; // main thread: set by every change of the device order

// The device order changed (the press-start screen put its device first): the controls are written and
// applied to the devices again.
void OnDeviceOrderChanged()
{
    s_nInputConfigChanged = 1;
    if (!GetControls().Save())
        LogPrintf("Controls: the new device order could not be written, the previous file is kept\n");
    // Runs even when saving failed, so the new order works for this session although the file
    // still holds the old one.
    GetControls().Apply(true);
}
} // namespace

bool IsInputConfigChanged()
{
    return s_nInputConfigChanged != 0;
}

void CreatePlayerInput(const char* pDataFolder)
{
    if (!InputSystemCreatePC())
        LogPrintf("Input: the input system could not start, devices stay idle\n");
    // An existing manager is used as it is, without adding devices to it.
    if (!CPaddleManager::Get())
    {
        s_pOwnedManager = std::make_unique<CPaddleManager>();
        s_pOwnedManager->CreatePeripheral(CDevice::e_Type_Keyboard, 1);
        s_pOwnedManager->CreatePeripheral(CDevice::e_Type_Mouse, 1);
        s_pOwnedManager->CreatePeripheral(CDevice::e_Type_Pad, 4);
    }
    // Has to come before Load, which builds the file's path from this folder.
    CControls::SetDataFolder(pDataFolder);
    // The controls screens' defaults first; the file is read over them.
    FillDefaultKeyboard(GetControls().m_Live.m_Keyboard);
    FillDefaultPadLayout(GetControls().m_Live.m_Pad);
    // A failed load leaves the defaults filled in above; a successful one empties both maps first,
    // so they then hold only what the file lists.
    if (!GetControls().Load())
        LogPrintf("Controls: the default controls are used\n");
    CAccountManager::SetInputConfigHandler(&OnDeviceOrderChanged);
    s_nInputConfigChanged = 1; // the start-up's apply step applies them
}

bool PollPlayerInput(float fFrameSeconds, bool bWindowActive)
{
    // Checked first, so while such a warning is shown neither the active state nor the devices are
    // updated. This is the only case that returns false.
    if (ErrorViewer::GetWarningManager().IsShown(ErrorViewer::CWarningManager::kInputHoldKind))
        return false;
    SetInputApplicationActive(bWindowActive);
    if (!bWindowActive)
    {
        // Without focus the paddle manager is not updated; each keyboard only has its state
        // shifted.
        for (int i = 0; i < CKeyboardZozUre::GetCount(); ++i)
            CKeyboardZozUre::Get(i)->ShiftState();
        return true;
    }
    if (CPaddleManager* pm = CPaddleManager::Get())
        pm->Update(fFrameSeconds);
    return true;
}

void DestroyPlayerInput()
{
    // Setting null is how the current handler is learned, as the call returns the previous one. It
    // is put back when it is not the one installed by CreatePlayerInput.
    const CAccountManager::FInputConfigChanged pfn = CAccountManager::SetInputConfigHandler(nullptr);
    if (pfn != &OnDeviceOrderChanged)
        CAccountManager::SetInputConfigHandler(pfn); // another owner's handler stays
    s_pOwnedManager.reset();
}
