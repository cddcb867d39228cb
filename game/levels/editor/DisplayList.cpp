/*
 * Draws the editor's panels with debug lines, text and triangles, and routes pointer input to the
 * element each panel shows. The pointer, the drag anchor and the view are state shared by all
 * panels, so SetPanelPointer and SetPanelView must run before the input or drawing that depends on
 * them. A panel keeps one current element: input changes it, and drawing gives it the content area
 * as its rectangle before drawing it. The entry column tests clicks against that rectangle, so it
 * must have been drawn first.
 */
#include "game/levels/editor/DisplayList.h"

#include "engine/foundation/math/MathConstants.h"
#include "engine/foundation/debug/Log.h"
#include "game/entities/entity/GameMaths.h"
#include "game/levels/level/DebugDraw.h"
#include "game/levels/items/LevelItems.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Main thread.
float s_fPointerX = 0.0f, s_fPointerY = 0.0f;   // fractions
float s_fAnchorX = -1.0f, s_fAnchorY = -1.0f;   // the drag anchor, fractions
SVec3 s_vEye{0.0f, 12000.0f, -12000.0f};
SVec3 s_vTarget{0.0f, 0.0f, 0.0f};
float s_fFov = 40.0f;

SVec3 Normalised(const SVec3& v)
{
    const float n = Length(v);
    return n > 0.0f ? v * (1.0f / n) : v;
}

// The view's right, up and forward axes.
void ViewAxes(SVec3* pRight, SVec3* pUp, SVec3* pForward)
{
    const SVec3 forward = Normalised(s_vTarget - s_vEye);
    SVec3 right = Cross(SVec3{0.0f, 1.0f, 0.0f}, forward);
    if (LengthSq(right) < 1e-8f)
        right = SVec3{1.0f, 0.0f, 0.0f};
    right = Normalised(right);
    *pRight = right;
    *pUp = Cross(forward, right);
    *pForward = forward;
}

size_t CopyName(char* pOut, size_t nCapacity, const char* pText)
{
    // Null counts as empty text, and longer text is cut: 70 characters into a 64-byte buffer leave
    // 63 and the terminator. nCapacity must be at least 1, or the unsigned subtraction wraps.
    const size_t n = pText ? std::min(std::strlen(pText), nCapacity - 1) : 0;
    if (n)
        std::memcpy(pOut, pText, n);
    pOut[n] = '\0';
    return n;
}
} // namespace

void SetPanelPointer(float fX, float fY)
{
    s_fPointerX = fX / kPanelVirtualWidth;
    s_fPointerY = fY / kPanelVirtualHeight;
}

float GetPanelPointerX()
{
    return s_fPointerX;
}

float GetPanelPointerY()
{
    return s_fPointerY;
}

void GetPanelDragAnchor(float* pX, float* pY)
{
    *pX = s_fAnchorX;
    *pY = s_fAnchorY;
}

void ResetPanelDragAnchor()
{
    s_fAnchorX = s_fAnchorY = -1.0f;
}

void SetPanelView(const SVec3& vEye, const SVec3& vTarget, float fFovDegrees)
{
    s_vEye = vEye;
    s_vTarget = vTarget;
    // One degree or less falls back to 40, since a zero field of view would collapse every screen
    // point onto the view axis.
    s_fFov = fFovDegrees > 1.0f ? fFovDegrees : 40.0f;
}

float GetPanelFovDegrees()
{
    return s_fFov;
}

SVec3 PanelPointToWorld(float fPixelX, float fPixelY, float fDepth)
{
    SVec3 right, up, forward;
    ViewAxes(&right, &up, &forward);
    const float fHalf = std::tan(s_fFov * 0.5f * kPi / 180.0f);
    // The screen centre gives 0. At 40 degrees, x = 640 gives tan(20) * 4/3 = 0.485, so at depth
    // 200 the point lies 97 units to the right. The depth is measured along forward, not along the
    // slanted ray.
    const float sx = (fPixelX / kPanelVirtualWidth * 2.0f - 1.0f) * fHalf * (kPanelVirtualWidth / kPanelVirtualHeight);
    const float sy = (1.0f - fPixelY / kPanelVirtualHeight * 2.0f) * fHalf;
    return s_vEye + (forward + right * sx + up * sy) * fDepth;
}

