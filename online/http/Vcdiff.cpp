/*
 * Encodes a target buffer as a VCDIFF delta (RFC 3284) against a dictionary, and rebuilds the
 * target from the dictionary and such a delta. Decoding checks the header, then runs the windows
 * in order, each appending to the output; any failure sets the output length back to zero.
 * Encoding hashes the dictionary, walks the target greedily for matches and writes a single
 * window. Both directions share the static code table, and each keeps its own address cache, which
 * must be updated once per COPY in the same order on both sides, or later addresses resolve
 * differently. Both also use one address space: segment bytes first, then the target bytes of the
 * window.
 */
#include "online/http/Vcdiff.h"

#include "engine/foundation/debug/Log.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// [SECTION] format constants
constexpr uint8_t kMagic[4] = {0xD6, 0xC3, 0xC4, 0x00};
constexpr uint8_t kHdrDecompress = 0x01;  // secondary compressor: refused
constexpr uint8_t kHdrCodeTable = 0x02;   // custom code table: refused
constexpr uint8_t kHdrAppHeader = 0x04;   // application header: skipped
constexpr uint8_t kWinSource = 0x01;
constexpr uint8_t kWinTarget = 0x02;
constexpr uint8_t kWinAdler32 = 0x04;

enum EInstruction : uint8_t
{
    e_Noop = 0,
    e_Add = 1,
    e_Run = 2,
    e_Copy = 3,
};

constexpr int kNear = 4;
constexpr int kSame = 3;
constexpr int kModes = 2 + kNear + kSame; // SELF, HERE, near 0-3, same 0-2
// Equals the bytes Hash4 reads and the smallest COPY size the table holds, so a shorter match
// could neither be looked up nor be given a sized COPY opcode.
constexpr uint32_t kMinMatch = 4;

struct SCodeEntry
{
    uint8_t type1, size1, mode1, type2, size2, mode2;
};

// The default code table of RFC 3284, section 5.6.
struct SCodeTable
{
    // The order in which the constructor fills this is the wire format: an opcode byte is simply
    // an index here. The three index arrays are the encoder's way back from an instruction to its
    // opcode.
    SCodeEntry entries[256];
    int16_t addIndex[18];          // ADD of size 1-17 -> index (0: ADD with explicit size)
    // Slot 0 holds the opcode whose size follows explicitly. Slots 1 to 3 get no opcode, which is
    // fine because FindMatch reports no match shorter than 4.
    int16_t copyIndex[kModes][19]; // COPY mode m of size 4-18
    int16_t addCopyIndex[4][7][kModes]; // ADD 1-4 then COPY of size 4-6 and mode: index or -1

