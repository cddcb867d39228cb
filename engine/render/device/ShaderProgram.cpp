// Shader programs: creation from compiled files and listings, binding, vertex formats and constants.
#include "engine/render/device/ShaderProgram.h"
#include "engine/scene/assets/AssetLoaderSettings.h"

#include "engine/foundation/io/File.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/render/device/DeviceContextTable.h"
#include "engine/render/device/DeviceState.h"
#include "engine/render/device/Display.h"
#include "engine/render/device/ShaderListing.h"
#include "platform/render/GpuDevice.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace
{

// Turns compiled shader files into device shaders held in zeroed arena records, and drives the
// current device state from those records. Creation loads the code, then reads the listing beside
// it for the constant-buffer size and, for a vertex shader, the mask of its inputs. Constants go
// to whichever shader the device state holds, so a shader must be bound before its constants are
// set. SetVertexFormat turns a mask into an input layout, using the table below and the vertex
// shader's kept bytecode, and shares the result through a locked cache. Shaders and layouts that
// are already current are not sent again.
const SVertexElementRow kRows[kVertexElementRows] = {
    {"POSITION", 0, 3, 6, false},        {"NORMAL", 0, 2, 6, false},         {"aUnknown", 0, 3, 6, false},
    {"TANGENT", 0, 2, 6, false},         {"BINORMAL", 0, 2, 6, false},       {"BLENDWEIGHT", 0, 3, 4, false},
    {"BLENDINDICES", 0, 4, 4, false},    {"BLENDWEIGHT", 1, 3, 4, false},    {"BLENDINDICES", 1, 4, 4, false},
    {"TEXCOORD", 0, 2, 5, false},        {"TEXCOORD", 1, 2, 5, false},       {"COLOR", 0, 7, 7, false},
    {"COLOR", 1, 7, 7, false},           {"TEXCOORD", 2, 2, 5, false},       {"INSTANCEPOS", 0, 2, 2, true},
    {"INSTANCEMATRIX", 0, 3, 3, true},   {"INSTANCEMATRIX", 1, 3, 3, true},  {"INSTANCEMATRIX", 2, 3, 3, true},
    {"INSTANCEOFFSETS", 0, 3, 3, true},  {"INSTANCECOLOR", 0, 3, 3, true},
};

// Indexed by the type codes in kRows, so the order must match them: POSITION has normal type 3,
// four 32-bit floats, and packed type 6, four signed 16-bit integers.
const uint32_t kTypeFormats[12] = {
    Gpu::e_FormatR32Float,          Gpu::e_FormatR32G32Float,          Gpu::e_FormatR32G32B32Float,
    Gpu::e_FormatR32G32B32A32Float, Gpu::e_FormatR8G8B8A8Uint,         Gpu::e_FormatR16G16Sint,
    Gpu::e_FormatR16G16B16A16Sint,  Gpu::e_FormatR8G8B8A8Unorm,        Gpu::e_FormatR16G16Snorm,
    Gpu::e_FormatR16G16B16A16Snorm, Gpu::e_FormatR16G16Unorm,          Gpu::e_FormatR16G16B16A16Unorm};

// Input-layout cache: [packed or normal types][mask], null until made; entries are never released. Allocated on first
// use (2 x 2^20 pointers). Shared by the drawing thread and a thread recording a level load: looked up and
// filled under s_LayoutLock.
std::unique_ptr<Gpu::IInputLayout*[]> s_pLayoutCache;
std::mutex s_LayoutLock;

// Returns a reference into the cache, so the caller must hold s_LayoutLock for as long as it uses
// it. The kind takes bit 20 and the mask the low 20 bits: kind 1 with mask 0x201 is entry
// 0x100201. Higher mask bits are dropped.
Gpu::IInputLayout*& LayoutEntry(int kind, uint32_t mask)
{
    if (!s_pLayoutCache)
    {
        s_pLayoutCache.reset(new Gpu::IInputLayout*[2u << 20]);
        std::memset(s_pLayoutCache.get(), 0, sizeof(Gpu::IInputLayout*) * (2u << 20));
    }
    return s_pLayoutCache[(size_t(kind & 1) << 20) | (mask & 0xFFFFF)];
}

Gpu::IDevice* Device() { return GetDisplay() ? GetDisplay()->m_pDevice : nullptr; }

// Reads the whole compiled file; null with a log line when it cannot.
uint8_t* ReadWhole(MorvaEngine::CFile& file, uint32_t* pSize)
{
    const uint32_t size = file.GetSize();
    *pSize = size;
    // The size is already stored when null is returned, so callers must judge success by the
    // pointer.
    if (size == 0)
        return nullptr;
    MorvaEngine::CMixedAllocator* arena = MorvaEngine::GetMainArena();
    uint8_t* p = arena ? arena->AllocBytes(size) : nullptr;
    if (!p)
        return nullptr;
    if (file.Read(p, size) != size)
        return nullptr;
    return p;
}

// "<path up to its last '.'>.lst" (the path cut to 1023 characters first).
void ListingPath(const char* pPath, char* pOut)
{
    const size_t nLength = strnlen(pPath, 1023);
    std::memcpy(pOut, pPath, nLength);
    pOut[nLength] = '\0';
    char* dot = std::strrchr(pOut, '.');
    if (!dot)
        return;
    // "lst" and its terminator, cut to what is left of the 1024 bytes.
    const size_t room = size_t(pOut + 1023 - (dot + 1));
    // Example: a dot at index 1021 leaves room for 1 character, so only "l" is copied and the
    // terminator lands on index 1023, the last byte of the buffer.
    const size_t nCopy = std::min<size_t>(room, 3);
    std::memcpy(dot + 1, "lst", nCopy);
    dot[1 + nCopy] = '\0';
}

// Opens the listing beside a shader; false, with a debug line, when it is missing or empty.
bool OpenListing(const char* pPath, MorvaEngine::CFile* pListing)
{
    char listing[1024];
    ListingPath(pPath, listing);
    if (!pListing->Open(listing, MorvaEngine::e_FileRead | MorvaEngine::e_FileBinary, false) ||
        pListing->GetSize() == 0)
    {
        DebugPrintf("Shader listing %s missing or empty: no constant buffer", listing);
        return false;
    }
    return true;
}

// T must be a plain struct for which zero bytes are a valid state. The zeroing matters because
// creation can stop halfway: members not reached stay null, and the binding and upload functions
// test for that.
template <class T> T* NewRecord()
{
    MorvaEngine::CMixedAllocator* arena = MorvaEngine::GetMainArena();
    T* r = arena ? arena->AllocPlain<T>(1) : nullptr;
    if (r)
        std::memset(static_cast<void*>(r), 0, sizeof(T));
    else
        LogPrintf("Shader: the main arena has no room for a shader record");
    return r;
}

} // namespace