void GetPanelViewRotation(float* pRows9)
{
    SVec3 right, up, forward;
    ViewAxes(&right, &up, &forward);
    const SVec3 rows[3] = {right, up, forward};
    for (int i = 0; i < 3; ++i)
    {
        pRows9[3 * i] = rows[i].x;
        pRows9[3 * i + 1] = rows[i].y;
        pRows9[3 * i + 2] = rows[i].z;
    }
}

void GetThumbnailRotation(float fA, float fB, float fC, float* pRows9)
{
    float afTilt[9], afCamera[9];
    MatrixFromEulerAngles(afTilt, fA, fB, fC);
    GetPanelViewRotation(afCamera);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            pRows9[3 * i + j] = afTilt[3 * i] * afCamera[j] + afTilt[3 * i + 1] * afCamera[3 + j] +
                                afTilt[3 * i + 2] * afCamera[6 + j];
}

void DrawThumbnailItem(CEditorItem& item)
{
    // The earlier value is restored, not false, so that a thumbnail drawn inside another leaves
    // the flag set for the outer one.
    const bool bWas = IsDrawingItemThumbnails();
    SetDrawingItemThumbnails(true);
    item.Update();
    SetDrawingItemThumbnails(bWas);
}

void DrawPanelLine(float x0, float y0, float x1, float y1, uint32_t nColour)
{
    DrawDebug2DLine(SVec3{x0, y0, 0.0f}, SVec3{x1, y1, 0.0f}, nColour, nColour);
}

void DrawPanelTriangleOutline(float fLeft, float fTop, float w, float h, const float* p)
{
    for (int i = 0; i < 3; ++i)
    {
        const int j = (i + 1) % 3;
        DrawPanelLine(fLeft + p[2 * i] * w, fTop + p[2 * i + 1] * h, fLeft + p[2 * j] * w, fTop + p[2 * j + 1] * h,
                      kPanelWhite);
    }
}

// ---- CDisplayListElement

void CDisplayListElement::SetRect(float fLeft, float fTop, float fRight, float fBottom)
{
    m_fLeft = fLeft;
    m_fTop = fTop;
    m_fRight = fRight;
    m_fBottom = fBottom;
}

int32_t CDisplayListElement::OnInput(int32_t, bool)
{
    return -1;
}

void CDisplayListElement::SetName(const char* pName)
{
    m_nNameLength = int32_t(CopyName(m_sName, sizeof(m_sName), pName));
}

// ---- CDisplayElementSelection

CDisplayElementSelection::CDisplayElementSelection(uint32_t nCapacity) : m_Entries(nCapacity)
{
}

int32_t CDisplayElementSelection::AddEntry(const char* pText)
{
    // Growing can move the records, so a pointer from GetEntry must not be kept across this call.
    if (m_nCount >= m_Entries.size())
        m_Entries.resize(m_Entries.size() + 5);
    SEntry& entry = m_Entries[m_nCount];
    entry.nLength = int32_t(CopyName(entry.sText, sizeof(entry.sText), pText));
    return int32_t(m_nCount++);
}

void CDisplayElementSelection::Draw()
{
    const float w = m_fRight - m_fLeft, h = m_fBottom - m_fTop;
    for (uint32_t i = 0; i < m_nCount; ++i)
    {
        // Entries scrolled off the top go to row -100, about five panel heights above the column.
        // With first visible entry 2, entry 3 is row 1 and its text centres at 0.075 of the
        // height.
        const float fRow = int32_t(i) < m_nFirstVisible ? -100.0f : float(int32_t(i) - m_nFirstVisible);
        DrawDebugTextCentred(m_fLeft + 0.5f * w, m_fTop + h * (fRow * m_fLineHeight + 0.5f * m_fLineHeight),
                             m_fTextScale, kPanelWhite, "%s", m_Entries[i].sText);
    }
}

