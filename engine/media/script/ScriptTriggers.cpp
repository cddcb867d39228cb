// Trigger volumes and collisions: the entry pool, the message handlers and the end-of-tick clean-up.
#include "engine/media/script/ScriptTriggers.h"

#include "engine/foundation/debug/Log.h"
#include "engine/media/script/ScriptMachine_local.h"

#include <algorithm>

namespace
{
// Applies script messages to trigger volumes and collisions and keeps for each a list of the
// instances on it. ScriptApplyMessage picks the handler, which sets flag bits, adds or marks an
// entry and records the index as changed; the first record in a tick wakes the dependents. Leaving
// and releasing just mark an entry, and ScriptTriggersEndOfTick later unlinks the marked ones and
// clears the short-lived bits. The lists share one fixed pool, so ScriptResetEntryPool must have
// built the free list before the first message arrives.
SScriptMachine& M = g_ScriptMachine;

// Looks up the volume by the masked index; one beyond the program's table is reported and gives
// null, which the caller must test.
SScriptVolume* VolumeOf(uint32_t n)
{
    n &= kScriptIndexMask;
    if (n >= M.m_Program.m_nVolumeCount)
    {
        ScriptRefuse("message for trigger volume %u, the program has %u", n, M.m_Program.m_nVolumeCount);
        return nullptr;
    }
    return &M.m_Program.m_pVolumes[n];
}

SScriptCollision* CollisionOf(uint32_t n)
{
    n &= kScriptIndexMask;
    if (n >= M.m_Program.m_nCollisionCount)
    {
        ScriptRefuse("message for trigger collision %u, the program has %u", n, M.m_Program.m_nCollisionCount);
        return nullptr;
    }
    return &M.m_Program.m_pCollisions[n];
}

// Adds a new entry at the head of the list; false (logged) when the pool is empty.
template <typename T>
bool AddEntry(T* p, uint32_t nInstance, uint32_t nState)
{
    // No search for an existing entry: an instance that enters twice has two entries, the newer
    // one in front.
    SScriptEntry* e = ScriptTakeEntry();
    if (!e)
        return false;
    e->m_nInstance = nInstance;
    e->m_nState = nState;
    e->m_pNext = p->m_pEntries;
    p->m_pEntries = e;
    ++p->m_nEntryCount;
    return true;
}

// Sets the bits in the first entry of the instance; false when it has none.
bool MarkEntry(SScriptEntry* p, uint32_t nInstance, uint32_t nBits)
{
    // New entries go in at the head, so the first match is the newest. After two enters and one
    // leave of the same instance, the newer entry is marked as left and the older one still counts
    // as inside. The step limit ends the walk after as many entries as the pool has.
    for (uint32_t n = 0; p && n < kScriptEntryPool; p = p->m_pNext, ++n)
        if (p->m_nInstance == nInstance)
        {
            p->m_nState |= nBits;
            return true;
        }
    return false;
}

// Reports a message whose instance has no entry. The callers carry on afterwards, so the flags
// they set stay and the change is still recorded.
void Missing(const char* pText, uint32_t nInstance)
{
    MessageBoxPrintf(pText, nInstance);
    LogPrintf("Script: message for instance %u without its first message", nInstance);
}

// Handles the six volume messages. Flags describe the volume as a whole, entry bits a single
// instance. Cases that break out of the switch reach the record at the end; an unknown kind or a
// full pool returns before it and leaves the volume unchanged.
void ApplyVolume(uint32_t nKind, uint32_t nVolume, uint32_t nInstance)
{
    const uint32_t nIndex = nVolume & kScriptIndexMask;
    SScriptVolume* v = VolumeOf(nIndex);
    if (!v)
        return;
    nInstance &= kScriptIndexMask;
    switch (nKind)
    {
    case e_ScriptVolumeEnter:
    case e_ScriptPersoEnter:
    {
        const bool bPlayer = nKind == e_ScriptPersoEnter;
        // Read before AddEntry raises the count. An entry marked as left still counts until the
        // end of the tick, so a leave and an enter within one tick do not set
        // e_VolumeBecameOccupied.
        const bool bWasEmpty = v->m_nEntryCount == 0;
        if (!AddEntry(v, nInstance, e_EntryEntered | e_EntryIn | (bPlayer ? uint32_t(e_EntryPlayer) : 0u)))
            return;
        v->m_nFlags |= e_VolumeSomeoneEntered | e_VolumeHadOccupant;
        if (bPlayer)
            v->m_nFlags |= e_VolumePlayerEntered | e_VolumePlayerIn;
        if (bWasEmpty)
            v->m_nFlags |= e_VolumeBecameOccupied;
        v->m_nChangeStamp = M.m_nTick;
        break;
    }
    case e_ScriptVolumeIn:
        v->m_nFlags |= e_VolumeHadOccupant;
        v->m_nChangeStamp = M.m_nTick;
        if (!MarkEntry(v->m_pEntries, nInstance, e_EntryIn))
            Missing("world_volume::MessageIn sans Enter prealable\n", nInstance);
        break;
    // The entry stays in the list, marked, so that code running in this tick can still find it.
    // Unlike entering and staying, leaving does not move the change stamp.
    case e_ScriptVolumeLeave:
        v->m_nFlags |= e_VolumeSomeoneLeft;
        if (!MarkEntry(v->m_pEntries, nInstance, e_EntryLeft))
            Missing("world_volume::MessageLeave sans Enter prealable\n", nInstance);
        break;
    // Touches the volume's flags and stamp but no entry, so it needs no earlier enter message.
    case e_ScriptPersoIn:
        v->m_nFlags |= e_VolumeHadOccupant | e_VolumePlayerIn;
        v->m_nChangeStamp = M.m_nTick;
        break;
    case e_ScriptPersoLeave:
        // e_VolumePlayerIn is dropped at once, because the end-of-tick clean-up does not clear it.
        v->m_nFlags = uint16_t((v->m_nFlags & ~e_VolumePlayerIn) | e_VolumeSomeoneLeft | e_VolumePlayerLeft);
        if (!MarkEntry(v->m_pEntries, nInstance, e_EntryLeft))
            Missing("world_volume::MessagePersoLeave sans Enter prealable\n", nInstance);
        break;
    default:
        return;
    }
    ScriptRecordVolumeChanged(nIndex);
}

// Follows the scheme of ApplyVolume with press, in and unpress. Collisions have no change stamp,
// and the player shows in the collision's flags but not in the entry's state.
void ApplyCollision(uint32_t nKind, uint32_t nCollision, uint32_t nInstance)
{
    const uint32_t nIndex = nCollision & kScriptIndexMask;
    SScriptCollision* c = CollisionOf(nIndex);
    if (!c)
        return;
    nInstance &= kScriptIndexMask;
    switch (nKind)
    {
    case e_ScriptCollisionPress:
    case e_ScriptPersoPress:
    {
        // Taken before the new entry is counted, as for volumes.
        const bool bWasEmpty = c->m_nEntryCount == 0;
        if (!AddEntry(c, nInstance, e_CollisionOn | e_CollisionPressed))
            return;
        c->m_nFlags |= e_CollisionOn | e_CollisionPressed;
        if (nKind == e_ScriptPersoPress)
            c->m_nFlags |= e_CollisionPlayerOn | e_CollisionPlayerPressed;
        if (bWasEmpty)
            c->m_nFlags |= e_CollisionBecamePressed;
        break;
    }
    case e_ScriptCollisionIn:
        c->m_nFlags |= e_CollisionOn;
        if (!MarkEntry(c->m_pEntries, nInstance, e_CollisionOn))
            Missing("world_collision::MessageIn sans Press prealable\n", nInstance);
        break;
    case e_ScriptCollisionUnpress:
        c->m_nFlags |= e_CollisionReleased;
        if (!MarkEntry(c->m_pEntries, nInstance, e_CollisionReleased))
            Missing("world_collision::UnPress sans Press prealable\n", nInstance);
        break;
    case e_ScriptPersoCollisionIn:
        c->m_nFlags |= e_CollisionOn | e_CollisionPlayerOn;
        break;
    case e_ScriptPersoUnpress:
        c->m_nFlags |= e_CollisionReleased | e_CollisionPlayerReleased;
        if (!MarkEntry(c->m_pEntries, nInstance, e_CollisionReleased))
            Missing("world_collision::MessagePersoUnpress sans Press prealable\n", nInstance);
        break;
    default:
        return;
    }
    ScriptRecordCollisionChanged(nIndex);
}

// Removes and frees the entries with any of the bits; returns how many.
uint32_t RemoveEntries(SScriptEntry** ppHead, uint32_t nBits)
{
    uint32_t nRemoved = 0;
    uint32_t n = 0;
    // pp points at the link that leads to the current entry, so the head needs no special case.
    // After a removal that link already names the next entry and pp stays put. With A and C
    // marked, the list A, B, C becomes B and the result is 2.
    for (SScriptEntry** pp = ppHead; *pp && n < kScriptEntryPool; ++n)
    {
        SScriptEntry* e = *pp;
        if (e->m_nState & nBits)
        {
            *pp = e->m_pNext;
            // Must follow the unlinking, because freeing overwrites the entry's m_pNext.
            ScriptFreeEntry(e);
            ++nRemoved;
        }
        else
            pp = &e->m_pNext;
    }
    return nRemoved;
}
} // namespace

