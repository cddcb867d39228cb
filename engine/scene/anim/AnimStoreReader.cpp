// Reading of animation store files.
//
// [SECTION] Allocation
// [SECTION] One animation record (CoreLoad) and its checks
// [SECTION] The whole file (LoadAnimStore)
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/scene/anim/AnimLog_local.h"
#include "engine/scene/anim/AnimStore_local.h"

using namespace AnimStoreLocal;

namespace
{
// Copies n bytes into the set's arena; null when the arena refuses (or n is 0).
const uint8_t* CopyToArena(const uint8_t* p, uint64_t n, uint32_t nAlign)
{
    // A null for zero bytes is not a failure, so callers test the size first and treat null as out
    // of memory only when they asked for something.
    if (n == 0)
        return nullptr;
    auto* pDst = static_cast<uint8_t*>(AllocSetBytes(n, nAlign));
    if (pDst)
        std::memcpy(pDst, p, n);
    return pDst;
}

// Only the pointers are dropped here; memory already taken from the arena for the record is not
// given back.
void ClearAnim(AnimData& anim) { std::memset(&anim, 0, sizeof(anim)); }

// Both words are consumed even when the tag differs, so a chunk that may have one of several tags
// can't be probed with repeated calls. CoreLoad reads those headers by hand.
bool ReadChunkHeader(LittleEndian::CReader& reader, uint32_t nExpected, uint32_t& nSize)
{
    uint32_t nTag = 0;
    if (!reader.ReadU32(nTag))
        return false;
    if (!reader.ReadU32(nSize))
        return false;
    return nTag == nExpected;
}

// Bytes of the key tables of one track with the given flags.
uint64_t TrackTableBytes(uint32_t nFlags, uint64_t nKeys)
{
    // Flags 0x0B (position, packed rotation) with 10 keys give 10 * 8 + 10 * 12 = 200 bytes.
    uint64_t n = 0;
    if (nFlags & e_AnimTrackRotation)
        n += nKeys * ((nFlags & e_AnimTrackPackedRotation) ? 8 : 16);
    // A constant position or scale has no key table, so it adds nothing here.
    if ((nFlags & e_AnimTrackPosition) && !(nFlags & e_AnimTrackConstPosition))
        n += nKeys * 12;
    if ((nFlags & e_AnimTrackScale) && !(nFlags & e_AnimTrackConstScale))
        n += nKeys * 12;
    return n;
}

// Checks what the samplers will index; false when the record cannot be used.
bool CheckAnim(const AnimData& anim, const char* szName, int32_t nIndex)
{
    // The isfinite tests are needed besides the ranges, because every comparison with NaN is false
    // and would let it through.
    if (!std::isfinite(anim.m_fSampleRate) || anim.m_fSampleRate < 0.0f || anim.m_fSampleRate > 1.0e6f ||
        !std::isfinite(anim.m_fLength) || anim.m_fLength < 0.0f || !std::isfinite(anim.m_fLastInterval))
    {
        AnimLog("Animation store %s, anim %d: bad rate or length\n", szName, nIndex);
        return false;
    }
    for (int32_t i = 0; i < anim.m_nTrackCount; ++i)
    {
        const uint32_t nDesc = anim.m_pTrackDescriptors[i];
        // Descriptor 0x0000C802 means offset 200 with unpacked rotation; 10 keys end at 200 + 160
        // = 360, which the key data must reach. The sum is made in 64 bits so that large key
        // counts can't wrap.
        const uint64_t nEnd = uint64_t(nDesc >> 8) + TrackTableBytes(nDesc & 0xFF, uint64_t(anim.m_nKeyCount));
        if (nEnd > uint64_t(anim.m_nKeyDataSize))
        {
            AnimLog("Animation store %s, anim %d: track %d keys outside the key data\n", szName, nIndex, i);
            return false;
        }
    }
    // Nodes after the tracked ones take static records. The track count was clipped to the node
    // count, so the difference is never negative: 30 nodes and 24 tracks need 6 records.
    const uint64_t nStatic = uint64_t(anim.m_nNodeCount - anim.m_nTrackCount);
    if (anim.m_nStaticFlags != 0 && nStatic * uint64_t(anim.m_nStaticStride) > uint64_t(anim.m_nStaticDataSize))
    {
        AnimLog("Animation store %s, anim %d: static records outside their chunk\n", szName, nIndex);
        return false;
    }
    return true;
}
}  // namespace

