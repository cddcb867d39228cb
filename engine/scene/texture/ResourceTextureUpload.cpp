/*
 * Makes device textures from texture records by replaying each record's bytes to TextureFromStream
 * as if they came from the bank. UploadResourceTextureToDevice stores the resulting handle, bitmap
 * and view in the record, and ReleaseResourceTextureOnDevice gives them back and resets the
 * fields. The install call registers both functions, after which the resource side can call them.
 */
#include "engine/scene/texture/ResourceTextureUpload.h"

#include <cstring>
#include <vector>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/ResourceTexture.h"
#include "engine/scene/texture/TextureHandle.h"
#include "engine/scene/texture/TextureLoad.h"

namespace
{
// The bytes TextureFromStream reads, in order.
struct SRecordTexelStream
{
    const uint8_t* m_pBytes = nullptr;
    size_t m_nSize = 0;
    size_t m_nAt = 0;
};

bool ReadRecordTexels(void* pContext, void* pOut, size_t n)
{
    SRecordTexelStream* pStream = static_cast<SRecordTexelStream*>(pContext);
    // m_nAt never passes m_nSize, so the subtraction cannot wrap, whereas m_nAt + n could.
    if (n > pStream->m_nSize - pStream->m_nAt)
        return false;
    std::memcpy(pOut, pStream->m_pBytes + pStream->m_nAt, n);
    pStream->m_nAt += n;
    return true;
}
} // namespace

bool UploadResourceTextureToDevice(SResourceTexture* pRecord)
{
    if (!pRecord)
        return false;
    if (pRecord->m_nTextureHandle >= 0)
        return true; // made once
    // The record holds the payload as the bank stores it, less the byte count that leads an image.
    std::vector<uint8_t> aImage;
    SRecordTexelStream stream{pRecord->m_aTexels.data(), pRecord->m_aTexels.size(), 0};
    // TextureFromStream expects the byte count in front, so it is put back: 1000 stored bytes
    // become 1004. aImage lives outside this block because the stream points into it until the
    // upload is done.
    if (pRecord->m_nFormat == kTextureFormatDds)
    {
        const uint32_t nCount = uint32_t(pRecord->m_aTexels.size());
        aImage.resize(4 + pRecord->m_aTexels.size());
        std::memcpy(aImage.data(), &nCount, 4);
        if (nCount)
            std::memcpy(aImage.data() + 4, pRecord->m_aTexels.data(), nCount);
        stream = SRecordTexelStream{aImage.data(), aImage.size(), 0};
    }
    if (pRecord->m_nWidth <= 0 || pRecord->m_nHeight <= 0)
        return false;
    // The same fallback TextureFromStream uses, so the size check and the reading agree on the
    // descriptor's flags.
    const STextureDescriptor* pDescriptor = pRecord->m_pDescriptor ? pRecord->m_pDescriptor : GetColourTableEntry(0);
    uint64_t nStored = 0;
    if (RawTextureStreamBytes(pRecord->m_nFormat, uint32_t(pRecord->m_nWidth), uint32_t(pRecord->m_nHeight),
                              pDescriptor->m_nFlags, &nStored) &&
        pRecord->m_aTexels.size() != nStored)
    {
        LogPrintf("Resource texture: %zu bytes for %d x %d texels of format %d\n", pRecord->m_aTexels.size(),
                  pRecord->m_nWidth, pRecord->m_nHeight, pRecord->m_nFormat);
        return false;
    }
    TextureRef ref;
    if (!TextureFromStream(&ref, ReadRecordTexels, &stream, uint32_t(pRecord->m_nWidth), uint32_t(pRecord->m_nHeight),
                           pRecord->m_nFormat, pDescriptor, false))
        return false; // UploadResourceTexture logs it
    pRecord->m_nTextureHandle = ref.m_nHandle;
    pRecord->m_nBitmap = GetTextureHandleBitmap(ref.m_nHandle);
    pRecord->m_pView = ref.m_pView;
    return true;
}

void ReleaseResourceTextureOnDevice(SResourceTexture* pRecord)
{
    if (!pRecord)
        return;
    TextureRef ref;
    ref.m_nHandle = pRecord->m_nTextureHandle;
    ref.m_pView = static_cast<void*>(pRecord->m_pView);
    TextureRefRelease(&ref); // nothing for a record without a handle
    // With the handle at -1 a later upload makes the texture anew from the texels.
    pRecord->m_nTextureHandle = -1;
    pRecord->m_nBitmap = -1;
    pRecord->m_pView = nullptr;
}

void InstallResourceTextureUploader()
{
    SetResourceTextureUploader(UploadResourceTextureToDevice, ReleaseResourceTextureOnDevice);
}

void RemoveResourceTextureUploader()
{
    SetResourceTextureUploader(nullptr, nullptr);
}
