/*
 * A group of item variants that is at once a level item and a panel element: it loads its variants
 * and editor flags from a file, draws them as a two-column grid and turns clicks on that grid into
 * a choice. Draw and OnInput work out the same cells from the panel's width and the first visible
 * row, so a change to one layout needs the other. The choice is a variant's index, random or
 * hidden, and WriteXml saves it with the local transform. The list class at the end passes input
 * on to its selection page or to the element shown.
 */
#include "game/levels/editor/EditorItemsGroup.h"

#include "engine/foundation/math/MathConstants.h"
#include "engine/foundation/debug/Log.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/levels/level/DataFolders.h"
#include "engine/scene/mesh/MeshTable.h"
#include "game/levels/level/DebugDraw.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr uint32_t kNotEditable = 0xf00000;
// The fixed tilt (Euler angles) of the variants' thumbnails before the camera's rotation.
constexpr float kVariantThumbnailTilt[3] = {-0.47123894f, kPi, 0.0f};

// The variant's bounding radius as its thumbnail is fitted: over the three axes of its box (its mesh's
// extents, turned as the variant is), the half-axis length plus the distance of the box's centre from the
// group's position along that axis. False when the variant has no box (no mesh).
bool VariantThumbnailRadius(const CEditorItem& variant, const SVec3& vGroup, float* pRadius)
{
    const MeshRecord* pMesh = variant.m_nMesh >= 0 ? MeshGetRecord(variant.m_nMesh) : nullptr;
    if (!pMesh)
        return false;
    const SVec3 half(pMesh->m_vExtents[0], pMesh->m_vExtents[1], pMesh->m_vExtents[2]);
    SVec3 centre, axes[3];
    if (!variant.GetOrientedBox(&centre, axes, &half))
        return false;
    // For half-axes of 10, 6 and 3 and a centre 4 away along the first, the result is 10 + 4 = 14.
    float fRadius = 0.0f;
    for (const SVec3& axis : axes)
    {
        const float fLength = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
        const SVec3 d = centre - vGroup;
        const float fAlong = fLength > 0.0f ? std::fabs((d.x * axis.x + d.y * axis.y + d.z * axis.z) / fLength) : 0.0f;
        fRadius = std::fmax(fRadius, fLength + fAlong);
    }
    // Draw divides by the radius, so a box without size is refused here.
    if (!(fRadius > 0.0f))
        return false;
    *pRadius = fRadius;
    return true;
}

// A missing attribute leaves the flag alone. A present one sets it only for exactly "true", so
// "True" or "1" clears it.
void SetFlagFromText(const tinyxml2::XMLElement* pRoot, const char* pName, bool* pFlag)
{
    if (const char* p = pRoot->Attribute(pName))
        *pFlag = std::strcmp(p, "true") == 0;
}
} // namespace

namespace
{
std::unique_ptr<CRandomMesh> s_pItemsGroupPlaceholder; // main thread
} // namespace

// Made on first use, and again after ReleasePlaceholder, which destroys the object behind earlier
// references, so the result must not be kept across that call.
CRandomMesh& CEditorItemsGroup::GetPlaceholder()
{
    if (!s_pItemsGroupPlaceholder)
        s_pItemsGroupPlaceholder = std::make_unique<CRandomMesh>();
    return *s_pItemsGroupPlaceholder;
}

void CEditorItemsGroup::ReleasePlaceholder()
{
    s_pItemsGroupPlaceholder.reset();
}

CEditorItemsGroup::CEditorItemsGroup()
{
    GetPlaceholder();
    SetName("Elements Group");
    m_bHideable = true;
    m_bEditable = 1;
    m_bMovable = 0;
}

CEditorItemsGroup::CEditorItemsGroup(const CEditorItemsGroup& other)
    : CItemsGroup(other), CDisplayListElement(other), m_nFirstVisible(other.m_nFirstVisible)
{
    std::memcpy(m_sPath, other.m_sPath, sizeof(m_sPath));
    // The index and ownership belong to the original's place in a list, so the copy starts without
    // them.
    m_nIndex = -1;
    m_bOwned = 0;
    if (IsRandom())
        ChooseRandomVariant();
}

std::unique_ptr<CEditorItem> CEditorItemsGroup::Clone() const
{
    return std::unique_ptr<CEditorItem>(new CEditorItemsGroup(*this));
}

