#pragma once
// The menu list as the window code reaches it: typed characters and clipboard requests arrive through
// SendMessage. The screens themselves come later; until then the list records what it received, and a
// copy or cut hands out the text set as its selection.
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

    // What the list has received so far.
    std::string m_sTypedText;     // characters of e_MenuMessageChar, in order
    std::string m_sPastedText;    // text of the last paste
    int m_nCopyRequests = 0;
    int m_nCutRequests = 0;
    int m_nPasteRequests = 0;
    int m_nMessages = 0;
    // The text that a copy or cut puts in the sender's buffer (the menus' current selection).
    std::string m_sSelection;
};

// The process-wide menu list, null until the main game object makes it. Main thread.
CEIHM_MenuList* GetMenuList();
void SetMenuList(CEIHM_MenuList* pList);
