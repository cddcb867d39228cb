/*
 * Keeps the menu screens in fixed slots and the open ones as slot indices on a stack, bottom
 * first. Init sizes both and has to come before SetMenu, which fills a slot; PushMenu stacks and
 * opens a filled slot's screen, and RemoveFromStack closes the gap a screen leaves. Update and
 * SendToTopLayer reach only the stacked screens that share the top screen's layer, while Draw
 * walks the whole stack. Stack changes of the process-wide registry republish its top entry
 * through an atomic for other threads. The MenuMessages functions check and copy text passed with
 * a message code.
 */
#include "ui/framework/menus/MenuList.h"

#include "engine/foundation/debug/Log.h"
#include "engine/render/frame/draw/TextDrawList.h"
#include "engine/render/frame/views/Viewports.h"
#include "engine/foundation/text/FontDrawTarget.h"
#include "platform/process/CallTrace.h"
#include "ui/framework/menus/GameMenu.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/Menu.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{
CEIHM_MenuList* s_pMenuList = nullptr; // main thread
// The process-wide registry's top screen as its stack last changed, for the other threads (-1: none).
std::atomic<int32_t> s_nPublishedTopMenu{-1};
int s_nMenusLevelSetups = 0;           // main thread
} // namespace

bool MenuMessages::ReadChar(int32_t nCode, const void* pData, int32_t nSize, char* pOut)
{
    // pOut is left untouched on refusal, so the caller has to look at the result before using the
    // character.
    if (nCode != e_MenuMessageChar || !pData || nSize < 1 || !pOut)
        return false;
    *pOut = *static_cast<const char*>(pData);
    return true;
}

bool MenuMessages::ReadPaste(int32_t nCode, const void* pData, int32_t nSize, std::string& out, size_t nCapacity)
{
    if (nCode != e_MenuMessagePaste || !pData || nSize < int32_t(sizeof(SMenuPasteText)))
        return false;
    const SMenuPasteText* pPaste = static_cast<const SMenuPasteText*>(pData);
    // An empty paste is well formed and answers true with out unchanged, even with a null text; a
    // negative length, or a null text with a positive length, answers false.
    if (!pPaste->pText || pPaste->nLength <= 0)
        return pPaste->nLength == 0;
    // The comparison keeps the unsigned subtraction from wrapping when out is already over
    // capacity. With 6 bytes in out, a capacity of 8 and a paste of 5, the room is 2 and two bytes
    // are appended.
    const size_t nRoom = out.size() < nCapacity ? nCapacity - out.size() : 0;
    out.append(pPaste->pText, std::min(size_t(pPaste->nLength), nRoom));
    return true;
}

bool MenuMessages::WriteSelection(int32_t nCode, void* pData, int32_t nSize, const std::string& text)
{
    if ((nCode != e_MenuMessageCopy && nCode != e_MenuMessageCut) || !pData ||
        nSize < int32_t(sizeof(SMenuTextBuffer)))
        return false;
    SMenuTextBuffer* pBuffer = static_cast<SMenuTextBuffer*>(pData);
    if (!pBuffer->pBuffer || pBuffer->nCapacity <= 0)
        return false;
    // One byte is kept for the terminator: a capacity of 8 takes at most 7 bytes of text, and a
    // capacity of 1 yields just the terminator.
    const size_t n = std::min(text.size(), size_t(pBuffer->nCapacity - 1));
    std::memcpy(pBuffer->pBuffer, text.data(), n);
    pBuffer->pBuffer[n] = '\0';
    return true;
}

CEIHM_MenuList::CEIHM_MenuList()
{
    // A registry made while another is process-wide works on its own stack and publishes nothing
    // unless SetMenuList installs it.
    if (!s_pMenuList)
    {
        s_pMenuList = this;
        s_nPublishedTopMenu.store(-1); // an empty stack
    }
}

CEIHM_MenuList::~CEIHM_MenuList()
{
    // Screens go first: their destructors may still read the registry.
    m_apMenus.clear();
    if (s_pMenuList == this)
    {
        s_pMenuList = nullptr;
        s_nPublishedTopMenu.store(-1);
    }
    // Released after the screens, and null when Init borrowed an existing input status, which is
    // then left alone.
    m_pOwnedInputStatus.reset();
}

