#pragma once
// Shader programs: loading a compiled vertex or pixel shader with its listing, binding shaders by handle,
// selecting a vertex format by a 20-bit mask over the fixed vertex element table (one cached input layout
// per (variant, mask)), and uploading a shader's constants as one block.
//
// A handle is a pointer to its record, held in a process-wide handle variable; records, shader objects,
// constant buffers and input layouts live until the process ends. NoVertexShader() / NoPixelShader()
// (0xFFFFFFFF) stand for "no shader" in the device state; binding them does nothing.
#include <cstdint>

namespace Gpu
{
class IVertexShader;
class IPixelShader;
class IBuffer;
class IInputLayout;
} // namespace Gpu

struct PixelShaderRecord
{
    Gpu::IPixelShader* m_pShader;
    Gpu::IBuffer* m_pConstantBuffer; // null when the listing declares none
    int32_t m_aTextureKeys[16];      // created zero, never filled
};

struct VertexShaderRecord
{
    Gpu::IVertexShader* m_pShader;
    uint64_t m_nReserved;
    Gpu::IBuffer* m_pConstantBuffer; // null when the listing declares none
    const uint8_t* m_pBytecode;      // the whole compiled file, kept for input-layout creation
    uint64_t m_nBytecodeLength;
};

inline VertexShaderRecord* NoVertexShader() { return reinterpret_cast<VertexShaderRecord*>(uintptr_t(0xFFFFFFFFu)); }
inline PixelShaderRecord* NoPixelShader() { return reinterpret_cast<PixelShaderRecord*>(uintptr_t(0xFFFFFFFFu)); }

// Results of the creation functions.
static constexpr int32_t kShaderNullPath = -100;
static constexpr int32_t kShaderFileMissing = -101;
static constexpr int32_t kShaderNoListing = static_cast<int32_t>(0x80004005u);
// Results of SetVertexFormat.
static constexpr int32_t kVertexFormatNone = -51;
static constexpr int32_t kVertexFormatRefused = -30;

static constexpr uint32_t kNoVertexFormat = 0xFFFFFFFFu;
static constexpr int kVertexElementRows = 20;

struct SVertexElementRow
{
    const char* m_sSemantic;
    uint32_t m_nIndex;
    uint32_t m_nNormalType;
    uint32_t m_nPackedType;
    bool m_bPerInstance;
};
// The fixed table of 20 vertex elements; a row's bit in a mask is 1 << row.
const SVertexElementRow* GetVertexElementTable();
// The device format of a type code (0-11); 0 (unknown) for any other code.
uint32_t VertexTypeFormat(uint32_t nType);

// The scene loader's packed mesh mode: with 1 and the vertex variant 1, elements take their packed types.
void SetPackedMeshMode(int32_t nMode);
int32_t GetPackedMeshMode();

// Fills the handle variable with a new record; 0 on success (the constant-buffer creation's result),
// kShaderNoListing when the listing is missing, empty or declares no constant buffer (the shader is still
// usable), kShaderFileMissing when the compiled file cannot be opened, kShaderNullPath for a null path.
// Other failures (a refused shader, a full main arena) give a negative result and a log line.
int32_t CreatePixelShaderFromFile(const char* pPath, PixelShaderRecord** ppHandle);
// The same for a vertex shader; the layout variable receives the input signature's mask, or -1 when the
// mask is empty (left as it was when the listing is missing).
int32_t CreateVertexShaderFromFile(const char* pPath, uint64_t* pLayoutMask, VertexShaderRecord** ppHandle);

// A constant buffer of nSize bytes rounded up to 16 (CPU-writable with usage 2 = dynamic).
// 0x80004005 for a size below 1 or a null out pointer, else the device's result.
int32_t CreateConstantBuffer(int32_t nSize, const void* pInitial, Gpu::IBuffer** ppOut, uint32_t nUsage);

// Bind a shader when it differs from the current device state's; nothing for NoVertexShader(). Return 1.
int32_t BindVertexShader(VertexShaderRecord* pHandle);
int32_t BindPixelShader(PixelShaderRecord* pHandle);

// Selects the input layout of (current vertex variant, mask): 1, kVertexFormatNone when no layout can be
// selected, kVertexFormatRefused when the device refuses the layout.
int32_t SetVertexFormat(uint32_t nMask, VertexShaderRecord* pShader);

// Copies the block (the whole constant buffer) into the bound shader's constant buffer and binds it at
// the slot; nothing for a null block or a shader without constant buffer.
void SetVertexShaderConstants(uint32_t nSlot, const void* pData);
void SetPixelShaderConstants(uint32_t nSlot, const void* pData);

// The element row when the current device state's mask has that bit; else null.
const SVertexElementRow* GetVertexElement(int nRow);
// Index of the first texture key of the bound pixel shader equal to the key, else -1.
int FindPixelShaderTextureSlot(int32_t nKey);

// Releases the cached input layouts; used when the device is replaced (tests, device loss).
void ResetInputLayoutCache();
