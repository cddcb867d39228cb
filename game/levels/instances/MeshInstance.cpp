/*
 * Level items that show a mesh or run an effect, restored from and saved to the level's XML. A
 * mesh item has two modes chosen by m_nAnimCount: at 0 or less it borrows a shared instance
 * through MeshInstanceManager, above that it loads one for itself, and only then are animations
 * started on it. ReadXml needs the "mesh" element before "info", since the latter acts on the
 * animation count and on child groups that must exist by then. The option panel's drawing and
 * clicking share one row layout.
 */
#include "game/levels/instances/MeshInstance.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/input/Mouse.h"
#include "engine/foundation/text/BoundedString.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/DebugDraw.h"
#include "game/levels/items/ItemsGroup.h"
#include "game/levels/instances/MeshInstanceManager.h"

#include <tinyxml2.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
constexpr uint32_t kHighlight = 0x00F0FF;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr float kTextScale = 7.0f;
} // namespace

// ---------------------------------------------------------------------------------------- CMeshInstance

CMeshInstance::CMeshInstance(const CMeshInstance& other)
    : CEditorItem(other), m_fAnimOffset(other.m_fAnimOffset), m_nAnimIndex(other.m_nAnimIndex),
      m_nAnimCount(other.m_nAnimCount)
{
    // A static copy keeps what the base copy gives it, as its instance is shared anyway. An
    // animated copy loads its own, so that changing its animation does not change the source's;
    // ReadXml fills m_sMeshPath only in this mode.
    if (m_nAnimCount >= 1)
    {
        std::memcpy(m_sMeshPath, other.m_sMeshPath, sizeof(m_sMeshPath));
        LoadAnimated();
    }
}

std::unique_ptr<CEditorItem> CMeshInstance::Clone() const
{
    return std::unique_ptr<CEditorItem>(new CMeshInstance(*this));
}

void CMeshInstance::LoadAnimated()
{
    m_pMeshInstance = nullptr;
    if (LoadMesh(m_sMeshPath, -1, m_nAnimCount, true))
        GetItemMeshSource().PlayAnimation(m_pMeshInstance, m_nAnimIndex, -1.0f);
}

bool CMeshInstance::ReadXml(const tinyxml2::XMLElement* pElement)
{
    if (!pElement)
        return false;
    if (std::strcmp(pElement->Name(), "mesh") == 0)
    {
        // Attribute tells an absent count from a malformed one; only the latter is logged, and in
        // both cases m_nAnimCount keeps its value.
        if (pElement->Attribute("animCount") &&
            pElement->QueryIntAttribute("animCount", &m_nAnimCount) != tinyxml2::XML_SUCCESS)
            LogPrintf("Mesh item: \"animCount\" is not a number, ignored\n");
        const char* pFile = pElement->Attribute("file");
        if (!pFile)
            LogPrintf("Mesh item: no \"file\", no mesh\n");
        else if (m_nAnimCount <= 0)
        {
            if (MeshInstanceManager::Load(*this, pFile, -1, 0))
                if (const int32_t hCpu = GetItemMeshSource().GetCpuMesh(m_pMeshInstance); hCpu >= 0)
                    BuildZones(hCpu);
        }
        else
        {
            StringCopyBounded(m_sMeshPath, sizeof(m_sMeshPath), pFile);
            LoadAnimated();
        }
        // Read after the mesh load, because the manager's GiveEntry overwrites m_bCameraHoleTest
        // with the cached entry's value. Set earlier, the level's "hole" would be lost.
        bool bHole = m_bCameraHoleTest;
        if (pElement->QueryBoolAttribute("hole", &bHole) == tinyxml2::XML_SUCCESS)
            m_bCameraHoleTest = bHole;
        if (pFile)
            LoadLodFile(*this, pFile);
        return true;
    }
    if (std::strcmp(pElement->Name(), "info") == 0)
    {
        pElement->QueryIntAttribute("anim", &m_nAnimIndex);
        pElement->QueryFloatAttribute("animOffset", &m_fAnimOffset);
        // A static mesh is left out: its instance is shared with other items, which would all
        // change with it.
        if (m_nAnimCount >= 1 && m_pMeshInstance)
            GetItemMeshSource().PlayAnimation(m_pMeshInstance, m_nAnimIndex, m_fAnimOffset);
        const char* pSel = pElement->Attribute("sel");
        if (GetChildCount() > 0 && pSel)
        {
            // "sel" has one number per child, in child order: "2 -1 -2 " shows variant 2 of group
            // 0, rolls group 1 at random and hides group 2.
            const char* p = pSel;
            for (int32_t i = 0; i < GetChildCount(); ++i)
            {
                char* pEnd = nullptr;
                // strtol sets errno only on failure, so an old ERANGE would be mistaken for this
                // number's.
                errno = 0;
                const long v = std::strtol(p, &pEnd, 10);
                if (pEnd == p || errno == ERANGE)
                    break; // extra children keep their state
                // Moved on before the type check, so a child that is not a group still uses up its
                // number and the later ones stay aligned.
                p = pEnd;
                auto* pGroup = dynamic_cast<CItemsGroup*>(GetChild(i));
                if (!pGroup)
                    continue;
                if (v == -1)
                    pGroup->ChooseRandomVariant();
                else if (v == -2)
                    pGroup->m_nFlags |= kFlagHidden;
                else if (v >= 0 && v <= INT32_MAX)
                    pGroup->SelectVariant(static_cast<uint32_t>(v));
                pGroup->Activate(1);
            }
        }
        // Each group's variant reads the element written for it (the one naming the group by "id").
        for (const tinyxml2::XMLElement* e = pElement->FirstChildElement(); e; e = e->NextSiblingElement())
        {
            int32_t nId = -1;
            if (e->QueryIntAttribute("id", &nId) != tinyxml2::XML_SUCCESS)
                continue;
            auto* pGroup = dynamic_cast<CItemsGroup*>(GetChild(nId));
            if (CEditorItem* pVariant = pGroup ? pGroup->GetSelectedVariant() : nullptr)
                pVariant->ReadXml(e);
            else
                LogPrintf("Mesh item: info element for group %d, which is not there\n", nId);
        }
        return true;
    }
    return false;
}