// Relies on the order of the enum: kinds 0 to 3 carry three values, 4 to 16 two, and the
// end-of-tick kind none.
int ScriptPayloadSize(uint32_t nKind)
{
    if (nKind <= e_ScriptVolumeLeave)
        return 3;
    if (nKind <= e_ScriptTestObjectBits)
        return 2;
    return 0;
}

// The payload must hold at least the values its kind reads. The plain volume kinds skip p[0] and
// take volume and instance from p[1] and p[2]; the player and collision kinds take theirs from
// p[0] and p[1].
void ScriptApplyMessage(uint32_t nKind, const int32_t* p)
{
    switch (nKind)
    {
    case e_ScriptSetVariable:
        ScriptSetVariable(uint32_t(p[0]), p[1]);
        break;
    case e_ScriptVolumeEnter:
    case e_ScriptVolumeIn:
    case e_ScriptVolumeLeave:
        ApplyVolume(nKind, uint32_t(p[1]), uint32_t(p[2]));
        break;
    case e_ScriptPersoEnter:
    case e_ScriptPersoIn:
    case e_ScriptPersoLeave:
        ApplyVolume(nKind, uint32_t(p[0]), uint32_t(p[1]));
        break;
    case e_ScriptCollisionPress:
    case e_ScriptCollisionIn:
    case e_ScriptCollisionUnpress:
    case e_ScriptPersoPress:
    case e_ScriptPersoCollisionIn:
    case e_ScriptPersoUnpress:
        ApplyCollision(nKind, uint32_t(p[0]), uint32_t(p[1]));
        break;
    case e_ScriptClearObjectState:
        ScriptClearObjectState(uint32_t(p[0]));
        break;
    case e_ScriptSetObjectBits:
        ScriptSetObjectBits(uint32_t(p[0]), uint32_t(p[1]));
        break;
    case e_ScriptClearObjectBits:
        ScriptClearObjectBits(uint32_t(p[0]), uint32_t(p[1]));
        break;
    case e_ScriptTestObjectBits:
        (void)ScriptTestObjectBits(uint32_t(p[0]), uint32_t(p[1]));
        break;
    default:
        break;
    }
}