int32_t CDisplayElementSelection::OnInput(int32_t nInput, bool bPressed)
{
    if (nInput != e_PanelInputLeft || !bPressed)
        return -1;
    const float h = m_fBottom - m_fTop;
    if (!(h > 0.0f))
        return -1;
    // Inverse of the row placement in Draw: for a top of 0.1, a height of 0.8 and a pointer at
    // 0.2, 0.1 / 0.04 = 2.5 is row 2, and a first visible entry of 3 makes it entry 5.
    const float fRow = (GetPanelPointerY() - m_fTop) / (h * m_fLineHeight);
    // Tested before the cast, which truncates towards zero: -0.5 would otherwise count as row 0.
    if (!(fRow >= 0.0f))
        return -1; // above the column
    return int32_t(fRow) + m_nFirstVisible;
}

// The first visible entry stays between 0 and the count; at the count every entry has scrolled
// off.
void CDisplayElementSelection::Scroll(bool bUp)
{
    if (bUp)
    {
        if (m_nFirstVisible > 0)
            --m_nFirstVisible;
    }
    else if (m_nFirstVisible < int32_t(m_nCount))
        ++m_nFirstVisible;
}

// ---- CDisplayList

CDisplayList::CDisplayList(uint32_t nCapacity)
{
    m_Elements.reserve(size_t(nCapacity) + 1);
    m_pSelection = new CDisplayElementSelection(nCapacity);
    m_pSelection->SetName("List");
    m_pSelection->m_bOwned = 1;
    m_pSelection->m_nIndex = 0;
    // The selection is stored directly, not through AddElement, so it has no entry for itself:
    // entry k names element k + 1.
    m_Elements.push_back(m_pSelection);
    m_Owned.push_back(m_pSelection);
}

CDisplayList::~CDisplayList()
{
    // Elements that are members of a derived list are destroyed already: only the owned ones are touched.
    for (CDisplayListElement* pElement : m_Owned)
        delete pElement;
}

// The element needs its name first, as the entry is a copy that a later SetName does not touch. An
// owned element must come from new and be added to one list once, because the destructor deletes
// everything in m_Owned. Null is refused with -1.
int32_t CDisplayList::AddElement(CDisplayListElement* pElement, bool bOwned)
{
    if (!pElement)
        return -1;
    if (m_Elements.size() == m_Elements.capacity())
        m_Elements.reserve(m_Elements.size() + 10);
    pElement->m_bOwned = bOwned ? 1 : 0;
    pElement->m_nIndex = int32_t(m_Elements.size());
    m_Elements.push_back(pElement);
    if (bOwned)
        m_Owned.push_back(pElement);
    m_pSelection->AddEntry(pElement->GetName());
    return pElement->m_nIndex;
}

bool CDisplayList::SelectByName(const char* pName)
{
    if (!pName)
        return false;
    // Names are compared as stored, so one cut at 63 characters does not match its full text. Of
    // equal names the first wins, and a miss leaves the current element alone.
    for (size_t i = 1; i < m_Elements.size(); ++i)
        if (std::strcmp(m_Elements[i]->GetName(), pName) == 0)
        {
            m_nCurrent = int32_t(i);
            return true;
        }
    return false;
}

CDisplayListElement* CDisplayList::GetCurrentElement() const
{
    // SetCurrent stores its index unchecked, so the range is tested here and callers must handle
    // null.
    return m_nCurrent >= 0 && size_t(m_nCurrent) < m_Elements.size() ? m_Elements[size_t(m_nCurrent)] : nullptr;
}

void CDisplayList::ChooseEntry()
{
    const int32_t r = m_pSelection->OnInput(e_PanelInputLeft, true);
    // With 4 elements there are 3 entries: a click on entry 2 chooses element 3, while row 3, past
    // the last entry, fails the test.
    if (r >= 0 && size_t(r) + 1 < m_Elements.size())
        m_nCurrent = r + 1;
}