bool CMeshInstance::WriteXml(tinyxml2::XMLDocument* pDocument, tinyxml2::XMLElement* pParent) const
{
    if (!pDocument || !pParent)
        return false;
    tinyxml2::XMLElement* pInfo = nullptr;
    if (GetChildCount() > 0)
    {
        pInfo = pParent->InsertNewChildElement("info");
        std::string sSel;
        for (int32_t i = 0; i < GetChildCount(); ++i)
        {
            const auto* pGroup = dynamic_cast<const CItemsGroup*>(GetChild(i));
            int32_t nValue = 0;
            if (!pGroup)
                nValue = GetChild(i)->m_nFlags != 0 ? -2 : 0;
            else if (pGroup->IsRandom())
                nValue = -1;
            else if (pGroup->m_nFlags != 0)
                nValue = -2;
            else
                nValue = static_cast<int32_t>(pGroup->GetSelected());
            sSel += std::to_string(nValue) + " ";
            const CEditorItem* pVariant = pGroup ? pGroup->GetSelectedVariant() : nullptr;
            // Only an element this variant has just added gets the "id"; without the comparison, a
            // variant that added none would relabel the element of an earlier child.
            const tinyxml2::XMLElement* pBefore = pInfo->LastChildElement();
            if (pVariant && pVariant->WriteXml(pDocument, pInfo) && pInfo->LastChildElement() != pBefore)
                pInfo->LastChildElement()->SetAttribute("id", i);
        }
        pInfo->SetAttribute("sel", sSel.c_str());
        if (m_nAnimCount <= 0)
            return true;
    }
    else if (m_nAnimCount <= 0)
        return false;
    else
        pInfo = pParent->InsertNewChildElement("info");
    pInfo->SetAttribute("anim", m_nAnimIndex);
    pInfo->SetAttribute("animOffset", m_fAnimOffset);
    return true;
}

void CMeshInstance::DrawInfo(float x, float* pY) const
{
    DrawItemInfoLine(x, pY, "Type : Mesh");
}

int32_t CMeshInstance::ListedAnimations() const
{
    const int32_t n = m_pMeshInstance ? GetItemMeshSource().GetAnimationCount(m_pMeshInstance) : 0;
    return n < kListedAnimations ? n : kListedAnimations;
}

