#include "engine/scene/assets/LoadedFileTracker.h"

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/threads/Thread.h"
#include "engine/scene/assets/AssetLoaderSettings.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace
{
// The lists and counts belong to whichever thread loads; while threaded loading is on every change is
// made under loader mutex 5.
bool s_bTracking = true;
STrackedMaterial* s_pMaterials = nullptr;
STrackedShader* s_pShaders = nullptr;
STrackedTexture* s_pTextures = nullptr;
int s_nMaterials = 0;
int s_nShaders = 0;
int s_nTextures = 0;

void CopyPath(char (&aOut)[256], const char* szPath)
{
    std::snprintf(aOut, sizeof(aOut), "%s", szPath ? szPath : "");
}

void CopyWorkingDirectory(char (&aOut)[1024])
{
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    std::snprintf(aOut, sizeof(aOut), "%s", ec ? "" : cwd.c_str());
}

// The file's last-write time as a count of the file clock; 0 when the file cannot be read. The path is
// tried as given, then with its leading slashes and backslashes skipped (a data path written from the
// root of the data folder).
int64_t LastWriteTime(const char* szPath)
{
    if (szPath == nullptr)
        return 0;
    std::error_code ec;
    auto t = std::filesystem::last_write_time(szPath, ec);
    if (ec)
    {
        const char* p = szPath;
        while (*p == '/' || *p == '\\')
            ++p;
        ec.clear();
        t = std::filesystem::last_write_time(p, ec);
        if (ec)
            return 0;
    }
    return static_cast<int64_t>(t.time_since_epoch().count());
}

template <class T>
T* NewRecord()
{
    MorvaEngine::CMixedAllocator* pLevel = MorvaEngine::GetLevelArena();
    T* p = pLevel ? pLevel->Alloc<T>(1) : nullptr;
    if (p == nullptr)
        LogPrintf("LoadedFileTracker: no level arena memory for a record\n");
    return p;
}

void LogCount(const char* szFormat, int nCount, const char* szPath)
{
    char aLine[512];
    std::snprintf(aLine, sizeof(aLine), szFormat, nCount, szPath ? szPath : "");
    EngineLogLine(aLine, false, false);
}
} // namespace

// A reset of the level arena destroys the newest records first, and new records go to the front of
// their list, so each record leaving is the head of its list.
STrackedMaterial::~STrackedMaterial()
{
    if (s_pMaterials == this)
        s_pMaterials = m_pNext;
}

STrackedShader::~STrackedShader()
{
    if (s_pShaders == this)
        s_pShaders = m_pNext;
}

STrackedTexture::~STrackedTexture()
{
    if (s_pTextures == this)
        s_pTextures = m_pNext;
}

void SetFileTracking(bool bOn)
{
    s_bTracking = bOn;
}

bool IsFileTracking()
{
    return s_bTracking;
}

void TrackLoadedMaterial(const char* szPath, int nMaterial)
{
    if (!s_bTracking)
        return;
    CKelvarMutexLock lock(LoaderLock(5));
    STrackedMaterial* p = NewRecord<STrackedMaterial>();
    if (p == nullptr)
        return;
    p->m_nMaterial = nMaterial;
    CopyWorkingDirectory(p->m_szWorkingDirectory);
    CopyPath(p->m_szPath, szPath);
    p->m_nLastWriteTime = LastWriteTime(szPath);
    p->m_pNext = s_pMaterials;
    s_pMaterials = p;
    ++s_nMaterials;
    LogCount("Nb Mats %d, last mat name %s\n", s_nMaterials, p->m_szPath);
}

void TrackLoadedShader(int nKind, const char* szPath, void* pShaderSlot, void* pLayoutSlot)
{
    if (!s_bTracking)
        return;
    CKelvarMutexLock lock(LoaderLock(5));
    STrackedShader* p = NewRecord<STrackedShader>();
    if (p == nullptr)
        return;
    std::memset(p->m_abKind, 0, sizeof(p->m_abKind));
    // Kind bytes in order: vertex (kind 0), pixel (kind 4), then kinds 1, 2 and 3.
    const int nByte = nKind == kTrackedShaderVertex ? 0 : nKind == kTrackedShaderPixel ? 1
                      : (nKind >= 1 && nKind <= 3) ? nKind + 1 : -1;
    if (nByte >= 0)
        p->m_abKind[nByte] = 1;
    p->m_pShaderSlot = pShaderSlot;
    p->m_pLayoutSlot = pLayoutSlot;
    CopyPath(p->m_szPath, szPath);
    p->m_nLastWriteTime = LastWriteTime(szPath);
    p->m_pNext = s_pShaders;
    s_pShaders = p;
    ++s_nShaders;
    LogCount("Nb shaders %d, last shader name %s\n", s_nShaders, p->m_szPath);
}

void TrackLoadedTexture(int nMaterial, int nBitmap, const char* szPath)
{
    if (!s_bTracking)
        return;
    CKelvarMutexLock lock(LoaderLock(5));
    STrackedTexture* p = NewRecord<STrackedTexture>();
    if (p == nullptr)
        return;
    p->m_nMaterial = nMaterial;
    p->m_nBitmap = nBitmap;
    CopyWorkingDirectory(p->m_szWorkingDirectory);
    CopyPath(p->m_szPath, szPath);
    p->m_nLastWriteTime = LastWriteTime(szPath);
    p->m_pNext = s_pTextures;
    s_pTextures = p;
    ++s_nTextures;
    LogCount("\nNb textures %d, last tex name %s\n", s_nTextures, p->m_szPath);
}

void TrackLoadedTextureAlone(int nBitmap, const char* szPath)
{
    TrackLoadedTexture(-1, nBitmap, szPath);
}

const STrackedMaterial* GetTrackedMaterials()
{
    return s_pMaterials;
}

const STrackedShader* GetTrackedShaders()
{
    return s_pShaders;
}

const STrackedTexture* GetTrackedTextures()
{
    return s_pTextures;
}

int GetTrackedMaterialCount()
{
    return s_nMaterials;
}

int GetTrackedShaderCount()
{
    return s_nShaders;
}

int GetTrackedTextureCount()
{
    return s_nTextures;
}
