/*
 * Keeps the ground objects of a level in a table whose size is fixed when the manager is made. Add
 * checks the definition, asks FindPlacement for a slot and lets Fill overwrite whatever stood
 * there; later calls find the object again by its world id, and a slot is emptied by assigning a
 * default one. Update runs the countdown through Expire on the host or offline only. Slots stay in
 * place, but the object in a slot can change with an Add, Remove or Expire, so the world id is the
 * lasting handle.
 */
#include "game/entities/WorldItemManager.h"

#include "engine/foundation/debug/Log.h"
#include "engine/render/frame/RenderViews.h"
#include "game/entities/NetworkInstance.h"
#include "game/levels/ObjectList.h"
#include "platform/CallTrace.h"

#include <cmath>
#include <memory>
#include <string_view>

namespace
{
std::unique_ptr<CWorldItemManager> s_pManager; // main thread

// The objects a junk object may take the place of, tried in this order when the table is full.
constexpr const char* kJunkPriority[] = {"BOTTLE_EMPTY", "RACINE_02", "RACINE_01", "ARMOR_PART_SOLDIER_HELMET",
                                         "ARMOR_PART_JACKET"};
constexpr const char* kQuestPackage = "QUEST_PACKAGE";

const SObjectDefinition* Definition(int32_t nDefinition)
{
    return CObjectList::Get().GetAt(nDefinition);
}

const char* NameOf(int32_t nDefinition)
{
    const SObjectDefinition* p = Definition(nDefinition);
    return p ? p->m_sName.c_str() : "?";
}

// The rows of the rotation of a unit quaternion (x, y, z, w).
void QuaternionToRows(const float* q, float* m)
{
    // Laid out for row vectors: a quarter turn about y, (0, 0.7071, 0, 0.7071), gives the rows (0,
    // 0, -1), (0, 1, 0), (1, 0, 0), the same that Fill builds from a quarter-turn angle. Nothing
    // is normalised here, so a quaternion of another length would distort the object.
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    m[0] = 1 - 2 * (y * y + z * z), m[1] = 2 * (x * y + z * w), m[2] = 2 * (x * z - y * w);
    m[3] = 2 * (x * y - z * w), m[4] = 1 - 2 * (x * x + z * z), m[5] = 2 * (y * z + x * w);
    m[6] = 2 * (x * z + y * w), m[7] = 2 * (y * z - x * w), m[8] = 1 - 2 * (x * x + y * y);
}
} // namespace

// A capacity of zero or less falls back to kCapacity, so the table is not empty.
CWorldItemManager::CWorldItemManager(int32_t nCapacity) : m_aSlots(static_cast<size_t>(nCapacity > 0 ? nCapacity : kCapacity)) {}

CWorldItemManager* CWorldItemManager::Get()
{
    return s_pManager.get();
}

CWorldItemManager* CWorldItemManager::Create(int32_t nCapacity)
{
    TraceCall("CWorldItemManager::Create");
    // A manager that still stands is deleted by this assignment; pointers taken earlier from Get
    // or GetSlot are dead afterwards.
    s_pManager = std::make_unique<CWorldItemManager>(nCapacity);
    return s_pManager.get();
}

void CWorldItemManager::Destroy()
{
    if (s_pManager)
        TraceCall("CWorldItemManager::Destroy");
    s_pManager.reset();
}

void CWorldItemManager::Update(float fSeconds)
{
    TraceCall("CWorldItemManager::Update");
    ++m_nUpdates;
    // Were a peer to count down as well, its table would lose objects on its own, apart from the
    // host's events.
    if (!CNetworkInstance::IsHostPeerOrOffline())
        return;
    Expire(fSeconds, [](const float* pPoint) { return ViewTestSphere(pPoint, kViewRadius, 0) != 0; });
}

const SWorldItemSlot* CWorldItemManager::GetSlot(int32_t nSlot) const
{
    // The table does not grow, so the pointer holds as long as the manager does, yet it shows
    // whatever object the slot has by then.
    return nSlot >= 0 && nSlot < GetCapacity() ? &m_aSlots[static_cast<size_t>(nSlot)] : nullptr;
}

