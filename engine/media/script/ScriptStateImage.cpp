// The state image of the machine and its transfer in chunks ("ScriptSync", "ScriptIsSync").
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/io/LittleEndianReader.h"
#include "engine/media/script/ScriptMachine_local.h"
#include "engine/media/script/ScriptMessageStack.h"

#include <cstring>
#include <type_traits>

namespace
{
// Turns the script machine's state into a flat little-endian image, sends it in chunks and
// rebuilds the state from it at the receiver. ScriptWriteStateImage and ParseImage walk the same
// fields in the same order, with table sizes taken from the loaded program and not from the image,
// so both ends need matching programs and a change to one walk needs the same change to the other.
// ScriptSync sends from s_aImage and gathers into s_aReceived; a chunk of length zero makes the
// receiver restore what it has gathered so far.
SScriptMachine& M = g_ScriptMachine;

uint8_t s_aImage[kScriptStateImageBytes];   // image to send (main thread)
uint32_t s_nImageSize = 0;
uint8_t s_aReceived[kScriptStateImageBytes]; // chunks of the transfer being received (main thread)

// Bounded little-endian writer and reader over the image buffer.
struct SImageWriter
{
    uint32_t m_nPos = 0;
    // Goes false at the first field that does not fit and stays so. ScriptWriteStateImage tests it
    // once, after the last field, and then discards the image.
    bool m_bOk = true;
    void U32(uint32_t n)
    {
        if (m_nPos + 4 > kScriptStateImageBytes)
        {
            m_bOk = false;
            return;
        }
        // Lowest byte first, whatever the byte order of the host: 0x01020304 is stored as 04 03 02
        // 01.
        for (int k = 0; k < 4; ++k)
            s_aImage[m_nPos++] = uint8_t(n >> (8 * k));
    }
    void U16(uint16_t n)
    {
        if (m_nPos + 2 > kScriptStateImageBytes)
        {
            m_bOk = false;
            return;
        }
        s_aImage[m_nPos++] = uint8_t(n);
        s_aImage[m_nPos++] = uint8_t(n >> 8);
    }
    // Eight zero bytes between sections; the reader skips them without checking their value.
    void Separator()
    {
        U32(0);
        U32(0);
    }
};

// Reads the image's fields in order. Once a read passes the end, it and every later read give zero; the
// empty image (no bytes at all) reads as zeros throughout: tick 0, empty lists.
struct SImageReader
{
    LittleEndian::CReader m_Bytes;
    // Set for an image of no bytes, where running short is expected, so that Ok still holds.
    bool m_bZeroFill;
    uint32_t U32()
    {
        uint32_t n = 0;
        if (!m_Bytes.Short())
            m_Bytes.ReadU32(n);
        return n;
    }
    uint16_t U16()
    {
        uint16_t n = 0;
        if (!m_Bytes.Short())
            m_Bytes.ReadU16(n);
        return n;
    }
    void Separator() { m_Bytes.Skip(8); }
    bool Ok() const { return m_bZeroFill || !m_Bytes.Short(); }
};

// Writes flags, for a volume also its change stamp, then the entry count, and for a non-empty list
// a second count with instance and state pairs. The 16-bit fields are padded to whole words. A
// volume without entries takes 12 bytes, one with two entries 12 + 4 + 16 = 32; a collision takes
// 4 less.
template <typename T>
void WriteEntries(SImageWriter& w, const T& t)
{
    w.U16(t.m_nFlags);
    w.U16(0);
    if constexpr (std::is_same_v<T, SScriptVolume>)
        w.U32(t.m_nChangeStamp);
    w.U16(t.m_nEntryCount);
    w.U16(0);
    if (t.m_nEntryCount == 0)
        return;
    uint32_t n = 0;
    // Counts the list itself, as the reader refuses an image whose two counts differ. The pool
    // size bounds the walk, because a list cannot hold more entries than the pool has.
    for (const SScriptEntry* e = t.m_pEntries; e && n < kScriptEntryPool; e = e->m_pNext)
        ++n;
    w.U32(n);
    uint32_t k = 0;
    for (const SScriptEntry* e = t.m_pEntries; e && k < n; e = e->m_pNext, ++k)
    {
        w.U32(e->m_nInstance);
        w.U32(e->m_nState);
    }
}

// The head and tail nodes only mark the ends and are not written; an empty list has the tail right
// after the head and yields just the count.
void WriteTimers(SImageWriter& w, SScriptDelay* pHead, SScriptDelay* pTail, uint32_t nCount)
{
    w.U32(nCount);
    for (SScriptDelay* p = pHead->m_pNext; p != pTail; p = p->m_pNext)
    {
        w.U32(p->m_nTarget);
        w.U32(p->m_nTime);
    }
}

// One pass over the image: checks everything when bApply is false, changes the machine when true.
bool ParseImage(SImageReader& r, bool bApply)
{
    const SScriptProgram& prog = M.m_Program;
    // Running total over volumes and collisions, which draw their entries from one pool.
    uint32_t nEntries = 0;
    r.Separator();
    r.Separator();
    const uint32_t nTick = r.U32();
    r.Separator();
    // Empties the old timers, entry lists and change records before the new ones are read in. The
    // steps below add to these lists, so leftovers would mix with the image's state.
    if (bApply)
    {
        M.m_nTick = nTick;
        M.m_Delays.Reset();
        M.m_Durings.Reset();
        ScriptResetEntryPool();
        ScriptTriggersResetWork();
    }
    for (uint32_t i = 0; i < prog.m_nVariableCount; ++i)
    {
        const int32_t v = int32_t(r.U32());
        if (bApply)
            prog.m_pVariables[i].m_nValue = v;
    }
    // Volumes and collisions with their entry lists.
    auto readList = [&](SScriptEntry** ppHead, uint16_t nCount) {
        if (nCount == 0)
            return true;
        const uint32_t n = r.U32();
        // The total check keeps the apply pass within the pool, which ScriptResetEntryPool has
        // just refilled. ScriptTakeEntry therefore cannot return null below.
        if (n != nCount || nEntries + n > kScriptEntryPool)
            return false;
        nEntries += n;
        for (uint32_t k = 0; k < n; ++k)
        {
            const uint32_t nInstance = r.U32();
            const uint32_t nState = r.U32();
            if (bApply)
            {
                SScriptEntry* e = ScriptTakeEntry();
                e->m_nInstance = nInstance;
                e->m_nState = nState;
                e->m_pNext = *ppHead;
                *ppHead = e;
            }
        }
        return true;
    };
    // Reads a change tick per table element, then the list of changed indices. An index outside
    // the table is refused, since ScriptTriggersEndOfTick uses these to address the volumes and
    // collisions directly.
    auto readChanged = [&](std::vector<uint32_t>& ticks, std::vector<uint32_t>& changed, uint32_t nTable) {
        for (uint32_t i = 0; i < nTable; ++i)
        {
            const uint32_t t = r.U32();
            // Within bounds because ScriptTriggersResetWork has brought the vector to the
            // program's table size.
            if (bApply)
                ticks[i] = t;
        }
        const uint32_t n = r.U32();
        if (n > nTable)
            return false;
        for (uint32_t k = 0; k < n; ++k)
        {
            const uint32_t nIndex = r.U32();
            if (nIndex >= nTable)
                return false;
            if (bApply)
                changed.push_back(nIndex);
        }
        return true;
    };
    r.Separator();
    for (uint32_t i = 0; i < prog.m_nVolumeCount; ++i)
    {
        const uint16_t nFlags = r.U16();
        r.U16();
        const uint32_t nStamp = r.U32();
        const uint16_t nCount = r.U16();
        r.U16();
        SScriptVolume& v = prog.m_pVolumes[i];
        if (bApply)
        {
            v.m_nFlags = nFlags;
            v.m_nChangeStamp = nStamp;
            // Set here because readList links the entries without counting them.
            v.m_nEntryCount = nCount;
        }
        if (!readList(&v.m_pEntries, nCount))
            return false;
    }
    r.Separator();
    if (!readChanged(M.m_VolumeChangeTick, M.m_ChangedVolumes, prog.m_nVolumeCount))
        return false;
    r.Separator();
    for (uint32_t i = 0; i < prog.m_nCollisionCount; ++i)
    {
        const uint16_t nFlags = r.U16();
        r.U16();
        const uint16_t nCount = r.U16();
        r.U16();
        SScriptCollision& c = prog.m_pCollisions[i];
        if (bApply)
        {
            c.m_nFlags = nFlags;
            c.m_nEntryCount = nCount;
        }
        if (!readList(&c.m_pEntries, nCount))
            return false;
    }
    r.Separator();
    if (!readChanged(M.m_CollisionChangeTick, M.m_ChangedCollisions, prog.m_nCollisionCount))
        return false;
    r.Separator();
    for (uint32_t i = 0; i < prog.m_nObjectCount; ++i)
    {
        const uint32_t s = r.U32();
        if (bApply && i < M.m_ObjectState.size())
            M.m_ObjectState[i] = s;
    }
    // The two wake lists are stored by role, the one that is not m_nNextWake first, and not by
    // index. A sender with m_nNextWake 1 writes lists 0 and 1; a receiver with m_nNextWake 0 reads
    // them into lists 1 and 0, so the roles survive.
    for (uint32_t nList : {M.m_nNextWake ^ 1u, M.m_nNextWake})
    {
        const uint32_t n = r.U32();
        if (n > kScriptWakeListSize)
            return false;
        for (uint32_t k = 0; k < n; ++k)
        {
            const uint32_t nObject = r.U32();
            if (nObject >= prog.m_nObjectCount)
                return false;
            if (bApply)
                M.m_aWake[nList][k] = nObject;
        }
        if (bApply)
            M.m_anWakeCount[nList] = n;
    }
    // Pass 0 reads the delays, pass 1 the durings, in the order they were written.
    for (int nPass = 0; nPass < 2; ++nPass)
    {
        r.Separator();
        const uint32_t n = r.U32();
        if (n > (nPass == 0 ? kScriptDelayPool : kScriptDuringPool) - 2)
            return false;
        for (uint32_t k = 0; k < n; ++k)
        {
            const uint32_t nTarget = r.U32();
            const uint32_t nTime = r.U32();
            // A timer's target is an offset into the code and must lie inside it.
            if (nTarget >= prog.m_nCodeSize)
                return false;
            if (bApply)
                (nPass == 0 ? ScriptArmDelay : ScriptArmDuring)(nTime, nTarget);
        }
    }
    r.Separator();
    return r.Ok();
}
} // namespace

