// Asset loader settings.
//
// [SECTION] folders
// [SECTION] modes and listeners
// [SECTION] mesh ids and load time
// [SECTION] XML
// [SECTION] text
#include "engine/scene/assets/AssetLoaderSettings.h"

#include "engine/foundation/io/File.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/resources/MaterialTable.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/foundation/threads/Thread.h"

#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// ---------------------------------------------------------------------------------------------------
// [SECTION] folders
// ---------------------------------------------------------------------------------------------------
// Written during start-up on the main thread; every mesh load saves and restores material and texture
// folder 0 around itself.
struct SFolderSlot
{
    // Tells an unset slot, read back as null, from one set to an empty folder.
    bool m_bSet = false;
    std::string m_sFolder;
};
SFolderSlot s_aFolders[4][kAssetFolderSlots];

void SetFolder(EAssetFolderKind eKind, const char* szWhat, int nSlot, const char* szFolder)
{
    if (nSlot < 0 || nSlot >= kAssetFolderSlots)
    {
        LogPrintf("%s: slot %d is not 0 to %d\n", szWhat, nSlot, kAssetFolderSlots - 1);
        return;
    }
    SFolderSlot& slot = s_aFolders[eKind][nSlot];
    // A null folder unsets the slot.
    slot.m_bSet = szFolder != nullptr;
    slot.m_sFolder = szFolder ? szFolder : "";
}
} // namespace

void SetMeshFolder(int nSlot, const char* szFolder)
{
    SetFolder(e_AssetFolderMesh, "SetMeshFolder", nSlot, szFolder);
}

void SetMaterialFolder(int nSlot, const char* szFolder)
{
    SetFolder(e_AssetFolderMaterial, "SetMaterialFolder", nSlot, szFolder);
}

void SetShaderFolder(int nSlot, const char* szFolder)
{
    SetFolder(e_AssetFolderShader, "SetShaderFolder", nSlot, szFolder);
}

void SetTextureFolder(int nSlot, const char* szFolder)
{
    SetFolder(e_AssetFolderTexture, "SetTextureFolder", nSlot, szFolder);
}

// The pointer leads into the slot's own string and can go stale at the next set of that slot, so a
// caller that saves a folder to restore it later must copy the text.
const char* GetAssetFolder(EAssetFolderKind eKind, int nSlot)
{
    if (eKind < 0 || eKind > e_AssetFolderTexture || nSlot < 0 || nSlot >= kAssetFolderSlots)
        return nullptr;
    const SFolderSlot& slot = s_aFolders[eKind][nSlot];
    return slot.m_bSet ? slot.m_sFolder.c_str() : nullptr;
}

const char* GetTextureFolder(int nSlot)
{
    return GetAssetFolder(e_AssetFolderTexture, nSlot);
}

// Composes folder plus name into pOut in one of two ways, chosen by whether slot 1 is set. Without
// it no file is looked for and the result says only whether the path fitted; with it the slots are
// tried in order and true means a file exists. Folders need their own trailing separator, as none
// is added. szName must not lie in pOut, which is cleared before the name is read.
bool FindAssetFile(EAssetFolderKind eKind, const char* szName, char* pOut, size_t nCapacity)
{
    if (pOut == nullptr || nCapacity == 0)
        return false;
    pOut[0] = '\0';
    if (szName == nullptr || eKind < 0 || eKind > e_AssetFolderTexture)
        return false;
    auto compose = [&](const char* szFolder) {
        // A name already under the folder (a data path made from the same folder) is taken as it is.
        const size_t nFolder = std::strlen(szFolder);
        // With folder "data/" the name "data/a.dds" stays as it is instead of becoming
        // "data/data/a.dds".
        if (nFolder > 0 && std::strncmp(szName, szFolder, nFolder) == 0)
            szFolder = "";
        const int n = std::snprintf(pOut, nCapacity, "%s%s", szFolder, szName);
        return n >= 0 && static_cast<size_t>(n) < nCapacity;
    };
    if (GetAssetFolder(eKind, 1) == nullptr)
    {
        // A single-folder table: the first folder given, taken as it is.
        for (int i = 0; i < kAssetFolderSlots; ++i)
            if (const char* szFolder = GetAssetFolder(eKind, i))
                return compose(szFolder);
        return compose("");
    }
    bool bFirst = true;
    std::string sFirst;
    for (int i = 0; i < kAssetFolderSlots; ++i)
    {
        const char* szFolder = GetAssetFolder(eKind, i);
        if (szFolder == nullptr)
            continue;
        if (!compose(szFolder))
            continue;
        if (bFirst)
        {
            // Kept for the failure case: later slots overwrite pOut, yet the caller is given the
            // path under the first folder that fitted the buffer.
            sFirst = pOut;
            bFirst = false;
        }
        if (MorvaEngine::CFile::Exists(pOut, nullptr))
            return true;
    }
    std::snprintf(pOut, nCapacity, "%s", sFirst.c_str());
    return false;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] modes and listeners