const SVertexElementRow* GetVertexElementTable() { return kRows; }
uint32_t VertexTypeFormat(uint32_t nType) { return nType < 12 ? kTypeFormats[nType] : 0; }
// The scene loader's mesh format mode is the packed mesh mode: with 1 the meshes come from the packed files.
void SetPackedMeshMode(int32_t nMode) { SetMeshFormatMode(nMode); }
int32_t GetPackedMeshMode() { return GetMeshFormatMode(); }

void ResetInputLayoutCache()
{
    std::lock_guard<std::mutex> lock(s_LayoutLock);
    if (!s_pLayoutCache)
        return;
    for (size_t i = 0; i < (2u << 20); ++i)
        Gpu::SafeRelease(s_pLayoutCache[i]);
    // Drops the array as well as the layouts; the next LayoutEntry call allocates a zeroed one, so
    // layouts are made afresh on the current device.
    s_pLayoutCache.reset();
}

namespace
{
// A shader the device gave no name (any but the built-in programs) is named by its file, so that the
// device's messages about it say which it is.
void NameShader(Gpu::IObject* pShader, const char* pPath)
{
    if (!pShader || *pShader->GetDebugName())
        return;
    const char* slash = std::strrchr(pPath, '/');
    pShader->SetDebugName(slash ? slash + 1 : pPath);
}
} // namespace

