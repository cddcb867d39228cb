/*
 * Holds the item switches shared across the process, small text and XML helpers, and the grid
 * block's behaviour. The switches and the spawn registry pointer are plain statics with no
 * locking, set by one part of the program and read by others. A block takes its mesh and items
 * from a path or from a template block, and each update first tests its cell against the views
 * before any work reaches the item base.
 */
#include "game/levels/items/LevelItems.h"

#include "engine/foundation/debug/Log.h"
#include "engine/render/frame/views/RenderViews.h"
#include "game/levels/level/DebugDraw.h"
#include "game/levels/items/ItemsGroup.h"
#include "game/levels/instances/MorvaInstanceCustom.h"
#include "game/levels/instances/MorvaInstanceTable.h"

#include <tinyxml2.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Not owned: nothing here deletes it, so whoever installs a registry must clear it before
// destroying it.
ISpawnRegistry* s_pSpawnRegistry = nullptr; // main thread
bool s_bItemDebugDisplay = false;
bool s_bTriggerDisplay = false;
bool s_bDrawingThumbnails = false;
} // namespace

void SetDrawingItemThumbnails(bool bOn)
{
    s_bDrawingThumbnails = bOn;
}

bool IsDrawingItemThumbnails()
{
    return s_bDrawingThumbnails;
}

void DrawItemInfoLine(float x, float* pY, const char* pFormat, ...)
{
    char line[512];
    va_list args;
    va_start(args, pFormat);
    std::vsnprintf(line, sizeof(line), pFormat, args);
    va_end(args);
    const float y = pY ? *pY : 0.0f;
    // The finished line goes through "%s", so a percent sign in an item's name is not read as a
    // format again.
    DrawDebugText(x, y, 7.0f, 0xFFFFFF, "%s", line);
    if (pY)
        *pY += 0.02f;
}

void SetTriggerDisplay(bool bOn)
{
    s_bTriggerDisplay = bOn;
}

bool IsTriggerDisplayOn()
{
    return s_bTriggerDisplay;
}

void SetItemDebugDisplay(bool bOn)
{
    s_bItemDebugDisplay = bOn;
}

bool IsItemDebugDisplayOn()
{
    return s_bItemDebugDisplay;
}

bool ReadXmlFloats(const tinyxml2::XMLElement* pElement, const char* pName, float* pOut, int n)
{
    const char* p = pElement ? pElement->Attribute(pName) : nullptr;
    if (!p || n < 0 || n > 9)
        return false;
    // Values collect here first, so a failure halfway leaves pOut untouched; the limit of 9 on n
    // is this array's size.
    float v[9];
    for (int i = 0; i < n; ++i)
    {
        char* pEnd = nullptr;
        v[i] = std::strtof(p, &pEnd);
        // No number was consumed: "1 2" read with n = 3 fails here on the third pass. Numbers
        // beyond n are ignored.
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

// The in-view flag and visible-list link keep their defaults, so a copy starts outside the grid's
// list.
CBlock::CBlock(const CBlock& other)
    : CEditorItem(other), m_sMeshFile(other.m_sMeshFile), m_nFloorZone(other.m_nFloorZone),
      m_nRotation(other.m_nRotation)
{
}

std::unique_ptr<CEditorItem> CBlock::Clone() const
{
    return std::unique_ptr<CEditorItem>(new CBlock(*this));
}

bool CBlock::TestInView()
{
    m_bInView = false;
    if (!HasMesh())
        return false;
    const float aCentre[3] = {m_vLocalPosition.x, m_vLocalPosition.y, m_vLocalPosition.z};
    const float aHalf[3] = {1000.0f, 1000.0f, 1000.0f};
    // Taken as a signed value: view 31 alone does not count.
    m_bInView = static_cast<int32_t>(GetBoxViewMask(aCentre, aHalf)) > 0;
    return m_bInView;
}

void CBlock::Update()
{
    if (TestInView())
        CEditorItem::Update();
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
    // One quarter turn gives c = 0, s = 1 and the rows (0, 0, -1), (0, 1, 0), (1, 0, 0).
    const float rows[9] = {c, 0.0f, -s, 0.0f, 1.0f, 0.0f, s, 0.0f, c};
    CEditorItem::SetRotation(rows);
    m_nRotation = nQuarterTurns;
}

void CBlock::CopyFrom(const CBlock& other)
{
    if (&other == this)
        return;
    // The floor zone is not copied here, unlike in the copy constructor.
    CEditorItem::CopyFrom(other);
    m_sMeshFile = other.m_sMeshFile;
    m_nRotation = other.m_nRotation;
}

void CBlock::ReplaceContent(const CBlock* pTemplate)
{
    if (!pTemplate)
        return;
    // Saved first because CopyFrom overwrites all three.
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
    // The path stays even when loading fails, so HasMesh still holds and the block's items keep
    // updating.
    m_sMeshFile = pPath ? pPath : "";
    m_pMeshInstance = nullptr;
    m_nMesh = -1;
    if (CMorvaInstanceTable* pTable = pPath ? CMorvaInstanceTable::GetTable() : nullptr)
    {
        CMorvaInstance* pInstance = pTable->LoadInstance(pPath, -1, -1, new CMorvaInstanceCustom(), nullptr);
        if (pInstance && pInstance->m_nMesh == -1)
        {
            // The table reported the mesh; the block stays without an instance.
            pTable->Forget(pInstance);
            delete pInstance;
            pInstance = nullptr;
        }
        m_pMeshInstance = pInstance;
        m_nMesh = pInstance ? pInstance->m_nMesh : -1;
    }
    LoadLodFile(*this, pPath);
    return true;
}