// Fills s_aImage from the running machine. With empty tables and lists the image is 116 bytes:
// eleven separators of 8 bytes and seven words for the tick and the six list counts.
bool ScriptWriteStateImage()
{
    const SScriptProgram& prog = M.m_Program;
    SImageWriter w;
    w.Separator();
    w.Separator();
    w.U32(M.m_nTick);
    w.Separator();
    for (uint32_t i = 0; i < prog.m_nVariableCount; ++i)
        w.U32(uint32_t(prog.m_pVariables[i].m_nValue));
    w.Separator();
    for (uint32_t i = 0; i < prog.m_nVolumeCount; ++i)
        WriteEntries(w, prog.m_pVolumes[i]);
    w.Separator();
    // A missing tick is written as 0, so the section has one word per volume, as the reader
    // expects.
    for (uint32_t i = 0; i < prog.m_nVolumeCount; ++i)
        w.U32(i < M.m_VolumeChangeTick.size() ? M.m_VolumeChangeTick[i] : 0);
    w.U32(uint32_t(M.m_ChangedVolumes.size()));
    for (uint32_t n : M.m_ChangedVolumes)
        w.U32(n);
    w.Separator();
    for (uint32_t i = 0; i < prog.m_nCollisionCount; ++i)
        WriteEntries(w, prog.m_pCollisions[i]);
    w.Separator();
    for (uint32_t i = 0; i < prog.m_nCollisionCount; ++i)
        w.U32(i < M.m_CollisionChangeTick.size() ? M.m_CollisionChangeTick[i] : 0);
    w.U32(uint32_t(M.m_ChangedCollisions.size()));
    for (uint32_t n : M.m_ChangedCollisions)
        w.U32(n);
    w.Separator();
    for (uint32_t i = 0; i < prog.m_nObjectCount; ++i)
        w.U32(i < M.m_ObjectState.size() ? M.m_ObjectState[i] : 0);
    for (uint32_t nList : {M.m_nNextWake ^ 1u, M.m_nNextWake})
    {
        w.U32(M.m_anWakeCount[nList]);
        for (uint32_t k = 0; k < M.m_anWakeCount[nList]; ++k)
            w.U32(M.m_aWake[nList][k]);
    }
    w.Separator();
    WriteTimers(w, M.m_Delays.Head(), M.m_Delays.Tail(), M.m_Delays.m_nCount);
    w.Separator();
    WriteTimers(w, M.m_Durings.Head(), M.m_Durings.Tail(), M.m_Durings.m_nCount);
    w.Separator();
    if (!w.m_bOk)
    {
        LogPrintf("Script: state image larger than %u bytes; nothing will be sent", kScriptStateImageBytes);
        s_nImageSize = 0;
        return false;
    }
    s_nImageSize = w.m_nPos; // whole words already
    return true;
}