int32_t CreateConstantBuffer(int32_t nSize, const void* pInitial, Gpu::IBuffer** ppOut, uint32_t nUsage)
{
    // A listing without constants arrives here as size 0. The record's buffer then stays null and
    // the creation function returns this failure, although its shader has been made.
    if (nSize < 1 || !ppOut)
        return Gpu::e_Fail;
    Gpu::IDevice* dev = Device();
    if (!dev)
        return Gpu::e_Fail;
    Gpu::SBufferDesc d;
    // Rounds up to a multiple of 16, as constant buffers require: 20 becomes 32, while 64 stays
    // 64. UploadConstants later copies the rounded size.
    d.m_nByteWidth = (uint32_t(nSize) + 15u) & ~15u;
    d.m_nUsage = nUsage;
    d.m_nBindFlags = Gpu::e_BindConstantBuffer;
    // UploadConstants maps the buffer for writing with discard, which needs dynamic usage together
    // with CPU write access.
    d.m_nCpuAccess = nUsage == Gpu::e_UsageDynamic ? uint32_t(Gpu::e_CpuAccessWrite) : 0u;
    Gpu::SSubresourceData init{pInitial, 0, 0};
    return dev->CreateBuffer(d, pInitial ? &init : nullptr, ppOut);
}

int32_t CreatePixelShaderFromFile(const char* pPath, PixelShaderRecord** ppHandle)
{
    if (!pPath)
        return kShaderNullPath;
    PixelShaderRecord* rec = NewRecord<PixelShaderRecord>();
    if (!rec)
        return Gpu::e_OutOfMemory;
    // Handed out before the file is opened, so after a missing file or a refused shader the
    // caller's variable points to a record whose shader is null.
    if (ppHandle)
        *ppHandle = rec;
    MorvaEngine::CFile file;
    if (!file.Open(pPath, MorvaEngine::e_FileRead | MorvaEngine::e_FileBinary, false))
        return kShaderFileMissing;
    // The pixel shader's code is not kept: a temporary buffer.
    std::vector<uint8_t> code(file.GetSize());
    const bool read = !code.empty() && file.Read(code.data(), uint32_t(code.size())) == code.size();
    file.Close();
    Gpu::IDevice* dev = Device();
    const int32_t hr = read && dev ? dev->CreatePixelShader(code.data(), code.size(), &rec->m_pShader) : Gpu::e_Fail;
    if (hr != Gpu::e_Ok)
    {
        LogPrintf("Pixel shader %s could not be created (0x%x)", pPath, static_cast<unsigned>(hr));
        return hr;
    }
    NameShader(rec->m_pShader, pPath);
    MorvaEngine::CFile lst;
    if (!OpenListing(pPath, &lst))
        return kShaderNoListing;
    const int32_t cbSize = ParseListingConstantSize(&lst);
    return CreateConstantBuffer(cbSize, nullptr, &rec->m_pConstantBuffer, Gpu::e_UsageDynamic);
}

int32_t CreateVertexShaderFromFile(const char* pPath, uint64_t* pLayoutMask, VertexShaderRecord** ppHandle)
{
    if (!pPath)
        return kShaderNullPath;
    MorvaEngine::CFile file;
    if (!file.Open(pPath, MorvaEngine::e_FileRead | MorvaEngine::e_FileBinary, false))
        return kShaderFileMissing;
    // Made only after the file has opened, unlike in the pixel shader's function: a missing file
    // leaves the caller's handle variable as it was.
    VertexShaderRecord* rec = NewRecord<VertexShaderRecord>();
    if (!rec)
        return Gpu::e_OutOfMemory;
    if (ppHandle)
        *ppHandle = rec;
    uint32_t size = 0;
    rec->m_pBytecode = ReadWhole(file, &size);
    rec->m_nBytecodeLength = rec->m_pBytecode ? size : 0;
    file.Close();
    Gpu::IDevice* dev = Device();
    const int32_t hr =
        rec->m_pBytecode && dev ? dev->CreateVertexShader(rec->m_pBytecode, size, &rec->m_pShader) : Gpu::e_Fail;
    if (hr != Gpu::e_Ok)
    {
        LogPrintf("Vertex shader %s could not be created (0x%x)", pPath, static_cast<unsigned>(hr));
        return hr;
    }
    NameShader(rec->m_pShader, pPath);
    MorvaEngine::CFile lst;
    if (!OpenListing(pPath, &lst))
        return kShaderNoListing;
    // The size scan must come before the signature scan, because it stops just where the other one
    // starts. The signature is read even when the buffer creation failed, since a shader without
    // constants can still have vertex inputs.
    const int32_t cbSize = ParseListingConstantSize(&lst);
    const int32_t result = CreateConstantBuffer(cbSize, nullptr, &rec->m_pConstantBuffer, Gpu::e_UsageDynamic);
    const uint32_t mask = ParseListingInputSignature(&lst);
    // An empty mask becomes all ones; its low 32 bits equal kNoVertexFormat, which SetVertexFormat
    // turns down.
    if (pLayoutMask)
        *pLayoutMask = mask ? uint64_t(mask) : uint64_t(-1);
    return result;
}