void CMeshInstance::DrawOptions(float x0, float y0, float x1, float y1)
{
    if (m_nAnimCount < 1)
        return;
    const float w = x1 - x0, h = y1 - y0;
    // Row n is drawn at 0.05 + 0.1 * n of the height, the middle of the band that ClickOptionsAt
    // counts as row n; row 0 is the heading. Both must change together.
    DrawDebugText(x0 + 0.05f * w, y0 + 0.05f * h, kTextScale, kWhite, "Anim :");
    for (int32_t i = 0; i < ListedAnimations(); ++i)
        DrawDebugText(x0 + 0.15f * w, y0 + 0.05f * h + 0.1f * h * float(i + 1), kTextScale,
                      i == m_nAnimIndex ? kHighlight : kWhite, "%d", i);
    DrawDebugText(x0 + 0.55f * w, y0 + 0.05f * h, kTextScale, kWhite, "Start offset :");
    for (int32_t i = 0; i <= kOffsetSteps; ++i)
        DrawDebugText(x0 + 0.65f * w, y0 + 0.05f * h + 0.1f * h * float(i + 1), kTextScale,
                      std::fabs(m_fAnimOffset - float(i) / kOffsetSteps) < 1e-4f ? kHighlight : kWhite, "%d/%d", i,
                      kOffsetSteps);
}

void CMeshInstance::ClickOptions(float x0, float y0, float x1, float y1)
{
    const CMouseZozUre* pMouse = CMouseZozUre::Get(0);
    // The cursor is in 640 by 480 units, the panel in screen fractions.
    if (pMouse)
        ClickOptionsAt(x0, y0, x1, y1, pMouse->m_Cursor.m_fX / 640.0f, pMouse->m_Cursor.m_fY / 480.0f);
}

void CMeshInstance::ClickOptionsAt(float x0, float y0, float x1, float y1, float mx, float my)
{
    const float h = y1 - y0;
    if (m_nAnimCount < 1 || !(h > 0.0f))
        return;
    const float fRows = (my - y0) / (0.1f * h);
    // Written as a negation so that NaN fails too, and bounded above so the cast to int stays in
    // range. Below 1 lies the heading.
    if (!(fRows >= 1.0f && fRows < 100.0f))
        return;
    // With y0 = 0 and h = 1, a click at my = 0.35 gives 3.5, so r = 3 and entry 2.
    const auto r = static_cast<int32_t>(fRows);
    if (mx < x0 + 0.5f * (x1 - x0))
    {
        // Only a listed animation: a row past them is ignored.
        if (r - 1 >= ListedAnimations())
            return;
        m_nAnimIndex = r - 1;
        GetItemMeshSource().PlayAnimation(m_pMeshInstance, m_nAnimIndex, -1.0f);
    }
    else
    {
        // Steps run from 0 to kOffsetSteps inclusive: r = 5 gives 4/8 = 0.5, r = 9 gives 1.
        if (r - 1 > kOffsetSteps)
            return;
        m_fAnimOffset = float(r - 1) / kOffsetSteps;
        GetItemMeshSource().PlayAnimation(m_pMeshInstance, m_nAnimIndex, m_fAnimOffset);
    }
}

// ------------------------------------------------------------------------------------------ CRandomMesh

std::unique_ptr<CEditorItem> CRandomMesh::Clone() const
{
    return std::unique_ptr<CEditorItem>(new CRandomMesh(*this));
}

bool CRandomMesh::Place()
{
    // Tried once: m_bPlaced is set even when the load fails, and a copy inherits it, so neither
    // loads again. The return value tells a failure by the missing instance.
    if (!m_bPlaced)
    {
        LoadMesh(kPlaceholderMesh, -1, -1, true);
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        CEditorItem::SetRotation(identity);
        SetPosition(SVec3());
        m_bPlaced = true;
    }
    return m_pMeshInstance != nullptr;
}

void CRandomMesh::Update()
{
    // Before the base update, so the placeholder is already there on the first one.
    Place();
    CMeshInstance::Update();
}

// -------------------------------------------------------------------------------------------- CFxSource

CFxSource::CFxSource(const CFxSource& other)
    : CEditorItem(other), m_pEffect(other.m_pEffect ? other.m_pEffect->Clone() : nullptr)
{
}

std::unique_ptr<CEditorItem> CFxSource::Clone() const
{
    // The copy constructor clones the effect, so the two items never move or advance the same one.
    return std::unique_ptr<CEditorItem>(new CFxSource(*this));
}

bool CFxSource::ReadXml(const tinyxml2::XMLElement* pElement)
{
    const char* pId = pElement ? pElement->Attribute("id") : nullptr;
    if (!pId || std::strcmp(pId, "barrel_fire") != 0)
    {
        LogPrintf("Effect source: unknown effect \"%s\", nothing placed\n", pId ? pId : "");
        return false;
    }
    m_pEffect = GetLevelEffects().CreateEffect(pId);
    return m_pEffect != nullptr;
}

void CFxSource::Update()
{
    if (!m_pEffect || IsDrawingItemThumbnails())
        return;
    m_pEffect->SetPosition(GetWorldPosition());
    m_pEffect->Update(GetGameFrameTime());
}