void CDisplayList::Cycle(bool bLeft)
{
    if (m_nMode == e_ModeFixed)
        return;
    const int32_t nCount = int32_t(m_Elements.size());
    // With 4 elements and the last one current, a step right gives 4: clamp mode stays at 3, wrap
    // mode goes to 0, the selection list.
    const int32_t n = m_nCurrent + (bLeft ? -1 : 1);
    if (n >= 0 && n < nCount)
        m_nCurrent = n;
    else if (m_nMode == e_ModeWrap)
        m_nCurrent = bLeft ? nCount - 1 : 0;
}

void CDisplayList::SetRect(float fLeft, float fTop, float fRight, float fBottom)
{
    m_fListLeft = fLeft;
    m_fListTop = fTop;
    m_fListRight = fRight;
    m_fListBottom = fBottom;
}

void CDisplayList::Draw()
{
    DrawFrame();
    DrawBackground();
}

void CDisplayList::DrawFrame()
{
    const float l = m_fListLeft, t = m_fListTop, r = m_fListRight, b = m_fListBottom;
    const float w = r - l, h = b - t;
    DrawPanelLine(l, t, r, t, kPanelWhite);
    DrawPanelLine(r, t, r, b, kPanelWhite);
    DrawPanelLine(r, b, l, b, kPanelWhite);
    DrawPanelLine(l, b, l, t, kPanelWhite);
    // OnInput splits the panel at matching heights: the name down to 0.05, the arrows from there
    // to this line, the content below it. Change them together.
    DrawPanelLine(l, t + 0.1f * h, r, t + 0.1f * h, kPanelWhite);
    if (const CDisplayListElement* pCurrent = GetCurrentElement())
        DrawDebugTextCentred(l + 0.5f * w, t + 0.025f * h, kPanelTextScale, kPanelWhite, "%s", pCurrent->GetName());
    if (m_Elements.size() > 1 && m_nMode != e_ModeFixed)
    {
        static const float kLeftArrow[6] = {0.25f, 0.075f, 0.4f, 0.06f, 0.4f, 0.09f};
        static const float kRightArrow[6] = {0.75f, 0.075f, 0.6f, 0.06f, 0.6f, 0.09f};
        DrawPanelTriangleOutline(l, t, w, h, kLeftArrow);
        DrawPanelTriangleOutline(l, t, w, h, kRightArrow);
    }
    if (CDisplayListElement* pCurrent = GetCurrentElement())
    {
        pCurrent->SetRect(l, t + 0.1f * h, r, b);
        pCurrent->Draw();
    }
}

void CDisplayList::DrawBackground() const
{
    // The corners a little inside the panel, 200 units in front of the eye.
    constexpr float kDepth = 200.0f;
    const float x0 = m_fListLeft * kPanelVirtualWidth, x1 = m_fListRight * kPanelVirtualWidth;
    const float y0 = m_fListTop * kPanelVirtualHeight, y1 = m_fListBottom * kPanelVirtualHeight;
    SVec3 a = PanelPointToWorld(x0, y0, kDepth), b = PanelPointToWorld(x1, y0, kDepth);
    SVec3 c = PanelPointToWorld(x1, y1, kDepth), d = PanelPointToWorld(x0, y1, kDepth);
    const SVec3 centre = (a + b + c + d) * 0.25f;
    for (SVec3* p : {&a, &b, &c, &d})
        *p = *p + Normalised(centre - *p) * 0.01f;
    DrawDebugTriangle(a, b, c, kPanelBackground);
    DrawDebugTriangle(a, c, d, kPanelBackground);
}