    SCodeTable()
    {
        std::memset(entries, 0, sizeof(entries));
        // Filling with 0xFF bytes makes each int16_t -1, the mark for "no combined opcode" that
        // Copy tests.
        std::memset(addCopyIndex, 0xFF, sizeof(addCopyIndex));
        int i = 0;
        // Index 0 is RUN, 1-18 are ADD, 19-162 COPY, 163-234 and 235-246 ADD+COPY, 247-255
        // COPY+ADD: 256 entries exactly. Moving or resizing a loop shifts the opcodes after it.
        entries[i++] = {e_Run, 0, 0, e_Noop, 0, 0};
        for (int s = 0; s <= 17; ++s)
        {
            addIndex[s] = static_cast<int16_t>(i);
            entries[i++] = {e_Add, static_cast<uint8_t>(s), 0, e_Noop, 0, 0};
        }
        for (int m = 0; m < kModes; ++m)
        {
            copyIndex[m][0] = static_cast<int16_t>(i);
            entries[i++] = {e_Copy, 0, static_cast<uint8_t>(m), e_Noop, 0, 0};
            for (int s = 4; s <= 18; ++s)
            {
                copyIndex[m][s] = static_cast<int16_t>(i);
                entries[i++] = {e_Copy, static_cast<uint8_t>(s), static_cast<uint8_t>(m), e_Noop, 0, 0};
            }
        }
        for (int m = 0; m < 6; ++m)
            for (int a = 1; a <= 4; ++a)
                for (int c = 4; c <= 6; ++c)
                {
                    addCopyIndex[a - 1][c][m] = static_cast<int16_t>(i);
                    entries[i++] = {e_Add, static_cast<uint8_t>(a), 0, e_Copy, static_cast<uint8_t>(c),
                                    static_cast<uint8_t>(m)};
                }
        // The same modes pair with an ADD only for a COPY of size 4, so sizes 5 and 6 stay -1 for
        // them.
        for (int m = 6; m < kModes; ++m)
            for (int a = 1; a <= 4; ++a)
            {
                addCopyIndex[a - 1][4][m] = static_cast<int16_t>(i);
                entries[i++] = {e_Add, static_cast<uint8_t>(a), 0, e_Copy, 4, static_cast<uint8_t>(m)};
            }
        // The decoder accepts these COPY-then-ADD pairs; the encoder keeps no index for them and
        // writes the two instructions separately.
        for (int m = 0; m < kModes; ++m)
            entries[i++] = {e_Copy, 4, static_cast<uint8_t>(m), e_Add, 1, 0};
    }
};

const SCodeTable& CodeTable()
{
    static const SCodeTable s_Table;
    return s_Table;
}

// Recent COPY addresses, so that a later one can be written as a small offset (near) or one byte
// (same). It starts zeroed for each window; encoder and decoder must begin from the same state.
struct SAddressCache
{
    uint64_t nearAddr[kNear] = {};
    int nextSlot = 0;
    uint64_t sameAddr[kSame * 256] = {};

    // The near slots are overwritten in rotation, the oldest first. A same slot is the address
    // modulo 768, so address 1000 lands in slot 232 and replaces what was there.
    void Update(uint64_t addr)
    {
        nearAddr[nextSlot] = addr;
        nextSlot = (nextSlot + 1) % kNear;
        sameAddr[addr % (kSame * 256)] = addr;
    }
};

// [SECTION] bounded reader

struct SReader
{
    const uint8_t* p;
    const uint8_t* end;

    bool Byte(uint8_t& b)
    {
        if (p >= end)
            return false;
        b = *p++;
        return true;
    }
    // A base-128 integer, most significant digit first, of at most 64 bits.
    bool Varint(uint64_t& v)
    {
        v = 0;
        for (int i = 0; i < 10; ++i)
        {
            uint8_t b = 0;
            if (!Byte(b))
                return false;
            // Tested before the shift, because a value above this would lose its top bits. The
            // bytes 0x82 0x2C read as 2, then 2 * 128 + 44 = 300.
            if (v > (UINT64_MAX >> 7))
                return false;
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80))
                return true;
        }
        return false;
    }
    bool Skip(uint64_t n)
    {
        // Compares with the bytes left instead of advancing first, so a huge length cannot wrap
        // the pointer.
        if (n > static_cast<uint64_t>(end - p))
            return false;
        p += n;
        return true;
    }
};

// Returns false so that a caller can log and leave in one statement.
bool Fail(const char* pWhy)
{
    DebugPrintf("VCDIFF: %s\n", pWhy);
    return false;
}

// [SECTION] writer

struct SWriter
{
    std::vector<uint8_t> bytes;
    void Byte(uint8_t b) { bytes.push_back(b); }
    void Varint(uint64_t v)
    {
        // Ten bytes hold the ten 7-bit digits of a 64-bit value. Digits are collected lowest first
        // and pushed in reverse; the lowest has no 0x80 flag and so ends the number: 300 becomes
        // 0x82 0x2C.
        uint8_t tmp[10];
        int n = 0;
        tmp[n++] = static_cast<uint8_t>(v & 0x7F);
        while (v >>= 7)
            tmp[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
        while (n > 0)
            bytes.push_back(tmp[--n]);
    }
    void Append(const uint8_t* p, size_t n) { bytes.insert(bytes.end(), p, p + n); }
    void Append(const SWriter& w) { Append(w.bytes.data(), w.bytes.size()); }
};

size_t VarintSize(uint64_t v)
{
    size_t n = 1;
    while (v >>= 7)
        ++n;
    return n;
}
} // namespace

