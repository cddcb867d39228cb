#pragma once
// The four local players' controls: which controller each one uses and how the input goals are bound to
// keyboard keys, mouse buttons and pad buttons. Kept in the controls file "<data folder>Save/Controls.sax"
// (named from "Controls.sav"), and applied to the paddle manager whenever they or the double-controls
// option change.
//
// Controller numbers and their names in the file: -1 "noController", 0-3 "paddle1"-"paddle4",
// 4 "keyboard". Key, mouse button and pad button values are the paddle manager's device button numbers.
#include <cstdint>

constexpr int kControlsPlayers = 4;
constexpr int kControlsGoals = 256;
constexpr int kControlsPadButtons = 10;
constexpr int kControllerNone = -1;
constexpr int kControllerKeyboard = 4;

// True for the pad controllers 0..3.
bool IsPadController(int nController);

struct SKeyboardMap
{
    int32_t m_anValue[kControlsGoals]; // key or mouse button, -1 none
    int32_t m_anType[kControlsGoals];  // -1 none, 0 keyboard key, other: mouse button
};

struct SPadMap
{
    int32_t m_anButtons[kControlsGoals][kControlsPadButtons]; // -1 ends a goal's list
};

struct SControlsBindingSet
{
    SKeyboardMap m_Keyboard;
    SKeyboardMap m_Keyboard2;
    SPadMap m_Pad;
    SPadMap m_Pad2;
};

// What Apply needs of the game session and the player characters; the shell installs it. Without one:
// a session of one active player (player 0).
class IControlsSession
{
public:
    virtual ~IControlsSession() = default;
    virtual int GetPlayerCount() const = 0;
    virtual bool IsPlayerActive(int nPlayer) const = 0;
    // Clears the user-interface manager's flag that Apply resets.
    virtual void ClearInterfaceFlag() = 0;
    // The player character of the session whose controller slot is nSlot learns whether it plays with
    // keyboard and mouse.
    virtual void SetCharacterKeyboardMouse(int nSlot, bool bKeyboardMouse) = 0;
};

class CControls
{
public:
    CControls();

    // The folder the "Save" folder lives in (the game's data folder); set at start-up.
    static void SetDataFolder(const char* pFolder);
    static const char* GetDataFolder();
    // The save folder: data folder + "Save". False when it does not fit.
    static bool GetSaveFolder(char* pOut, int nCapacity);
    // The controls file's path: data folder + "Save/Controls.sax". False when it does not fit.
    static bool GetFilePath(char* pOut, int nCapacity);

    // Creates the "Save" folder when missing and reads the file. False, with a log line and every setting
    // kept, when the file is missing or is not a readable controls document.
    bool Load();
    // Creates the "Save" folder when missing and writes the file. False with a log line when it cannot be
    // written; the previous file is then kept.
    bool Save() const;
    bool LoadFile(const char* pPath);
    bool SaveFile(const char* pPath) const;
    // Reads a controls document from text (what LoadFile does once the file is read).
    bool LoadFromText(const char* pText);

    int GetPlayerController(int nPlayer) const;
    // The player's double-controls flag; true for a player number above 3.
    bool GetPlayerFlag(int nPlayer) const;
    void SetPlayerController(int nPlayer, int nController);
    static void ClearKeyboardMap(SKeyboardMap& map);
    static void ClearPadMap(SPadMap& map);

    // Pushes the live bindings to the paddle manager (CPaddleManager::Get()); with bUpdatePlayers the
    // session's player characters learn who plays with keyboard and mouse.
    void Apply(bool bUpdatePlayers);

    // The session whose players the controls reach (null: one player, outside a game); returns the
    // previous one.
    static IControlsSession* SetSession(IControlsSession* pSession);

    SControlsBindingSet m_Live;    // loaded, saved and applied
    int32_t m_nCustomised = 0;     // 1 once a player changed a binding in the controls screens
    int32_t m_nOne = 1;
    SControlsBindingSet m_Working; // the controls screens' copy
    int32_t m_anController[kControlsPlayers];
    uint8_t m_abDoubleControls[kControlsPlayers];

private:
    static void ClearSet(SControlsBindingSet& set);
};

// The process-wide controls. Main thread.
CControls& GetControls();

// --- The shell's input steps (main thread) ---

// Start-up: creates the input system and the paddle manager (when none exists) with a keyboard, a mouse
// and 4 pads, sets the data folder and reads the controls file; a missing or unreadable file leaves the
// default controls. The controls are applied later by the start-up's apply step.
void CreatePlayerInput(const char* pDataFolder);
// The frame's input poll: with the window active the paddle manager is updated with the frame time,
// otherwise only every keyboard's state is shifted (current to previous, current and pressed cleared).
// Nothing while the menu framework shows its input-holding warning; false then.
bool PollPlayerInput(float fFrameSeconds, bool bWindowActive);
// Whether the input configuration changed since start-up: set when the controls are created and each time
// the device order changes (the press-start screen puts its device first), which also writes the controls
// file and applies the controls again.
bool IsInputConfigChanged();
// Shutdown: destroys the paddle manager made by CreatePlayerInput and its devices.
void DestroyPlayerInput();
