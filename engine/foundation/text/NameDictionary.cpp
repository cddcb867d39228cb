// Name dictionary and named hierarchies.
//
// [SECTION] dictionary state
// [SECTION] names
// [SECTION] hierarchies: building
// [SECTION] hierarchies: queries
#include "engine/foundation/text/NameDictionary.h"

#include "engine/foundation/core/LoaderModes.h"
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/memory/MixedAllocator.h"
#include "engine/foundation/threads/Thread.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_map>
#include <vector>

using MorvaEngine::CMixedAllocator;

namespace
{
// ---------------------------------------------------------------------------------------------------
// [SECTION] dictionary state
// ---------------------------------------------------------------------------------------------------
constexpr uint32_t kBucketCount = 512;
constexpr uint32_t kBucketMask = kBucketCount - 1;
constexpr uint32_t kSlotsPerBucket = 64;
constexpr uint16_t kNoId = 0xFFFF;

struct SNameDictionary
{
    uint16_t m_nCapacity = 0;
    uint16_t m_nNextFree = 0;             // hint where the next new name goes
    const char** m_ppNames = nullptr;     // capacity texts; null = free id
    uint32_t m_nBucketMask = kBucketMask;
    uint32_t m_nBucketCount = kBucketCount;
    uint16_t* m_pBucketSizes = nullptr;   // names hashing to each bucket (may exceed 64)
    uint16_t* m_pBucketSlots = nullptr;   // 512 x 64 ids: the first 64 names of each bucket
    uint32_t* m_pBucketHashes = nullptr;  // the full hash beside each slot, compared before the text
    uint8_t m_bTextInLevelArena = 0;
};

struct SHierarchyNode
{
    SHierarchyNode* m_pParent;
    SHierarchyNode* m_pNextSibling; // next node in node order with the same parent
    SHierarchyNode* m_pFirstChild;  // first node in node order whose parent this is
    int32_t m_nNameId;
    int32_t m_nNodeNumber;
};

struct SFlatEntry
{
    int32_t m_nNameId;
    int32_t m_nParent; // node number, -1 for none
};
static_assert(sizeof(SFlatEntry) == 8);

struct SHierarchyTables
{
    int32_t m_nMax = 0;
    int32_t m_nSavedCount = 0;
    SHierarchyNode** m_ppRoots = nullptr;
    int32_t* m_pNodeCounts = nullptr;
    SFlatEntry** m_ppFlat = nullptr;
};

SNameDictionary s_dict;                  // one owner at a time; registration under s_pDictLock when threaded
SHierarchyTables s_hier;                 // same, under s_pHierarchyLock
// Hierarchies registered: entries below it are complete and never change until the count is lowered
// (level close, no load running). Registration stores it after writing the entry (release); the queries,
// which run on loading threads without the lock, read it first (acquire).
std::atomic<int32_t> s_nHierarchyCount{0};
CKelvarMutex* s_pDictLock = nullptr;     // made once, never deleted
CKelvarMutex* s_pHierarchyLock = nullptr;
uint32_t s_nTablesGeneration = 0;        // counts the tables made by InitNameDictionary

// Made in the main arena beside the tables: when that arena goes, its destructor record forgets the tables
// (unless newer ones were made since), so a later lookup finds no dictionary instead of reading freed blocks.
struct SDictionaryArenaGuard
{
    uint32_t nGeneration = 0;
    ~SDictionaryArenaGuard()
    {
        if (nGeneration != s_nTablesGeneration)
            return;
        s_dict = SNameDictionary{};
        s_hier = SHierarchyTables{};
        s_nHierarchyCount.store(0);
    }
};

CKelvarMutex* DictLock()
{
    return IsThreadedLoading() ? s_pDictLock : nullptr;
}

CKelvarMutex* HierarchyLock()
{
    return IsThreadedLoading() ? s_pHierarchyLock : nullptr;
}

// h = (h + c) * 69069 + 1234567 per byte c (signed), from 0x12345678, in 32-bit arithmetic. Four steps
// are folded into one: h' = (h + c0) a^4 + c1 a^3 + c2 a^2 + c3 a + k (a^3 + a^2 + a + 1), exact modulo
// 2^32, so the chain of dependent multiplies is a quarter as long.
uint32_t HashText(const char* sz)
{
    constexpr uint32_t a = 69069u;
    constexpr uint32_t k = 1234567u;
    constexpr uint32_t a2 = a * a;
    constexpr uint32_t a3 = a2 * a;
    constexpr uint32_t a4 = a3 * a;
    constexpr uint32_t k4 = k * (a3 + a2 + a + 1u);
    auto c = [](char ch) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(ch))); };

    uint32_t h = 0x12345678u;
    const size_t n = std::strlen(sz);
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
        h = (h + c(sz[i])) * a4 + (c(sz[i + 1]) * a3 + c(sz[i + 2]) * a2 + c(sz[i + 3]) * a + k4);
    for (; i < n; ++i)
        h = (h + c(sz[i])) * a + k;
    return h;
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] names
// ---------------------------------------------------------------------------------------------------
int FindName(const char* szName, uint32_t h)
{
    if (s_dict.m_ppNames == nullptr)
        return kNameIdNone;
    const uint32_t b = h & s_dict.m_nBucketMask;
    const uint32_t nSize = s_dict.m_pBucketSizes[b];
    if (nSize == 0)
        return kNameIdNone;
    const uint16_t* pSlots = s_dict.m_pBucketSlots + b * kSlotsPerBucket;
    const uint32_t* pHashes = s_dict.m_pBucketHashes + b * kSlotsPerBucket;
    const uint32_t nInSlots = std::min(nSize, kSlotsPerBucket);
    for (uint32_t i = 0; i < nInSlots; ++i)
    {
        if (pHashes[i] != h)
            continue;
        const char* szStored = s_dict.m_ppNames[pSlots[i]];
        if (szStored && std::strcmp(szStored, szName) == 0)
            return pSlots[i];
    }
    if (nSize <= kSlotsPerBucket)
        return kNameIdNone;
    // The bucket overflowed: its later names are found by scanning the whole dictionary.
    for (uint32_t id = 0; id < s_dict.m_nCapacity; ++id)
    {
        const char* szStored = s_dict.m_ppNames[id];
        if (szStored && std::strcmp(szStored, szName) == 0)
            return static_cast<int>(id);
    }
    return kNameIdNone;
}

