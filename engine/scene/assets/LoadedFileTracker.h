#pragma once
// The loaded-file tracker: a record of every material, shader and texture file loaded, with the file's
// last-write time, and a running count in the engine's debug log. Records live in the level arena and
// leave their list when it is reset.
#include <cstdint>

// On at program start.
void SetFileTracking(bool bOn);
bool IsFileTracking();

// Shader kinds.
inline constexpr int kTrackedShaderVertex = 0;
inline constexpr int kTrackedShaderPixel = 4;

void TrackLoadedMaterial(const char* szPath, int nMaterial);
void TrackLoadedShader(int nKind, const char* szPath, void* pShaderSlot, void* pLayoutSlot);
void TrackLoadedTexture(int nMaterial, int nBitmap, const char* szPath);
void TrackLoadedTextureAlone(int nBitmap, const char* szPath); // material -1

struct STrackedMaterial
{
    int32_t m_nMaterial;
    char m_szWorkingDirectory[1024];
    char m_szPath[256];
    int64_t m_nLastWriteTime; // file time of the file system clock; 0 when unknown
    STrackedMaterial* m_pNext;
    ~STrackedMaterial();
};

struct STrackedShader
{
    uint8_t m_abKind[5]; // vertex, pixel and three further kinds: 1 for the record's kind
    void* m_pShaderSlot;
    void* m_pLayoutSlot; // vertex shaders
    char m_szPath[256];
    int64_t m_nLastWriteTime;
    STrackedShader* m_pNext;
    ~STrackedShader();
};

struct STrackedTexture
{
    int32_t m_nMaterial; // -1 for none
    int32_t m_nBitmap;
    char m_szWorkingDirectory[1024];
    char m_szPath[256];
    int64_t m_nLastWriteTime;
    STrackedTexture* m_pNext;
    ~STrackedTexture();
};

// Newest first; the counts are running totals (they do not drop when the level arena is reset).
const STrackedMaterial* GetTrackedMaterials();
const STrackedShader* GetTrackedShaders();
const STrackedTexture* GetTrackedTextures();
int GetTrackedMaterialCount();
int GetTrackedShaderCount();
int GetTrackedTextureCount();