void CEIHM_MenuList::Init(int32_t nCount, int32_t nCapacity, float fDesignWidth, float fDesignHeight)
{
    m_pInputStatus = CEIHM_InputStatus::Get();
    if (!m_pInputStatus)
    {
        m_pOwnedInputStatus = std::make_unique<CEIHM_InputStatus>(fDesignWidth, fDesignHeight, 1.0f);
        m_pInputStatus = m_pOwnedInputStatus.get();
    }
    m_nMenuCount = std::max(nCount, 0);
    // Clearing before the resize deletes the screens of an earlier Init, so every slot starts
    // empty.
    m_apMenus.clear();
    m_apMenus.resize(size_t(m_nMenuCount));
    m_nStackCapacity = std::max(nCapacity, 0);
    // -1 marks a free entry; the walk in Update stops at the first one, so entries from the depth
    // upwards have to stay -1.
    m_anStack.assign(size_t(m_nStackCapacity), -1);
    m_nStackDepth = 0;
    PublishTopMenu();
    for (int32_t v = 0; v < 4; ++v)
        RefreshViewportAspect(v);
}

int32_t CEIHM_MenuList::SetMenu(std::unique_ptr<CEIHM_Menu> pMenu, int32_t nIndex)
{
    if (!pMenu || nIndex < 0 || nIndex >= m_nMenuCount)
    {
        LogPrintf("CEIHM_MenuList::SetMenu: index %d outside the %d slots, screen refused\n", nIndex, m_nMenuCount);
        return kRefused;
    }
    if (m_apMenus[size_t(nIndex)])
    {
        LogPrintf("CEIHM_MenuList::SetMenu: slot %d already holds a screen, the new one refused\n", nIndex);
        return kRefused;
    }
    // The screen learns its slot and registry before it can be stacked; RemoveLayer relies on that
    // index to name the stack entry to remove.
    pMenu->SetMenuIndex(nIndex);
    pMenu->SetMenuList(this);
    m_apMenus[size_t(nIndex)] = std::move(pMenu);
    return kDone;
}

std::unique_ptr<CEIHM_Menu> CEIHM_MenuList::ReleaseSlot(int32_t nIndex)
{
    if (!GetMenu(nIndex))
        return nullptr;
    // A screen can be stacked more than once and each call takes off one entry, hence the loop. An
    // index left behind would point at an empty slot.
    while (IsMenuInStack(nIndex))
        RemoveFromStack(nIndex);
    return std::move(m_apMenus[size_t(nIndex)]);
}

CEIHM_Menu* CEIHM_MenuList::GetMenu(int32_t nIndex) const
{
    return nIndex >= 0 && nIndex < m_nMenuCount ? m_apMenus[size_t(nIndex)].get() : nullptr;
}

int32_t CEIHM_MenuList::PushMenu(int32_t nIndex, int32_t nResetCursor, int32_t nForce)
{
    TraceCall("CEIHM_MenuList::PushMenu");
    if (m_nStackDepth >= m_nStackCapacity || nIndex < 0 || nIndex >= m_nMenuCount)
        return kRefused;
    // Read before the stack changes, since GetTopMenu would name the new screen afterwards.
    CEIHM_Menu* pPrevious = GetMenu(GetTopMenu());
    if (m_nStackDepth > 0)
    {
        if (GetTopMenu() == nIndex)
            return kRefused;
        // Force lifts only this test of the top screen's state; a full stack, a bad index, an
        // empty slot or the same screen on top still refuse the push.
        if (pPrevious && pPrevious->GetState() != e_MenuState_Open && nForce == 0)
            return kRefused;
    }
    CEIHM_Menu* pMenu = GetMenu(nIndex);
    if (!pMenu)
        return kRefused;
    m_anStack[size_t(m_nStackDepth)] = nIndex;
    if (pPrevious)
        pPrevious->SetOnTop(false);
    // The layer is the depth before the push, so the first screen gets 0. Removals do not renumber
    // it: after pushing A, B and C and removing B, C keeps layer 2, and the next push gets layer 2
    // as well, so both are then updated together.
    pMenu->SetLayer(m_nStackDepth);
    ++m_nStackDepth;
    PublishTopMenu();
    pMenu->SetResetCursorOnOpen(nResetCursor != 0);
    // The stack, the published top and the cursor flag are set by now, so code run by Open already
    // finds this screen on top.
    pMenu->Open();
    pMenu->SetOnTop(true);
    return kDone;
}