// Frees the id of a full dictionary for a new name.
void EvictName(uint16_t nId)
{
    const char* szOld = s_dict.m_ppNames[nId];
    const uint32_t h = HashText(szOld);
    const uint32_t b = h & s_dict.m_nBucketMask;
    const uint32_t nSize = s_dict.m_pBucketSizes[b];
    uint16_t* pSlots = s_dict.m_pBucketSlots + b * kSlotsPerBucket;
    uint32_t* pHashes = s_dict.m_pBucketHashes + b * kSlotsPerBucket;
    const uint32_t nInSlots = std::min(nSize, kSlotsPerBucket);

    LogPrintf("Name dictionary full (%d names): \"%s\" gives its id %d to a new name\n",
              static_cast<int>(s_dict.m_nCapacity), szOld, static_cast<int>(nId));

    uint32_t nFound = nInSlots;
    for (uint32_t i = 0; i < nInSlots; ++i)
        if (pSlots[i] == nId)
        {
            nFound = i;
            break;
        }
    if (nFound < nInSlots && nSize > 1)
    {
        if (nSize <= kSlotsPerBucket)
        {
            pSlots[nFound] = pSlots[nSize - 1];
            pHashes[nFound] = pHashes[nSize - 1];
        }
        else
        {
            // Pull in a name of the same bucket that is not yet among its 64 slots.
            for (uint32_t id = 0; id < s_dict.m_nCapacity; ++id)
            {
                const char* sz = s_dict.m_ppNames[id];
                if (sz == nullptr || id == nId)
                    continue;
                const uint32_t hOther = HashText(sz);
                if ((hOther & s_dict.m_nBucketMask) != b)
                    continue;
                if (std::find(pSlots, pSlots + kSlotsPerBucket, static_cast<uint16_t>(id)) != pSlots + kSlotsPerBucket)
                    continue;
                pSlots[nFound] = static_cast<uint16_t>(id);
                pHashes[nFound] = hOther;
                break;
            }
        }
    }
    s_dict.m_pBucketSizes[b] = static_cast<uint16_t>(nSize - 1);
    s_dict.m_ppNames[nId] = nullptr; // the text stays in the arena
}

