// Gameplay surfaces and triggers, with the process-wide table of active triggers.
#include "game/levels/items/LevelItems.h"

#include "engine/foundation/debug/Log.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "game/levels/instances/MeshInstanceManager.h"
#include "game/entities/entity/ObjectList.h"

#include <tinyxml2.h>

namespace
{
// Slots 0 to s_nActiveTriggers - 1 hold the active triggers without gaps, each at most once, and
// the slots above are null. The pointers do not own their triggers, so a trigger has to leave the
// table before it is destroyed.
CGameplayTrigger* s_apActiveTriggers[CGameplayTrigger::kMaxActive] = {}; // main thread
int32_t s_nActiveTriggers = 0;
constexpr float kTriggerExtentScale = 100.0f; // a trigger node's half extents are read x 100

// Compares addresses, not ids, over the used slots only; -1 when the trigger is not in the table.
int32_t FindActive(const CGameplayTrigger* pTrigger)
{
    for (int32_t i = 0; i < s_nActiveTriggers; ++i)
        if (s_apActiveTriggers[i] == pTrigger)
            return i;
    return -1;
}

// Does nothing for a trigger that is not in the table, so the destructor and Deactivate call it
// without checking first.
void LeaveActive(const CGameplayTrigger* pTrigger)
{
    const int32_t i = FindActive(pTrigger);
    if (i < 0)
        return;
    // The last entry fills the hole, which keeps the table gapless but changes its order: removing
    // A from A, B, C leaves C, B. When the last entry itself is removed, it is copied onto its own
    // slot and then nulled below.
    s_apActiveTriggers[i] = s_apActiveTriggers[--s_nActiveTriggers];
    s_apActiveTriggers[s_nActiveTriggers] = nullptr;
}

// "file" and the parent element's "id" of a surface or trigger element, the id taken as the item's gameplay
// name. False, logged, without either.
bool ReadMeshAndName(CEditorItem& item, const tinyxml2::XMLElement* pElement, std::string* pMeshFile,
                     const char* pKind)
{
    const char* pFile = pElement ? pElement->Attribute("file") : nullptr;
    if (!pFile)
    {
        LogPrintf("%s without file, left unread\n", pKind);
        return false;
    }
    *pMeshFile = pFile;
    // ToElement gives null when the parent is the document itself, so a root element counts as
    // having no id.
    const tinyxml2::XMLElement* pParent = pElement->Parent() ? pElement->Parent()->ToElement() : nullptr;
    const char* pId = pParent ? pParent->Attribute("id") : nullptr;
    if (!pId)
    {
        LogPrintf("%s %s without id, left unread\n", pKind, pFile);
        return false;
    }
    return item.SetGameplayName(pId);
}
} // namespace

CGameplaySurface::CGameplaySurface()
{
    // An outline of an area, never drawn nor moved in play; its mesh's collision nodes, if it has any, go
    // into the level's collision as any item's.
    m_nCategory = 2;
}

CGameplaySurface::CGameplaySurface(const CGameplaySurface& other) : CEditorItem(other), m_sMeshFile(other.m_sMeshFile)
{
    // The spawn settings keep their defaults.
}

// Goes through the copy constructor, so the clone has the mesh file name but default spawn
// settings.
std::unique_ptr<CEditorItem> CGameplaySurface::Clone() const
{
    return std::unique_ptr<CEditorItem>(new CGameplaySurface(*this));
}

// The mesh is loaded before the id is looked up, so an element without an id fails only after its
// mesh has loaded.
bool CGameplaySurface::ReadXml(const tinyxml2::XMLElement* pElement)
{
    const char* pFile = pElement ? pElement->Attribute("file") : nullptr;
    if (!pFile)
    {
        LogPrintf("Gameplay surface without file, left unread\n");
        return false;
    }
    const int32_t nAnim = pElement->IntAttribute("anim", 0);
    if (!MeshInstanceManager::Load(*this, pFile, -1, nAnim))
    {
        LogPrintf("Gameplay surface %s: its mesh does not load, left unread\n", pFile);
        return false;
    }
    return ReadMeshAndName(*this, pElement, &m_sMeshFile, "Gameplay surface");
}

void CGameplaySurface::Update()
{
    // Its mesh is placed only while the editor shows the items.
    if (IsItemDebugDisplayOn())
        CEditorItem::Update();
}

// Kind 1 adds the resource and stack lines, kind 2 the enemy count; any other kind shows just the
// first two lines.
void CGameplaySurface::DrawInfo(float x, float* pY) const
{
    DrawItemInfoLine(x, pY, "Type : Spawn ( %d )", m_nSpawnKind);
    DrawItemInfoLine(x, pY, "ID : %s", GetName() ? GetName() : "");
    if (m_nSpawnKind == 1)
    {
        const SObjectDefinition* pResource = m_nResource >= 0 ? CObjectList::Get().GetAt(m_nResource) : nullptr;
        DrawItemInfoLine(x, pY, "Resources : %s", pResource ? pResource->m_sName.c_str() : "None");
        DrawItemInfoLine(x, pY, "Stack : %d", m_nStack);
    }
    else if (m_nSpawnKind == 2)
        DrawItemInfoLine(x, pY, "Enemies Count : %d", m_nEnemyCount);
}

CGameplayTrigger::CGameplayTrigger()
{
    m_nCategory = 2;
}