int32_t CEIHM_MenuList::RemoveFromStack(int32_t nIndex)
{
    if (nIndex < 0 || nIndex >= m_nMenuCount || m_nStackDepth <= 0)
        return kRefused;
    bool bFound = false;
    for (int32_t i = 0; i < m_nStackDepth; ++i)
    {
        if (!bFound && m_anStack[size_t(i)] != nIndex)
            continue;
        bFound = true;
        // From the first match on, each entry takes the one above it. Removing 7 from 4, 7, 9
        // gives 4, 9 and a last entry that is cleared below.
        m_anStack[size_t(i)] = i + 1 < m_nStackCapacity ? m_anStack[size_t(i + 1)] : -1;
    }
    if (bFound)
    {
        m_anStack[size_t(m_nStackDepth - 1)] = -1;
        --m_nStackDepth;
        PublishTopMenu();
        // The screen now on top is flagged in every case, also when the entry removed lay beneath
        // it.
        if (CEIHM_Menu* pTop = GetMenu(GetTopMenu()))
            pTop->SetOnTop(true);
    }
    return kDone;
}

void CEIHM_MenuList::ClearStack()
{
    TraceCall("CEIHM_MenuList::ClearStack");
    while (m_nStackDepth > 0)
    {
        const int32_t nDepth = m_nStackDepth;
        RemoveFromStack(GetTopMenu());
        if (m_nStackDepth == nDepth)
            break; // an entry outside the slots: cannot happen, the push refuses it
    }
}

bool CEIHM_MenuList::IsMenuInStack(int32_t nIndex) const
{
    for (int32_t i = 0; i < m_nStackDepth; ++i)
        if (m_anStack[size_t(i)] == nIndex)
            return true;
    return false;
}

bool CEIHM_MenuList::IsAnyOpenMenuBlocking() const
{
    // Screens that are not game screens fail the cast and count as not blocking, as does an empty
    // slot.
    for (int32_t i = 0; i < m_nStackDepth; ++i)
        if (const CGameMenu* p = dynamic_cast<const CGameMenu*>(GetMenu(m_anStack[size_t(i)])); p && p->IsBlocking())
            return true;
    return false;
}

void CEIHM_MenuList::Update(float dt)
{
    TraceCall("CEIHM_MenuList::Update");
    if (m_pInputStatus)
        m_pInputStatus->Update(dt);
    if (m_nStackDepth > 0)
    {
        const CEIHM_Menu* pTop = GetMenu(GetTopMenu());
        // Fixed before the walk, so a push or removal made by a screen's update does not change
        // which layer is served this frame.
        const int32_t nTopLayer = pTop ? pTop->GetLayer() : -1;
        // The stack is read live: a screen pushed during the walk waits for the next frame (its layer is
        // new); when a screen takes itself off, the one moving into its entry waits too.
        for (int32_t i = 0; i < m_nStackCapacity && m_anStack[size_t(i)] != -1; ++i)
        {
            CEIHM_Menu* p = GetMenu(m_anStack[size_t(i)]);
            if (p && p->GetLayer() == nTopLayer)
                p->Update(dt);
        }
    }
    // Runs with an empty stack too, and after the screens, which can still see the captures during
    // their update.
    if (m_pInputStatus)
        m_pInputStatus->ReleaseCaptures();
}

void CEIHM_MenuList::UpdateMenu(float dt, int32_t nIndex)
{
    if (CEIHM_Menu* p = GetMenu(nIndex))
        p->Update(dt);
}