// ---------------------------------------------------------------------------------------------------
namespace
{
int s_nMeshFormatMode = 1;
int s_nTextureSearchMode = 2;

constexpr int kMaxListeners = 16;
// Fixed list of callbacks run in the order they were added. There is no removal, so a registered
// function must stay callable for as long as Notify can run.
struct SListenerList
{
    void (*m_apfn[kMaxListeners])(bool) = {};
    int m_nCount = 0;

    bool Add(void (*pfn)(bool), const char* szWhat)
    {
        if (pfn == nullptr)
            return false;
        // Adding a function twice succeeds without a second entry, so it is still called once per
        // switch.
        for (int i = 0; i < m_nCount; ++i)
            if (m_apfn[i] == pfn)
                return true;
        if (m_nCount >= kMaxListeners)
        {
            LogPrintf("%s: all %d listener slots are taken\n", szWhat, kMaxListeners);
            return false;
        }
        m_apfn[m_nCount++] = pfn;
        return true;
    }
    void Notify(bool bOn) const
    {
        for (int i = 0; i < m_nCount; ++i)
            m_apfn[i](bOn);
    }
};
SListenerList s_levelListeners;
SListenerList s_threadListeners;
int s_nLevelModeSwitches = 0;

CKelvarMutex* s_apLoaderMutexes[kLoaderMutexCount] = {}; // made once, never deleted
} // namespace

void SetMeshFormatMode(int nMode)
{
    s_nMeshFormatMode = nMode;
}

int GetMeshFormatMode()
{
    return s_nMeshFormatMode;
}

const char* GetMeshFileExtension()
{
    return s_nMeshFormatMode == 1 ? "p3m" : "cmh";
}

void SetTextureSearchMode(int nMode)
{
    s_nTextureSearchMode = nMode;
}

int GetTextureSearchMode()
{
    return s_nTextureSearchMode;
}

void SetLevelResourceMode(bool bOn)
{
    // The flag goes first so that the table saves and listeners run after the new mode is set.
    SetLevelResourceFlag(bOn);
    ++s_nLevelModeSwitches;
    if (bOn)
    {
        // Every table records where the level's entries begin.
        MaterialTableSaveCount();
        HierarchySaveCount();
        SaveNextMeshId();
    }
    s_levelListeners.Notify(bOn);
}

bool RegisterLevelResourceModeListener(void (*pfnListener)(bool bOn))
{
    return s_levelListeners.Add(pfnListener, "RegisterLevelResourceModeListener");
}

int GetLevelResourceModeSwitchCount()
{
    return s_nLevelModeSwitches;
}

void SetThreadedLoading(bool bOn)
{
    // The loop fills every slot in one go, so slot 0 stands for them all. The mutexes come before
    // the flag, because LoaderLock starts giving them out once threaded loading is on. Turning it
    // off keeps them for the next time.
    if (bOn && s_apLoaderMutexes[0] == nullptr)
    {
        for (CKelvarMutex*& p : s_apLoaderMutexes)
            p = CKelvarMutex::Create();
        CreateNameDictionaryLocks();
    }
    SetThreadedLoadingFlag(bOn);
    s_threadListeners.Notify(bOn);
}

bool RegisterThreadedLoadingListener(void (*pfnListener)(bool bOn))
{
    return s_threadListeners.Add(pfnListener, "RegisterThreadedLoadingListener");
}

CKelvarMutex* GetLoaderMutex(int nIndex)
{
    return nIndex >= 0 && nIndex < kLoaderMutexCount ? s_apLoaderMutexes[nIndex] : nullptr;
}

CKelvarMutex* LoaderLock(int nIndex)
{
    return IsThreadedLoading() ? GetLoaderMutex(nIndex) : nullptr;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] mesh ids and load time