int RegisterNameLocked(const char* szName)
{
    const uint32_t h = HashText(szName);
    const int nExisting = FindName(szName, h);
    if (nExisting != kNameIdNone)
        return nExisting;

    // Copy the text first, so that a full arena changes nothing.
    CMixedAllocator* pArena =
        s_dict.m_bTextInLevelArena ? MorvaEngine::GetLevelArena() : MorvaEngine::GetMainArena();
    const size_t nLen = std::strlen(szName);
    char* pText = pArena && nLen < 0xFFFFFFFFu ? pArena->AllocPlain<char>(static_cast<unsigned>(nLen + 1)) : nullptr;
    if (pText == nullptr)
    {
        LogPrintf("Name dictionary: no arena memory for the name \"%s\"\n", szName);
        return kNameIdNone;
    }
    std::memcpy(pText, szName, nLen + 1);

    const uint16_t nId = s_dict.m_nNextFree;
    // Move the hint to the first free id after the new one, wrapping; it stays when none is free.
    for (uint32_t k = 1; k < s_dict.m_nCapacity; ++k)
    {
        const uint32_t id = (nId + k) % s_dict.m_nCapacity;
        if (s_dict.m_ppNames[id] == nullptr)
        {
            s_dict.m_nNextFree = static_cast<uint16_t>(id);
            break;
        }
    }
    if (s_dict.m_ppNames[nId] != nullptr)
        EvictName(nId);

    s_dict.m_ppNames[nId] = pText;
    const uint32_t b = h & s_dict.m_nBucketMask;
    const uint16_t nSize = s_dict.m_pBucketSizes[b];
    if (nSize < kSlotsPerBucket)
    {
        s_dict.m_pBucketSlots[b * kSlotsPerBucket + nSize] = nId;
        s_dict.m_pBucketHashes[b * kSlotsPerBucket + nSize] = h;
    }
    s_dict.m_pBucketSizes[b] = static_cast<uint16_t>(nSize + 1);
    return nId;
}
} // namespace

bool InitNameDictionary(int nMaxHierarchies, int nMaxNames)
{
    s_dict = SNameDictionary{};
    s_hier = SHierarchyTables{};
    s_nHierarchyCount.store(0);

    CMixedAllocator* pMain = MorvaEngine::GetMainArena();
    if (pMain == nullptr)
    {
        LogPrintf("InitNameDictionary: no main arena\n");
        return false;
    }
    if (nMaxNames < 1 || nMaxNames > 0xFFFF || nMaxHierarchies < 0)
    {
        LogPrintf("InitNameDictionary: %d names or %d hierarchies out of range\n", nMaxNames, nMaxHierarchies);
        return false;
    }

    SNameDictionary d;
    d.m_nCapacity = static_cast<uint16_t>(nMaxNames);
    d.m_ppNames = pMain->AllocPlain<const char*>(static_cast<unsigned>(nMaxNames));
    d.m_pBucketSizes = pMain->AllocPlain<uint16_t>(kBucketCount);
    d.m_pBucketSlots = pMain->AllocPlain<uint16_t>(kBucketCount * kSlotsPerBucket);
    d.m_pBucketHashes = pMain->AllocPlain<uint32_t>(kBucketCount * kSlotsPerBucket);

    SHierarchyTables t;
    t.m_nMax = nMaxHierarchies;
    if (nMaxHierarchies > 0)
    {
        t.m_ppRoots = pMain->AllocPlain<SHierarchyNode*>(static_cast<unsigned>(nMaxHierarchies));
        t.m_pNodeCounts = pMain->AllocPlain<int32_t>(static_cast<unsigned>(nMaxHierarchies));
        t.m_ppFlat = pMain->AllocPlain<SFlatEntry*>(static_cast<unsigned>(nMaxHierarchies));
    }
    SDictionaryArenaGuard* pGuard = pMain->Alloc<SDictionaryArenaGuard>(1);
    if (!pGuard || !d.m_ppNames || !d.m_pBucketSizes || !d.m_pBucketSlots || !d.m_pBucketHashes ||
        (nMaxHierarchies > 0 && (!t.m_ppRoots || !t.m_pNodeCounts || !t.m_ppFlat)))
    {
        LogPrintf("InitNameDictionary: the main arena cannot hold %d names and %d hierarchies\n", nMaxNames,
                  nMaxHierarchies);
        return false;
    }
    std::fill(d.m_ppNames, d.m_ppNames + nMaxNames, nullptr);
    std::fill(d.m_pBucketSizes, d.m_pBucketSizes + kBucketCount, uint16_t(0));
    std::fill(d.m_pBucketSlots, d.m_pBucketSlots + kBucketCount * kSlotsPerBucket, kNoId);
    std::fill(d.m_pBucketHashes, d.m_pBucketHashes + kBucketCount * kSlotsPerBucket, 0u);
    for (int i = 0; i < nMaxHierarchies; ++i)
    {
        t.m_ppRoots[i] = nullptr;
        t.m_pNodeCounts[i] = 0;
        t.m_ppFlat[i] = nullptr;
    }
    s_dict = d;
    s_hier = t;
    pGuard->nGeneration = ++s_nTablesGeneration;
    return true;
}

