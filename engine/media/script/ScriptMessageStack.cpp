// Message stacks, their wire form and the deferred processing of network ticks.
//
// [SECTION] MessageStack
// [SECTION] Wire form
// [SECTION] Process-wide stacks and ticks
#include "engine/media/script/ScriptMessageStack.h"

#include "engine/foundation/debug/Log.h"
#include "engine/media/script/ScriptMachine.h"
#include "engine/media/script/ScriptTriggers.h"

#include <algorithm>
#include <memory>

namespace
{
// Keeps one ring of script messages per peer slot and replays the rings in lockstep, tick by tick.
// A queued message goes onto the local ring stamped with the produced tick; closing the tick adds
// an end-of-tick entry and sends the ring, while updates from peers are parsed and pushed onto the
// ring of their owner. Processing then walks the active slots in ascending order and applies each
// ring up to its end-of-tick entry. The slot arrays, both tick counters and the resume point are
// shared static state, so ScriptNetReset has to build the arrays before anything can be queued or
// processed.
constexpr int32_t kMask = ZorvScript::kStackEntries - 1;

// Declared ahead because ReadData needs it, while the state it changes is defined further down.
void MarkSlotActive(int32_t nSlot);

int32_t Wrap(int32_t n)
{
    // The mask works because kStackEntries is a power of two, and it also folds negative values:
    // 4096 becomes 0 and -1 becomes 4095.
    return n & kMask;
}

// Compares just the first n values, so a caller can match on a prefix of the payload; n = 0
// matches everything.
bool PayloadMatches(const int32_t* a, const int32_t* b, int n)
{
    for (int i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// [SECTION] MessageStack

namespace ZorvScript
{

// Every payload pool has as many records as the ring has entries. An entry uses at most one
// record, so even a full ring of a single kind cannot overwrite the payload of an entry still
// held.
MessageStack::MessageStack()
    : m_aEntries(kStackEntries), m_aVariadic(3 * kStackEntries),
      m_aIdentifier(2 * kStackEntries), m_aStatus(2 * kStackEntries)
{
}

MessageStack::~MessageStack() = default;

// Only positions and counts are reset. Old entries and payloads stay in the vectors but are out of
// reach, since readers are bounded by m_nSize.
void MessageStack::Clear()
{
    m_nCurrent = m_nLastUpdate = m_nEnd = 0;
    m_nVariadicEnd = m_nIdentifierEnd = m_nStatusEnd = 0;
    m_nSize = 0;
    m_nNextTickPos = -1;
    m_nEndOfTicks = 0;
}

int32_t MessageStack::GetNextTick() const
{
    // The tick is widened to 32 bits so that -1 stays distinct from every 16-bit tick, 65535
    // included.
    return m_nNextTickPos < 0 ? -1 : int32_t(EntryAt(m_nNextTickPos).m_nTick);
}

// Rescans from the oldest held entry, so m_nCurrent and m_nSize must already be up to date when
// this is called.
void MessageStack::FindNextTick()
{
    m_nNextTickPos = -1;
    for (int32_t i = 0; i < m_nSize; ++i)
        if (EntryAt(m_nCurrent + i).m_nKind == e_ScriptEndOfTick)
        {
            m_nNextTickPos = Wrap(m_nCurrent + i);
            return;
        }
}

// The kind selects the pool by range comparisons, so this relies on the order of the kind
// enumeration, and Push must use the same ranges. Values the kind does not carry come back as 0.
void MessageStack::PayloadAt(int32_t nPos, int32_t* p) const
{
    const SStackEntry& e = EntryAt(nPos);
    p[0] = p[1] = p[2] = 0;
    const size_t i = e.m_nIndex;
    if (e.m_nKind <= e_ScriptVolumeLeave)
    {
        p[0] = m_aVariadic[3 * i];
        p[1] = m_aVariadic[3 * i + 1];
        p[2] = m_aVariadic[3 * i + 2];
    }
    else if (e.m_nKind <= e_ScriptPersoUnpress)
    {
        p[0] = m_aIdentifier[2 * i];
        p[1] = m_aIdentifier[2 * i + 1];
    }
    else if (e.m_nKind <= e_ScriptTestObjectBits)
    {
        p[0] = m_aStatus[2 * i];
        p[1] = m_aStatus[2 * i + 1];
    }
}

bool MessageStack::Push(uint8_t nKind, uint16_t nTick, const int32_t* p)
{
    // m_nEnd equals m_nCurrent both when the ring is empty and when it is full, so the size has to
    // decide.
    if (m_nSize >= kStackEntries)
    {
        MessageBoxPrintf("Release\n\nZorvScript::MessageStack::push - Stack full\n\nStack info:\n\tnext_tick: %d\n"
                         "\tstack_current: %d\n\tstack_end: %d\n\tstack_last_update: %d\n\tstack_size: %d\n"
                         "\tstack_identifier_end: %d\n\tstack_status_end: %d\n\tstack_variadic_end: %d\n",
                         m_nNextTickPos < 0 ? 0 : GetNextTick(), m_nCurrent, m_nEnd, m_nLastUpdate, m_nSize,
                         m_nIdentifierEnd, m_nStatusEnd, m_nVariadicEnd);
        MessageBoxPrintf("Release\n\nZorvScript::MessageStack::push - Stack full\n\nScript info:\n"
                         "\tnbPartialProcess: %d\n\tnetwork_nb_client: %d\n\tnetwork_nb_stacks: %d\n"
                         "\tnetwork_tick_current: %d\n\tnetwork_tick_processed: %d\n\tnetwork_message_freeze: %s\n"
                         "\tnetwork_message_mode_direct: %s",
                         ScriptNetGetPartialProcessCount(), ScriptNetGetClientCount(), ScriptNetGetStackCount(),
                         int(ScriptNetGetTickCurrent()),
                         int(ScriptNetGetTickProcessed()), ScriptNetIsFrozen() ? "true" : "false",
                         ScriptNetIsDirectMode() ? "true" : "false");
        LogPrintf("Script: message stack full (%d entries), kind %u refused", kStackEntries, nKind);
        return false;
    }
    SStackEntry& e = m_aEntries[size_t(m_nEnd)];
    e.m_nKind = nKind;
    e.m_nReserved = 0;
    e.m_nTick = nTick;
    e.m_nIndex = 0;
    // Each pool has its own write position, advanced only by its own kinds. The entry remembers
    // the record number, which is how PayloadAt finds the values again. A null payload is stored
    // as zeros, which also clears what an earlier entry left in the record.
    if (nKind <= e_ScriptVolumeLeave)
    {
        e.m_nIndex = uint16_t(m_nVariadicEnd);
        for (int k = 0; k < 3; ++k)
            m_aVariadic[size_t(3 * m_nVariadicEnd + k)] = p ? p[k] : 0;
        m_nVariadicEnd = Wrap(m_nVariadicEnd + 1);
    }
    else if (nKind <= e_ScriptPersoUnpress)
    {
        e.m_nIndex = uint16_t(m_nIdentifierEnd);
        for (int k = 0; k < 2; ++k)
            m_aIdentifier[size_t(2 * m_nIdentifierEnd + k)] = p ? p[k] : 0;
        m_nIdentifierEnd = Wrap(m_nIdentifierEnd + 1);
    }
    else if (nKind <= e_ScriptTestObjectBits)
    {
        e.m_nIndex = uint16_t(m_nStatusEnd);
        for (int k = 0; k < 2; ++k)
            m_aStatus[size_t(2 * m_nStatusEnd + k)] = p ? p[k] : 0;
        m_nStatusEnd = Wrap(m_nStatusEnd + 1);
    }
    const int32_t nPos = m_nEnd;
    m_nEnd = Wrap(m_nEnd + 1);
    ++m_nSize;
    if (nKind == e_ScriptEndOfTick)
    {
        ++m_nEndOfTicks;
        // An end-of-tick entry already known is older and therefore still the first, so the
        // position is set only when there was none.
        if (m_nNextTickPos < 0)
            m_nNextTickPos = nPos;
    }
    return true;
}

const SStackEntry* MessageStack::Peek(int32_t* pPayload)
{
    if (m_nSize == 0)
    {
        MessageBoxPrintf("ZorvScript::MessageStack::peek - Stack empty");
        return nullptr;
    }
    if (pPayload)
        PayloadAt(m_nCurrent, pPayload);
    // Points into the ring itself, not to a copy; the entry stays held until Pop.
    return &EntryAt(m_nCurrent);
}

const SStackEntry* MessageStack::Pop(int32_t* pPayload)
{
    if (m_nSize == 0)
    {
        MessageBoxPrintf("ZorvScript::MessageStack::pop - Stack empty");
        return nullptr;
    }
    if (pPayload)
        PayloadAt(m_nCurrent, pPayload);
    // Popping does not erase the slot, so the returned pointer keeps its contents until a later
    // Push reuses that position.
    const SStackEntry* e = &EntryAt(m_nCurrent);
    m_nCurrent = Wrap(m_nCurrent + 1);
    --m_nSize;
    if (e->m_nKind == e_ScriptEndOfTick)
    {
        --m_nEndOfTicks;
        // Runs after m_nCurrent and m_nSize have moved on; otherwise the scan would find the entry
        // just popped.
        FindNextTick();
    }
    return e;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Wire form

bool MessageStack::WriteData(IScriptNetMessage& message, bool bFull)
{
    if (bFull)
        m_nLastUpdate = m_nCurrent;
    int32_t nCount = Wrap(m_nEnd - m_nLastUpdate);
    // With 4096 entries held, end and current coincide and the wrapped difference is 0, so the
    // full count is set explicitly.
    if (bFull && m_nSize == kStackEntries)
        nCount = kStackEntries;
    // Two bytes are kept for the count. The division by 18 is a slight overestimate, as the
    // largest entry takes 5 + 12 = 17 bytes. With 100 bytes of room, 98 / 18 gives 5 entries.
    const int32_t nRoom = message.GetRoom() - 2;
    if (nCount * 18 > nRoom)
        nCount = nRoom > 0 ? nRoom / 18 : 0;
    const int16_t nCount16 = int16_t(nCount);
    if (!message.Write(&nCount16, 2))
        return false;
    for (int32_t i = 0; i < nCount; ++i)
    {
        const SStackEntry& e = EntryAt(m_nLastUpdate);
        int32_t p[3];
        PayloadAt(m_nLastUpdate, p);
        uint8_t aBuf[17];
        uint32_t n = 0;
        aBuf[n++] = e.m_nKind;
        aBuf[n++] = uint8_t(e.m_nTick);
        aBuf[n++] = uint8_t(e.m_nTick >> 8);
        // The sender's record number travels along, but ReadData ignores it: the receiving ring
        // assigns its own record in Push.
        aBuf[n++] = uint8_t(e.m_nIndex);
        aBuf[n++] = uint8_t(e.m_nIndex >> 8);
        // Writes the low byte first whatever the byte order of the host; ReadData reassembles the
        // values the same way.
        auto put = [&](int32_t v) {
            for (int k = 0; k < 4; ++k)
                aBuf[n++] = uint8_t(uint32_t(v) >> (8 * k));
        };
        if (e.m_nKind <= e_ScriptVolumeLeave)
        {
            put(p[0]);
            put(p[1]);
            put(p[2]);
        }
        else if (e.m_nKind <= e_ScriptTestObjectBits)
        {
            // Two-value payloads go out with the second value first. ReadData swaps them back, so
            // both sides must change together.
            put(p[1]);
            put(p[0]);
        }
        if (!message.Write(aBuf, n))
            return false;
        m_nLastUpdate = Wrap(m_nLastUpdate + 1);
    }
    return true;
}

bool MessageStack::ReadData(IScriptNetMessage& message, bool bFull)
{
    if (message.GetSender() != GetOwner())
    {
        LogPrintf("Script: message stack of peer %u refused from peer %u", GetOwner(), message.GetSender());
        return false;
    }
    int16_t nCount = 0;
    if (!message.Read(&nCount, 2))
    {
        LogPrintf("Script: message stack update without its count");
        return false;
    }
    // A full update replaces what is held and may therefore use the whole ring; an incremental one
    // has only the free entries.
    const int32_t nRoom = bFull ? kStackEntries : kStackEntries - m_nSize;
    // Five bytes is the smallest entry, a head without payload. Checking this before the vector is
    // sized keeps a short message from causing a large allocation: 1000 entries need at least 5000
    // unread bytes.
    if (nCount < 0 || nCount > nRoom || uint32_t(nCount) * 5u > message.GetUnreadBytes())
    {
        LogPrintf("Script: message stack update of %d entries refused (room %d, %u bytes)", nCount, nRoom,
                  message.GetUnreadBytes());
        return false;
    }
    struct SIncoming
    {
        uint8_t m_nKind;
        uint16_t m_nTick;
        int32_t m_aPayload[3];
    };
    // Entries are collected here first, because a fault in the last one must leave the ring as it
    // was.
    std::vector<SIncoming> incoming(static_cast<size_t>(nCount));
    for (SIncoming& in : incoming)
    {
        uint8_t aHead[5];
        if (!message.Read(aHead, 5))
        {
            LogPrintf("Script: message stack update shorter than its %d entries", nCount);
            return false;
        }
        in.m_nKind = aHead[0];
        in.m_nTick = uint16_t(aHead[1] | (aHead[2] << 8));
        in.m_aPayload[0] = in.m_aPayload[1] = in.m_aPayload[2] = 0;
        // Must come before the payload size is looked up and before Push, since both go by the
        // kind.
        if (in.m_nKind >= e_ScriptMessageKindCount)
        {
            LogPrintf("Script: message stack entry of unknown kind %u refused", in.m_nKind);
            return false;
        }
        const int nValues = ScriptPayloadSize(in.m_nKind);
        uint8_t aBytes[12];
        if (!message.Read(aBytes, uint32_t(4 * nValues)))
        {
            LogPrintf("Script: message stack update shorter than its %d entries", nCount);
            return false;
        }
        int32_t v[3] = {0, 0, 0};
        for (int k = 0; k < nValues; ++k)
            v[k] = int32_t(uint32_t(aBytes[4 * k]) | uint32_t(aBytes[4 * k + 1]) << 8 |
                           uint32_t(aBytes[4 * k + 2]) << 16 | uint32_t(aBytes[4 * k + 3]) << 24);
        if (nValues == 3)
        {
            in.m_aPayload[0] = v[0];
            in.m_aPayload[1] = v[1];
            in.m_aPayload[2] = v[2];
        }
        else if (nValues == 2)
        {
            in.m_aPayload[0] = v[1];
            in.m_aPayload[1] = v[0];
        }
    }
    if (bFull)
    {
        // Held entries are dropped by moving the start up to the end; the new ones follow from
        // there, and the payload pools simply continue at their write positions.
        m_nCurrent = m_nEnd;
        m_nSize = 0;
        m_nEndOfTicks = 0;
        m_nNextTickPos = -1;
    }
    // Push cannot run into a full ring here, as the count was checked against the room above.
    for (const SIncoming& in : incoming)
        Push(in.m_nKind, in.m_nTick, in.m_aPayload);
    if (m_nNextTickPos < 0)
        FindNextTick();
    MarkSlotActive(GetOwner()); // a peer that sends its stack takes part in the ticks
    return true;
}

} // namespace ZorvScript

// ---------------------------------------------------------------------------------------------------------
// [SECTION] Process-wide stacks and ticks

namespace
{
// The vectors run in parallel and are indexed by slot, which equals the peer id. m_nTickCurrent
// counts ticks produced and m_nTickProcessed ticks applied. m_nResumeSlot and m_nPartial describe
// a tick whose application was interrupted, and are both 0 between ticks.
struct SScriptNet
{
    int32_t m_nClients = 1; // network_nb_client
    int32_t m_nStacks = 1;  // network_nb_stacks
    std::vector<std::unique_ptr<ZorvScript::MessageStack>> m_Stacks;
    std::vector<std::unique_ptr<ScriptSync>> m_Syncs;
    std::vector<std::unique_ptr<ScriptIsSync>> m_IsSyncs;
    std::vector<uint8_t> m_Active;
    int32_t m_nLocal = -1;
    uint16_t m_nTickCurrent = 0;
    uint16_t m_nTickProcessed = 0;
    int32_t m_nResumeSlot = 0;
    int32_t m_nPartial = 0; // nbPartialProcess
    bool m_bDirect = true;
    bool m_bFreeze = false;
    bool m_bSlotWarned = false; // a local peer without a stack is logged once per level
};
SScriptNet s_Net; // main thread

void MarkSlotActive(int32_t nSlot)
{
    if (nSlot >= 0 && size_t(nSlot) < s_Net.m_Active.size())
        s_Net.m_Active[size_t(nSlot)] = 1;
}

bool HaveArrays()
{
    // The arrays are created and destroyed together, so one of them answers for all.
    return !s_Net.m_Stacks.empty();
}

// Selects the local slot; a change clears the stacks of the old and the new slot.
ZorvScript::MessageStack* SelectLocal()
{
    if (!HaveArrays())
        return nullptr;
    const uint8_t nPeer = ScriptNetGetLocalPeerId();
    // Peer ids from kScriptPeerUnassigned upwards are not slot numbers, so such a peer works on
    // slot 0.
    int32_t nSlot = nPeer < kScriptPeerUnassigned ? int32_t(nPeer) : 0;
    if (nSlot >= s_Net.m_nStacks)
    {
        if (!s_Net.m_bSlotWarned)
            LogPrintf("Script: local peer %d has no message stack (%d slots); slot 0 used", nSlot, s_Net.m_nStacks);
        s_Net.m_bSlotWarned = true;
        nSlot = 0;
    }
    if (nSlot != s_Net.m_nLocal)
    {
        // Entries queued under the old peer id must not be applied as if they came from the new
        // one. On the first selection m_nLocal is -1 and only the new slot is cleared.
        if (s_Net.m_nLocal >= 0 && s_Net.m_nLocal < s_Net.m_nStacks)
            s_Net.m_Stacks[size_t(s_Net.m_nLocal)]->Clear();
        s_Net.m_Stacks[size_t(nSlot)]->Clear();
        s_Net.m_nLocal = nSlot;
    }
    // The local slot thereby takes part in ScriptNetProcessTick, which waits for its end-of-tick
    // entry.
    s_Net.m_Active[size_t(nSlot)] = 1;
    return s_Net.m_Stacks[size_t(nSlot)].get();
}
} // namespace

void ScriptNetReset()
{
    s_Net.m_bDirect = true;
    s_Net.m_nTickCurrent = 0;
    s_Net.m_nTickProcessed = 0;
    s_Net.m_nResumeSlot = 0;
    s_Net.m_nPartial = 0;
    s_Net.m_bSlotWarned = false;
    // Existing arrays are kept with their slot count; a changed number of clients takes effect
    // only after ScriptNetFree.
    if (!HaveArrays())
    {
        int32_t nClients = ScriptNetGetNetworkClientCount() + 1;
        if (nClients < 1)
            nClients = 1;
        // The cap keeps every slot number below kScriptPeerUnassigned, the same bound SelectLocal
        // uses.
        if (nClients > int32_t(kScriptPeerUnassigned))
            nClients = kScriptPeerUnassigned;
        s_Net.m_nClients = s_Net.m_nStacks = nClients;
        for (int32_t i = 0; i < nClients; ++i)
        {
            s_Net.m_Stacks.push_back(std::make_unique<ZorvScript::MessageStack>());
            s_Net.m_Syncs.push_back(std::make_unique<ScriptSync>());
            s_Net.m_IsSyncs.push_back(std::make_unique<ScriptIsSync>());
        }
        s_Net.m_Active.assign(size_t(nClients), 0);
    }
    for (int32_t i = 0; i < s_Net.m_nStacks; ++i)
    {
        s_Net.m_Stacks[size_t(i)]->Clear();
        s_Net.m_Stacks[size_t(i)]->SetOwner(uint8_t(i));
        s_Net.m_IsSyncs[size_t(i)]->m_bIsSync = false;
        s_Net.m_IsSyncs[size_t(i)]->SetOwner(uint8_t(i));
        // A plain pointer into m_IsSyncs. The objects are held by unique_ptr, so their addresses
        // do not change when the vector grows.
        s_Net.m_Syncs[size_t(i)]->m_pIsSync = s_Net.m_IsSyncs[size_t(i)].get();
    }
    s_Net.m_nLocal = -1;
    SelectLocal();
    // Has to follow SelectLocal, which marks its slot. A slot becomes active again when
    // SelectLocal next picks it or when its peer's stack arrives.
    std::fill(s_Net.m_Active.begin(), s_Net.m_Active.end(), uint8_t(0));
}

void ScriptNetFree()
{
    s_Net.m_Stacks.clear();
    // The syncs go before the is-sync objects they point to, so none is left with a dangling
    // pointer.
    s_Net.m_Syncs.clear();
    s_Net.m_IsSyncs.clear();
    s_Net.m_Active.clear();
    s_Net.m_nClients = s_Net.m_nStacks = 0;
    s_Net.m_nLocal = -1;
}

uint16_t ScriptNetEndTick()
{
    if (!s_Net.m_bDirect)
        if (ZorvScript::MessageStack* pLocal = SelectLocal())
        {
            // Stamped with the tick being closed, before the increment below, so it carries the
            // same number as the messages queued during that tick.
            pLocal->Push(e_ScriptEndOfTick, s_Net.m_nTickCurrent, nullptr);
            pLocal->Send();
        }
    // Counts in direct mode too. The counter is 16 bits wide and goes from 65535 back to 0.
    return ++s_Net.m_nTickCurrent;
}

namespace
{
// Whether the rest of this tick's entries of the stack (after the current one) hold the kind with the payload.
bool PendingInTick(const ZorvScript::MessageStack& s, uint8_t nKind, const int32_t* pPayload, int nMatch)
{
    for (int32_t i = 0; i < s.m_nSize; ++i)
    {
        const int32_t nPos = s.m_nCurrent + i;
        const ZorvScript::SStackEntry& e = s.EntryAt(nPos);
        if (e.m_nKind == e_ScriptEndOfTick)
            return false;
        if (e.m_nKind != nKind)
            continue;
        int32_t p[3];
        s.PayloadAt(nPos, p);
        if (PayloadMatches(p, pPayload, nMatch))
            return true;
    }
    return false;
}

// Applies the stack's entries of the tick; false when it stopped before the end-of-tick entry.
bool ApplyStack(ZorvScript::MessageStack& s)
{
    while (s.GetSize() > 0)
    {
        int32_t p[3];
        const ZorvScript::SStackEntry* e = s.Peek(p);
        const uint8_t nKind = e->m_nKind;
        if (nKind == e_ScriptEndOfTick)
        {
            s.Pop();
            return true;
        }
        // Works on the copy in p, which stays valid for the comparison after the pop.
        ScriptApplyMessage(nKind, p);
        s.Pop();
        bool bSplit = false;
        if (nKind == e_ScriptVolumeEnter)
            bSplit = PendingInTick(s, e_ScriptVolumeLeave, p, 3);
        else if (nKind == e_ScriptVolumeLeave)
            bSplit = PendingInTick(s, e_ScriptVolumeEnter, p, 3);
        else if (nKind == e_ScriptPersoEnter)
            bSplit = PendingInTick(s, e_ScriptPersoLeave, p, 2);
        else if (nKind == e_ScriptPersoLeave)
            bSplit = PendingInTick(s, e_ScriptPersoEnter, p, 2);
        if (bSplit)
            return false;
    }
    return false;
}
} // namespace

int32_t ScriptNetProcessTick()
{
    if (s_Net.m_bDirect)
    {
        ++s_Net.m_nTickProcessed;
        return 0;
    }
    if (!SelectLocal())
        return 2;
    const bool bSession = ScriptNetGetLocalPeerId() != kScriptPeerNone;
    // The readiness check below is skipped on resuming: a slot before the resume slot may already
    // have popped its end-of-tick entry, and its count of 0 would wrongly report the tick as
    // missing.
    const bool bResuming = s_Net.m_nPartial > 0 || s_Net.m_nResumeSlot > 0;
    if (!bResuming)
        for (int32_t i = 0; i < s_Net.m_nStacks; ++i)
        {
            if (!s_Net.m_Active[size_t(i)])
                continue;
            // Nothing is applied until each participating slot has closed a tick, so a late peer
            // holds up the whole tick rather than part of it.
            if (s_Net.m_Stacks[size_t(i)]->GetEndOfTickCount() == 0)
                return 2;
            // Without a session only the first active slot takes part, here and in the loop below.
            if (!bSession)
                break;
        }
    for (int32_t i = s_Net.m_nResumeSlot; i < s_Net.m_nStacks; ++i)
    {
        if (!s_Net.m_Active[size_t(i)])
            continue;
        ZorvScript::MessageStack& s = *s_Net.m_Stacks[size_t(i)];
        // A stack whose next end of tick carries another number is passed over untouched: with
        // tick 7 due, entries closed by tick 9 stay queued. A stack with none gives -1, which
        // equals no tick.
        if (s.GetNextTick() == int32_t(s_Net.m_nTickProcessed))
            if (!ApplyStack(s))
            {
                // The next call starts at this same slot, whose remaining entries still end with
                // this tick's end-of-tick entry; slots before it are not visited again.
                s_Net.m_nResumeSlot = i;
                ++s_Net.m_nPartial;
                return 1;
            }
        if (!bSession)
            break;
    }
    ++s_Net.m_nTickProcessed;
    s_Net.m_nResumeSlot = 0;
    s_Net.m_nPartial = 0;
    return 0;
}

// Only switches the mode. Entries already queued stay on the stacks, and ScriptNetProcessTick does
// not look at them while direct mode is on.
void ScriptNetSetDirectMode(bool bDirect)
{
    s_Net.m_bDirect = bDirect;
}

bool ScriptNetIsDirectMode()
{
    return s_Net.m_bDirect;
}

uint16_t ScriptNetGetTickCurrent()
{
    return s_Net.m_nTickCurrent;
}

uint16_t ScriptNetGetTickProcessed()
{
    return s_Net.m_nTickProcessed;
}

bool ScriptNetIsFrozen()
{
    return s_Net.m_bFreeze;
}

int32_t ScriptNetGetClientCount()
{
    return s_Net.m_nClients;
}

int32_t ScriptNetGetPartialProcessCount()
{
    return s_Net.m_nPartial;
}

int32_t ScriptNetGetStackCount()
{
    return s_Net.m_nStacks;
}

bool ScriptNetIsSlotActive(int32_t nSlot)
{
    return nSlot >= 0 && size_t(nSlot) < s_Net.m_Active.size() && s_Net.m_Active[size_t(nSlot)];
}

int32_t ScriptNetGetEndOfTickCount(int32_t nSlot)
{
    return nSlot >= 0 && size_t(nSlot) < s_Net.m_Stacks.size() ? s_Net.m_Stacks[size_t(nSlot)]->GetEndOfTickCount()
                                                               : 0;
}

// Gives the slot chosen at the last selection, -1 before any. A change of the local peer id shows
// here only after a call that selects again.
int32_t ScriptNetGetLocalSlot()
{
    return s_Net.m_nLocal;
}

ZorvScript::MessageStack* ScriptNetGetStack(int32_t nSlot)
{
    return nSlot >= 0 && size_t(nSlot) < s_Net.m_Stacks.size() ? s_Net.m_Stacks[size_t(nSlot)].get() : nullptr;
}

ScriptSync* ScriptNetGetSync(int32_t nSlot)
{
    return nSlot >= 0 && size_t(nSlot) < s_Net.m_Syncs.size() ? s_Net.m_Syncs[size_t(nSlot)].get() : nullptr;
}

ScriptIsSync* ScriptNetGetIsSync(int32_t nSlot)
{
    return nSlot >= 0 && size_t(nSlot) < s_Net.m_IsSyncs.size() ? s_Net.m_IsSyncs[size_t(nSlot)].get() : nullptr;
}

// Does not test the mode, so the choice between queueing and applying at once is the caller's.
// With no arrays, or on a full stack, the message is dropped.
void ScriptNetQueue(uint8_t nKind, const int32_t* pPayload)
{
    if (ZorvScript::MessageStack* pLocal = SelectLocal())
        pLocal->Push(nKind, s_Net.m_nTickCurrent, pPayload);
}

// Covers everything still held, across end-of-tick entries, unlike ScriptNetLastPendingPosition.
// nMatch may be at most 3, the size of the payload copy.
int32_t ScriptNetCountPending(uint8_t nKind, const int32_t* pPayload, int nMatch)
{
    if (s_Net.m_bDirect)
        return 0;
    const ZorvScript::MessageStack* s = SelectLocal();
    if (!s)
        return 0;
    int32_t nCount = 0;
    for (int32_t i = 0; i < s->m_nSize; ++i)
    {
        const int32_t nPos = s->m_nCurrent + i;
        if (s->EntryAt(nPos).m_nKind != nKind)
            continue;
        int32_t p[3];
        s->PayloadAt(nPos, p);
        if (PayloadMatches(p, pPayload, nMatch))
            ++nCount;
    }
    return nCount;
}

// Walks back from the newest entry and gives up at the first end-of-tick entry, so closed ticks
// are not searched. Entries of other kinds count towards the position: with A, B, C queued since
// the last end of tick, B is at 2.
int32_t ScriptNetLastPendingPosition(uint8_t nKind, const int32_t* pPayload, int nMatch)
{
    if (s_Net.m_bDirect)
        return 0;
    const ZorvScript::MessageStack* s = SelectLocal();
    if (!s)
        return 0;
    for (int32_t i = 1; i <= s->m_nSize; ++i)
    {
        // Can be negative near the start of the ring; EntryAt and PayloadAt mask it, so end 2 with
        // i = 5 reads position 4093.
        const int32_t nPos = s->m_nEnd - i;
        const ZorvScript::SStackEntry& e = s->EntryAt(nPos);
        if (e.m_nKind == e_ScriptEndOfTick)
            return 0;
        if (e.m_nKind != nKind)
            continue;
        int32_t p[3];
        s->PayloadAt(nPos, p);
        if (PayloadMatches(p, pPayload, nMatch))
            return i;
    }
    return 0;
}
