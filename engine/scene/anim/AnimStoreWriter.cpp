// Writer of animation store files.
#include "engine/scene/anim/AnimStoreWriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/foundation/io/LittleEndianWriter.h"
#include "engine/scene/anim/AnimStore_local.h"

using namespace AnimStoreLocal;
using namespace LittleEndian;

namespace
{
void PutVec3(std::vector<uint8_t>& o, const float* v)
{
    for (int i = 0; i < 3; ++i)
        PutF32(o, v[i]);
}
// Writes 8 bytes when packed and 16 otherwise, the sizes the sampler steps by, so a track must not
// mix the two forms.
void PutRotation(std::vector<uint8_t>& o, const float* q, bool bPacked)
{
    if (bPacked)
    {
        uint8_t a[8];
        EncodePackedRotation(q, a);
        o.insert(o.end(), a, a + 8);
    }
    else
        for (int i = 0; i < 4; ++i)
            PutF32(o, q[i]);
}
void PutChunk(std::vector<uint8_t>& o, uint32_t nTag, const std::vector<uint8_t>& body)
{
    PutU32(o, nTag);
    PutU32(o, uint32_t(body.size()));
    o.insert(o.end(), body.begin(), body.end());
}
// Rounds to steps of 2^-19, clamps to the signed 21-bit range and keeps the low 21 bits. For
// example, -0.5 becomes -262144, stored as 0x1C0000, which Signed21 turns back into -0.5.
uint32_t Field21(float v)
{
    long n = std::lround(double(v) * 524288.0);
    if (n > 0xFFFFF)
        n = 0xFFFFF;
    if (n < -0x100000)
        n = -0x100000;
    return uint32_t(n) & 0x1FFFFFu;
}
}  // namespace

void EncodePackedRotation(const float* q, uint8_t* pOut8)
{
    // q and -q are the same rotation, so flipping x, y and z along with w loses nothing. w itself
    // is not stored: the decoder derives it from unit length, so q must be normalized.
    const float s = q[3] < 0.0f ? -1.0f : 1.0f;
    const uint32_t x = Field21(q[0] * s), y = Field21(q[1] * s), z = Field21(q[2] * s);
    // y straddles the two words: its upper 11 bits end a and its lower 10 bits start b. Bit 21 of
    // b stays zero.
    const uint32_t a = (x << 11) | (y >> 10);
    const uint32_t b = ((y & 0x3FFu) << 22) | z;
    for (int i = 0; i < 4; ++i)
    {
        pOut8[i] = uint8_t(a >> (8 * i));
        pOut8[4 + i] = uint8_t(b >> (8 * i));
    }
}

std::vector<uint8_t> WriteAnimRecord(const SAnimStoreAnim& anim)
{
    std::vector<uint8_t> out, body;

    PutU32(body, uint32_t(anim.m_aNodeNames.size()));
    for (const std::string& s : anim.m_aNodeNames)
    {
        // The length counts the terminating zero, so a three-letter name is stored as 4.
        PutU32(body, uint32_t(s.size() + 1));
        body.insert(body.end(), s.begin(), s.end());
        body.push_back(0);
    }
    PutChunk(out, kTagNodes, body);

    body.clear();
    PutF32(body, anim.m_fSampleRate);
    PutU32(body, 1);
    PutU32(body, uint32_t(anim.m_nKeyCount));
    PutF32(body, anim.m_fLastInterval);
    PutF32(body, anim.m_fLength);
    PutChunk(out, kTagHeader, body);

    // Key tables of every track, one after the other.
    std::vector<uint8_t> keys, desc;
    // Each track needs at least m_nKeyCount entries in m_aKeys for every keyed part, as the loops
    // index them unchecked.
    for (const SAnimStoreTrack& track : anim.m_aTracks)
    {
        // The offset is taken before this track's keys are appended, so it marks their start. It
        // has only 24 bits, so every track must start below 16 MiB in the key data.
        PutU32(desc, (uint32_t(keys.size()) << 8) | (track.m_nFlags & 0xFF));
        const bool bPacked = (track.m_nFlags & e_AnimTrackPackedRotation) != 0;
        // The samplers compute offsets from the order rotation, position, scale. With 10 keys and
        // packed rotations, positions start 80 bytes in and scales at 200.
        if (track.m_nFlags & e_AnimTrackRotation)
            for (int32_t k = 0; k < anim.m_nKeyCount; ++k)
                PutRotation(keys, track.m_aKeys[size_t(k)].m_aRotation, bPacked);
        if ((track.m_nFlags & e_AnimTrackPosition) && !(track.m_nFlags & e_AnimTrackConstPosition))
            for (int32_t k = 0; k < anim.m_nKeyCount; ++k)
                PutVec3(keys, track.m_aKeys[size_t(k)].m_aPosition);
        if ((track.m_nFlags & e_AnimTrackScale) && !(track.m_nFlags & e_AnimTrackConstScale))
            for (int32_t k = 0; k < anim.m_nKeyCount; ++k)
                PutVec3(keys, track.m_aKeys[size_t(k)].m_aScale);
    }
    PutChunk(out, kTagTracks, desc);
    PutChunk(out, kTagKeys, keys);

    body.clear();
    const bool bPacked = (anim.m_nStaticFlags & e_AnimTrackPackedRotation) != 0;
    for (const BoneTransform& t : anim.m_aStatics)
    {
        // One set of flags covers all static nodes, which gives every record the same stride.
        if (anim.m_nStaticFlags & e_AnimTrackRotation)
            PutRotation(body, t.m_aRotation, bPacked);
        if (anim.m_nStaticFlags & e_AnimTrackPosition)
            PutVec3(body, t.m_aPosition);
        if (anim.m_nStaticFlags & e_AnimTrackScale)
            PutVec3(body, t.m_aScale);
    }
    PutU32(out, kTagStatic);
    PutU32(out, uint32_t(body.size()));
    PutU32(out, anim.m_nStaticFlags);
    out.insert(out.end(), body.begin(), body.end());

    if (anim.m_bConstants)
    {
        body.clear();
        // Every track gets six floats, even without constant flags, because the samplers index
        // this table by track number.
        for (const SAnimStoreTrack& track : anim.m_aTracks)
        {
            PutVec3(body, track.m_aConstPosition);
            PutVec3(body, track.m_aConstScale);
        }
        PutChunk(out, kTagConstants, body);
    }
    if (!anim.m_aRootKeys.empty())
    {
        body.clear();
        for (float f : anim.m_aRootKeys)
            PutF32(body, f);
        PutChunk(out, kTagRootKeys, body);
    }
    return out;
}