int32_t CDisplayList::OnInput(int32_t nInput, bool bPressed)
{
    const float x = GetPanelPointerX(), y = GetPanelPointerY();
    const float h = m_fListBottom - m_fListTop;
    if (nInput == e_PanelInputLeft && !bPressed)
    {
        if (!m_bDrag)
            return -1;
        // The panel moves in one step on release, by the pointer's travel since the press: pressed
        // at x = 0.30 and released at 0.45, it shifts by 0.15. Width and height are saved before
        // the move so that the edge limits can restore them.
        const float w = m_fListRight - m_fListLeft;
        m_fListLeft += x - s_fAnchorX;
        m_fListRight += x - s_fAnchorX;
        m_fListTop += y - s_fAnchorY;
        m_fListBottom += y - s_fAnchorY;
        s_fAnchorX = x;
        s_fAnchorY = y;
        if (m_fListRight > 1.0f)
        {
            m_fListRight = 1.0f;
            m_fListLeft = 1.0f - w;
        }
        // Checked after the right edge, so the left one wins when both fail: a panel 1.2 wide ends
        // up spanning 0 to 1.2.
        if (m_fListLeft < 0.0f)
        {
            m_fListLeft = 0.0f;
            m_fListRight = w;
        }
        if (m_fListBottom > 1.0f)
        {
            m_fListBottom = 1.0f;
            m_fListTop = 1.0f - h;
        }
        if (m_fListTop < 0.0f)
        {
            m_fListTop = 0.0f;
            m_fListBottom = h;
        }
        return -1;
    }
    if (nInput == e_PanelInputLeft)
    {
        s_fAnchorX = x;
        s_fAnchorY = y;
        // For a top of 0.2 and a height of 0.5 the content starts at 0.25 and the arrow row at
        // 0.225: a press at 0.24 cycles, one at 0.21 returns to the selection list.
        if (y >= m_fListTop + 0.1f * h)
        {
            if (m_Elements.size() <= 1 && m_nCurrent == 0)
            {
                // Element 0 alone: the entry column has nothing to choose.
            }
            else if (m_nCurrent == 0)
                ChooseEntry();
            else if (CDisplayListElement* pCurrent = GetCurrentElement())
                pCurrent->OnInput(nInput, true);
        }
        else if (y >= m_fListTop + 0.05f * h)
            Cycle(x < 0.5f * (m_fListLeft + m_fListRight));
        else
            m_nCurrent = 0;
        return 0;
    }
    if (!bPressed)
        return -1;
    CDisplayListElement* pCurrent = GetCurrentElement();
    if (!pCurrent)
        return -1;
    // The selection's own OnInput answers only the left button, so the wheel has to be handled
    // here.
    if (m_nCurrent == 0)
    {
        // The wheel scrolls the entry column.
        if (nInput == e_PanelInputWheelForward || nInput == e_PanelInputWheelBack)
        {
            if (m_pSelection->GetCount() == 0)
                return -1;
            m_pSelection->Scroll(nInput == e_PanelInputWheelForward);
            return 0;
        }
    }
    return pCurrent->OnInput(nInput, bPressed);
}

void CDisplayListPage::DrawEmbedded()
{
    const float l = m_fLeft, t = m_fTop, w = m_fRight - m_fLeft, h = m_fBottom - m_fTop;
    DrawPanelLine(l, t + 0.1f * h, m_fRight, t + 0.1f * h, kPanelWhite);
    if (const CDisplayListElement* pShown = GetCurrentElement())
        DrawDebugTextCentred(l + 0.5f * w, t + 0.02f * h, kPanelTextScale, kPanelWhite, "%s", pShown->GetName());
    if (m_Elements.size() > 1 && m_nMode != e_ModeFixed)
    {
        static const float kLeftArrow[6] = {0.35f, 0.06f, 0.45f, 0.0475f, 0.45f, 0.0725f};
        static const float kRightArrow[6] = {0.65f, 0.06f, 0.55f, 0.0475f, 0.55f, 0.0725f};
        DrawPanelTriangleOutline(l, t, w, h, kLeftArrow);
        DrawPanelTriangleOutline(l, t, w, h, kRightArrow);
    }
    if (CDisplayListElement* pShown = GetCurrentElement())
    {
        pShown->SetRect(l, t + 0.1f * h, m_fRight, m_fBottom);
        pShown->Draw();
    }
}

void CDisplayListPage::SetRect(float fLeft, float fTop, float fRight, float fBottom)
{
    // The page has two rectangles: OnInput and Draw use the list's, DrawEmbedded the element's.
    // Both are set so that clicks land on what is drawn. The qualified names matter, as a plain
    // SetRect would call this override again.
    CDisplayList::SetRect(fLeft, fTop, fRight, fBottom);
    CDisplayListElement::SetRect(fLeft, fTop, fRight, fBottom);
}