// An entry marked as left no longer counts, even before the end of the tick removes it. An index
// beyond the table gives false without a log line.
bool ScriptVolumeContains(uint32_t nVolume, uint32_t nInstance)
{
    nVolume &= kScriptIndexMask;
    if (nVolume >= M.m_Program.m_nVolumeCount)
        return false;
    nInstance &= kScriptIndexMask;
    uint32_t n = 0;
    for (const SScriptEntry* e = M.m_Program.m_pVolumes[nVolume].m_pEntries; e && n < kScriptEntryPool;
         e = e->m_pNext, ++n)
        if (e->m_nInstance == nInstance && !(e->m_nState & e_EntryLeft))
            return true;
    return false;
}

uint32_t ScriptGetFreeEntryCount()
{
    return M.m_nFreeEntries;
}

// ---- machine side ----

void ScriptResetEntryPool()
{
    // Linked from the last entry down, so the first one handed out is entry 0.
    M.m_pFreeEntries = nullptr;
    for (uint32_t i = kScriptEntryPool; i-- > 0;)
    {
        M.m_aEntryPool[i].m_nInstance = ~0u;
        M.m_aEntryPool[i].m_nState = ~0u;
        M.m_aEntryPool[i].m_pNext = M.m_pFreeEntries;
        M.m_pFreeEntries = &M.m_aEntryPool[i];
    }
    M.m_nFreeEntries = kScriptEntryPool;
    // The lists must be dropped along with the refill, or they would still point at entries that
    // are now free. Flags and stamps are left alone.
    for (uint32_t i = 0; i < M.m_Program.m_nVolumeCount; ++i)
    {
        M.m_Program.m_pVolumes[i].m_pEntries = nullptr;
        M.m_Program.m_pVolumes[i].m_nEntryCount = 0;
    }
    for (uint32_t i = 0; i < M.m_Program.m_nCollisionCount; ++i)
    {
        M.m_Program.m_pCollisions[i].m_pEntries = nullptr;
        M.m_Program.m_pCollisions[i].m_nEntryCount = 0;
    }
}