uint32_t VcdiffAdler32(const uint8_t* pData, size_t nLength)
{
    constexpr uint32_t kBase = 65521;
    uint32_t a = 1, b = 0;
    while (nLength > 0)
    {
        // 5552 bytes is the longest block for which neither 32-bit sum can overflow before the
        // modulo, so the costly division runs once per block and not per byte.
        const size_t n = std::min<size_t>(nLength, 5552);
        for (size_t i = 0; i < n; ++i)
        {
            a += pData[i];
            b += a;
        }
        a %= kBase;
        b %= kBase;
        pData += n;
        nLength -= n;
    }
    return (b << 16) | a;
}

// [SECTION] decoder

namespace
{
// Reads one window from the input and appends its target to the output. The output length grows
// only at the very end, so a failed window may leave bytes in the buffer but does not count them.
bool DecodeWindow(SReader& in, SVcdiffBuffer dictionary, SVcdiffOutput& output)
{
    const SCodeTable& table = CodeTable();
    uint8_t winIndicator = 0;
    if (!in.Byte(winIndicator))
        return Fail("truncated window");
    if (winIndicator & ~(kWinSource | kWinTarget | kWinAdler32))
        return Fail("unknown window indicator bits");
    if ((winIndicator & kWinSource) && (winIndicator & kWinTarget))
        return Fail("window names both a source and a target segment");
    const uint8_t* pSegment = nullptr;
    uint64_t segmentLength = 0;
    if (winIndicator & (kWinSource | kWinTarget))
    {
        uint64_t position = 0;
        if (!in.Varint(segmentLength) || !in.Varint(position))
            return Fail("truncated segment");
        // A target segment may only refer to output finished by earlier windows, hence the current
        // output length as its limit.
        const uint64_t available = (winIndicator & kWinSource) ? dictionary.nLength : output.nLength;
        // The subtraction form avoids overflow in position + length. With 100 bytes available and
        // a segment of 40, position 60 passes and 61 is refused.
        if (segmentLength > available || position > available - segmentLength)
            return Fail("segment outside its data");
        pSegment = ((winIndicator & kWinSource) ? dictionary.pData : output.pData) + position;
    }
    uint64_t deltaLength = 0, targetLength = 0;
    uint8_t deltaIndicator = 0;
    if (!in.Varint(deltaLength) || deltaLength > static_cast<uint64_t>(in.end - in.p))
        return Fail("delta encoding past the end");
    // The window gets its own reader, bounded by its stated length, and the outer one moves on at
    // once to the next window.
    SReader delta{in.p, in.p + deltaLength};
    in.p += deltaLength;
    if (!delta.Varint(targetLength) || !delta.Byte(deltaIndicator))
        return Fail("truncated delta encoding");
    if (deltaIndicator != 0)
        return Fail("compressed sections are not supported");
    if (targetLength > output.nCapacity - output.nLength)
        return Fail("target window larger than the output");
    uint64_t dataLength = 0, instLength = 0, addrLength = 0;
    if (!delta.Varint(dataLength) || !delta.Varint(instLength) || !delta.Varint(addrLength))
        return Fail("truncated section lengths");
    uint32_t checksum = 0;
    if (winIndicator & kWinAdler32)
    {
        for (int i = 0; i < 4; ++i)
        {
            uint8_t b = 0;
            if (!delta.Byte(b))
                return Fail("truncated checksum");
            // The checksum is four plain bytes, highest first, not a base-128 integer.
            checksum = (checksum << 8) | b;
        }
    }
    const uint64_t remaining = static_cast<uint64_t>(delta.end - delta.p);
    // The three sections must fill the rest of the delta encoding exactly. Subtracting step by
    // step keeps large lengths from overflowing a sum.
    if (dataLength > remaining || instLength > remaining - dataLength ||
        addrLength != remaining - dataLength - instLength)
        return Fail("section lengths do not match the delta encoding");
    SReader data{delta.p, delta.p + dataLength};
    SReader inst{data.end, data.end + instLength};
    SReader addr{inst.end, inst.end + addrLength};

    uint8_t* const pTarget = output.pData + output.nLength;
    uint64_t here = 0; // bytes of this window written
    SAddressCache cache;
    while (inst.p < inst.end)
    {
        uint8_t index = 0;
        // The result can be ignored, since the loop condition has just shown that a byte is there.
        inst.Byte(index);
        const SCodeEntry& entry = table.entries[index];
        // One opcode carries up to two instructions; a Noop half is skipped.
        for (int half = 0; half < 2; ++half)
        {
            const uint8_t type = half ? entry.type2 : entry.type1;
            if (type == e_Noop)
                continue;
            uint64_t size = half ? entry.size2 : entry.size1;
            const uint8_t mode = half ? entry.mode2 : entry.mode1;
            // A table size of 0 means that the real size follows in the instruction section.
            if (size == 0 && !inst.Varint(size))
                return Fail("truncated instruction size");
            // Bounds the writes of all three instruction types; here never exceeds targetLength,
            // so the subtraction cannot wrap.
            if (size > targetLength - here)
                return Fail("instruction past the target window");
            if (type == e_Add)
            {
                if (size > static_cast<uint64_t>(data.end - data.p))
                    return Fail("ADD past the data section");
                std::memcpy(pTarget + here, data.p, size);
                data.p += size;
            }
            else if (type == e_Run)
            {
                uint8_t b = 0;
                if (!data.Byte(b))
                    return Fail("RUN past the data section");
                std::memset(pTarget + here, b, size);
            }
            else
            {
                // The address of the next byte to be written. With a segment of 1000 bytes and 20
                // written, it is 1020, and address 1015 means byte 15 of this window's target.
                const uint64_t position = segmentLength + here;
                uint64_t a = 0;
                if (mode == 0)
                {
                    if (!addr.Varint(a))
                        return Fail("truncated address");
                }
                else if (mode == 1)
                {
                    uint64_t d = 0;
                    if (!addr.Varint(d) || d > position)
                        return Fail("bad HERE address");
                    a = position - d;
                }
                else if (mode < 2 + kNear)
                {
                    uint64_t d = 0;
                    if (!addr.Varint(d))
                        return Fail("truncated address");
                    a = cache.nearAddr[mode - 2] + d;
                    // The unsigned sum is smaller than an operand only when it wrapped.
                    if (a < d)
                        return Fail("bad near address");
                }
                else
                {
                    uint8_t b = 0;
                    if (!addr.Byte(b))
                        return Fail("truncated address");
                    // The mode picks one of three 256-slot pages and the byte a slot in it: mode 7
                    // with byte 10 gives slot 266.
                    a = cache.sameAddr[(mode - 2 - kNear) * 256 + b];
                }
                // Only bytes before the write position exist yet, so the start must lie below it;
                // each later source byte has then been written by the time it is read.
                if (a >= position)
                    return Fail("COPY address outside the window");
                cache.Update(a);
                // Byte by byte: a copy may overlap what it writes.
                for (uint64_t k = 0; k < size; ++k)
                {
                    // The side is chosen per byte, as a copy may start in the segment and run on
                    // into the target. Starting one byte back with size 5 repeats the last byte
                    // five times.
                    const uint64_t from = a + k;
                    pTarget[here + k] = from < segmentLength ? pSegment[from] : pTarget[from - segmentLength];
                }
            }
            here += size;
        }
    }
    if (here != targetLength)
        return Fail("target window size does not match its instructions");
    if (data.p != data.end || addr.p != addr.end)
        return Fail("unused section bytes");
    if ((winIndicator & kWinAdler32) && VcdiffAdler32(pTarget, targetLength) != checksum)
        return Fail("window checksum mismatch");
    // From here on the bytes count as output, and later windows may name them as a target segment.
    output.nLength += targetLength;
    return true;
}
} // namespace

