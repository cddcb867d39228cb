#pragma once
// VCDIFF (RFC 3284) deltas of camp saves against a reference save. The encoder writes one window with the
// whole reference as its source segment (VCD_SOURCE), matching against the reference and against the
// target already written, with the default code table and address cache (near 4, same 3), no secondary
// compression and no checksum. The decoder reads VCD_SOURCE and VCD_TARGET windows, skips an application
// header, verifies a window's Adler-32 checksum when one is present, and refuses secondary compression,
// custom code tables and compressed sections. Every size is checked against the buffers: nothing is read
// or written past them.
#include <cstddef>
#include <cstdint>

struct SVcdiffBuffer
{
    const uint8_t* pData;
    size_t nLength;
};

struct SVcdiffOutput
{
    uint8_t* pData;
    size_t nCapacity; // bytes the output may hold
    size_t nLength;   // bytes written (set by the call)
};

// Encodes target against dictionary; false when the delta does not fit the output.
bool VcdiffEncode(SVcdiffBuffer dictionary, SVcdiffBuffer target, SVcdiffOutput& output);
// Decodes delta against dictionary; false on any malformed, unsupported or oversized delta.
bool VcdiffDecode(SVcdiffBuffer dictionary, SVcdiffBuffer delta, SVcdiffOutput& output);

uint32_t VcdiffAdler32(const uint8_t* pData, size_t nLength);