void CEIHM_MenuList::Draw()
{
    TraceCall("CEIHM_MenuList::Draw");
    // Each draw of a screen leaves its text's place in the frame's 2D list after its boxes and before the
    // next screen's: a screen stacked over another covers the text beneath it as it covers its boxes.
    const auto draw = [](CEIHM_Menu& menu, void (CEIHM_Menu::*pfnDraw)()) {
        BeginInstalledPlacedText();
        (menu.*pfnDraw)();
        EndInstalledPlacedText();
    };
    // Each pass finishes the whole stack before the next begins, so a lower screen's pop-up is
    // drawn after the main part of the screens above it.
    for (int32_t i = 0; i < m_nStackDepth; ++i)
        if (CEIHM_Menu* p = GetMenu(m_anStack[size_t(i)]))
            draw(*p, &CEIHM_Menu::DrawMain);
    for (int32_t i = 0; i < m_nStackDepth; ++i)
        if (CEIHM_Menu* p = GetMenu(m_anStack[size_t(i)]))
            draw(*p, &CEIHM_Menu::DrawPopUps);
    for (int32_t i = 0; i < m_nStackDepth; ++i)
        if (CEIHM_Menu* p = GetMenu(m_anStack[size_t(i)]))
            draw(*p, &CEIHM_Menu::DrawOverlay);
}

void CEIHM_MenuList::RemoveLayer(int32_t nLayer)
{
    // Going down, a removal shifts only entries already visited. No closing transition is started
    // here.
    for (int32_t i = m_nStackDepth - 1; i >= 0; --i)
        if (CEIHM_Menu* p = GetMenu(m_anStack[size_t(i)]); p && p->GetLayer() == nLayer)
            RemoveFromStack(p->GetMenuIndex());
}

void CEIHM_MenuList::CloseLayer(int32_t nLayer)
{
    for (int32_t i = m_nStackDepth - 1; i >= 0; --i)
        if (CEIHM_Menu* p = GetMenu(m_anStack[size_t(i)]); p && p->GetLayer() == nLayer)
            p->SelectMenu(CEIHM_Menu::kCodeBack);
}

void CEIHM_MenuList::SendToTopLayer(int32_t nCode, void* pData, int32_t nSize)
{
    TraceCall("CEIHM_MenuList::SendToTopLayer");
    const CEIHM_Menu* pTop = GetMenu(GetTopMenu());
    if (!pTop)
        return;
    const int32_t nTopLayer = pTop->GetLayer();
    for (int32_t i = 0; i < m_nStackDepth; ++i)
        if (CEIHM_Menu* p = GetMenu(m_anStack[size_t(i)]); p && p->GetLayer() == nTopLayer)
            p->OnMessage(nCode, pData, nSize);
}

void CEIHM_MenuList::SetViewportAspect(int32_t nViewport, int32_t nWidth, int32_t nHeight)
{
    if (nViewport < 0 || nViewport > 3 || !m_pInputStatus || nHeight <= 0)
        return;
    float fWidthPercent = 100.0f, fHeightPercent = 100.0f;
    ViewportGetSize(nViewport, &fWidthPercent, &fHeightPercent);
    if (fHeightPercent <= 0.0f)
        return;
    // A 1920 x 1080 display with a viewport of 50 percent width and 100 percent height gives 96000
    // / 108000, about 0.89.
    m_pInputStatus->SetAspect(nViewport, float(nWidth) * fWidthPercent / (float(nHeight) * fHeightPercent));
}

void CEIHM_MenuList::RefreshViewportAspect(int32_t nViewport)
{
    const IFontDrawTarget* pTarget = GetFontDrawTarget();
    // Without a draw target the aspect set earlier stays in force.
    if (pTarget)
        SetViewportAspect(nViewport, pTarget->GetDisplayWidth(), pTarget->GetDisplayHeight());
}

void CEIHM_MenuList::PublishTopMenu() const
{
    // Only the process-wide registry writes the shared value, so another registry's stack cannot
    // overwrite it.
    if (s_pMenuList == this)
        s_nPublishedTopMenu.store(GetTopMenu());
}

CEIHM_MenuList* GetMenuList()
{
    return s_pMenuList;
}

CEIHM_MenuList* SetMenuList(CEIHM_MenuList* pList)
{
    CEIHM_MenuList* pPrevious = s_pMenuList;
    s_pMenuList = pList;
    // Published here because the new registry's earlier stack changes were not. Ownership does not
    // move: the caller still has to keep the list alive.
    s_nPublishedTopMenu.store(pList ? pList->GetTopMenu() : -1);
    return pPrevious;
}

int32_t GetPublishedTopMenu()
{
    return s_nPublishedTopMenu.load();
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