int32_t BindVertexShader(VertexShaderRecord* pHandle)
{
    // The marker is not a readable address, so it must be caught before any member access. It
    // leaves the bound shader in place, whereas a null handle unbinds it.
    if (pHandle == NoVertexShader())
        return 1;
    DeviceState* s = GetCurrentDeviceState();
    if (pHandle != s->m_pVertexShader)
    {
        s->m_pVertexShader = pHandle;
        if (Gpu::IContext* ctx = GetCurrentContext())
            ctx->VSSetShader(pHandle ? pHandle->m_pShader : nullptr);
    }
    return 1;
}

int32_t BindPixelShader(PixelShaderRecord* pHandle)
{
    if (pHandle == NoPixelShader())
        return 1;
    DeviceState* s = GetCurrentDeviceState();
    // Records are compared, not shader objects, so two records made from the same file count as
    // different shaders and the switch is sent.
    if (pHandle != s->m_pPixelShader)
    {
        s->m_pPixelShader = pHandle;
        if (Gpu::IContext* ctx = GetCurrentContext())
            ctx->PSSetShader(pHandle ? pHandle->m_pShader : nullptr);
    }
    return 1;
}

// Looks up the layout for the packed state and mask, makes it on a miss, and binds it when it
// differs from the current one. The shader is needed only on a miss, for its bytecode; once a mask
// is cached, the call works with any shader, even null.
int32_t SetVertexFormat(uint32_t nMask, VertexShaderRecord* pShader)
{
    if (nMask == 0 || nMask == kNoVertexFormat)
        return kVertexFormatNone;
    DeviceState* s = GetCurrentDeviceState();
    // The layouts differ only where the packed types apply: the cache is kept by that, so that a change of
    // the mesh mode never finds a layout made for the other one.
    const bool packed = s->m_nVertexVariant == 1 && GetPackedMeshMode() == 1;
    // Held from the lookup until the entry is filled, so that two threads asking for the same mask
    // cannot both create its layout.
    std::unique_lock<std::mutex> cache(s_LayoutLock);
    Gpu::IInputLayout*& entry = LayoutEntry(packed ? 1 : 0, nMask);
    if (!entry)
    {
        if (!pShader || pShader == NoVertexShader() || !pShader->m_pBytecode)
            return kVertexFormatNone;
        Gpu::IDevice* dev = Device();
        if (!dev)
            return kVertexFormatRefused;
        // One element per set bit of the low 20 bits: the table has 20 rows, so 20 descriptions suffice.
        Gpu::SInputElementDesc el[kVertexElementRows];
        uint32_t n = 0;
        for (int row = 0; row < kVertexElementRows; ++row)
        {
            if (!(nMask & (1u << row)))
                continue;
            Gpu::SInputElementDesc& e = el[n];
            e.m_sSemantic = kRows[row].m_sSemantic;
            e.m_nSemanticIndex = kRows[row].m_nIndex;
            e.m_nFormat = VertexTypeFormat(packed ? kRows[row].m_nPackedType : kRows[row].m_nNormalType);
            // Each element reads from its own vertex buffer at offset 0, and slots are numbered
            // without gaps in row order. Mask 0x601 (bits 0, 9 and 10) puts POSITION in slot 0,
            // TEXCOORD 0 in slot 1 and TEXCOORD 1 in slot 2, so the buffers must be bound in that
            // order.
            e.m_nInputSlot = n;
            e.m_nAlignedByteOffset = 0;
            e.m_nClass = kRows[row].m_bPerInstance ? Gpu::e_PerInstance : Gpu::e_PerVertex;
            e.m_nStepRate = kRows[row].m_bPerInstance ? 1 : 0;
            ++n;
        }
        Gpu::IInputLayout* made = nullptr;
        if (dev->CreateInputLayout(el, n, pShader->m_pBytecode, size_t(pShader->m_nBytecodeLength), &made) != Gpu::e_Ok)
            return kVertexFormatRefused;
        // Stored only on success: a refused layout leaves the entry null, and the next call with
        // this mask tries again.
        entry = made;
    }
    // Copied while the lock is held, because the entry refers into an array that
    // ResetInputLayoutCache may free once the lock is released.
    Gpu::IInputLayout* const layout = entry;
    cache.unlock();
    if (layout != s->m_pInputLayout)
    {
        if (Gpu::IContext* ctx = GetCurrentContext())
            ctx->IASetInputLayout(layout);
        s->m_pInputLayout = layout;
        // GetVertexElement answers from this mask, so it is recorded together with the layout it
        // describes.
        s->m_nVertexFormat = nMask;
    }
    return 1;
}

