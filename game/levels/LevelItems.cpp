/*
 * Implements the tree of placed items and the grid blocks built on it. Parents own their children
 * and children point back, so copying, settings and activation run from a parent down, while world
 * positions are summed from an item up. Spawn items report to one installed registry on activation
 * and again on destruction. Blocks add zone lookup, quarter turns and replacement of their content
 * from a template.
 */
#include "game/levels/LevelItems.h"

#include "engine/foundation/debug/Log.h"
#include "game/levels/ItemsGroup.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>

namespace
{
ISpawnRegistry* s_pSpawnRegistry = nullptr; // main thread
} // namespace

bool ReadXmlFloats(const tinyxml2::XMLElement* pElement, const char* pName, float* pOut, int n)
{
    const char* p = pElement ? pElement->Attribute(pName) : nullptr;
    if (!p || n < 0 || n > 9)
        return false;
    // Numbers are parsed here first, so a failure part way leaves pOut as it was: "1 2" with n = 3
    // fails on the third. Text after the nth number is ignored.
    float v[9];
    for (int i = 0; i < n; ++i)
    {
        char* pEnd = nullptr;
        v[i] = std::strtof(p, &pEnd);
        if (pEnd == p)
            return false;
        p = pEnd;
    }
    for (int i = 0; i < n; ++i)
        pOut[i] = v[i];
    return true;
}

void SetSpawnRegistry(ISpawnRegistry* pRegistry)
{
    s_pSpawnRegistry = pRegistry;
}

ISpawnRegistry* GetSpawnRegistry()
{
    return s_pSpawnRegistry;
}

// Runs for spawns that were never activated too, such as unused clones, so the registry is also
// asked to remove spawns it was never given.
CPlayerSpawn::~CPlayerSpawn()
{
    if (s_pSpawnRegistry)
        s_pSpawnRegistry->RemovePlayerSpawn(this);
}

std::unique_ptr<CEditorItem> CPlayerSpawn::Clone() const
{
    // The copy constructor is private, which std::make_unique could not call.
    return std::unique_ptr<CEditorItem>(new CPlayerSpawn(*this));
}

void CPlayerSpawn::Activate(int32_t)
{
    if (s_pSpawnRegistry)
        s_pSpawnRegistry->AddPlayerSpawn(this);
}

CNavMeshSpawn::~CNavMeshSpawn()
{
    if (s_pSpawnRegistry)
        s_pSpawnRegistry->RemoveNavSpawn(this);
}

std::unique_ptr<CEditorItem> CNavMeshSpawn::Clone() const
{
    return std::unique_ptr<CEditorItem>(new CNavMeshSpawn(*this));
}

void CNavMeshSpawn::Activate(int32_t)
{
    if (s_pSpawnRegistry)
        s_pSpawnRegistry->AddNavSpawn(this);
}

CEditorItem::CEditorItem(const CEditorItem& other)
    : m_vLocalPosition(other.m_vLocalPosition), m_vScale(other.m_vScale), m_nFlags(other.m_nFlags),
      m_nCategory(other.m_nCategory), m_bHideable(other.m_bHideable)
{
    std::memcpy(m_aRotation, other.m_aRotation, sizeof(m_aRotation));
    // The virtual Clone keeps each child's derived type, and AddChild points it at this copy
    // instead of the source.
    for (const auto& pChild : other.m_Children)
        AddChild(pChild->Clone());
}

std::unique_ptr<CEditorItem> CEditorItem::Clone() const
{
    return std::unique_ptr<CEditorItem>(new CEditorItem(*this));
}

bool CEditorItem::ReadXml(const tinyxml2::XMLElement* pElement)
{
    // Each child sees the same element as its parent, and its result does not affect the return
    // value.
    for (const auto& pChild : m_Children)
        pChild->ReadXml(pElement);
    return true;
}

void CEditorItem::Activate(int32_t)
{
    for (const auto& pChild : m_Children)
        pChild->Activate(1);
}

void CEditorItem::SetRotation(const float* pRows)
{
    if (pRows)
        std::memcpy(m_aRotation, pRows, sizeof(m_aRotation));
}

CEditorItem* CEditorItem::AddChild(std::unique_ptr<CEditorItem> pChild)
{
    if (!pChild)
        return nullptr;
    pChild->m_pParent = this;
    m_Children.push_back(std::move(pChild));
    return m_Children.back().get();
}

