#pragma once
// CEIHM_Menu: one screen of the menus' widget layer: its button matrices, an opening and a closing
// transition, and the code it answers with when a button is used. The registry (CEIHM_MenuList) owns
// every screen, stacks and unstacks them; a screen leaves the stack when its closing transition ends.
// Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

class CEIHM_ButtonMatrix;
class CEIHM_Button;
class CEIHM_MenuList;

enum EEIHM_MenuState : int32_t
{
    e_MenuState_Closed = 0,
    e_MenuState_Opening = 1,
    e_MenuState_Open = 2,
    e_MenuState_Closing = 3,
};

class CEIHM_Menu
{
public:
    static constexpr int32_t kCodeBack = -2; // the framework's one code: back
    static constexpr float kOpenTime = 0.2f;
    static constexpr float kCloseTime = 0.2f;

    CEIHM_Menu() = default;
    virtual ~CEIHM_Menu();
    CEIHM_Menu(const CEIHM_Menu&) = delete;
    CEIHM_Menu& operator=(const CEIHM_Menu&) = delete;

    // The transition state machine; the matrices read input only while the screen is open.
    virtual void Update(float dt);
    virtual void DrawMain();
    virtual void DrawOverlay();
    virtual void DrawPopUps();
    // Count matrix entries (owned, empty); the screen back to closed.
    virtual void SetMatrixCount(int32_t nCount);
    // Called by PushMenu once the screen is stacked: opening, matrices reset, the first button lit.
    virtual void Open();
    virtual void ResetMatrices();
    // The end of the closing transition: off the stack, then Reset.
    virtual void OnClosed();
    virtual void StartClosing();
    virtual void SetLayer(int32_t n) { m_nLayer = n; }
    virtual void Reset();
    // Text input from the registry's SendToTopLayer (codes of EMenuMessage).
    virtual void OnMessage(int32_t nCode, void* pData, int32_t nSize);
    // A button's code (or back, -2): starts closing unless already closing; the code is kept in every case.
    virtual void SelectMenu(int32_t nCode);
    // The matrix at index n (owned from now on); 1 (refused, the matrix deleted) outside the entries.
    virtual int32_t SetMatrix(CEIHM_ButtonMatrix* pMatrix, int32_t n, bool bFocus);
    // The button (owned by the matrix from now on) in cell (row, column) of matrix n with its code; 1
    // (refused, the button deleted) when n is not a matrix or the cell lies outside its grid.
    virtual int32_t AddButton(CEIHM_Button* pButton, int32_t n, int32_t nCode, int32_t nRow, int32_t nColumn);
    virtual void OnOpenStart(float) {}
    virtual void OnCloseStart(float) {}

    int32_t FocusMatrix(int32_t n);
    CEIHM_Button* FindButton(int32_t nCode) const;
    int32_t CountMatricesForDevice(int32_t nBase, int32_t nDevice) const;
    float GetTransitionRatio() const;
    bool IsInTopLayer() const;
    // Fully open, with the registry's top menu at nMenuIndex (the screen's own index): the screens take their
    // input only then.
    bool IsOpenOnTop(int32_t nMenuIndex) const;
    void SetMatricesDeviceMask(int32_t nMask);

    int32_t GetLayer() const { return m_nLayer; }
    int32_t GetMenuIndex() const { return m_nMenuIndex; }
    void SetMenuIndex(int32_t n) { m_nMenuIndex = n; }
    int32_t GetState() const { return m_eState; }
    bool IsOpening() const { return m_eState == e_MenuState_Opening; }
    float GetStateTime() const { return m_fTime; }
    int32_t GetNextMenu() const { return m_nNextMenu; }
    bool IsOnTop() const { return m_bOnTop; }
    void SetOnTop(bool b) { m_bOnTop = b; }
    void SetResetCursorOnOpen(bool b) { m_bResetCursorOnOpen = b; }
    bool IsResetCursorOnOpen() const { return m_bResetCursorOnOpen; }
    bool IsClearPointerOnShow() const { return m_bClearPointerOnShow; }
    bool IsMouseEnabled() const { return m_bMouseEnabled; }
    void SetMouseEnabled(bool b) { m_bMouseEnabled = b; }
    CEIHM_MenuList* GetMenuList() const { return m_pMenuList; }
    void SetMenuList(CEIHM_MenuList* p) { m_pMenuList = p; }
    int32_t GetMatrixCount() const { return m_nMatrixCount; }
    CEIHM_ButtonMatrix* GetMatrix(int32_t n) const;

    int32_t m_nLastDevice = -1; // 6 + the input device that last moved a cursor or used a button
    int32_t m_nDragZone = -1;   // the clip zone the mouse drags
    int32_t m_nLastPointer = -1;

protected:
    int32_t m_nLayer = -1;
    int32_t m_nMenuIndex = -1;
    int32_t m_nMatrixCount = 0;
    float m_fTime = 0.0f;
    float m_fOpenTime = kOpenTime;
    float m_fCloseTime = kCloseTime;
    int32_t m_nNextMenu = -1;
    bool m_bOnTop = false;
    bool m_bMouseEnabled = true;
    bool m_bStartPending = false;
    int32_t m_eState = e_MenuState_Closed;
    std::vector<std::unique_ptr<CEIHM_ButtonMatrix>> m_apMatrices;
    CEIHM_MenuList* m_pMenuList = nullptr;
    bool m_bResetCursorOnOpen = true;
    bool m_bClearPointerOnShow = true;
};