int32_t CWorldItemManager::FindSlotByWorldId(int32_t nWorldId) const
{
    // The free test is needed besides the id: an empty slot carries world id 0, which is also the
    // first id TakeWorldId hands out.
    for (int32_t i = 0; i < GetCapacity(); ++i)
        if (!m_aSlots[static_cast<size_t>(i)].IsFree() && m_aSlots[static_cast<size_t>(i)].nWorldId == nWorldId)
            return i;
    return -1;
}

int32_t CWorldItemManager::GetObjectCount() const
{
    int32_t n = 0;
    for (const SWorldItemSlot& slot : m_aSlots)
        n += slot.IsFree() ? 0 : 1;
    return n;
}

// Only chooses a slot and changes nothing; the object in a chosen slot is lost when Add goes on to
// Fill.
int32_t CWorldItemManager::FindPlacement(const SWorldItemEvent& event) const
{
    const int32_t nCapacity = GetCapacity();
    for (int32_t i = 0; i < nCapacity; ++i)
        if (m_aSlots[static_cast<size_t>(i)].IsFree())
            return i;

    // The oldest replaceable object, unless its kind or keep byte protects it (the first in slot order wins
    // a tie).
    int32_t nOldest = -1;
    for (int32_t i = 0; i < nCapacity; ++i)
    {
        const SWorldItemSlot& slot = m_aSlots[static_cast<size_t>(i)];
        const SObjectDefinition* pDefinition = Definition(slot.nDefinition);
        // A replaceable object whose definition is not found has no kind or keep byte to protect
        // it and stays a candidate.
        if (!slot.nReplaceable || (pDefinition && (IsKindInRange3To13(pDefinition->m_nKind) || pDefinition->m_nKeep)))
            continue;
        if (nOldest < 0 || slot.fCreationTime < m_aSlots[static_cast<size_t>(nOldest)].fCreationTime)
            nOldest = i;
    }
    if (nOldest >= 0)
    {
        const SWorldItemSlot& old = m_aSlots[static_cast<size_t>(nOldest)];
        LogPrintf("!Warning : WorldItemManager plein. World Item detruit pour creer nouveau : ancien item = %s, "
                  "position %f, %f, %f\n",
                  NameOf(old.nDefinition), static_cast<double>(old.aPosition[0]), static_cast<double>(old.aPosition[1]),
                  static_cast<double>(old.aPosition[2]));
        return nOldest;
    }

    const SObjectDefinition* pNew = Definition(event.nDefinition);
    // The priority list is the outer loop, so the name counts before the slot: with RACINE_02 in
    // slot 0 and BOTTLE_EMPTY in slot 100, slot 100 is taken. The replaceable and keep bytes are
    // not asked here.
    if (pNew && pNew->m_nJunk)
        for (const char* pName : kJunkPriority)
            for (int32_t i = 0; i < nCapacity; ++i)
                if (pName == std::string_view(NameOf(m_aSlots[static_cast<size_t>(i)].nDefinition)))
                    return i;
    // A quest package takes the last slot that does not hold known junk, whatever its replaceable
    // and keep bytes say.
    if (pNew && pNew->m_sName == kQuestPackage)
        for (int32_t i = nCapacity - 1; i >= 0; --i)
        {
            const SObjectDefinition* pDefinition = Definition(m_aSlots[static_cast<size_t>(i)].nDefinition);
            if (!pDefinition || !pDefinition->m_nJunk)
                return i;
        }
    return -1;
}

