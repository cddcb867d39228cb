#pragma once
// CEIHM_ButtonMatrix: a grid of buttons of one screen with a cursor that the grid-mode pads move, an
// optional clip zone with a scroll offset, and the three draw passes. The matrix owns its buttons. Device
// masks admit the mouse through bit 2 and pad device d through bit 6 + d (-1 admits every device).
// CGameButtonMatrix adds the game's scroll sounds and scroll bar. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

class CEIHM_Button;
class CEIHM_Menu;

class CEIHM_ButtonMatrix
{
public:
    struct SRect
    {
        float fLeft = 0.0f, fTop = 0.0f, fRight = 0.0f, fBottom = 0.0f;
    };
    struct SScrollView
    {
        int32_t nZone = -1;          // clip zone index; -1 none
        SRect content;               // the content's bounds in design units
        float fStickSpeed = 600.0f;  // units per second at full deflection
        float fWheelSpeed = 3000.0f;
        float fDragSpeed = 60.0f;
        bool bBarOnRight = true;
    };

    CEIHM_ButtonMatrix(int32_t nRows, int32_t nColumns);
    virtual ~CEIHM_ButtonMatrix();
    CEIHM_ButtonMatrix(const CEIHM_ButtonMatrix&) = delete;
    CEIHM_ButtonMatrix& operator=(const CEIHM_ButtonMatrix&) = delete;

    virtual void Update(float dt);
    virtual void PadInput();
    virtual void ShortcutInput();
    virtual void ScrollInput(float dt);
    virtual void DrawMain();
    virtual void DrawPopUps();
    virtual void DrawOverlay();
    // A new grid of that size; the buttons of cells outside it are deleted.
    virtual void Resize(int32_t nRows, int32_t nColumns);
    virtual void Reset();
    virtual void ResetButtons();
    virtual void ResetButtonsExcept(int32_t nCode);
    virtual void Back();
    virtual void MoveUp();
    virtual void MoveDown();
    virtual void MoveRight();
    virtual void MoveLeft();
    virtual void Activate();
    virtual int32_t GetDeviceMask() const { return m_nDeviceMask; }
    virtual void ScrollToCursor();
    // The button (owned from now on) in cell (row, column) with its code: 0; 1 (refused, the button
    // deleted, logged) for a cell outside the grid.
    virtual int32_t SetButton(CEIHM_Button* pButton, int32_t nCode, int32_t nRow, int32_t nColumn);
    virtual CEIHM_Button* GetCursorButton() const;
    virtual float GetScrollX() const { return m_fScrollX; }
    virtual float GetScrollY() const { return m_fScrollY; }
    virtual void SetScreen(CEIHM_Menu* pScreen) { m_pScreen = pScreen; }
    virtual void SetVisible(bool bVisible);
    virtual void DrawScrollBar();
    virtual void OnWheelScroll() {}
    virtual void OnScroll(float, float, bool) {}

    void ScrollBy(float dx, float dy);
    void SetScrollView(const SScrollView& view) { m_View = view; }
    const SScrollView& GetScrollView() const { return m_View; }
    void SetFocus(bool b) { m_bHasFocus = b; }
    bool HasFocus() const { return m_bHasFocus; }
    void SetAcceptsFocus(bool b) { m_bAcceptsFocus = b; }
    bool AcceptsFocus() const { return m_bAcceptsFocus; }
    // The cursor to the cell of a button with the same code (the last such cell in row-major order).
    void SetCursorToButton(const CEIHM_Button* pButton);
    bool IsKeepHighlight() const { return m_bKeepHighlight; }
    void SetKeepHighlight(bool b) { m_bKeepHighlight = b; }
    int32_t CountHighlightedButtons() const;
    void SetDeviceMask(int32_t nMask) { m_nDeviceMask = nMask; }
    void SetIndex(int32_t n) { m_nIndex = n; }
    int32_t GetIndex() const { return m_nIndex; }
    CEIHM_Menu* GetScreen() const { return m_pScreen; }
    bool IsVisible() const { return m_bVisible; }
    bool IsPressed() const { return m_bPressed; }
    void LatchPress() { m_bPressed = true; }
    void SetShowScrollBar(bool b) { m_bShowScrollBar = b; }
    int32_t GetRows() const { return m_nRows; }
    int32_t GetColumns() const { return m_nColumns; }
    int32_t GetCursorRow() const { return m_nCursorRow; }
    int32_t GetCursorColumn() const { return m_nCursorColumn; }
    void SetCursor(int32_t nRow, int32_t nColumn);
    CEIHM_Button* GetButton(int32_t nRow, int32_t nColumn) const;
    // The clip zone rectangle; false without a zone.
    bool GetZoneRect(SRect& out) const;

protected:
    bool IsSelectable(int32_t nRow, int32_t nColumn) const;
    // The cursor to the cell (when it differs): the old button normal, the new one lit; then the scroll.
    void MoveCursorTo(int32_t nRow, int32_t nColumn);
    bool IsDeviceAdmitted(int32_t nDevice) const;

    int32_t m_nRows = 0;
    int32_t m_nColumns = 0;
    int32_t m_nCursorRow = 0;
    int32_t m_nCursorColumn = 0;
    int32_t m_nPreviousRow = -1;
    int32_t m_nPreviousColumn = -1;
    int32_t m_nIndex = -1;
    int32_t m_nDeviceMask = -1;
    float m_fScrollX = 0.0f;
    float m_fScrollY = 0.0f;
    bool m_bPressed = false;
    bool m_bAcceptsFocus = true;
    bool m_bHasFocus = true;
    bool m_bVisible = true;
    bool m_bKeepHighlight = false;
    bool m_bShowScrollBar = false;
    SScrollView m_View;
    std::vector<std::unique_ptr<CEIHM_Button>> m_apGrid; // rows x columns
    CEIHM_Menu* m_pScreen = nullptr;

private:
    struct SCursorMove;
    template <typename Search> void MoveToFirstSelectable(Search&& search);
    void MoveAlong(const SCursorMove& move);
};

class CGameButtonMatrix : public CEIHM_ButtonMatrix
{
public:
    using CEIHM_ButtonMatrix::CEIHM_ButtonMatrix;
    void Update(float dt) override;
    void Reset() override;
    void DrawScrollBar() override;
    void OnWheelScroll() override;
    void OnScroll(float x, float y, bool bFromStick) override;

private:
    bool ContentBeyondZone() const;
    float m_fSoundRate = 1.0f;
    float m_fSoundCooldown = 0.0f;
    float m_fLastScrollX = 0.0f, m_fLastScrollY = 0.0f;
};
