#pragma once
// The level editor's panel widgets, drawn with the debug drawing over the 3D view: an element that draws
// itself in a rectangle and answers pointer input (CDisplayListElement), a scrolling column of text entries
// (CDisplayElementSelection), and a framed panel (CDisplayList) that shows one of its elements at a time
// under a title row, element 0 being the selection list of all the others. A page that is both a panel and
// an element (CDisplayListPage) can sit inside another panel.
//
// Coordinates are screen fractions (x 0 left .. 1 right, y 0 top .. 1 bottom). The pointer is the mouse's
// position on the 640 x 480 virtual screen, handed over by the editor each frame (SetPanelPointer). Input
// codes are the mouse's numbers: 4 left button, 5 right button, 8 wheel forward, 9 wheel back; an input
// operation answers -1 for input it does not handle. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/scene/world/SceneVector.h"

enum EPanelInput : int32_t
{
    e_PanelInputLeft = 4,
    e_PanelInputRight = 5,
    e_PanelInputWheelForward = 8,
    e_PanelInputWheelBack = 9,
};

inline constexpr float kPanelVirtualWidth = 640.0f;
inline constexpr float kPanelVirtualHeight = 480.0f;
inline constexpr float kPanelTextScale = 7.5f;
inline constexpr uint32_t kPanelWhite = 0xffffff;
inline constexpr uint32_t kPanelBackground = 0x303030;

// The pointer on the virtual screen (pixels); the panels read it as fractions.
void SetPanelPointer(float fX, float fY);
float GetPanelPointerX(); // fraction
float GetPanelPointerY(); // fraction
// The drag anchor every panel shares (fractions; -1, -1 until the first press).
void GetPanelDragAnchor(float* pX, float* pY);
void ResetPanelDragAnchor();

// The view the panels draw their backgrounds and thumbnails in: the eye, the point it looks at and the
// vertical field of view in degrees. A point of the virtual screen at a depth in front of the eye becomes a
// world point through it.
void SetPanelView(const SVec3& vEye, const SVec3& vTarget, float fFovDegrees);
float GetPanelFovDegrees();
SVec3 PanelPointToWorld(float fPixelX, float fPixelY, float fDepth);
// The camera's rotation rows (right, up, forward), row-major.
void GetPanelViewRotation(float* pRows9);
// A thumbnail's rotation: the fixed tilt of those Euler angles (MatrixFromEulerAngles) times the camera's
// rotation, so that the thumbnails turn with the view.
void GetThumbnailRotation(float fA, float fB, float fC, float* pRows9);

class CEditorItem;
// Draws the item (its mesh at its world transform, and its shown children) as a list's preview: while it
// draws, items skip the camera-hole test and effects stay where they are.
void DrawThumbnailItem(CEditorItem& item);

class CDisplayListElement
{
public:
    static constexpr int32_t kNameChars = 63;

    CDisplayListElement() = default;
    virtual ~CDisplayListElement() = default;
    CDisplayListElement(const CDisplayListElement&) = default;
    CDisplayListElement& operator=(const CDisplayListElement&) = default;

    virtual void SetRect(float fLeft, float fTop, float fRight, float fBottom);
    virtual void Draw() = 0;
    virtual int32_t OnInput(int32_t nInput, bool bPressed);

    // At most 63 characters are kept.
    void SetName(const char* pName);
    const char* GetName() const { return m_sName; }
    int32_t GetNameLength() const { return m_nNameLength; }
    float Left() const { return m_fLeft; }
    float Top() const { return m_fTop; }
    float Right() const { return m_fRight; }
    float Bottom() const { return m_fBottom; }

    char m_sName[kNameChars + 1] = {};
    int32_t m_nNameLength = 0;
    float m_fLeft = 0.0f, m_fTop = 0.0f, m_fRight = 0.0f, m_fBottom = 0.0f;
    int32_t m_nIndex = -1;  // in the owning list
    uint8_t m_bOwned = 0;   // the owning list deletes it
};

class CDisplayElementSelection : public CDisplayListElement
{
public:
    struct SEntry
    {
        char sText[kNameChars + 1] = {};
        int32_t nLength = 0;
    };

    explicit CDisplayElementSelection(uint32_t nCapacity);
    // The entry's index; the array grows by 5 when full; at most 63 characters are kept.
    int32_t AddEntry(const char* pText);
    void Draw() override;
    // The left button pressed: the entry under the pointer (which may lie past the last one; the caller
    // compares). Other input: -1.
    int32_t OnInput(int32_t nInput, bool bPressed) override;
    void Scroll(bool bUp);