std::vector<uint8_t> WriteAnimStore(const std::vector<SAnimStoreAnim>& anims)
{
    std::vector<uint8_t> out;
    PutU32(out, uint32_t(anims.size()));
    bool bCustom = false;
    for (const SAnimStoreAnim& anim : anims)
    {
        const std::vector<uint8_t> record = WriteAnimRecord(anim);
        PutU32(out, uint32_t(record.size()));
        out.insert(out.end(), record.begin(), record.end());
        bCustom = bCustom || !anim.m_aCustomKeys.empty();
    }
    if (!bCustom)
    {
        PutU32(out, kEndCode0);
        PutU32(out, kEndCode1);
        return out;
    }
    // Any 8 bytes other than the end code announce the custom-key section.
    PutU32(out, 0);
    PutU32(out, 0);
    std::vector<std::vector<uint8_t>> blocks;
    uint32_t nTotal = 0;
    // Animations without custom keys still get a block holding a zero count, which keeps blocks in
    // step with animation indices.
    for (const SAnimStoreAnim& anim : anims)
    {
        std::vector<uint8_t> block, data;
        PutU32(block, uint32_t(anim.m_aCustomKeys.size()));
        const uint32_t nEntries = uint32_t(anim.m_aCustomKeys.size()) * 8;
        // Keys are written in the given order; FireAnimCustomKeys stops at the first time at or
        // past its range end, so they must ascend.
        for (const SAnimStoreCustomKey& key : anim.m_aCustomKeys)
        {
            PutF32(block, key.m_fTime);
            // Offsets count from the first entry, just after the count word. With two keys and 3
            // bytes of data in the first, they are 16 and 19. Each must fit 16 bits.
            PutU16(block, uint16_t(nEntries + data.size()));
            PutU16(block, key.m_nType);
            data.insert(data.end(), key.m_aData.begin(), key.m_aData.end());
        }
        block.insert(block.end(), data.begin(), data.end());
        // Sums block bytes only, without the two words before each block, and must run before the
        // move empties the block.
        nTotal += uint32_t(block.size());
        blocks.push_back(std::move(block));
    }
    PutU32(out, nTotal);
    for (const std::vector<uint8_t>& block : blocks)
    {
        PutU32(out, 0);
        PutU32(out, uint32_t(block.size()));
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

bool WriteAnimStoreFile(const char* szPath, const std::vector<SAnimStoreAnim>& anims)
{
    const std::vector<uint8_t> bytes = WriteAnimStore(anims);
    std::FILE* pFile = std::fopen(szPath, "wb");
    if (!pFile)
        return false;
    const bool bOk = std::fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; it can also report a
    // failed flush. A failure leaves the partial file on disk.
    return std::fclose(pFile) == 0 && bOk;
}