// Hands out an unlinked entry whose instance and state are still ~0; the caller fills in both.
// Returns null when the pool is used up.
SScriptEntry* ScriptTakeEntry()
{
    SScriptEntry* e = M.m_pFreeEntries;
    if (!e)
    {
        ScriptRefuse("all %u trigger entries are in use; the new entry is refused", kScriptEntryPool);
        return nullptr;
    }
    M.m_pFreeEntries = e->m_pNext;
    --M.m_nFreeEntries;
    e->m_pNext = nullptr;
    return e;
}

// The entry must already be out of its list, since its link is reused for the free list.
void ScriptFreeEntry(SScriptEntry* e)
{
    e->m_nInstance = ~0u;
    e->m_nState = ~0u;
    e->m_pNext = M.m_pFreeEntries;
    M.m_pFreeEntries = e;
    ++M.m_nFreeEntries;
}

// Sizes the change ticks to the loaded program and reserves one place per volume and collision in
// the changed lists.
void ScriptTriggersResize()
{
    M.m_VolumeChangeTick.assign(M.m_Program.m_nVolumeCount, 0);
    M.m_CollisionChangeTick.assign(M.m_Program.m_nCollisionCount, 0);
    M.m_ChangedVolumes.clear();
    M.m_ChangedVolumes.reserve(M.m_Program.m_nVolumeCount);
    M.m_ChangedCollisions.clear();
    M.m_ChangedCollisions.reserve(M.m_Program.m_nCollisionCount);
}

// Clears the change records, resizing first when the tables no longer match the program.
// ParseImage relies on this before it writes the ticks by index.
void ScriptTriggersResetWork()
{
    if (M.m_VolumeChangeTick.size() != M.m_Program.m_nVolumeCount ||
        M.m_CollisionChangeTick.size() != M.m_Program.m_nCollisionCount)
        ScriptTriggersResize();
    std::fill(M.m_VolumeChangeTick.begin(), M.m_VolumeChangeTick.end(), 0u);
    std::fill(M.m_CollisionChangeTick.begin(), M.m_CollisionChangeTick.end(), 0u);
    M.m_ChangedVolumes.clear();
    M.m_ChangedCollisions.clear();
}