// ---------------------------------------------------------------------------------------------------
namespace
{
int s_nNextMeshId = 0;  // under loader mutex 1 while threaded
int s_nSavedMeshId = 0;
float s_fMeshLoadTime = 0.0f; // seconds; under loader mutex 1 while threaded
} // namespace

int GetNextMeshId()
{
    return s_nNextMeshId;
}

int TakeNextMeshId()
{
    CKelvarMutexLock lock(LoaderLock(1));
    // Read and increment happen under one lock, so two loading threads cannot take the same id.
    return s_nNextMeshId++;
}

void SaveNextMeshId()
{
    s_nSavedMeshId = s_nNextMeshId;
}

void ResetNextMeshId()
{
    // If level mode was turned on at id 120 and the level took 120 to 149, the next mesh gets 120
    // again; meshes still holding those ids would then share them with new ones.
    s_nNextMeshId = s_nSavedMeshId;
}

void ResetMeshLoadTime()
{
    s_fMeshLoadTime = 0.0f;
}

void AddMeshLoadTime(float fSeconds)
{
    CKelvarMutexLock lock(LoaderLock(1));
    // Loads on several threads add up, so the total can exceed the time that passed.
    s_fMeshLoadTime += fSeconds;
}

float GetMeshLoadTime()
{
    return s_fMeshLoadTime;
}

void ReportMeshLoadTime()
{
    LogPrintf("Total load mesh time : %f\n", static_cast<double>(s_fMeshLoadTime));
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] XML
// ---------------------------------------------------------------------------------------------------
namespace
{
bool s_bXmlReady = false;
int s_nXmlParsers = 0;
XERCES_CPP_NAMESPACE::XercesDOMParser* s_pXmlParser = nullptr;  // process lifetime
XERCES_CPP_NAMESPACE::HandlerBase* s_pXmlErrorHandler = nullptr; // process lifetime
} // namespace

// Starts Xerces and builds the one shared parser on the first successful call; later calls skip
// that part. Each successful call also restarts mesh ids at 0, so it must not come while meshes
// with earlier ids are in use. A failed start leaves s_bXmlReady false, and the next call tries
// again.
bool InitXmlParser()
{
    namespace xc = XERCES_CPP_NAMESPACE;
    if (!s_bXmlReady)
    {
        try
        {
            xc::XMLPlatformUtils::Initialize();
        }
        catch (const xc::XMLException& e)
        {
            char* szMessage = xc::XMLString::transcode(e.getMessage());
            LogPrintf("InitXmlParser: the XML library cannot start: %s\n", szMessage ? szMessage : "");
            xc::XMLString::release(&szMessage);
            return false;
        }
        s_pXmlParser = new xc::XercesDOMParser();
        s_pXmlParser->setValidationScheme(xc::XercesDOMParser::Val_Always);
        s_pXmlParser->setDoNamespaces(true);
        s_pXmlErrorHandler = new xc::HandlerBase();
        // The parser does not take ownership of the handler, which must therefore live as long as
        // it. HandlerBase ignores warnings and plain errors and throws on fatal ones, so code that
        // parses needs to catch.
        s_pXmlParser->setErrorHandler(s_pXmlErrorHandler);
        ++s_nXmlParsers;
        s_bXmlReady = true;
    }
    s_nNextMeshId = 0;
    return true;
}

bool IsXmlParserReady()
{
    return s_bXmlReady;
}

int GetXmlParserCreateCount()
{
    return s_nXmlParsers;
}

void* GetSharedXmlParser()
{
    // Null until InitXmlParser has succeeded. Behind the void pointer is a XercesDOMParser, the
    // type a caller must cast it to.
    return s_pXmlParser;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] text
// ---------------------------------------------------------------------------------------------------
int FormatStringToBuffer(char* pBuffer, size_t nSize, const char* szFormat, ...)
{
    if (pBuffer == nullptr || nSize == 0 || szFormat == nullptr)
        return 0;
    va_list args;
    va_start(args, szFormat);
    const int n = std::vsnprintf(pBuffer, nSize, szFormat, args);
    va_end(args);
    if (n < 0)
    {
        pBuffer[0] = '\0';
        return 0;
    }
    // The length the whole text needed, not what was stored: "%d" of 1234567890 into 8 bytes
    // stores 1234567 and returns 10. A result of nSize or more means the text was cut, so it must
    // not be used as an index unchecked.
    return n;
}