int RegisterName(const char* szName)
{
    if (szName == nullptr || s_dict.m_ppNames == nullptr)
        return kNameIdNone;
    CKelvarMutexLock lock(DictLock());
    return RegisterNameLocked(szName);
}

int NameToId(const char* szName)
{
    if (szName == nullptr)
        return kNameIdNone;
    // While loaders run on several threads a lookup must not read a bucket that a registration is
    // rewriting, so it takes the dictionary lock too.
    CKelvarMutexLock lock(DictLock());
    return FindName(szName, HashText(szName));
}

const char* NameFromId(int nNameId)
{
    if (s_dict.m_ppNames == nullptr || nNameId < 0 || nNameId >= s_dict.m_nCapacity)
        return nullptr;
    return s_dict.m_ppNames[nNameId];
}

void SetNameTextLevelArena(bool bOn)
{
    s_dict.m_bTextInLevelArena = bOn ? 1 : 0;
}

uint32_t NameHash(const char* szName)
{
    return szName ? HashText(szName) : 0u;
}

int NameBucketOf(const char* szName)
{
    return szName ? static_cast<int>(HashText(szName) & kBucketMask) : -1;
}

int NameBucketSize(int nBucket)
{
    if (s_dict.m_pBucketSizes == nullptr || nBucket < 0 || nBucket >= static_cast<int>(kBucketCount))
        return 0;
    return s_dict.m_pBucketSizes[nBucket];
}