// A null path or a failed base load returns false before the path and name are touched. If the
// second read, for the flags, fails, they keep their values and the load still counts as done.
bool CEditorItemsGroup::LoadGroupFile(const char* pPath)
{
    if (!pPath || !CItemsGroup::LoadGroupFile(pPath))
        return false;
    const size_t n = std::min(std::strlen(pPath), size_t(kPathChars));
    std::memcpy(m_sPath, pPath, n);
    m_sPath[n] = '\0';
    for (char* p = m_sPath; *p; ++p)
        if (*p == '\\')
            *p = '/';
    // The element's name: the file's name without its extension's four characters.
    const char* pSlash = std::strrchr(m_sPath, '/');
    // For "props\trees\oak.xml" the stored path has forward slashes, the base is "oak.xml" with 7
    // characters, and 3 are kept: "oak". A base under 4 characters is kept whole.
    const char* pBase = pSlash ? pSlash + 1 : m_sPath;
    const size_t nBase = std::strlen(pBase);
    char name[kNameChars + 1];
    const size_t nKeep = std::min(nBase >= 4 ? nBase - 4 : nBase, size_t(kNameChars));
    std::memcpy(name, pBase, nKeep);
    name[nKeep] = '\0';
    SetName(name);
    // The editor's flags from the root element.
    char dataPath[512];
    MakeDataPath(dataPath, sizeof(dataPath), pPath);
    tinyxml2::XMLDocument doc;
    if (LoadCipheredXML(dataPath, doc) == e_CipheredXmlLoaded)
        if (const tinyxml2::XMLElement* pRoot = doc.FirstChildElement())
        {
            bool bEditable = m_bEditable != 0;
            SetFlagFromText(pRoot, "editable", &bEditable);
            m_bEditable = bEditable ? 1 : 0;
            SetFlagFromText(pRoot, "hideable", &m_bHideable);
        }
    return true;
}

bool CEditorItemsGroup::WriteXml(tinyxml2::XMLDocument* pDocument, tinyxml2::XMLElement* pParent) const
{
    if (!pDocument || !pParent)
        return false;
    tinyxml2::XMLElement* pInfo = pParent->InsertNewChildElement("info");
    pInfo->SetAttribute("name", GetElementName());
    // Random is written as -1, hidden as -2 and anything else as the variant's index. Random is
    // tested first, so OnInput keeps the two states apart.
    pInfo->SetAttribute("sel", IsRandom() ? -1 : IsHiddenGroup() ? -2 : int(GetSelected()));
    char text[256];
    const SVec3& p = m_vLocalPosition;
    std::snprintf(text, sizeof(text), "%f %f %f", double(p.x), double(p.y), double(p.z));
    pInfo->SetAttribute("pos", text);
    const float* r = m_aRotation;
    std::snprintf(text, sizeof(text), "%f %f %f %f %f %f %f %f %f", double(r[0]), double(r[1]), double(r[2]),
                  double(r[3]), double(r[4]), double(r[5]), double(r[6]), double(r[7]), double(r[8]));
    pInfo->SetAttribute("rot", text);
    std::snprintf(text, sizeof(text), "%f %f %f", double(m_vScale.x), double(m_vScale.y), double(m_vScale.z));
    pInfo->SetAttribute("scale", text);
    if (const CEditorItem* pShown = GetSelectedVariant())
        pShown->WriteXml(pDocument, pInfo);
    return true;
}

// pY runs on through the lines: after a gap of 0.03 the shown variant goes on from where the
// group's own lines ended.
void CEditorItemsGroup::DrawInfo(float x, float* pY) const
{
    DrawItemInfoLine(x, pY, "File : %s", m_sPath);
    DrawItemInfoLine(x, pY, "Editable : %s", m_bEditable ? "Yes" : "No");
    DrawItemInfoLine(x, pY, "Hide-able : %s", m_bHideable ? "Yes" : "No");
    DrawItemInfoLine(x, pY, "Movable : %s", m_bMovable ? "Yes" : "No");
    const SVec3 p = GetWorldPosition();
    DrawItemInfoLine(x, pY, "Position : {%0.3f, %0.3f, %0.3f}", double(p.x), double(p.y), double(p.z));
    *pY += 0.03f;
    if (const CEditorItem* pShown = GetSelectedVariant())
        pShown->DrawInfo(x, pY);
}