    uint32_t GetCount() const { return m_nCount; }
    const char* GetEntry(uint32_t n) const { return n < m_nCount ? m_Entries[n].sText : nullptr; }
    int32_t GetFirstVisible() const { return m_nFirstVisible; }

private:
    std::vector<SEntry> m_Entries; // the capacity's records
    uint32_t m_nCount = 0;
    float m_fLineHeight = 0.05f;
    float m_fTextScale = kPanelTextScale;
    int32_t m_nFirstVisible = 0;
};

class CDisplayList
{
public:
    enum EMode : int32_t
    {
        e_ModeClamp = 0,
        e_ModeWrap = 1,
        e_ModeFixed = 2,
    };

    // Element 0 is the selection list "List" of capacity n, owned.
    explicit CDisplayList(uint32_t nCapacity);
    virtual ~CDisplayList();
    CDisplayList(const CDisplayList&) = delete;
    CDisplayList& operator=(const CDisplayList&) = delete;

    virtual void Draw();
    virtual int32_t OnInput(int32_t nInput, bool bPressed);
    virtual void SetRect(float fLeft, float fTop, float fRight, float fBottom);

    // Stores the element (its owned flag and index set, its name an entry of element 0); its index.
    int32_t AddElement(CDisplayListElement* pElement, bool bOwned);
    // The first element from 1 named so becomes current; false when none.
    bool SelectByName(const char* pName);
    // The previous (left) or next element; nothing in fixed mode; clamp mode stops at the ends, wrap mode
    // goes round.
    void Cycle(bool bLeft);

    uint32_t GetCount() const { return uint32_t(m_Elements.size()); }
    CDisplayListElement* GetElement(uint32_t n) const { return n < m_Elements.size() ? m_Elements[n] : nullptr; }
    CDisplayElementSelection& GetSelection() const { return *m_pSelection; }
    int32_t GetCurrent() const { return m_nCurrent; }
    void SetCurrent(int32_t n) { m_nCurrent = n; }
    CDisplayListElement* GetCurrentElement() const;
    int32_t GetMode() const { return m_nMode; }
    void SetMode(int32_t nMode) { m_nMode = nMode; }
    void SetDraggable(bool bDrag) { m_bDrag = bDrag ? 1 : 0; }
    bool IsInside(float x, float y) const { return x >= m_fListLeft && x <= m_fListRight && y >= m_fListTop && y <= m_fListBottom; }
    float ListLeft() const { return m_fListLeft; }
    float ListTop() const { return m_fListTop; }
    float ListRight() const { return m_fListRight; }
    float ListBottom() const { return m_fListBottom; }

protected:
    // The entry under the pointer chooses its element (nothing past the last entry).
    void ChooseEntry();
    // The frame, the title and the arrows of the list's rectangle, the current element in the content area,
    // the background.
    void DrawFrame();
    void DrawBackground() const;

    std::vector<CDisplayListElement*> m_Elements;
    std::vector<CDisplayListElement*> m_Owned; // deleted with the list (the elements' own flag may be gone by then)
    CDisplayElementSelection* m_pSelection = nullptr;
    int32_t m_nCurrent = 0;
    int32_t m_nMode = e_ModeClamp;
    uint8_t m_bDrag = 0;
    float m_fListLeft = 0.0f, m_fListTop = 0.0f, m_fListRight = 1.0f, m_fListBottom = 1.0f;
};

// A panel that is also an element of another panel: the element's rectangle sets both rectangles, its
// draw and input are the panel's.
class CDisplayListPage : public CDisplayList, public CDisplayListElement
{
public:
    explicit CDisplayListPage(uint32_t nCapacity) : CDisplayList(nCapacity) {}
    void SetRect(float fLeft, float fTop, float fRight, float fBottom) override;
    void Draw() override { CDisplayList::Draw(); }
    int32_t OnInput(int32_t nInput, bool bPressed) override { return CDisplayList::OnInput(nInput, bPressed); }

protected:
    // The page drawn inside another panel, in its element rectangle: a separator under the title row, the
    // shown element's name, small arrows when there is more than one element (and the mode is not fixed),
    // then the shown element in the content area.
    void DrawEmbedded();
};

// The white outline of a triangle given as offsets (fractions of the width and height) from a corner.
void DrawPanelTriangleOutline(float fLeft, float fTop, float w, float h, const float* pPoints6);
// The screen's 2D line between two points in fractions.
void DrawPanelLine(float x0, float y0, float x1, float y1, uint32_t nColour);
