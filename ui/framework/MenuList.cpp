/*
 * Keeps a stack of open page numbers, the top one last, and records the text, clipboard requests,
 * updates and draws it is given. PushMenu stores a page and then runs the opener registered for
 * it, so an opener has to be installed before its page is pushed. The questions about blocking and
 * connecting are answered by walking the stack. Each list has its own stack, while the openers and
 * the current list pointer are shared by the whole process.
 */
#include "ui/framework/MenuList.h"

#include "engine/foundation/debug/Log.h"
#include "platform/CallTrace.h"

#include <cstring>

namespace
{
// The screens of play that never block it.
constexpr int32_t kOverlayPages[] = {
    19, 20, 21, 22, // the four players' HUDs
    27,             // the quest tracker
    28,             // the camp objectives
    29,             // the level map (its bunker travel puts the game in the menu state)
    45,             // the notification feed
    56,             // the camp-attack overlay
    57,             // the radial chat
};
constexpr int32_t kConnectionScreen = 52;

CEIHM_MenuList* s_pMenuList = nullptr; // main thread
int s_nMenusLevelSetups = 0;           // main thread
} // namespace

void CEIHM_MenuList::SendMessage(int32_t nCode, void* pData, int32_t nSize)
{
    TraceCall("CEIHM_MenuList::SendMessage");
    // Counted before the code is looked at, so unknown codes and malformed messages count too.
    ++m_nMessages;
    switch (nCode)
    {
    case e_MenuMessageChar:
        if (pData && nSize >= 1)
            m_sTypedText.push_back(*static_cast<const char*>(pData));
        break;
    case e_MenuMessageCopy:
    case e_MenuMessageCut:
    {
        (nCode == e_MenuMessageCopy ? m_nCopyRequests : m_nCutRequests)++;
        SMenuTextBuffer* pBuf = static_cast<SMenuTextBuffer*>(pData);
        if (pBuf && nSize >= static_cast<int32_t>(sizeof(SMenuTextBuffer)) && pBuf->pBuffer && pBuf->nCapacity > 0)
        {
            size_t n = m_sSelection.size();
            // One byte is kept for the terminator: a selection of 10 characters in a buffer of 8
            // is cut to 7, with the zero at index 7. The capacity test above keeps nCapacity - 1
            // from going negative.
            if (n > static_cast<size_t>(pBuf->nCapacity - 1))
                n = static_cast<size_t>(pBuf->nCapacity - 1);
            std::memcpy(pBuf->pBuffer, m_sSelection.data(), n);
            pBuf->pBuffer[n] = '\0';
        }
        break;
    }
    case e_MenuMessagePaste:
    {
        ++m_nPasteRequests;
        const SMenuPasteText* pPaste = static_cast<const SMenuPasteText*>(pData);
        // A missing, short or empty paste clears the text of the previous one, so old text is not
        // taken for new.
        if (pPaste && nSize >= static_cast<int32_t>(sizeof(SMenuPasteText)) && pPaste->pText && pPaste->nLength > 0)
            m_sPastedText.assign(pPaste->pText, static_cast<size_t>(pPaste->nLength));
        else
            m_sPastedText.clear();
        break;
    }
    default:
        break;
    }
}

namespace
{
CEIHM_MenuList::PageOpener s_apMenuPageOpeners[CEIHM_MenuList::kMaxPages] = {}; // main thread
} // namespace

CEIHM_MenuList::PageOpener CEIHM_MenuList::SetPageOpener(int32_t nPage, PageOpener pfnOpen)
{
    // Null is returned for a refused page as well as for a page that had no opener.
    if (nPage < 0 || nPage >= kMaxPages)
        return nullptr;
    const PageOpener pPrevious = s_apMenuPageOpeners[nPage];
    s_apMenuPageOpeners[nPage] = pfnOpen;
    return pPrevious;
}

bool CEIHM_MenuList::HasPageOpener(int32_t nPage)
{
    return nPage >= 0 && nPage < kMaxPages && s_apMenuPageOpeners[nPage] != nullptr;
}

int32_t CEIHM_MenuList::PushMenu(int32_t nPage, int32_t, int32_t)
{
    TraceCall("CEIHM_MenuList::PushMenu");
    if (m_nStackDepth >= kMaxStack)
    {
        LogPrintf("CEIHM_MenuList::PushMenu: the stack is full, page %d not opened\n", nPage);
        return kPushRefused;
    }
    // On an empty stack GetTopMenu answers -1, so pushing page -1 is refused here too. This
    // refusal is not logged, unlike the full stack.
    if (GetTopMenu() == nPage)
        return kPushRefused;
    // Stacked before its opener runs, so the opener already finds its page on top and can push
    // another above it. A page without an opener is stacked all the same.
    m_aStack[m_nStackDepth++] = nPage;
    if (nPage >= 0 && nPage < kMaxPages && s_apMenuPageOpeners[nPage])
        s_apMenuPageOpeners[nPage]();
    return kPushDone;
}

bool CEIHM_MenuList::RemoveFromStack(int32_t nPage)
{
    // Searches from the top, so a page stacked twice loses its upper entry: removing 3 from 3, 7,
    // 3, 9 leaves 3, 7, 9.
    for (int32_t i = m_nStackDepth - 1; i >= 0; --i)
        if (m_aStack[i] == nPage)
        {
            for (int32_t j = i; j + 1 < m_nStackDepth; ++j)
                m_aStack[j] = m_aStack[j + 1];
            --m_nStackDepth;
            return true;
        }
    return false;
}

void CEIHM_MenuList::ClearStack()
{
    TraceCall("CEIHM_MenuList::ClearStack");
    // No function is run for the pages dropped. The old numbers stay in the array, but the depth
    // keeps them from being read.
    m_nStackDepth = 0;
}

void CEIHM_MenuList::Update(float fSeconds)
{
    TraceCall("CEIHM_MenuList::Update");
    ++m_nUpdates;
    m_fLastUpdateSeconds = fSeconds;
}

void CEIHM_MenuList::Draw()
{
    TraceCall("CEIHM_MenuList::Draw");
    ++m_nDraws;
}

void MenusLevelSetup()
{
    TraceCall("MenusLevelSetup");
    ++s_nMenusLevelSetups;
}

int GetMenusLevelSetupCount()
{
    return s_nMenusLevelSetups;
}

bool CEIHM_MenuList::IsMenuInStack(int32_t nPage) const
{
    for (int32_t i = 0; i < m_nStackDepth; ++i)
        if (m_aStack[i] == nPage)
            return true;
    return false;
}

bool CEIHM_MenuList::IsBlockingPage(int32_t nPage)
{
    for (const int32_t nOverlay : kOverlayPages)
        if (nPage == nOverlay)
            return false;
    // A page not listed as an overlay blocks, so a new overlay has to be added to kOverlayPages.
    return true;
}

bool CEIHM_MenuList::IsAnyOpenMenuBlocking() const
{
    for (int32_t i = 0; i < m_nStackDepth; ++i)
        if (IsBlockingPage(m_aStack[i]))
            return true;
    return false;
}

bool CEIHM_MenuList::IsConnecting() const
{
    return IsMenuInStack(kConnectionScreen);
}

CEIHM_MenuList* GetMenuList()
{
    return s_pMenuList;
}

void SetMenuList(CEIHM_MenuList* pList)
{
    // The list is stored as a plain pointer and not deleted here, so it has to be reset before the
    // list is destroyed.
    s_pMenuList = pList;
}