// Lets an index through once per tick, by comparing its last change tick with the current one.
// Several messages to a volume in one tick thus give one list entry and one wake of its
// dependents.
void ScriptRecordVolumeChanged(uint32_t n)
{
    if (n >= M.m_VolumeChangeTick.size() || M.m_VolumeChangeTick[n] == M.m_nTick)
        return;
    M.m_VolumeChangeTick[n] = M.m_nTick;
    M.m_ChangedVolumes.push_back(n);
    const SScriptVolume& v = M.m_Program.m_pVolumes[n];
    ScriptWakeDependents(v.m_nDependentCount, v.m_pDependents);
}

void ScriptRecordCollisionChanged(uint32_t n)
{
    if (n >= M.m_CollisionChangeTick.size() || M.m_CollisionChangeTick[n] == M.m_nTick)
        return;
    M.m_CollisionChangeTick[n] = M.m_nTick;
    M.m_ChangedCollisions.push_back(n);
    const SScriptCollision& c = M.m_Program.m_pCollisions[n];
    ScriptWakeDependents(c.m_nDependentCount, c.m_pDependents);
}

// e_VolumeHadOccupant and e_VolumePlayerIn outlive the end of a tick, so a volume can be recorded
// here without a new message.
void ScriptRecordOccupiedVolumes()
{
    const uint32_t n = std::min<uint32_t>(M.m_Program.m_nVolumeCount, uint32_t(M.m_VolumeChangeTick.size()));
    for (uint32_t i = 0; i < n; ++i)
        if (M.m_Program.m_pVolumes[i].m_nFlags & (e_VolumeHadOccupant | e_VolumePlayerIn))
            ScriptRecordVolumeChanged(i);
}

// Cleans up the volumes and collisions recorded as changed, then empties both lists for the next
// tick. One that was not recorded keeps its bits and marked entries.
void ScriptTriggersEndOfTick()
{
    // Leaves out e_VolumeHadOccupant and e_VolumePlayerIn. A player entering an empty volume sets
    // the flags to 0x76; after clearing 0x5B, 0x24 remains, which is those two bits.
    constexpr uint32_t kVolumeClear = e_VolumeSomeoneLeft | e_VolumeSomeoneEntered | e_VolumePlayerLeft |
                                      e_VolumePlayerEntered | e_VolumeBecameOccupied;
    for (uint32_t nIndex : M.m_ChangedVolumes)
    {
        SScriptVolume& v = M.m_Program.m_pVolumes[nIndex];
        const uint32_t nRemoved = RemoveEntries(&v.m_pEntries, e_EntryLeft | (1u << 3));
        // Stops at 0, since an unsigned 16-bit count would otherwise wrap to a large number.
        v.m_nEntryCount = uint16_t(v.m_nEntryCount > nRemoved ? v.m_nEntryCount - nRemoved : 0);
        v.m_nFlags = uint16_t(v.m_nFlags & ~kVolumeClear);
        uint32_t n = 0;
        // The same mask serves the entries that stay: a player's 0x26 becomes 0x24, so e_EntryIn
        // and e_EntryPlayer remain.
        for (SScriptEntry* e = v.m_pEntries; e && n < kScriptEntryPool; e = e->m_pNext, ++n)
            e->m_nState &= ~kVolumeClear;
    }
    for (uint32_t nIndex : M.m_ChangedCollisions)
    {
        SScriptCollision& c = M.m_Program.m_pCollisions[nIndex];
        const uint32_t nRemoved = RemoveEntries(&c.m_pEntries, e_CollisionReleased | (1u << 6));
        c.m_nEntryCount = uint16_t(c.m_nEntryCount > nRemoved ? c.m_nEntryCount - nRemoved : 0);
        uint32_t n = 0;
        // Clears bits 1, 2, 5, 6 and 8 and keeps e_CollisionOn: a fresh press of 0x3 becomes 0x1.
        for (SScriptEntry* e = c.m_pEntries; e && n < kScriptEntryPool; e = e->m_pNext, ++n)
            e->m_nState &= ~uint32_t(0x166);
        // Unlike a volume, a collision keeps no flag into the next tick; e_CollisionOn has to be
        // set again by a further press or in message.
        c.m_nFlags = 0;
    }
    M.m_ChangedVolumes.clear();
    M.m_ChangedCollisions.clear();
}
