/*
 * Loads a level's static lights into one array and answers, for a given sphere, which of them
 * light it best. The constructor registers itself as the current system, turns file records into
 * lights and offers each to the world's instance table. Queries scan the whole array, weigh the
 * lights in reach through a candidate table and write out indices into that array, not instance
 * ids. Skinned instances get their answers in records from a ring that reuses its oldest entry.
 * Loading makes the ring and links the lights before it installs the query hook, and closing
 * removes the hook before it frees anything.
 */
#include "engine/render/lights/StaticLightSystem.h"

#include "engine/foundation/debug/Log.h"
#include "engine/render/lights/LightFile.h"
#include "engine/scene/instance/InstancePolygonal.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/world/WorldEvent.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace
{
// Main thread: set by the constructor, cleared by the level close.
CKelvarLightSystem* s_pCurrentLightSystem = nullptr;

constexpr uint32_t kEventSetColourRange = 70;
constexpr int kSkinnedInstanceLights = SInstanceLights::kListSize; // per list
constexpr uint32_t kEventSetLayerMask = 71;

// Holds an index into the light array, which stays valid because the array is not resized after
// the constructor fills it.
struct SCandidate
{
    int32_t m_nLight;
    float m_fWeight;
};
} // namespace

// ---- CKelvarInstanceLight -----------------------------------------------------------------------------

bool CKelvarInstanceLight::HandleMessage(const SWorldEvent* pEvent)
{
    if (pEvent == nullptr)
        return false;
    if (pEvent->m_nId == kEventSetColourRange)
    {
        // The arguments are converted as whole numbers, not copied as float bits: an argument of
        // 255 gives 255.0.
        m_aColour[0] = static_cast<float>(static_cast<int64_t>(pEvent->m_aArgs[3]));
        m_aColour[1] = static_cast<float>(static_cast<int64_t>(pEvent->m_aArgs[2]));
        m_aColour[2] = static_cast<float>(static_cast<int64_t>(pEvent->m_aArgs[1]));
        m_fRange = static_cast<float>(static_cast<int64_t>(pEvent->m_aArgs[4]));
    }
    else if (pEvent->m_nId == kEventSetLayerMask)
    {
        m_nLayerMask = static_cast<uint32_t>(pEvent->m_aArgs[1]);
    }
    return false;
}

// ---- CKelvarLightSystem -------------------------------------------------------------------------------

CKelvarLightSystem* CKelvarLightSystem::GetCurrent()
{
    return s_pCurrentLightSystem;
}

CKelvarLightSystem::CKelvarLightSystem(const char* pLevelPath)
{
    // Registration comes before every early return, so a level without a path, file or lights
    // still has a current system. LoadLevelLightSystem relies on this to tell an empty level from
    // a failed allocation.
    s_pCurrentLightSystem = this;

    if (pLevelPath == nullptr || pLevelPath[0] == '\0')
    {
        // No level path: there is no light file to look for (not even ".lit").
        LogPrintf("The level has no path: no static light file is read\n");
        return;
    }
    // The 8 extra characters leave room for the ".lit" suffix and the terminator.
    char aName[kLightFileMaxLevelPath + 8];
    if (!FormatLightFileName(aName, static_cast<int>(sizeof(aName)), pLevelPath))
        return;
    std::vector<SLightFileRecord> records;
    ReadLightFile(aName, &records); // logs its own damage; a missing file gives no lights
    if (records.empty())
        return;

    m_pLights.reset(new (std::nothrow) CKelvarInstanceLight[records.size()]);
    if (!m_pLights)
    {
        LogPrintf("light file %s: no memory for %zu lights\n", aName, records.size());
        return;
    }
    // The count is set only once the array exists, so loops bounded by it never touch a null
    // array.
    m_nLightCount = static_cast<uint32_t>(records.size());
    for (uint32_t k = 0; k < m_nLightCount; ++k)
    {
        const SLightFileRecord& r = records[k];
        CKelvarInstanceLight& light = m_pLights[k];
        light.m_nId = static_cast<int32_t>(r.m_nInstanceId);
        // Both bits are set, so a loaded light competes for both lists until event 71 gives it
        // another mask.
        light.m_nLayerMask = 3;
        light.m_vPosition = SVec3(r.m_aPosition[0], r.m_aPosition[1], r.m_aPosition[2]);
        std::copy(r.m_aColour, r.m_aColour + 3, light.m_aColour);
        // A range below 1 is replaced, not clamped: 0.5 becomes 10000, while 1.0 stays 1.0.
        light.m_fRange = r.m_fRange < kMinRange ? kDefaultRange : r.m_fRange;
        light.m_nFloorZone = g_pKelvarWorld ? g_pKelvarWorld->FindFloorZone(light.m_vPosition, -1) : -1;
        light.m_nSector = -1;
        // The sector stays unset here; LinkLights does the linking in a separate pass after
        // loading.
        light.m_nFlags = e_InstanceKind_Light;
        light.m_pNextInSector = nullptr;
        // The table refuses (and logs) an id outside it or a slot already taken; the light stays a
        // static light for the queries.
        if (g_pKelvarWorld && g_pKelvarWorld->GetInstanceCapacity() > 0 &&
            !g_pKelvarWorld->PlaceInstance(light.m_nId, &light))
            LogPrintf("light file %s: light %u (id 0x%x) not placed in the instance table\n", aName, k,
                      r.m_nInstanceId);
    }
}

