#pragma once
// The menu list as the window code reaches it: typed characters and clipboard requests arrive through
// SendMessage, and start-up opens the first screen on its stack. The screens themselves come later; until
// then the list records what it received, and a copy or cut hands out the text set as its selection.
#include <cstdint>
#include <string>

// Message codes of CEIHM_MenuList::SendMessage.
enum EMenuMessage : int32_t
{
    e_MenuMessageCopy = -1,   // pointer to SMenuTextBuffer, size 16: the menus fill the buffer
    e_MenuMessageCut = -2,    // as copy
    e_MenuMessagePaste = -3,  // pointer to SMenuPasteText, size 16
    e_MenuMessageChar = -4,   // pointer to one character, size 1
};

struct SMenuTextBuffer
{
    char* pBuffer;       // zeroed by the sender
    int32_t nCapacity;   // bytes, including the terminator
};

struct SMenuPasteText
{
    const char* pText;   // not necessarily terminated at nLength
    int32_t nLength;     // characters
};

class CEIHM_MenuList
{
public:
    virtual ~CEIHM_MenuList() = default;

    // Hands a message to the open menus. Main thread.
    virtual void SendMessage(int32_t nCode, void* pData, int32_t nSize);

    // The menu stack (main thread): opens a page on top, empties the stack, the page on top (-1 none).
    // PushMenu answers 0 when the page was opened and 1 when it was refused: the stack is full, or the
    // page is already on top (a page stacked lower down is stacked a second time).
    static constexpr int kMaxStack = 16;
    static constexpr int32_t kPushDone = 0;
    static constexpr int32_t kPushRefused = 1;
    virtual int32_t PushMenu(int32_t nPage, int32_t nMode, int32_t nFlag);
    // The function that opens a screen when its page is pushed (null: none); returns the previous one.
    // Pages outside 0..kMaxPages-1 take none.
    static constexpr int32_t kMaxPages = 128;
    using PageOpener = void (*)();
    static PageOpener SetPageOpener(int32_t nPage, PageOpener pfnOpen);
    static bool HasPageOpener(int32_t nPage);
    // Takes the page out of the stack, the pages above it moving down; false when it is not on it.
    virtual bool RemoveFromStack(int32_t nPage);
    virtual void ClearStack();
    int32_t GetTopMenu() const { return m_nStackDepth > 0 ? m_aStack[m_nStackDepth - 1] : -1; }
    bool IsMenuInStack(int32_t nPage) const;
    // Whether a stacked screen covers the game view and takes control from the players: every screen
    // does but the overlays of play (the players' HUDs, the quest tracker, the camp objectives, the
    // notification feed, the camp-attack overlay, the radial chat and the level map's view). False for
    // an empty stack.
    bool IsAnyOpenMenuBlocking() const;
    static bool IsBlockingPage(int32_t nPage);
    // The session connection screen is stacked (the party is moving to another session).
    bool IsConnecting() const;
    int32_t GetStackDepth() const { return m_nStackDepth; }

    // The frame's update of the open menus (seconds) and their drawing, after the game update. The screens
    // give them their work; the list counts them.
    virtual void Update(float fSeconds);
    virtual void Draw();

    // What the list has received so far.
    std::string m_sTypedText;     // characters of e_MenuMessageChar, in order
    std::string m_sPastedText;    // text of the last paste
    int m_nCopyRequests = 0;
    int m_nCutRequests = 0;
    int m_nPasteRequests = 0;
    int m_nMessages = 0;
    int m_nUpdates = 0;
    int m_nDraws = 0;
    float m_fLastUpdateSeconds = 0.0f;
    // The text that a copy or cut puts in the sender's buffer (the menus' current selection).
    std::string m_sSelection;

private:
    int32_t m_aStack[kMaxStack] = {};
    int32_t m_nStackDepth = 0;
};

// The process-wide menu list, null until the main game object makes it. Main thread.
CEIHM_MenuList* GetMenuList();
void SetMenuList(CEIHM_MenuList* pList);

// The menus' level setup, run at the start of every level load (before the loading screen starts). The
// screens hook their own setup in here as they come; it counts its runs. Main thread.
void MenusLevelSetup();
int GetMenusLevelSetupCount();