// Parses the bytes twice with a fresh reader each time. The first pass changes nothing, so a
// refused image leaves the machine as it was; the second meets the same checks on the same bytes,
// and its result needs no test. Zero bytes are accepted and set the variables to 0, not to their
// initial values.
bool ScriptRestoreStateImage(const uint8_t* pBytes, uint32_t nSize)
{
    SImageReader check{{pBytes, nSize}, nSize == 0};
    if (!ParseImage(check, false))
    {
        LogPrintf("Script: state image of %u bytes does not fit the program; the machine keeps its state", nSize);
        return false;
    }
    SImageReader apply{{pBytes, nSize}, nSize == 0};
    ParseImage(apply, true);
    return true;
}

// A caller that fills this buffer itself must then call ScriptSetStateImageSize. With a program
// loaded, ScriptSync::WriteData writes a new image over it when a transfer opens.
uint8_t* ScriptGetStateImageBuffer()
{
    return s_aImage;
}

uint32_t ScriptGetStateImageSize()
{
    return s_nImageSize;
}

// Rounds the size up and zeroes the added bytes: 10 becomes 12, with bytes 10 and 11 cleared.
void ScriptSetStateImageSize(uint32_t nSize)
{
    // Whole words only, so that the chunks of a transfer carry every byte.
    uint32_t nPadded = (nSize + 3u) & ~3u;
    if (nPadded > kScriptStateImageBytes)
        nPadded = kScriptStateImageBytes;
    for (uint32_t i = nSize; i < nPadded; ++i)
        s_aImage[i] = 0;
    s_nImageSize = nPadded;
}

