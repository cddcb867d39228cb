// The registry of loaded animation sets.
#include "engine/scene/anim/AnimRegistry.h"

#include <cctype>
#include <cstring>
#include <new>

#include "engine/foundation/io/Crc32.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/threads/Thread.h"
#include "engine/scene/anim/AnimLog_local.h"
#include "engine/scene/assets/AssetLoaderSettings.h"
#include "engine/scene/anim/AnimStore.h"

// Keeps loaded animation sets in an append-only table keyed by path hash, so that a file is
// normally read once. LoadAnimSetShared looks a path up, and on a miss takes a zeroed set from the
// arena, fills it and registers it. Lookups run without a lock, relying on the atomic count being
// stored after the entry it covers. Two loader listeners act on the global registry: one records
// how many entries survive a level close, the other creates the lock for registration.
bool PathHash(const char* szPath, uint32_t& nHash)
{
    char aBuffer[kAnimPathHashMaxChars + 1];
    int32_t nKept = 0;
    bool bFits = true;
    for (const char* p = szPath ? szPath : ""; *p; ++p)
    {
        // "Anim/Run" and "anim\run" are both kept as "animrun".
        if (*p == '/' || *p == '\\')
            continue;
        // Testing before the write leaves the last buffer slot for the terminating zero. Slashes
        // were skipped above, so they don't count towards the limit.
        if (nKept == kAnimPathHashMaxChars)
        {
            bFits = false;
            break;
        }
        // The cast is needed because tolower is undefined for negative char values.
        aBuffer[nKept++] = char(std::tolower(static_cast<unsigned char>(*p)));
    }
    aBuffer[nKept] = 0;
    nHash = HashName(aBuffer, nKept);
    return bFits;
}

ColladaFileManager::ColladaFileManager() : m_pEntries(new SEntry[kCapacity]) {}

ColladaFileManager::~ColladaFileManager()
{
    delete[] m_pEntries;
    delete m_pLock;
}

AnimSet* ColladaFileManager::Find(const char* szPath) const
{
    uint32_t nHash = 0;
    if (!PathHash(szPath, nHash))
        return nullptr;
    // Pairs with the release store in Register: each entry below this count is fully written.
    const int32_t nCount = m_nCount.load(std::memory_order_acquire);
    for (int32_t i = 0; i < nCount; ++i)
        if (m_pEntries[i].m_nPathHash == nHash)
            return m_pEntries[i].m_pSet;
    return nullptr;
}

bool ColladaFileManager::Register(const char* szPath, AnimSet* pSet)
{
    uint32_t nHash = 0;
    if (!PathHash(szPath, nHash))
    {
        AnimLog("ColladaFileManager : path longer than %d characters, not shared: %.64s...\n",
                kAnimPathHashMaxChars, szPath);
        return false;
    }
    CKelvarMutexLock lock(m_pLock);
    const int32_t nCount = m_nCount.load(std::memory_order_relaxed);
    if (nCount >= kCapacity)
    {
        if (!m_bFullLogged)
            AnimLog("ColladaFileManager : plus de place pour stocker les objets max = %d\n", kCapacity);
        m_bFullLogged = true;
        return false;
    }
    // The entry must be written before the count grows, or a lookup could read it half filled.
    m_pEntries[nCount] = {pSet, nHash};
    m_nCount.store(nCount + 1, std::memory_order_release);
    return true;
}

void ColladaFileManager::OnLevelClose()
{
    CKelvarMutexLock lock(m_pLock);
    // Entries are dropped by lowering the count alone. With 10 resident of 15, the count becomes
    // 10 and the next Register overwrites entry 10.
    if (m_nCount.load(std::memory_order_relaxed) > m_nResidentCount)
        m_nCount.store(m_nResidentCount, std::memory_order_release);
    m_bFullLogged = false;
}

void ColladaFileManager::CreateLock()
{
    if (!m_pLock)
        m_pLock = CKelvarMutex::Create();
}

namespace
{
ColladaFileManager* g_pColladaFileManager = nullptr;  // created and destroyed by the main thread

// Switching resource loading to the level arena: what is registered so far lives in the main arena.
void OnLevelResourceMode(bool bOn)
{
    if (bOn && g_pColladaFileManager)
        g_pColladaFileManager->SetResidentCount();
}

// Table locking on: registration is serialised from then on.
void OnThreadedLoading(bool bOn)
{
    if (bOn && g_pColladaFileManager)
        g_pColladaFileManager->CreateLock();
}
}  // namespace

ColladaFileManager* GetColladaFileManager() { return g_pColladaFileManager; }

ColladaFileManager* CreateColladaFileManager()
{
    // The listeners are registered once per process and work on the global pointer, so a replaced
    // registry needs no new ones.
    static bool s_bListening = false;
    if (!s_bListening)
    {
        s_bListening = true;
        RegisterLevelResourceModeListener(OnLevelResourceMode);
        RegisterThreadedLoadingListener(OnThreadedLoading);
    }
    delete g_pColladaFileManager;
    g_pColladaFileManager = new ColladaFileManager();
    // If threaded loading was switched on earlier, its listener call did not reach this registry.
    if (IsThreadedLoading())
        g_pColladaFileManager->CreateLock();
    return g_pColladaFileManager;
}

void DestroyColladaFileManager()
{
    // Frees the table and the lock; the sets themselves stay in their arena.
    delete g_pColladaFileManager;
    g_pColladaFileManager = nullptr;
}

AnimSet* LoadAnimSetShared(const char* szPath)
{
    ColladaFileManager* pRegistry = GetColladaFileManager();
    if (pRegistry)
        if (AnimSet* pSet = pRegistry->Find(szPath))
            return pSet;
    MorvaEngine::CMixedAllocator* pArena = GetAnimArena();
    auto* pSet = pArena ? static_cast<AnimSet*>(pArena->AllocRaw(sizeof(AnimSet), alignof(AnimSet), 0, nullptr))
                        : nullptr;
    if (!pSet)
    {
        AnimLog("Animation set for %s: out of arena memory\n", szPath ? szPath : "(null)");
        return nullptr;
    }
    std::memset(pSet, 0, sizeof(*pSet));
    // A file that cannot be read leaves an empty set, which is registered too, so later requests
    // get it without another read.
    LoadAnimStore(pSet, szPath);
    // A refused registration is not an error here: the caller still gets its set, just unshared.
    if (pRegistry)
        pRegistry->Register(szPath, pSet);
    return pSet;
}