// [SECTION] One animation record (CoreLoad) and its checks

uint64_t CMorvaAnimationTools::CoreLoad(LittleEndian::CReader& reader, AnimData& anim, const char* szName, int32_t nIndex)
{
    // Reads the chunks in fixed order: nodes, header, tracks, keys, static records, then the
    // optional constants and root keys. Each exit returns the bytes consumed, also after a
    // refusal, and the caller compares them with the record's stated length.
    ClearAnim(anim);
    const uint64_t nStart = reader.Pos();
    const auto consumed = [&]() { return reader.Pos() - nStart; };
    const auto refuse = [&]() {
        ClearAnim(anim);
        return consumed();
    };

    uint32_t nSize = 0;
    // The chunk's stated size is not used; the node count and the name lengths tell where it ends.
    if (!ReadChunkHeader(reader, kTagNodes, nSize))
    {
        AnimLog("file isn't an anim (%s, anim %d)\n", szName, nIndex);
        return refuse();
    }
    uint32_t nNodes = 0;
    if (!reader.ReadU32(nNodes) || nNodes == 0)
    {
        AnimLog("CMorvaAnimationTools :: CoreLoad, anim file has no nodes (%s, anim %d)\n", szName, nIndex);
        return refuse();
    }
    // Each node has at least a 4-byte name length, so this bounds the count by the bytes present
    // before anything is allocated.
    if (nNodes > uint32_t(kAnimMaxNodes) || uint64_t(nNodes) * 4 > reader.Left())
    {
        AnimLog("Animation store %s, anim %d: node count %u refused\n", szName, nIndex, nNodes);
        return refuse();
    }
    auto* pNodes = static_cast<SAnimNode*>(AllocSetBytes(sizeof(SAnimNode) * nNodes, alignof(SAnimNode)));
    if (!pNodes)
    {
        AnimLog("Animation store %s, anim %d: out of arena memory\n", szName, nIndex);
        return refuse();
    }
    for (uint32_t i = 0; i < nNodes; ++i)
    {
        uint32_t nLen = 0;
        const uint8_t* pName = nullptr;
        // The stored length includes the terminating zero, so "Hip" has length 4. Zero length is
        // refused before the last byte is looked at, and the zero must be there because the copy
        // is used as a C string.
        if (!reader.ReadU32(nLen) || nLen == 0 || !reader.Take(nLen, pName) || pName[nLen - 1] != 0)
        {
            AnimLog("Animation store %s, anim %d: bad name of node %u\n", szName, nIndex, i);
            return refuse();
        }
        const auto* pCopy = reinterpret_cast<const char*>(CopyToArena(pName, nLen, 1));
        if (!pCopy)
        {
            AnimLog("Animation store %s, anim %d: out of arena memory\n", szName, nIndex);
            return refuse();
        }
        pNodes[i].m_pName = pCopy;
        pNodes[i].m_nNameId = AnimNameId(pCopy);
    }
    // Set only after every name was read, so the record never shows a partly filled node array.
    anim.m_pNodes = pNodes;
    anim.m_nNodeCount = int32_t(nNodes);

    // From here on a missing chunk ends the record; what was read stays if it is consistent.
    const auto finish = [&]() {
        if (!CheckAnim(anim, szName, nIndex))
            return refuse();
        return consumed();
    };

    if (!ReadChunkHeader(reader, kTagHeader, nSize))
        return finish();
    uint32_t nEntries = 0;
    // With 12 bytes per entry checked here, the three reads in the loop can't run out and their
    // results are not tested.
    if (!reader.ReadF32(anim.m_fSampleRate) || !reader.ReadU32(nEntries) || uint64_t(nEntries) * 12 > reader.Left())
    {
        AnimLog("Animation store %s, anim %d: truncated header chunk\n", szName, nIndex);
        return refuse();
    }
    // Every entry overwrites the same fields, so the last one counts. With no entries the key
    // count and length stay 0.
    for (uint32_t i = 0; i < nEntries; ++i)
    {
        uint32_t nKeys = 0;
        reader.ReadU32(nKeys);
        reader.ReadF32(anim.m_fLastInterval);
        reader.ReadF32(anim.m_fLength);
        if (nKeys > uint32_t(INT32_MAX))
        {
            AnimLog("Animation store %s, anim %d: key count %u refused\n", szName, nIndex, nKeys);
            return refuse();
        }
        anim.m_nKeyCount = int32_t(nKeys);
    }

    if (!ReadChunkHeader(reader, kTagTracks, nSize))
        return finish();
    // Keeps the file's own track count, which later gives the size of the constants chunk even
    // when fewer descriptors are kept.
    const uint64_t nTracks = nSize / 4;
    const uint8_t* pDesc = nullptr;
    if (!reader.Take(nTracks * 4, pDesc))
    {
        AnimLog("Animation store %s, anim %d: truncated track chunk\n", szName, nIndex);
        return refuse();
    }
    if (nTracks > 0)
    {
        // Tracks beyond the node count are never sampled.
        const uint64_t nKept = nTracks < nNodes ? nTracks : nNodes;
        anim.m_pTrackDescriptors = reinterpret_cast<const uint32_t*>(CopyToArena(pDesc, nKept * 4, 4));
        if (!anim.m_pTrackDescriptors)
            return refuse();
        anim.m_nTrackCount = int32_t(nKept);
    }

    // A record ending here has key data size 0, so CheckAnim refuses it if a track has a non-empty
    // key table or a non-zero offset.
    if (!ReadChunkHeader(reader, kTagKeys, nSize))
        return finish();
    const uint8_t* pKeys = nullptr;
    if (!reader.Take(nSize, pKeys) || nSize > uint32_t(INT32_MAX))
    {
        AnimLog("Animation store %s, anim %d: truncated key chunk\n", szName, nIndex);
        return refuse();
    }
    if (nSize > 0)
    {
        anim.m_pKeyData = CopyToArena(pKeys, nSize, 16);
        if (!anim.m_pKeyData)
            return refuse();
    }
    anim.m_nKeyDataSize = int32_t(nSize);

    if (!ReadChunkHeader(reader, kTagStatic, nSize))
        return finish();
    uint32_t nStaticFlags = 0;
    const uint8_t* pStatic = nullptr;
    // The flags word comes before the records and is not part of nSize.
    if (!reader.ReadU32(nStaticFlags) || !reader.Take(nSize, pStatic) || nSize > uint32_t(INT32_MAX))
    {
        AnimLog("Animation store %s, anim %d: truncated static chunk\n", szName, nIndex);
        return refuse();
    }
    // A static record holds rotation, position, scale, leaving out what the flags lack. Flags 0x0F
    // give position at 8, scale at 20 and a stride of 32; unpacked (0x07) they are 16, 28 and 40.
    const int32_t nRotSize = (nStaticFlags & e_AnimTrackPackedRotation) ? 8 : 16;
    anim.m_nStaticFlags = int32_t(nStaticFlags & 0x0F);
    anim.m_nStaticPositionOffset = (nStaticFlags & e_AnimTrackRotation) ? nRotSize : 0;
    anim.m_nStaticScaleOffset =
        ((nStaticFlags & e_AnimTrackPosition) ? 12 : 0) + ((nStaticFlags & e_AnimTrackRotation) ? nRotSize : 0);
    anim.m_nStaticStride = anim.m_nStaticScaleOffset + ((nStaticFlags & e_AnimTrackScale) ? 12 : 0);
    if (nSize > 0)
    {
        anim.m_pStaticRecords = CopyToArena(pStatic, nSize, 16);
        if (!anim.m_pStaticRecords)
            return refuse();
    }
    anim.m_nStaticDataSize = int32_t(nSize);

    // Optional: constants, then root keys, or root keys alone.
    uint32_t nTag = 0;
    // Read by hand, as either of two tags may follow. Running out of bytes is a normal end of the
    // record.
    if (!reader.ReadU32(nTag) || !reader.ReadU32(nSize))
        return finish();
    if (nTag == kTagConstants)
    {
        // Six floats per track in the file, including tracks beyond the node count: 40 tracks take
        // 960 bytes even if only 30 descriptors were kept. Otherwise the next header would be read
        // from the wrong place.
        const uint64_t nBytes = nTracks * 24;
        const uint8_t* pConst = nullptr;
        if (!reader.Take(nBytes, pConst))
        {
            AnimLog("Animation store %s, anim %d: truncated constants chunk\n", szName, nIndex);
            return refuse();
        }
        if (nBytes > 0)
        {
            anim.m_pConstants = reinterpret_cast<const float*>(CopyToArena(pConst, nBytes, 16));
            if (!anim.m_pConstants)
                return refuse();
        }
        if (!reader.ReadU32(nTag) || !reader.ReadU32(nSize))
            return finish();
    }
    if (nTag == kTagRootKeys)
    {
        const uint8_t* pRoot = nullptr;
        if (!reader.Take(nSize, pRoot))
        {
            AnimLog("Animation store %s, anim %d: truncated root-key chunk\n", szName, nIndex);
            return refuse();
        }
        // Fewer than 16 bytes hold no whole key, and the root keys stay null.
        if (nSize >= 16)
        {
            // A partial key at the end is dropped: 40 bytes are copied as 32 and count as 2 keys.
            anim.m_pRootKeys = reinterpret_cast<const float*>(CopyToArena(pRoot, nSize & ~15u, 16));
            if (!anim.m_pRootKeys)
                return refuse();
            anim.m_nRootKeyCount = int32_t(nSize / 16);
        }
    }
    return finish();
}