CKelvarLightSystem::~CKelvarLightSystem()
{
    // Each light leaves its sector in its destructor. The world's table never deletes lights but reads
    // their kind when it goes, so the world must be deleted first.
    for (uint32_t k = 0; k < m_nLightCount; ++k)
    {
        // Comparing the stored pointer with this light's address leaves out lights whose placement
        // was refused because another instance holds the slot. One match is enough for the
        // warning, and the deletion goes ahead regardless.
        if (g_pKelvarWorld && g_pKelvarWorld->GetInstanceCapacity() > 0 && m_pLights[k].m_nId >= 0 &&
            g_pKelvarWorld->GetInstance(m_pLights[k].m_nId) == &m_pLights[k])
        {
            LogPrintf("CKelvarLightSystem: deleted while the world's instance table still holds its lights\n");
            break;
        }
    }
    m_pLights.reset();
    m_nLightCount = 0;
    // The test keeps the pointer intact when a newer system has already replaced this one.
    if (s_pCurrentLightSystem == this)
        s_pCurrentLightSystem = nullptr;
}

namespace
{
// The candidate table of one list: at most kCandidateCount entries; when full, a better-weighted candidate
// replaces the weakest.
struct SCandidateTable
{
    // The entries are held inline, 8 bytes each, so a table takes about 8 KB of stack and
    // QueryLights, with two of them, about 16 KB.
    SCandidate m_aEntries[CKelvarLightSystem::kCandidateCount];
    int m_nCount = 0;

    void Add(int32_t nLight, float fWeight)
    {
        if (m_nCount < CKelvarLightSystem::kCandidateCount)
        {
            m_aEntries[m_nCount++] = {nLight, fWeight};
            return;
        }
        int nWeakest = 0;
        for (int c = 1; c < m_nCount; ++c)
            if (m_aEntries[c].m_fWeight < m_aEntries[nWeakest].m_fWeight)
                nWeakest = c;
        // The comparison is strict, so a newcomer that only equals the weakest is dropped and the
        // entry found earlier stays.
        if (fWeight > m_aEntries[nWeakest].m_fWeight)
            m_aEntries[nWeakest] = {nLight, fWeight};
    }