void CreateNameDictionaryLocks()
{
    if (s_pDictLock == nullptr)
        s_pDictLock = CKelvarMutex::Create();
    if (s_pHierarchyLock == nullptr)
        s_pHierarchyLock = CKelvarMutex::Create();
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] hierarchies: building
// ---------------------------------------------------------------------------------------------------
namespace
{
// The tree search order: a node, then its next sibling's subtree-and-siblings, then its first child's.
// Iterative, so long sibling chains cannot exhaust the stack. Returns the first node the test accepts.
template <class Test>
const SHierarchyNode* TreeSearch(const SHierarchyNode* pRoot, Test test)
{
    if (pRoot == nullptr)
        return nullptr;
    const SHierarchyNode* aInline[128];
    std::vector<const SHierarchyNode*> overflow;
    int nTop = 0;
    auto push = [&](const SHierarchyNode* p) {
        if (p == nullptr)
            return;
        if (nTop < 128)
            aInline[nTop++] = p;
        else
            overflow.push_back(p);
    };
    auto pop = [&]() -> const SHierarchyNode* {
        if (!overflow.empty())
        {
            const SHierarchyNode* p = overflow.back();
            overflow.pop_back();
            return p;
        }
        return aInline[--nTop];
    };
    push(pRoot);
    while (nTop > 0 || !overflow.empty())
    {
        const SHierarchyNode* p = pop();
        if (test(p))
            return p;
        push(p->m_pFirstChild);  // searched after everything reached through the sibling
        push(p->m_pNextSibling);
    }
    return nullptr;
}

bool ValidHandle(int nHandle)
{
    return nHandle >= 0 && nHandle < s_nHierarchyCount.load(std::memory_order_acquire);
}

int RegisterHierarchyLocked(const SHierarchyDescription& desc)
{
    const int n = desc.m_nNodeCount;
    if (n < 0 || n > kMaxHierarchyNodes)
    {
        LogPrintf("RegisterHierarchy: %d nodes refused (at most %d)\n", n, kMaxHierarchyNodes);
        return -1;
    }
    if (n > 0 && (desc.m_ppNames == nullptr || desc.m_pNodes == nullptr))
    {
        LogPrintf("RegisterHierarchy: description without names or nodes\n");
        return -1;
    }
    for (int i = 0; i < n; ++i)
    {
        const int nName = desc.m_pNodes[i][0];
        if (nName < 0 || nName >= desc.m_nNameCount || desc.m_ppNames[nName] == nullptr)
        {
            LogPrintf("RegisterHierarchy: node %d names text %d of %d\n", i, nName, desc.m_nNameCount);
            return -1;
        }
    }
    if (s_nHierarchyCount.load(std::memory_order_relaxed) >= s_hier.m_nMax)
    {
        LogPrintf("RegisterHierarchy: the table of %d hierarchies is full\n", s_hier.m_nMax);
        return -1;
    }

    CMixedAllocator* pArena = MorvaEngine::GetResourceArena();
    SHierarchyNode* pNodes = nullptr;
    SFlatEntry* pFlat = nullptr;
    if (n > 0)
    {
        pNodes = pArena ? pArena->AllocPlain<SHierarchyNode>(static_cast<unsigned>(n)) : nullptr;
        pFlat = pArena ? pArena->AllocPlain<SFlatEntry>(static_cast<unsigned>(n)) : nullptr;
        if (pNodes == nullptr || pFlat == nullptr)
        {
            LogPrintf("RegisterHierarchy: no arena memory for %d nodes\n", n);
            return -1;
        }
    }

    // Nodes and their links. A parent is the nearest earlier node whose name index is the parent-name
    // index (a node is never its own parent); a parent listed later leaves the node a root.
    for (int i = 0; i < n; ++i)
    {
        SHierarchyNode& node = pNodes[i];
        node = SHierarchyNode{nullptr, nullptr, nullptr, RegisterName(desc.m_ppNames[desc.m_pNodes[i][0]]), i};
        const int nParentName = desc.m_pNodes[i][1];
        for (int j = i - 1; j >= 0; --j)
            if (desc.m_pNodes[j][0] == nParentName)
            {
                node.m_pParent = &pNodes[j];
                break;
            }
    }
    // Links in one backward pass: the next sibling and the first child are the first later nodes.
    {
        SHierarchyNode* pNextRoot = nullptr;
        std::vector<SHierarchyNode*> lastChildSeen(static_cast<size_t>(n), nullptr); // by parent index
        for (int i = n - 1; i >= 0; --i)
        {
            SHierarchyNode& node = pNodes[i];
            if (node.m_pParent == nullptr)
            {
                node.m_pNextSibling = pNextRoot;
                pNextRoot = &node;
            }
            else
            {
                const size_t p = static_cast<size_t>(node.m_pParent - pNodes);
                node.m_pNextSibling = lastChildSeen[p];
                lastChildSeen[p] = &node;
            }
        }
        for (int i = 0; i < n; ++i)
            pNodes[i].m_pFirstChild = lastChildSeen[static_cast<size_t>(i)];
    }

    const int nHandle = s_nHierarchyCount.load(std::memory_order_relaxed);
    s_hier.m_ppRoots[nHandle] = n > 0 ? &pNodes[0] : nullptr;
    s_hier.m_pNodeCounts[nHandle] = n;
    s_hier.m_ppFlat[nHandle] = pFlat;

    // Flat table. The parent number goes through names: the first node (in search order) with the node's
    // name, that node's parent's name, and the first node with that name.
    std::unordered_map<int32_t, const SHierarchyNode*> firstByName;
    firstByName.reserve(static_cast<size_t>(n));
    TreeSearch(n > 0 ? &pNodes[0] : nullptr, [&](const SHierarchyNode* p) {
        firstByName.emplace(p->m_nNameId, p);
        return false;
    });
    for (int i = 0; i < n; ++i)
    {
        pFlat[i].m_nNameId = pNodes[i].m_nNameId;
        pFlat[i].m_nParent = -1;
        auto it = firstByName.find(pNodes[i].m_nNameId);
        if (it == firstByName.end() || it->second->m_pParent == nullptr)
            continue;
        auto itParent = firstByName.find(it->second->m_pParent->m_nNameId);
        if (itParent != firstByName.end())
            pFlat[i].m_nParent = itParent->second->m_nNodeNumber;
    }
    s_nHierarchyCount.store(nHandle + 1, std::memory_order_release);
    return nHandle;
}
} // namespace