void CEditorItemsGroup::Draw()
{
    // The cells: each variant's thumbnail, the chosen one ringed (white when editable, red otherwise), then
    // "hidden" and "random".
    const float w = m_fRight - m_fLeft;
    // fCell is the whole panel width in virtual units, and a grid cell is half of it. For a width
    // of 200 the columns are centred 50 and 150 from the left, the first two rows 80 and 180 from
    // the top.
    const float fCell = w * kPanelVirtualWidth;
    const float r = 4.0f * 0.3f * fCell / GetPanelFovDegrees();
    const int32_t nCount = GetChildCount();
    const uint32_t nRing = m_bEditable ? kPanelWhite : kNotEditable;
    float afTilt[9];
    GetThumbnailRotation(kVariantThumbnailTilt[0], kVariantThumbnailTilt[1], kVariantThumbnailTilt[2], afTilt);
    // The two extra cells follow the variants directly: with 5 variants, "hidden" is cell 5, on
    // the right of row 2, and "random" is cell 6, on the left of row 3.
    for (int32_t i = 0; i < nCount + 2; ++i)
    {
        const int32_t nRow = i / 2 - m_nFirstVisible;
        if (nRow < 0)
            continue;
        const float x = m_fLeft * kPanelVirtualWidth + fCell * (float(i % 2) * 0.5f + 0.25f);
        const float y = m_fTop * kPanelVirtualHeight + fCell * (float(nRow) * 0.5f + 0.4f);
        const SVec3 p = PanelPointToWorld(x, y, 120.0f);
        const SVec3 lifted{p.x, p.y + 0.1f, p.z};
        if (i < nCount)
        {
            // Hidden outranks random, and random outranks the index, so no more than one cell gets
            // a ring.
            const bool bChosen = !IsHiddenGroup() && !IsRandom() && uint32_t(i) == GetSelected();
            CEditorItem& variant = *GetChild(i);
            // The variant itself, turned with the view and fitted into its cell; without a box (no mesh) a
            // plain circle stands for it.
            const SVec3 vPosition = variant.m_vLocalPosition, vScale = variant.m_vScale;
            float afRotation[9];
            std::memcpy(afRotation, variant.m_aRotation, sizeof(afRotation));
            // Turned before it is measured, because the radius depends on how the box lies.
            variant.SetRotation(afTilt);
            float R = 0.0f;
            if (VariantThumbnailRadius(variant, GetWorldPosition(), &R))
            {
                // k falls as R grows, so k * R stays the same: a radius of 20 gets half the scale
                // of a radius of 10.
                const float k = 0.3f * fCell / (2.0f * R) / GetPanelFovDegrees() * 8.004f;
                variant.SetWorldPosition(p);
                variant.SetScale(vScale * k);
                DrawThumbnailItem(variant);
                // The item drawn is the group's real child, not a copy, so its scale, rotation and
                // local position must all be put back before the loop goes on.
                variant.SetScale(vScale);
                variant.SetRotation(afRotation);
                variant.SetPosition(vPosition);
                if (bChosen)
                    DrawDebugCircle(lifted, vScale.x * k * R, nRing, nullptr, true);
                continue;
            }
            // Nothing but the rotation was changed on this path.
            variant.SetRotation(afRotation);
            DrawDebugCircle(p, r, 0x808080, nullptr, true);
            if (bChosen)
                DrawDebugCircle(lifted, r, nRing, nullptr, true);
        }
        else if (i == nCount)
        {
            // "hidden": a crossed circle.
            const uint32_t nColour = m_bHideable ? 0x000000 : kNotEditable;
            DrawDebugCircle(p, r, nColour, nullptr, true);
            // 0.7 along both axes is about 0.99 of the radius along the diagonal, so the cross
            // ends just inside the circle.
            const float c = 0.7f * r;
            DrawDebugLine(SVec3{p.x - c, p.y, p.z - c}, SVec3{p.x + c, p.y, p.z + c}, nColour, nColour, true);
            DrawDebugLine(SVec3{p.x - c, p.y, p.z + c}, SVec3{p.x + c, p.y, p.z - c}, nColour, nColour, true);
            if (IsHiddenGroup())
                DrawDebugCircle(lifted, r, nRing, nullptr, true);
        }
        else
        {
            // "random": the question mark fitted into its cell the same way (its scale then 1 again and
            // its place the origin); a plain circle stands for it while it has no mesh.
            CRandomMesh& placeholder = GetPlaceholder();
            float R = 0.0f;
            float fRing = r;
            if (placeholder.Place() && VariantThumbnailRadius(placeholder, placeholder.GetWorldPosition(), &R))
            {
                const float k = 0.3f * fCell / (2.0f * R) / GetPanelFovDegrees() * 8.004f;
                placeholder.SetRotation(afTilt);
                placeholder.SetPosition(p);
                placeholder.SetScale(SVec3(k, k, k));
                DrawThumbnailItem(placeholder);
                // The next Draw measures the radius before it scales, so a scale left at k would
                // distort the new fit.
                placeholder.SetScale(SVec3(1.0f, 1.0f, 1.0f));
                placeholder.SetPosition(SVec3());
                fRing = k * R;
            }
            if (IsRandom() && !IsHiddenGroup())
                DrawDebugCircle(lifted, fRing, kPanelWhite, nullptr, true);
        }
    }
}

