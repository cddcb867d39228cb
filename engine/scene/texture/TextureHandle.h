#pragma once
// Texture handles: slots whose entry names a bitmap (BitmapTable.h) with sampling settings for it. Several
// handles may name one bitmap; materials keep them as texture-typed semantic values. Free slots are given
// out in rotation; a full table refuses with a log line; a level's handles are released at level close.
//
// Handles are checked (a bad one gives -1 / null and a log line). Allocation and lookup during threaded
// material loading run under loader mutex 6; otherwise the table is used from the main thread.
#include <cstdint>

struct TextureHandleEntry
{
    int32_t m_nBitmap = 0;
    uint32_t m_nFlags = 0;            // bit 0: a filter mode of 3 was given
    int32_t m_aAddress[3] = {2, 2, 0};
    int32_t m_aFilter[3] = {0, 0, 0};
    float m_fAnisotropy = 1.0f;
    int32_t m_aValues[2] = {0, 0};
    float m_fValue = 15.0f;
    int32_t m_aMore[4] = {0, 0, 0, 0};
};

bool InitTextureHandleTable(int32_t nCount);
void ReleaseTextureHandleTable();
// The next free slot naming the bitmap; -1 with a log line when every slot is in use.
int32_t AllocTextureHandle(int32_t nBitmap);
int32_t FindTextureHandleByBitmap(int32_t nBitmap);
void ReleaseTextureHandle(int32_t nHandle);
int32_t GetTextureHandleBitmap(int32_t nHandle);          // -1 for a bad handle
bool IsTextureHandleUsed(int32_t nHandle);                 // the slot holds an entry (nothing is made)
TextureHandleEntry* GetTextureHandleEntry(int32_t nHandle); // made on first use; null for a bad handle
int32_t GetTextureHandleCount();                           // highest used handle + 1
int32_t GetTextureHandleUsedCount();
void SetTextureHandleLevelResourceMode(bool bOn);
void TextureHandleBeginLevel();
void ReleaseLevelTextureHandles();
// h -1: the default handle's bitmap.
bool BindTextureHandle(int32_t nHandle, int nSlot);
void SetDefaultTextureHandle(int32_t nHandle);
// Address-mode codes u, v, w (3 is stored as 2).
bool SetTextureHandleAddressModes(int32_t nHandle, int32_t nU, int32_t nV, int32_t nW);
bool GetTextureHandleAddressModes(int32_t nHandle, int32_t* pModes3);
bool SetTextureHandleFilter(int32_t nHandle, int32_t a, int32_t b, int32_t c);
bool SetTextureHandleAnisotropy(int32_t nHandle, float fValue);