bool VcdiffDecode(SVcdiffBuffer dictionary, SVcdiffBuffer delta, SVcdiffOutput& output)
{
    output.nLength = 0;
    if (!output.pData || !delta.pData)
        return Fail("no buffers");
    SReader in{delta.pData, delta.pData + delta.nLength};
    for (uint8_t m : kMagic)
    {
        uint8_t b = 0;
        if (!in.Byte(b) || b != m)
            return Fail("bad magic");
    }
    uint8_t hdr = 0;
    if (!in.Byte(hdr))
        return Fail("truncated header");
    if (hdr & (kHdrDecompress | kHdrCodeTable))
        return Fail("secondary compression or custom code tables are not supported");
    if (hdr & ~(kHdrDecompress | kHdrCodeTable | kHdrAppHeader))
        return Fail("unknown header indicator bits");
    if (hdr & kHdrAppHeader)
    {
        uint64_t n = 0;
        if (!in.Varint(n) || !in.Skip(n))
            return Fail("truncated application header");
    }
    // The format has no window count: windows follow until the input ends. A header alone
    // therefore decodes successfully to an empty target.
    while (in.p < in.end)
        if (!DecodeWindow(in, dictionary, output))
        {
            // Drops the windows that had already succeeded too, so a caller sees the whole target
            // or nothing.
            output.nLength = 0;
            return false;
        }
    return true;
}