// [SECTION] The whole file (LoadAnimStore)

namespace
{
// Reads the custom-key section after the animations (the 8 bytes that are not the end code are already
// consumed). Blocks that do not fit are left null.
void ReadCustomKeys(AnimSet* pSet, LittleEndian::CReader& reader, const char* szName)
{
    const int32_t nAnims = pSet->m_nAnimCount;
    uint32_t nTotal = 0;
    // Checked before allocating, so a wrong total can't ask the arena for more than the file
    // holds.
    if (!reader.ReadU32(nTotal) || nTotal > reader.Left())
    {
        AnimLog("Animation store %s: custom-key section larger than the file\n", szName);
        return;
    }
    auto* pBuffer = static_cast<uint8_t*>(AllocSetBytes(nTotal, 8));
    auto** ppBlocks = static_cast<const uint8_t**>(AllocSetBytes(sizeof(void*) * uint64_t(nAnims), 8));
    auto* pSizes = static_cast<uint32_t*>(AllocSetBytes(sizeof(uint32_t) * uint64_t(nAnims), 4));
    // A total of 0 gives a null buffer without any failure, hence the extra condition.
    if (!ppBlocks || !pSizes || (nTotal > 0 && !pBuffer))
    {
        AnimLog("Animation store %s: out of arena memory for custom keys\n", szName);
        return;
    }
    // Cleared in advance because the loop below may stop early or skip blocks, and those entries
    // must read as null.
    for (int32_t i = 0; i < nAnims; ++i)
    {
        ppBlocks[i] = nullptr;
        pSizes[i] = 0;
    }
    uint64_t nUsed = 0;
    for (int32_t i = 0; i < nAnims; ++i)
    {
        uint32_t nUnused = 0, nLen = 0;
        const uint8_t* pBlock = nullptr;
        // The first word is read past and not used. nUsed never exceeds nTotal, so the subtraction
        // can't wrap, and this test keeps the copy inside the buffer.
        if (!reader.ReadU32(nUnused) || !reader.ReadU32(nLen) || nLen > nTotal - nUsed || !reader.Take(nLen, pBlock))
        {
            AnimLog("Animation store %s: custom-key block %d truncated\n", szName, i);
            break;
        }
        if (nLen == 0)
            continue;
        uint8_t* pDst = pBuffer + nUsed;
        std::memcpy(pDst, pBlock, nLen);
        nUsed += nLen;
        // The entries and their data offsets must lie inside the block.
        bool bOk = nLen >= 4;
        const uint32_t nCount = bOk ? LoadU32(pDst) : 0;
        // A block starts with a 4-byte count followed by 8 bytes per entry, so 3 entries need 28
        // bytes.
        if (bOk && uint64_t(nCount) * 8 + 4 > nLen)
            bOk = false;
        for (uint32_t k = 0; bOk && k < nCount; ++k)
        {
            // The data offset is the 16-bit value at byte 4 of an entry, counted from the block's
            // start; for entry 1 it lies at byte 16. At least four bytes must follow it within the
            // block.
            const uint16_t nOffset = LoadU16(pDst + 4 + 8 * k + 4);
            if (uint64_t(nOffset) + 4 > nLen)
                bOk = false;
        }
        if (!bOk)
        {
            AnimLog("Animation store %s: custom-key block %d is corrupt, ignored\n", szName, i);
            // The reader is already past this block, so the following ones can still be read.
            continue;
        }
        ppBlocks[i] = pDst;
        pSizes[i] = nLen;
    }
    // Also reached after a truncated block, so the good blocks before it remain usable.
    pSet->m_pCustomKeyBuffer = pBuffer;
    pSet->m_ppCustomKeyBlocks = ppBlocks;
    pSet->m_pCustomKeyBlockSizes = pSizes;
}
}  // namespace