// Returns -1 for releases, unknown inputs and a right click on a group that is not editable, and 0
// for the rest, even when nothing changes.
int32_t CEditorItemsGroup::OnInput(int32_t nInput, bool bPressed)
{
    if (!bPressed)
        return -1;
    const int32_t nCount = GetChildCount();
    if (nInput == e_PanelInputWheelForward)
    {
        if (m_nFirstVisible > 0)
            --m_nFirstVisible;
        return 0;
    }
    if (nInput == e_PanelInputWheelBack)
    {
        // With 6 variants the limit is 2 and scrolling stops there. With 5 it is 1.5, so a step
        // from 1 to 2 is still allowed.
        if (float(m_nFirstVisible) < float(nCount) * 0.5f - 1.0f)
            ++m_nFirstVisible;
        return 0;
    }
    if (nInput == e_PanelInputRight && !m_bEditable)
        return -1;
    if (nInput != e_PanelInputLeft && nInput != e_PanelInputRight)
        return -1;
    const float y = GetPanelPointerY(), w = m_fRight - m_fLeft;
    if (y < m_fTop || !(w > 0.0f))
        return 0;
    // A row is as high as half the panel's width, here turned from a fraction of the screen's
    // width into one of its height. On a 4:3 virtual screen a width of 0.3 gives rows of 0.2, so a
    // pointer 0.5 below the top gives 2.5, row 2.
    const float fRow = (y - m_fTop) / (0.5f * w * kPanelVirtualWidth / kPanelVirtualHeight);
    // Row 2 with one row scrolled away, in the right half, is 2 * 3 + 1 = 7, which is "random"
    // when there are 6 variants.
    const int32_t nCell = int32_t(int16_t(2 * (int32_t(fRow) + m_nFirstVisible) +
                                          (GetPanelPointerX() > m_fLeft + 0.5f * w ? 1 : 0)));
    if (nCell >= 0 && nCell < nCount)
        SelectVariant(uint32_t(nCell)); // clears random and hidden
    else if (nCell == nCount + 1)
    {
        SetRandom(true);
        // Draw lets hidden win over random, so the flag must go for the random ring to show.
        m_nFlags &= uint16_t(~kFlagHidden);
    }
    else if (m_bHideable)
    {
        // WriteXml tests random first, so a group left random would be saved as -1 instead of -2.
        SetRandom(false);
        m_nFlags |= kFlagHidden;
    }
    return 0;
}

// ---- CElementsList

CElementsList::CElementsList(uint32_t nCapacity) : CDisplayListPage(nCapacity)
{
    SetMode(e_ModeWrap);
}

void CElementsList::Draw()
{
    DrawEmbedded();
}

// Unless the mode is fixed, the top tenth is a header: its upper half goes back to page 0, the
// selection page, and its lower half cycles through the entries. With the top at 0 and a height of
// 0.8 the bounds are 0.04 and 0.08. Clicks below go to the current page.
int32_t CElementsList::OnInput(int32_t nInput, bool bPressed)
{
    if (!bPressed)
        return -1;
    const float x = GetPanelPointerX(), y = GetPanelPointerY();
    const float w = m_fRight - m_fLeft, h = m_fBottom - m_fTop;
    CDisplayListElement* pShown = GetCurrentElement();
    if (nInput == e_PanelInputLeft || nInput == e_PanelInputRight)
    {
        if (y >= m_fTop + 0.1f * h || m_nMode == e_ModeFixed)
        {
            if (m_nCurrent == 0)
            {
                ChooseEntry();
                return 0;
            }
            return pShown ? pShown->OnInput(nInput, true) : -1;
        }
        if (y >= m_fTop + 0.05f * h)
            Cycle(x < m_fLeft + 0.5f * w);
        else
            m_nCurrent = 0;
        return 0;
    }
    if (nInput == e_PanelInputWheelForward || nInput == e_PanelInputWheelBack)
    {
        if (m_nCurrent == 0)
        {
            // With nothing to scroll, the wheel is reported as unused.
            if (m_pSelection->GetCount() == 0)
                return -1;
            m_pSelection->Scroll(nInput == e_PanelInputWheelForward);
            return 0;
        }
        return pShown ? pShown->OnInput(nInput, true) : -1;
    }
    return -1;
}