// [SECTION] encoder

namespace
{
constexpr int kHashBits = 16;
// Caps the walk along a hash chain. Repetitive data gives long chains; a longer match beyond the
// cap is missed, which costs size but not correctness.
constexpr int kMaxCandidates = 16;

uint32_t Hash4(const uint8_t* p)
{
    uint32_t v;
    // Copying allows unaligned positions. The value depends on the machine's byte order, but it
    // only chooses a bucket and is not written to the delta.
    std::memcpy(&v, p, 4);
    return (v * 2654435761u) >> (32 - kHashBits);
}

// Working state for one encode. VcdiffEncode fills it by position in a braced list, so the order
// of the fields matters.
struct SEncoder
{
    const uint8_t* src;
    uint64_t srcLen;
    const uint8_t* tgt;
    uint64_t tgtLen;
    SWriter data, inst, addr;
    SAddressCache cache;
    std::vector<int32_t> head;  // newest position (in the source + target space) per hash, -1 none
    std::vector<int32_t> chain; // previous position with the same hash
    // A pending ADD that may pair with the next COPY.
    uint64_t addStart = 0;
    uint64_t addLength = 0;

    uint8_t At(uint64_t a) const { return a < srcLen ? src[a] : tgt[a - srcLen]; }

    void Insert(uint64_t a)
    {
        // Hash4 needs four bytes in one buffer, so positions too near the end of either are left
        // out. With a source of 10 bytes, 6 is the last source position inserted.
        if (a + kMinMatch > srcLen + tgtLen || (a < srcLen && a + kMinMatch > srcLen))
            return;
        const uint8_t* p = a < srcLen ? src + a : tgt + (a - srcLen);
        const uint32_t h = Hash4(p);
        chain[a] = head[h];
        head[h] = static_cast<int32_t>(a);
    }