int RegisterHierarchy(const SHierarchyDescription& desc)
{
    CKelvarMutexLock lock(HierarchyLock());
    return RegisterHierarchyLocked(desc);
}

// ---------------------------------------------------------------------------------------------------
// [SECTION] hierarchies: queries
// ---------------------------------------------------------------------------------------------------
int HierarchyGetNodeCount(int nHandle)
{
    return ValidHandle(nHandle) ? s_hier.m_pNodeCounts[nHandle] : 0;
}

int HierarchyGetParent(int nHandle, int nNode)
{
    if (!ValidHandle(nHandle) || nNode < 0 || nNode >= s_hier.m_pNodeCounts[nHandle])
        return -1;
    return s_hier.m_ppFlat[nHandle][nNode].m_nParent;
}

int HierarchyGetNodeNameId(int nHandle, int nNode)
{
    if (!ValidHandle(nHandle) || nNode < 0 || nNode >= s_hier.m_pNodeCounts[nHandle])
        return -1;
    return s_hier.m_ppFlat[nHandle][nNode].m_nNameId;
}

int HierarchyFindNode(int nHandle, int nNameId)
{
    if (!ValidHandle(nHandle))
        return -1;
    const SHierarchyNode* p =
        TreeSearch(s_hier.m_ppRoots[nHandle], [nNameId](const SHierarchyNode* q) { return q->m_nNameId == nNameId; });
    return p ? p->m_nNodeNumber : -1;
}

int HierarchyFindNameId(int nHandle, int nNode)
{
    if (!ValidHandle(nHandle) || nNode < 0 || nNode >= s_hier.m_pNodeCounts[nHandle])
        return -1;
    // Node numbers are unique and the nodes are stored by number: the search's answer is direct.
    return s_hier.m_ppRoots[nHandle][nNode].m_nNameId;
}

int HierarchyGetParentNameId(int nHandle, int nNameId)
{
    if (!ValidHandle(nHandle))
        return -1;
    const SHierarchyNode* p =
        TreeSearch(s_hier.m_ppRoots[nHandle], [nNameId](const SHierarchyNode* q) { return q->m_nNameId == nNameId; });
    return p && p->m_pParent ? p->m_pParent->m_nNameId : -1;
}

void HierarchyFlagSubtree(int nHandle, int nStart, uint8_t* pFlags)
{
    if (pFlags == nullptr || !ValidHandle(nHandle))
        return;
    const int n = s_hier.m_pNodeCounts[nHandle];
    if (nStart <= 0)
    {
        std::fill(pFlags, pFlags + n, uint8_t(1));
        return;
    }
    std::fill(pFlags, pFlags + n, uint8_t(0));
    const SFlatEntry* pFlat = s_hier.m_ppFlat[nHandle];
    for (int i = nStart; i < n; ++i)
    {
        // The walk is bounded by the node count, so a parent chain that loops cannot hang.
        int k = i;
        for (int nSteps = 0; k >= 0 && k != nStart && nSteps <= n; ++nSteps)
            k = k < n ? pFlat[k].m_nParent : -1;
        if (k == nStart)
            pFlags[i] = 1;
    }
}

void HierarchySaveCount()
{
    s_hier.m_nSavedCount = s_nHierarchyCount.load();
}

void HierarchyRestoreCount()
{
    CKelvarMutexLock lock(HierarchyLock());
    s_nHierarchyCount.store(std::min(s_hier.m_nSavedCount, s_nHierarchyCount.load()));
}

int GetHierarchyCount()
{
    return s_nHierarchyCount.load();
}