// ---- ScriptIsSync ----

ScriptIsSync::ScriptIsSync() = default;

// The message has no payload; its arrival alone sets the flag, and writing it sets the flag on the
// sending side too.
bool ScriptIsSync::ReadData(IScriptNetMessage&, bool)
{
    m_bIsSync = true;
    return true;
}

bool ScriptIsSync::WriteData(IScriptNetMessage&, bool)
{
    m_bIsSync = true;
    return true;
}

// ---- ScriptSync ----

ScriptSync::ScriptSync() = default;

// Writes one chunk per call. State 0 takes the image and sends length 0; state 1 sends the image
// and closes with another 0. An image of 1000 bytes with 404 bytes of room per message goes out as
// 0, 400, 400, 200, 0.
bool ScriptSync::WriteData(IScriptNetMessage& message, bool)
{
    // A transfer opens with the machine's state as it stands now (with no program loaded there is no state
    // to take and the image is sent as it is).
    if (m_nTransferState == 0 && M.m_Program.m_nCodeSize > 0)
        ScriptWriteStateImage();
    const int32_t nSource = m_nTransferState == 1 ? int32_t(s_nImageSize) : 0;
    const int32_t nLeft = nSource - m_nSentOffset > 0 ? nSource - m_nSentOffset : 0;
    // Holds back four bytes for the length that precedes the chunk.
    int32_t nRoom = message.GetRoom() - 4;
    if (nRoom < 0)
        nRoom = 0;
    const int32_t nLength = (nLeft < nRoom ? nLeft : nRoom) & ~3;
    // A zero must not be written here, since the receiver would take it as the end of the chunks
    // and restore a partial image.
    if (nLength == 0 && nLeft > 0)
        return false; // no room for a chunk in this message: the transfer waits for the next one
    if (!message.WritePackedInt(nLength))
        return false;
    if (nLength > 0)
    {
        if (!message.Write(s_aImage + m_nSentOffset, uint32_t(nLength)))
            return false;
        // Moves only after a successful write, so the next call continues right behind the bytes
        // written.
        m_nSentOffset += nLength;
        return true;
    }
    m_nSentOffset = 0;
    m_nTransferState ^= 1;
    return true;
}

// Appends a chunk to s_aReceived, or on length 0 restores what has been gathered. The opening 0 of
// a transfer finds nothing gathered and so restores the empty image.
bool ScriptSync::ReadData(IScriptNetMessage& message, bool)
{
    int32_t nLength = 0;
    if (!message.ReadPackedInt(&nLength))
    {
        LogPrintf("Script: state chunk without a valid length");
        return false;
    }
    // The negative test comes first, which makes the unsigned casts valid. The offset never passes
    // the buffer size, so the subtraction cannot wrap.
    if (nLength < 0 || uint32_t(nLength) > message.GetUnreadBytes() ||
        uint32_t(nLength) > kScriptStateImageBytes - uint32_t(m_nReceivedOffset))
    {
        LogPrintf("Script: state chunk of %d bytes at offset %d refused", nLength, m_nReceivedOffset);
        return false;
    }
    if (m_nTransferState == 0)
        m_nTransferState = 1;
    if (nLength > 0)
    {
        message.Read(s_aReceived + m_nReceivedOffset, uint32_t(nLength));
        m_nReceivedOffset += nLength;
        return true;
    }
    const bool bRestored = ScriptRestoreStateImage(s_aReceived, uint32_t(m_nReceivedOffset));
    if (bRestored && m_pIsSync)
        m_pIsSync->Send();
    // Cleared whether or not the restore succeeded, so the next transfer starts at the front of
    // the buffer.
    m_nReceivedOffset = 0;
    m_nTransferState = 0;
    return bRestored;
}