    // The longest match for target position t, as an address and a length.
    uint64_t FindMatch(uint64_t t, uint64_t& bestAddr) const
    {
        if (t + kMinMatch > tgtLen)
            return 0;
        uint64_t best = 0;
        int32_t c = head[Hash4(tgt + t)];
        const uint64_t here = srcLen + t;
        for (int n = 0; c >= 0 && n < kMaxCandidates; ++n, c = chain[c])
        {
            const uint64_t a = static_cast<uint64_t>(c);
            if (a >= here)
                continue;
            // A source match stops at the source's end. A target match may run past the current
            // position, as the decoder copies byte by byte: for "aaaaaaaa" without a source, one
            // literal is followed by a 7-byte copy from address 0.
            const uint64_t limit = a < srcLen ? std::min(srcLen - a, tgtLen - t) : tgtLen - t;
            uint64_t k = 0;
            while (k < limit && At(a + k) == tgt[t + k])
                ++k;
            // Candidates come newest first, so on equal length the nearest one stays.
            if (k > best)
            {
                best = k;
                bestAddr = a;
            }
        }
        // Different bytes can share a hash, so even a found candidate may match fewer than four.
        return best >= kMinMatch ? best : 0;
    }

    // The cheapest address mode and the bytes it writes.
    int PickMode(uint64_t a, uint64_t here, uint64_t& value) const
    {
        int mode = 0;
        value = a;
        size_t cost = VarintSize(a);
        // The distance back wins only if it is shorter: address 1000 at position 1050 takes two
        // bytes as itself but one as the distance 50. Ties keep the earlier mode.
        if (VarintSize(here - a) < cost)
        {
            mode = 1;
            value = here - a;
            cost = VarintSize(value);
        }
        // Near offsets are unsigned, so only cached addresses at or below this one can serve.
        for (int i = 0; i < kNear; ++i)
            if (a >= cache.nearAddr[i] && VarintSize(a - cache.nearAddr[i]) < cost)
            {
                mode = 2 + i;
                value = a - cache.nearAddr[i];
                cost = VarintSize(value);
            }
        const uint64_t slot = a % (kSame * 256);
        // A same hit costs exactly one byte, so it is worth taking only when the best so far needs
        // more. Address 1000 in slot 232 gives mode 6 and value 232.
        if (cache.sameAddr[slot] == a && cost > 1)
        {
            mode = 2 + kNear + static_cast<int>(slot / 256);
            value = slot % 256;
        }
        return mode;
    }

    // Writes the pending literal bytes as one ADD. Up to 17 the size is part of the opcode; 40
    // bytes take the explicit-size opcode followed by 40.
    void FlushAdd()
    {
        if (addLength == 0)
            return;
        const SCodeTable& table = CodeTable();
        if (addLength <= 17)
            inst.Byte(static_cast<uint8_t>(table.addIndex[addLength]));
        else
        {
            inst.Byte(static_cast<uint8_t>(table.addIndex[0]));
            inst.Varint(addLength);
        }
        data.Append(tgt + addStart, addLength);
        addLength = 0;
    }

    void Copy(uint64_t a, uint64_t size, uint64_t t)
    {
        const SCodeTable& table = CodeTable();
        uint64_t value = 0;
        const int mode = PickMode(a, srcLen + t, value);
        // Must come after PickMode: the decoder resolves an address before it caches it, so a mode
        // chosen from the updated cache would mean another address there.
        cache.Update(a);
        // Folds a short pending ADD and a short COPY into one opcode. Two literals and a 5-byte
        // copy in mode 0 become index 167.
        if (addLength >= 1 && addLength <= 4 && size >= 4 && size <= 6 &&
            table.addCopyIndex[addLength - 1][size][mode] >= 0)
        {
            inst.Byte(static_cast<uint8_t>(table.addCopyIndex[addLength - 1][size][mode]));
            data.Append(tgt + addStart, addLength);
            addLength = 0;
        }
        else
        {
            // The pending literals precede the copy in the target, so their ADD has to be written
            // first.
            FlushAdd();
            if (size <= 18)
                inst.Byte(static_cast<uint8_t>(table.copyIndex[mode][size]));
            else
            {
                inst.Byte(static_cast<uint8_t>(table.copyIndex[mode][0]));
                inst.Varint(size);
            }
        }
        // A same value is a raw byte up to 255; as a base-128 integer it could take two bytes and
        // the decoder would lose its place.
        if (mode >= 2 + kNear)
            addr.Byte(static_cast<uint8_t>(value));
        else
            addr.Varint(value);
    }