namespace
{
void UploadConstants(Gpu::IBuffer* cb, uint32_t nSlot, const void* pData, bool pixel)
{
    Gpu::IContext* ctx = GetCurrentContext();
    if (!pData || !cb || !ctx)
        return;
    Gpu::SMapped m;
    // Discard gives memory with undefined contents, so the block has to be written whole each
    // time; a partial update would lose the other constants. When mapping fails, the slot keeps
    // its earlier binding.
    if (ctx->Map(cb, 0, Gpu::e_MapWriteDiscard, 0, &m) != Gpu::e_Ok)
        return;
    // The length is the buffer's rounded size, not the listing's: for 20 bytes of constants, 32
    // bytes are read from pData, so the caller's block must be that long.
    std::memcpy(m.m_pData, pData, cb->GetDesc().m_nByteWidth);
    ctx->Unmap(cb, 0);
    if (pixel)
        ctx->PSSetConstantBuffers(nSlot, 1, &cb);
    else
        ctx->VSSetConstantBuffers(nSlot, 1, &cb);
}
} // namespace

void SetVertexShaderConstants(uint32_t nSlot, const void* pData)
{
    VertexShaderRecord* vs = GetCurrentDeviceState()->m_pVertexShader;
    // Both tests are needed: null means nothing is bound, and the marker is non-null but must not
    // be dereferenced.
    if (vs && vs != NoVertexShader())
        UploadConstants(vs->m_pConstantBuffer, nSlot, pData, false);
}

void SetPixelShaderConstants(uint32_t nSlot, const void* pData)
{
    PixelShaderRecord* ps = GetCurrentDeviceState()->m_pPixelShader;
    if (ps && ps != NoPixelShader())
        UploadConstants(ps->m_pConstantBuffer, nSlot, pData, true);
}

const SVertexElementRow* GetVertexElement(int nRow)
{
    const uint32_t mask = GetCurrentDeviceState()->m_nVertexFormat;
    // The range test comes first to keep the shift valid. kNoVertexFormat needs its own test
    // because it has every bit set and would otherwise report all rows as present.
    if (nRow < 0 || nRow >= kVertexElementRows || mask == kNoVertexFormat || !(mask & (1u << nRow)))
        return nullptr;
    return &kRows[nRow];
}

int FindPixelShaderTextureSlot(int32_t nKey)
{
    PixelShaderRecord* ps = GetCurrentDeviceState()->m_pPixelShader;
    // Without a bound pixel shader there are no keys to search. The result is the same -1 as for
    // an unknown key, so a caller cannot tell the two cases apart.
    if (!ps || ps == NoPixelShader())
        return -1;
    for (int i = 0; i < 16; ++i)
        if (ps->m_aTextureKeys[i] == nKey)
            return i;
    return -1;
}