void LoadAnimStoreFromMemory(AnimSet* pSet, const uint8_t* pBytes, uint64_t nSize, const char* szName)
{
    if (!pSet)
        return;
    // Each early return below thus leaves a valid set without animations.
    std::memset(pSet, 0, sizeof(*pSet));
    LittleEndian::CReader reader(pBytes, pBytes ? nSize : 0);
    uint32_t nAnims = 0;
    // Each record takes at least its 4-byte length, so a count beyond that cannot be right.
    if (!reader.ReadU32(nAnims) || uint64_t(nAnims) * 4 > reader.Left() || nAnims > uint32_t(INT32_MAX))
    {
        AnimLog("Animation store %s: bad animation count, nothing read\n", szName);
        return;
    }
    if (nAnims == 0)
        return;
    auto* pAnims = static_cast<AnimData*>(AllocSetBytes(sizeof(AnimData) * uint64_t(nAnims), alignof(AnimData)));
    if (!pAnims)
    {
        AnimLog("Animation store %s: out of arena memory for %u animations\n", szName, nAnims);
        return;
    }
    // Records that are not reached after a truncation stay empty, though they count in
    // m_nAnimCount.
    std::memset(pAnims, 0, sizeof(AnimData) * nAnims);
    pSet->m_pAnims = pAnims;
    pSet->m_nAnimCount = int32_t(nAnims);

    bool bTruncated = false;
    for (uint32_t i = 0; i < nAnims; ++i)
    {
        uint32_t nLen = 0;
        if (!reader.ReadU32(nLen) || nLen > reader.Left())
        {
            AnimLog("Animation store %s: anim %u longer than the file, reading stops\n", szName, i);
            bTruncated = true;
            break;
        }
        // The record gets its own reader, limited to its length, so a damaged one can't read into
        // its neighbour.
        LittleEndian::CReader record(reader.Here(), nLen);
        const uint64_t nUsed = CMorvaAnimationTools::CoreLoad(record, pAnims[i], szName, int32_t(i));
        if (nUsed != nLen)
            AnimLog("error when skipping bytes in reading MorvaAnimStore.\n Animfile %s, anim %u\n", szName, i);
        // Advances by the stated length whatever CoreLoad used: if it took 92 of 100 bytes, a line
        // is logged and the next record still starts at 100.
        reader.Skip(nLen);
    }
    // After a truncation the start of the custom-key section is unknown.
    if (bTruncated)
        return;

    // The end code, or the end of the file, means there are no custom keys.
    uint32_t nCode0 = 0, nCode1 = 0;
    if (reader.Left() < 8)
        return;
    reader.ReadU32(nCode0);
    reader.ReadU32(nCode1);
    if (nCode0 == kEndCode0 && nCode1 == kEndCode1)
        return;
    ReadCustomKeys(pSet, reader, szName);
}

void LoadAnimStore(AnimSet* pSet, const char* szPath)
{
    if (!pSet)
        return;
    // Needed here as well, because a failed file read returns before LoadAnimStoreFromMemory
    // clears the set.
    std::memset(pSet, 0, sizeof(*pSet));
    std::vector<uint8_t> bytes;
    if (!ReadAnimFile(szPath, bytes))
    {
        AnimLog("Cannot Open Animation file %s\n", szPath ? szPath : "(null)");
        return;
    }
    // The file bytes are freed on return; this works because everything the set keeps was copied
    // into the arena.
    LoadAnimStoreFromMemory(pSet, bytes.data(), bytes.size(), szPath);
}