    void Run()
    {
        head.assign(1u << kHashBits, -1);
        chain.assign(srcLen + tgtLen, -1);
        // The whole source is indexed before the first target byte, so any part of it can be
        // matched from the start.
        for (uint64_t a = 0; a + kMinMatch <= srcLen; ++a)
            Insert(a);
        uint64_t t = 0;
        while (t < tgtLen)
        {
            uint64_t a = 0;
            const uint64_t n = FindMatch(t, a);
            if (n == 0)
            {
                if (addLength == 0)
                    addStart = t;
                ++addLength;
                // Inserted only after the search, so a position is not offered as a match for
                // itself.
                Insert(srcLen + t);
                ++t;
                continue;
            }
            Copy(a, n, t);
            // Copied positions are indexed as well, so that later matches can start inside this
            // stretch.
            for (uint64_t k = 0; k < n; ++k)
                Insert(srcLen + t + k);
            t += n;
        }
        // Literals after the last match are still pending here and would otherwise be missing from
        // the delta.
        FlushAdd();
    }
};
} // namespace

bool VcdiffEncode(SVcdiffBuffer dictionary, SVcdiffBuffer target, SVcdiffOutput& output)
{
    output.nLength = 0;
    // Half of INT32_MAX for each buffer keeps every combined position within the int32_t entries
    // of head and chain.
    if (!output.pData || dictionary.nLength > INT32_MAX / 2 || target.nLength > INT32_MAX / 2)
        return Fail("buffers out of range");
    // A null dictionary or target counts as empty, whatever length it states.
    SEncoder encoder{dictionary.pData, dictionary.pData ? dictionary.nLength : 0, target.pData,
                     target.pData ? target.nLength : 0, {}, {}, {}, {}, {}, {}, 0, 0};
    encoder.Run();

    // Built apart from the file because its byte length has to be written before it. The order of
    // fields and sections is the one DecodeWindow reads.
    SWriter delta;
    delta.Varint(encoder.tgtLen);
    delta.Byte(0); // Delta_Indicator: no compressed sections
    delta.Varint(encoder.data.bytes.size());
    delta.Varint(encoder.inst.bytes.size());
    delta.Varint(encoder.addr.bytes.size());
    delta.Append(encoder.data);
    delta.Append(encoder.inst);
    delta.Append(encoder.addr);

    SWriter file;
    file.Append(kMagic, 4);
    file.Byte(0); // Hdr_Indicator
    // An empty target is written as the five header bytes without a window.
    if (encoder.tgtLen > 0)
    {
        if (encoder.srcLen > 0)
        {
            file.Byte(kWinSource);
            file.Varint(encoder.srcLen);
            // The segment is the entire dictionary from position 0, which makes the encoder's
            // addresses equal to the decoder's. Decoding therefore needs the same dictionary.
            file.Varint(0);
        }
        else
            file.Byte(0);
        file.Varint(delta.bytes.size());
        file.Append(delta);
    }
    // Checked before copying, so a delta that does not fit leaves the buffer untouched and the
    // length at zero.
    if (file.bytes.size() > output.nCapacity)
        return Fail("delta larger than its buffer");
    std::memcpy(output.pData, file.bytes.data(), file.bytes.size());
    output.nLength = file.bytes.size();
    return true;
}