void CWorldItemManager::Fill(SWorldItemSlot& slot, const SWorldItemEvent& event, float fClock, float fAngle)
{
    // Starting from a default slot leaves nothing of the old object behind. The lifetime stays at
    // kFreeLifetime until UpdateObject sets one; floats near 1e9 lie 64 apart, so subtracting a
    // frame time does not move it and the object does not expire.
    slot = SWorldItemSlot{};
    slot.nDefinition = event.nDefinition;
    slot.nWorldId = event.nWorldId;
    slot.nCount = event.nCount;
    slot.nValue = event.nValue;
    // A count of 3 gives 2.001 and a count of 1 gives 0.001.
    slot.fCountdown = static_cast<float>(event.nCount) - 0.999f;
    slot.fCreationTime = fClock;
    slot.nShown = event.nShown;
    slot.nPartyOnly = event.nPartyOnly;
    slot.nThirdFlag = event.nThirdFlag;
    slot.nReplaceable = event.nReplaceable;
    slot.nFifthFlag = event.nFifthFlag;
    slot.nEffect = event.nEffect;
    for (int i = 0; i < 3; ++i)
        slot.aPosition[i] = event.aPosition[i];
    if (event.nCustomTransform)
    {
        // The sender's display point is taken as it is: neither kDisplayRaise nor fAngle applies
        // on this path.
        QuaternionToRows(event.aOrientation, slot.aOrientation);
        for (int i = 0; i < 3; ++i)
            slot.aDisplayPosition[i] = event.aDisplayPosition[i];
        return;
    }
    slot.aDisplayPosition[0] = event.aPosition[0];
    slot.aDisplayPosition[1] = event.aPosition[1] + kDisplayRaise;
    slot.aDisplayPosition[2] = event.aPosition[2];
    // Turned about the vertical axis.
    const float c = std::cos(fAngle), s = std::sin(fAngle);
    const float aRows[9] = {c, 0, -s, 0, 1, 0, s, 0, c};
    for (int i = 0; i < 9; ++i)
        slot.aOrientation[i] = aRows[i];
}

int32_t CWorldItemManager::Add(const SWorldItemEvent& event, float fClock, float fAngle)
{
    // Tested before the placement, so that an unknown definition cannot cost an older object its
    // slot.
    if (!Definition(event.nDefinition))
    {
        LogPrintf("WorldItemManager : object definition %d unknown, ground object refused\n", event.nDefinition);
        return -1;
    }
    const int32_t nSlot = FindPlacement(event);
    if (nSlot < 0)
    {
        MessageBoxPrintf("Trop d'objets inser\xEF\xBF\xBDs dans le monde. Impossible d'ajouter un objet au sol. Il sera "
                         "detruit : %s",
                         NameOf(event.nDefinition));
        return -1;
    }
    Fill(m_aSlots[static_cast<size_t>(nSlot)], event, fClock, fAngle);
    return nSlot;
}

bool CWorldItemManager::Remove(int32_t nWorldId)
{
    const int32_t nSlot = FindSlotByWorldId(nWorldId);
    if (nSlot < 0)
        return false;
    m_aSlots[static_cast<size_t>(nSlot)] = SWorldItemSlot{};
    return true;
}

bool CWorldItemManager::UpdateObject(int32_t nWorldId, uint8_t nShown, float fLifetime)
{
    const int32_t nSlot = FindSlotByWorldId(nWorldId);
    if (nSlot < 0)
        return false;
    m_aSlots[static_cast<size_t>(nSlot)].nShown = nShown;
    m_aSlots[static_cast<size_t>(nSlot)].fLifetime = fLifetime;
    return true;
}

int32_t CWorldItemManager::FindTakeable(int32_t nWorldId) const
{
    for (int32_t i = 0; i < GetCapacity(); ++i)
    {
        const SWorldItemSlot& slot = m_aSlots[static_cast<size_t>(i)];
        // A slot with a count of 0 is passed over, so a later slot with the same id can still
        // answer, where FindSlotByWorldId would stop at the first.
        if (!slot.IsFree() && slot.nWorldId == nWorldId && slot.nCount >= 1)
            return i;
    }
    return -1;
}

std::vector<int32_t> CWorldItemManager::Expire(float fSeconds, const std::function<bool(const float* pPoint)>& pfnInView)
{
    std::vector<int32_t> removed;
    for (SWorldItemSlot& slot : m_aSlots)
    {
        if (slot.IsFree())
            continue;
        // With a lifetime of 0.5 and steps of 0.2 the values are 0.3, 0.1 and -0.1, so the object
        // expires on the third call.
        slot.fLifetime -= fSeconds;
        if (slot.fLifetime > 0.0f)
            continue;
        // The tests run from left to right, so pfnInView is called only for a shown object with a
        // count of at least 1. An expired object in view stays with its lifetime at or below zero
        // and is tested again on the next call.
        if (slot.nCount < 1 || !slot.nShown || !pfnInView || !pfnInView(slot.aDisplayPosition))
        {
            // The id must be read before the slot is reset, which sets it back to 0.
            removed.push_back(slot.nWorldId);
            slot = SWorldItemSlot{};
        }
    }
    return removed;
}
