#pragma once
// CEIHM_MenuList: the registry of every menu screen and the stack of open screens. Screens are created
// once, registered at their fixed index (SetMenu) and owned by the registry until it goes; opening a
// screen pushes its index, and a screen leaves the stack when its closing transition ends. Once a frame
// the registry updates the stacked screens of the top layer and draws every stacked screen in three
// passes. There is one registry in the process (GetMenuList). Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/entities/session/MenuIds.h"

class CEIHM_Menu;
class CEIHM_InputStatus;

// Text-input codes of SendToTopLayer.
enum EMenuMessage : int32_t
{
    e_MenuMessageCopy = -1,   // pointer to SMenuTextBuffer, size 16: a screen writes its selection there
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

// Safe reading and writing of the text-input messages: a typed character (false for anything else), a
// paste cut at the receiving capacity, a selection written with at most capacity - 1 bytes and a
// terminator. Malformed messages (null pointers, short sizes, negative lengths) read as nothing.
namespace MenuMessages
{
bool ReadChar(int32_t nCode, const void* pData, int32_t nSize, char* pOut);
// The pasted text appended to out, cut so that out holds at most nCapacity bytes; false when the
// message is no paste or malformed.
bool ReadPaste(int32_t nCode, const void* pData, int32_t nSize, std::string& out, size_t nCapacity);
// The text written into a copy or cut request's buffer; false when the message is none of them or its
// buffer is unusable.
bool WriteSelection(int32_t nCode, void* pData, int32_t nSize, const std::string& text);
} // namespace MenuMessages

class CEIHM_MenuList
{
public:
    static constexpr int32_t kDone = 0;
    static constexpr int32_t kRefused = 1;
    static constexpr int32_t kPushDone = kDone;
    static constexpr int32_t kPushRefused = kRefused;

    // Becomes the process-wide registry when none is; an empty registry until Init.
    CEIHM_MenuList();
    // Deletes every registered screen, the input status when this registry made it, and stops being the
    // process-wide registry.
    virtual ~CEIHM_MenuList();
    CEIHM_MenuList(const CEIHM_MenuList&) = delete;
    CEIHM_MenuList& operator=(const CEIHM_MenuList&) = delete;

    // The input status, then the stacked screens of the top layer, then the end of released drags.
    virtual void Update(float dt);
    virtual void UpdateMenu(float dt, int32_t nIndex);
    // Three passes over every stacked screen, bottom to top: main, pop-ups, overlay.
    virtual void Draw();
    // nCount slots, a stack of nCapacity, an input status of the design size when none exists.
    virtual void Init(int32_t nCount, int32_t nCapacity, float fDesignWidth, float fDesignHeight);
    // Registers the screen (owned from now on): 1 (refused, logged, the screen deleted) for an index
    // outside the slots or a slot already taken.
    virtual int32_t SetMenu(std::unique_ptr<CEIHM_Menu> pMenu, int32_t nIndex);
    // Takes every screen of the layer off the stack at once, top down.
    virtual void RemoveLayer(int32_t nLayer);
    // Backs out of every screen of the layer (their closing transitions start), top down.
    virtual void CloseLayer(int32_t nLayer);
    // The text-input message to every stacked screen of the top layer, bottom to top.
    virtual void SendToTopLayer(int32_t nCode, void* pData, int32_t nSize);

    // Opens the screen on top: 0, or 1 (refused, nothing changed) when the stack is full, the index is
    // outside the slots or already on top, the top screen is in a transition and force is 0, or the slot
    // is empty. A screen stacked lower down is stacked a second time.
    int32_t PushMenu(int32_t nIndex, int32_t nResetCursor, int32_t nForce);
    // Takes the first entry of the index off the stack: 0 (also when it was not stacked), 1 for an index
    // outside the slots or an empty stack.
    int32_t RemoveFromStack(int32_t nIndex);
    // RemoveFromStack that tells whether the index was stacked (and is now off).
    bool TakeOffStack(int32_t nIndex)
    {
        return IsMenuInStack(nIndex) && RemoveFromStack(nIndex) == kDone;
    }
    void ClearStack();
    int32_t GetTopMenu() const { return m_nStackDepth > 0 ? m_anStack[size_t(m_nStackDepth - 1)] : -1; }
    bool IsMenuInStack(int32_t nIndex) const;
    bool IsTopMenu(int32_t nIndex) const { return m_nStackDepth > 0 && GetTopMenu() == nIndex; }
    // A stacked screen answers true to IsBlocking (a game screen covering the game view); false for an
    // empty stack.
    bool IsAnyOpenMenuBlocking() const;
    // The session connection screen is stacked.
    bool IsConnecting() const { return IsMenuInStack(kMenuConnectSession); }
    // The viewport's aspect (width x width percent / (height x height percent)) into the input status;
    // viewport -1 is ignored.
    void SetViewportAspect(int32_t nViewport, int32_t nWidth, int32_t nHeight);
    void RefreshViewportAspect(int32_t nViewport);

    CEIHM_Menu* GetMenu(int32_t nIndex) const;
    int32_t GetMenuCount() const { return m_nMenuCount; }
    int32_t GetStackCapacity() const { return m_nStackCapacity; }
    int32_t GetStackDepth() const { return m_nStackDepth; }
    // Stack entry n from the bottom; -1 above the top.
    int32_t GetStackEntry(int32_t n) const
    {
        return n >= 0 && n < m_nStackCapacity ? m_anStack[size_t(n)] : -1;
    }
    CEIHM_InputStatus* GetInputStatus() const { return m_pInputStatus; }


protected:
    // Takes the screen out of its slot (off the stack first) and hands it back; null for an empty slot.
    std::unique_ptr<CEIHM_Menu> ReleaseSlot(int32_t nIndex);

private:
    // The process-wide registry's top screen, for the other threads (GetPublishedTopMenu); main thread.
    void PublishTopMenu() const;

    int32_t m_nMenuCount = 0;
    std::vector<std::unique_ptr<CEIHM_Menu>> m_apMenus;
    int32_t m_nStackCapacity = 0;
    int32_t m_nStackDepth = 0;
    std::vector<int32_t> m_anStack;
    CEIHM_InputStatus* m_pInputStatus = nullptr;
    std::unique_ptr<CEIHM_InputStatus> m_pOwnedInputStatus;
};

// The process-wide menu registry, null until one is made (the first registry made becomes it, and stops
// being it when it goes). Main thread.
CEIHM_MenuList* GetMenuList();
// The process-wide registry's screen at nIndex as a T (the screen's own class); null without a registry, without
// a screen there, or when the screen there is of another class. Main thread.
template <class T> T* FindMenu(int32_t nIndex)
{
    const CEIHM_MenuList* pMenus = GetMenuList();
    return pMenus ? dynamic_cast<T*>(pMenus->GetMenu(nIndex)) : nullptr;
}
// Makes another registry (or none) the process-wide one; returns the previous one.
CEIHM_MenuList* SetMenuList(CEIHM_MenuList* pList);
// The process-wide registry's top screen, -1 without a registry or with its stack empty: the registry
// publishes it at each change of its stack, so that another thread may read it (the save manager steps on
// the loading thread) without reading the registry, which is the main thread's.
int32_t GetPublishedTopMenu();

// The menus' level setup, run at the start of every level load (before the loading screen starts). The
// screens hook their own setup in here as they come; it counts its runs. Main thread.
void MenusLevelSetup();
int GetMenusLevelSetupCount();