    // Repeated maximum search: ties keep the lower light index; weights must exceed 0.
    int Select(int32_t* pOut, int nWanted)
    {
        // With light 7 at 0.5, light 2 at 0.5 and light 4 at 0.9, asking for two writes 4, then 2.
        // Slots of pOut beyond the returned count are left as they were.
        int nWritten = 0;
        for (int i = 0; i < nWanted; ++i)
        {
            int nBest = -1;
            float fBest = 0.0f;
            for (int c = 0; c < m_nCount; ++c)
            {
                const SCandidate& cand = m_aEntries[c];
                if (cand.m_fWeight > fBest ||
                    (nBest >= 0 && cand.m_fWeight == fBest && cand.m_nLight < m_aEntries[nBest].m_nLight))
                {
                    nBest = c;
                    fBest = cand.m_fWeight;
                }
            }
            if (nBest < 0)
                continue;
            pOut[nWritten++] = m_aEntries[nBest].m_nLight;
            // Zeroing the weight takes the entry out of later passes, which also means that a
            // table can be selected from only once.
            m_aEntries[nBest].m_fWeight = 0.0f;
        }
        return nWritten;
    }
};

// Calls f(light index, weight, layer mask) for every light within reach of the sphere.
template <class F>
void ForLightsInReach(const CKelvarInstanceLight* pLights, uint32_t nCount, const float* pCentre3, float fRadius,
                      F&& f)
{
    const float cx = pCentre3[0], cy = pCentre3[1], cz = pCentre3[2];
    for (uint32_t k = 0; k < nCount; ++k)
    {
        const CKelvarInstanceLight& light = pLights[k];
        const float dx = light.m_vPosition.x - cx;
        const float dy = light.m_vPosition.y - cy;
        const float dz = light.m_vPosition.z - cz;
        const float d2 = dx * dx + dy * dy + dz * dz;
        const float fRange = light.m_fRange;
        // The sign of the reach is tested as well, because squaring would turn a reach of -2 into
        // a valid-looking 4.
        const float fReach = fRange + fRadius;
        // |d| < reach, without the square root.
        if (!(fReach > 0.0f && d2 < fReach * fReach))
            continue;
        // The weight depends on the distance to the sphere's centre, not on its radius. It is 1 at
        // the light and falls to 1/6 at its range: with range 10, distance 5 gives 1 / 2.25, about
        // 0.44, and distance 10 gives 1 / 6.
        f(static_cast<int32_t>(k), 1.0f / ((5.0f / (fRange * fRange)) * d2 + 1.0f), light.m_nLayerMask);
    }
}
} // namespace

int CKelvarLightSystem::QueryLights(SInstanceLights* pSet, const float* pCentre3, float fRadius, int nWanted,
                                    uint32_t nLayerMask)
{
    (void)nLayerMask; // the two lists take their own layer bits
    if (pSet == nullptr)
        return 0;
    // The cap protects the fixed arrays of the record; a zero or negative request leaves both
    // counts at 0.
    const int n = std::min(nWanted, SInstanceLights::kListSize);
    // One scan feeds both lists.
    SCandidateTable first;
    SCandidateTable second;
    ForLightsInReach(m_pLights.get(), m_nLightCount, pCentre3, fRadius, [&](int32_t k, float w, uint32_t nMask) {
        if (nMask & 1u)
            first.Add(k, w);
        if (nMask & 2u)
            second.Add(k, w);
    });
    pSet->m_nFirstCount = first.Select(pSet->m_anFirst, n);
    pSet->m_nSecondCount = second.Select(pSet->m_anSecond, n);
    return pSet->m_nFirstCount + pSet->m_nSecondCount;
}

int CKelvarLightSystem::CollectLights(int32_t* pOut, const float* pCentre3, float fRadius, int nWanted,
                                      uint32_t nMask) const
{
    // Nothing caps nWanted here as QueryLights does, so pOut must have room for that many indices,
    // or for kCandidateCount if that is smaller.
    SCandidateTable table;
    ForLightsInReach(m_pLights.get(), m_nLightCount, pCentre3, fRadius, [&](int32_t k, float w, uint32_t nLightMask) {
        if (nLightMask & nMask)
            table.Add(k, w);
    });
    return table.Select(pOut, nWanted);
}

void CKelvarLightSystem::CreateInstanceLightRing(uint32_t nCount)
{
    // Replacing the ring deletes the old records, so pointers handed out earlier become invalid. A
    // failed allocation ends up like a count of 0: no ring, and NextInstanceLights returns null.
    m_pRing.reset(nCount > 0 ? new (std::nothrow) SInstanceLights[nCount] : nullptr);
    m_nRingCount = m_pRing ? nCount : 0;
    m_nRingCursor = 0;
}