CEditorItem* CEditorItem::GetChild(int32_t i) const
{
    return i >= 0 && i < GetChildCount() ? m_Children[static_cast<size_t>(i)].get() : nullptr;
}

// Adds up local positions only; the parents' rotation and scale play no part. A child at (10, 0,
// 5) under a root at (100, 0, 0) gives (110, 0, 5). When the chain is cut, the sum of the first 64
// items is still written.
void CEditorItem::GetWorldPosition(const CEditorItem* pItem, SVec3* pOut)
{
    if (!pOut)
        return;
    SVec3 vSum;
    int nDepth = 0;
    for (const CEditorItem* p = pItem; p; p = p->m_pParent)
    {
        if (++nDepth > 64)
        {
            LogPrintf("CEditorItem::GetWorldPosition: parent chain longer than 64 items, cut\n");
            break;
        }
        vSum += p->m_vLocalPosition;
    }
    *pOut = vSum;
}

int32_t CBlock::FindZoneAt(const SVec3& v) const
{
    ++m_nZoneQueries;
    for (size_t n = 0; n < m_Zones.size(); ++n)
    {
        // Both bounds are inclusive, so a point on a face shared by two zones belongs to the one
        // with the lower index.
        const SZoneBox& box = m_Zones[n];
        if (v.x >= box.m_vMin.x && v.x <= box.m_vMax.x && v.y >= box.m_vMin.y && v.y <= box.m_vMax.y &&
            v.z >= box.m_vMin.z && v.z <= box.m_vMax.z)
            return static_cast<int32_t>(n);
    }
    return -1;
}

std::unique_ptr<CEditorItem> CBlock::Clone() const
{
    return std::unique_ptr<CEditorItem>(new CBlock(*this));
}

void CBlock::SetRotation(int32_t nQuarterTurns)
{
    if (nQuarterTurns < 0 || nQuarterTurns > 3)
        return;
    // cos and sin of 0, pi/2, pi and 3 pi/2, exact (cos(pi/2) in floats is not 0).
    static constexpr float kCos[4] = {1.0f, 0.0f, -1.0f, 0.0f};
    static constexpr float kSin[4] = {0.0f, 1.0f, 0.0f, -1.0f};
    const float c = kCos[nQuarterTurns];
    const float s = kSin[nQuarterTurns];
    // One quarter turn has c = 0 and s = 1, giving rows (0, 0, -1), (0, 1, 0), (1, 0, 0).
    const float rows[9] = {c, 0.0f, -s, 0.0f, 1.0f, 0.0f, s, 0.0f, c};
    CEditorItem::SetRotation(rows);
    m_nRotation = nQuarterTurns;
}

void CBlock::CopyFrom(const CBlock& other)
{
    // Copying onto itself would delete the children below before they could be cloned. The parent
    // link and the zone query count are left alone in every case.
    if (&other == this)
        return;
    m_vLocalPosition = other.m_vLocalPosition;
    std::memcpy(m_aRotation, other.m_aRotation, sizeof(m_aRotation));
    m_vScale = other.m_vScale;
    m_nFlags = other.m_nFlags;
    m_nCategory = other.m_nCategory;
    m_bHideable = other.m_bHideable;
    DeleteChildren();
    for (int32_t i = 0; i < other.GetChildCount(); ++i)
        AddChild(other.GetChild(i)->Clone());
    m_sMeshFile = other.m_sMeshFile;
    m_Zones = other.m_Zones;
    m_nRotation = other.m_nRotation;
}

void CBlock::ReplaceContent(const CBlock* pTemplate)
{
    if (!pTemplate)
        return;
    // Saved first because CopyFrom overwrites all three. Flags, category and hideability do come
    // from the template, and the rotation rows are rebuilt from the saved quarter turns.
    const SVec3 vPosition = m_vLocalPosition;
    const int32_t nRotation = m_nRotation;
    const SVec3 vScale = m_vScale;
    CopyFrom(*pTemplate);
    SetPosition(vPosition);
    SetRotation(nRotation);
    SetScale(vScale);
}

bool CBlock::LoadMeshAndLod(const char* pPath)
{
    m_sMeshFile = pPath ? pPath : "";
    LoadLodFile(*this, pPath);
    return true;
}