// The copy takes both volumes but not the place in the active table, which goes by address: it has
// to be activated itself.
CGameplayTrigger::CGameplayTrigger(const CGameplayTrigger& other)
    : CEditorItem(other), m_sMeshFile(other.m_sMeshFile), m_LocalVolume(other.m_LocalVolume), m_Volume(other.m_Volume)
{
}

// The table keeps a raw pointer; left there, the next point query would read a destroyed trigger.
CGameplayTrigger::~CGameplayTrigger()
{
    LeaveActive(this);
}

std::unique_ptr<CEditorItem> CGameplayTrigger::Clone() const
{
    return std::unique_ptr<CEditorItem>(new CGameplayTrigger(*this));
}

// The order matters: the volume is read from the nodes of the mesh instance, so the mesh has to
// load first.
bool CGameplayTrigger::ReadXml(const tinyxml2::XMLElement* pElement)
{
    const char* pFile = pElement ? pElement->Attribute("file") : nullptr;
    if (!pFile)
    {
        LogPrintf("Trigger without file, left unread\n");
        return false;
    }
    if (!MeshInstanceManager::Load(*this, pFile, -1, pElement->IntAttribute("anim", 0)))
    {
        LogPrintf("Trigger %s: its mesh does not load, left unread\n", pFile);
        return false;
    }
    if (!ReadMeshAndName(*this, pElement, &m_sMeshFile, "Trigger"))
        return false;
    // The volume: the mesh's trigger node (the last one when there are several).
    const int32_t hCpuMesh = GetItemMeshSource().GetCpuMesh(m_pMeshInstance);
    // A negative mesh handle counts as no nodes, so the loop is skipped and the read fails below.
    const int32_t nNodes = hCpuMesh >= 0 ? static_cast<int32_t>(CpuMeshGetNodeCount(hCpuMesh)) : 0;
    for (int32_t n = 0; n < nNodes; ++n)
        if (CpuMeshGetNodeFlags(hCpuMesh, n) & e_CpuNodeTrigger)
            m_LocalVolume = CpuNodeBox(hCpuMesh, n, kTriggerExtentScale);
    if (nNodes == 0)
        LogPrintf("Trigger %s (%s): its mesh has no nodes, no volume\n", GetName() ? GetName() : "", pFile);
    return nNodes > 0;
}

// Only the item's own update depends on the displays; the volume is placed by Activate and
// UpdateConditions, so point queries work with both displays off.
void CGameplayTrigger::Update()
{
    if (IsTriggerDisplayOn() || IsItemDebugDisplayOn())
        CEditorItem::Update();
}

void CGameplayTrigger::DrawInfo(float x, float* pY) const
{
    DrawItemInfoLine(x, pY, "Type : Trigger.");
    DrawItemInfoLine(x, pY, "ID : %s", GetName() ? GetName() : "");
}

// Works as a toggle: activating a trigger that is already in the table takes it out and stops
// there, without the base activation. A hidden trigger ignores the call and keeps its present
// state.
void CGameplayTrigger::Activate(int32_t nArg)
{
    if (IsHidden())
        return;
    if (FindActive(this) >= 0)
    {
        LeaveActive(this);
        return;
    }
    // With a full table the trigger is still activated and placed below, but the point queries do
    // not see it.
    if (s_nActiveTriggers < kMaxActive)
        s_apActiveTriggers[s_nActiveTriggers++] = this;
    else
        LogPrintf("Trigger %s: %d triggers are active, it is not registered\n", GetName() ? GetName() : "(no name)",
                  kMaxActive);
    CEditorItem::Activate(nArg);
    PlaceVolume();
}

void CGameplayTrigger::Deactivate(int32_t nPositionInParent)
{
    LeaveActive(this);
    CEditorItem::Deactivate(nPositionInParent);
}

void CGameplayTrigger::UpdateConditions(int32_t)
{
    PlaceVolume();
}

// Starts from the local volume each time and never changes it, so repeated placing does not add
// up.
void CGameplayTrigger::PlaceVolume()
{
    m_Volume = PlaceInWorld(m_LocalVolume);
}

// With overlapping volumes the first in table order answers, and that order can change when a
// trigger leaves. Hidden triggers stay in the table but are passed over; 0 means no trigger holds
// the point.
int32_t FindTriggerAt(const SVec3& vPoint)
{
    for (int32_t i = 0; i < s_nActiveTriggers; ++i)
        if (!s_apActiveTriggers[i]->IsHidden() && s_apActiveTriggers[i]->GetVolume().Contains(vPoint))
            return s_apActiveTriggers[i]->GetId();
    return 0;
}

// Goes on past a trigger that has the id but does not hold the point, so several triggers sharing
// an id act as one area. Unlike FindTriggerAt, an overlapping trigger with another id cannot mask
// the answer.
bool IsInTrigger(const SVec3& vPoint, int32_t nId)
{
    for (int32_t i = 0; i < s_nActiveTriggers; ++i)
        if (s_apActiveTriggers[i]->GetId() == nId && !s_apActiveTriggers[i]->IsHidden() &&
            s_apActiveTriggers[i]->GetVolume().Contains(vPoint))
            return true;
    return false;
}

// Hidden triggers still in the table are counted too.
int32_t GetActiveTriggerCount()
{
    return s_nActiveTriggers;
}

// Only forgets the pointers: the triggers are neither deactivated nor destroyed, and their later
// Deactivate or destructor simply finds nothing to remove.
void ClearTriggers()
{
    for (int32_t i = 0; i < s_nActiveTriggers; ++i)
        s_apActiveTriggers[i] = nullptr;
    s_nActiveTriggers = 0;
}