void CKelvarLightSystem::FreeInstanceLightRing()
{
    m_pRing.reset();
    m_nRingCount = 0;
    m_nRingCursor = 0;
}

SInstanceLights* CKelvarLightSystem::NextInstanceLights()
{
    if (m_nRingCount == 0)
        return nullptr;
    // The cursor counts on without being reduced, so that readers can tell how many records were
    // handed out between two moments. With 50 records, cursor 53 picks record 3 and overwrites
    // what was handed out 50 calls before.
    SInstanceLights* pRecord = &m_pRing[m_nRingCursor % m_nRingCount];
    pRecord->Reset();
    ++m_nRingCursor;
    return pRecord;
}

int32_t CKelvarLightSystem::FindLightIndex(uint32_t nInstanceId) const
{
    // Bits above the slot mask are ignored on both sides, so 0x01000005 finds a light whose id is
    // 5.
    for (uint32_t k = 0; k < m_nLightCount; ++k)
        if ((static_cast<uint32_t>(m_pLights[k].m_nId) & INSTANCE_SLOT_MASK) == (nInstanceId & INSTANCE_SLOT_MASK))
            return static_cast<int32_t>(k);
    return -1;
}

void CKelvarLightSystem::LinkLights()
{
    if (g_pKelvarWorld == nullptr)
        return;
    for (uint32_t k = 0; k < m_nLightCount; ++k)
        m_pLights[k].LinkToCell();
}

// ---- skinned instances ---------------------------------------------------------------------------------

SInstanceLights* QuerySkinnedInstanceLights(const CInstance_Polygonal* pInstance)
{
    CKelvarLightSystem* pSystem = CKelvarLightSystem::GetCurrent();
    // The ring advances only when both a system and an instance exist, so a null instance uses up
    // no record.
    SInstanceLights* pSet = pSystem && pInstance ? pSystem->NextInstanceLights() : nullptr;
    if (pSet == nullptr)
        return nullptr;
    // StaticLightLamps::Update skips records without an owner, so this must be set for the
    // record's lights to shine.
    pSet->m_pOwner = pInstance;
    pSystem->QueryLights(pSet, pInstance->m_vBoundCentre, pInstance->m_fBoundRadius, kSkinnedInstanceLights, 3u);
    return pSet;
}

namespace
{
bool s_bCreationFails = false; // main thread

// Adapts the typed query to the untyped pointer result that the scene's hook takes.
void* QueryForScene(const CInstance_Polygonal* pInstance)
{
    return QuerySkinnedInstanceLights(pInstance);
}
} // namespace

void SetLightSystemCreationFails(bool bFail)
{
    s_bCreationFails = bFail;
}

// ---- level load and close -----------------------------------------------------------------------------

CKelvarLightSystem* LoadLevelLightSystem(const char* pLevelPath)
{
    // The result of new is dropped on purpose: the constructor publishes the object, and
    // GetCurrent below picks it up. Ownership rests with that pointer until CloseLevelLightSystem
    // deletes it.
    if (!s_bCreationFails)
        new (std::nothrow) CKelvarLightSystem(pLevelPath);
    CKelvarLightSystem* pSystem = CKelvarLightSystem::GetCurrent();
    if (pSystem == nullptr)
    {
        MessageBoxPrintf("Can't load lightsystem : please rebuild lights !!!");
        return nullptr;
    }
    pSystem->CreateInstanceLightRing(CKelvarLightSystem::kRingSize);
    pSystem->LinkLights();
    // Installed last, so the first query already finds a ring to take its record from.
    CInstance_Polygonal::SetLightQuery(&QueryForScene);
    return pSystem;
}

void CloseLevelLightSystem()
{
    // The hook goes first, even when no system exists, so no instance can ask for a record while
    // the ring is being freed.
    CInstance_Polygonal::SetLightQuery(nullptr);
    CKelvarLightSystem* pSystem = CKelvarLightSystem::GetCurrent();
    if (pSystem == nullptr)
        return;
    pSystem->FreeInstanceLightRing();
    // The destructor clears the current pointer, so a second close returns early.
    delete pSystem;
}
