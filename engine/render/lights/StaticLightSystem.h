#pragma once
// CKelvarLightSystem: the static lights of a level, read from "<level path>.lit". Each light is a world
// instance (CKelvarInstanceLight) placed in the world's instance table and linked into its sector so that
// world events can address it. The system answers which static lights best light a sphere; the skinned
// instances ask once per frame each and keep the answer in a record taken from a ring.
// Main thread only (level load, instance update, level close).
#include <cstdint>
#include <memory>

#include "engine/scene/instance/KelvarInstance.h"

class CKelvarInstanceLight : public CKelvarInstance
{
public:
    CKelvarInstanceLight() { m_nFlags = e_InstanceKind_Light; }
    ~CKelvarInstanceLight() override = default;

    // Always false. Event 70: colour from arguments 3, 2, 1 and range from argument 4; event 71: layer
    // mask from the low 32 bits of argument 1.
    bool HandleMessage(const SWorldEvent* pEvent) override;

    uint32_t m_nLayerMask = 3;  // bit 0: first light list, bit 1: second light list
    float m_fRange = 0;         // world units
    float m_aColour[3] = {};
};

// The answer kept for one skinned instance.
struct SInstanceLights
{
    static constexpr int kListSize = 4;
    const void* m_pOwner = nullptr; // null when reset
    int32_t m_anFirst[kListSize] = {-1, -1, -1, -1};
    int32_t m_anSecond[kListSize] = {-1, -1, -1, -1};
    int32_t m_nFirstCount = 0;
    int32_t m_nSecondCount = 0;

    void Reset() { *this = SInstanceLights{}; }
};

class CKelvarLightSystem
{
public:
    static constexpr int kCandidateCount = 1000;
    static constexpr uint32_t kRingSize = 50;
    static constexpr float kMinRange = 1.0f;
    static constexpr float kDefaultRange = 10000.0f;

    // Becomes the current light system and reads the level's light file; a missing or unreadable file
    // gives no lights. Lights are placed in the world's instance table when a world exists.
    explicit CKelvarLightSystem(const char* pLevelPath);
    virtual ~CKelvarLightSystem();
    CKelvarLightSystem(const CKelvarLightSystem&) = delete;
    CKelvarLightSystem& operator=(const CKelvarLightSystem&) = delete;

    static CKelvarLightSystem* GetCurrent();

    // First list over layer bit 0, second over bit 1, each with at most min(nWanted, 4) lights; stores the
    // counts in the set and returns their sum.
    virtual int QueryLights(SInstanceLights* pSet, const float* pCentre3, float fRadius, int nWanted,
                            uint32_t nLayerMask);
    // Indices of the best-weighted lights within reach of the sphere whose layer mask meets nMask.
    int CollectLights(int32_t* pOut, const float* pCentre3, float fRadius, int nWanted, uint32_t nMask) const;

    void CreateInstanceLightRing(uint32_t nCount);
    void FreeInstanceLightRing();
    // The ring record at the cursor, reset; null without a ring.
    SInstanceLights* NextInstanceLights();

    // Index of the first light whose id has the same low 24 bits; -1 when none.
    int32_t FindLightIndex(uint32_t nInstanceId) const;
    // Links every light into the sector under it.
    void LinkLights();

    uint32_t GetLightCount() const { return m_nLightCount; }
    CKelvarInstanceLight* GetLight(uint32_t nIndex) { return nIndex < m_nLightCount ? &m_pLights[nIndex] : nullptr; }
    // How many ring records were handed out since the ring was made (wrapping), and record k of the ring.
    uint32_t GetRingCursor() const { return m_nRingCursor; }
    uint32_t GetRingCount() const { return m_nRingCount; }
    const SInstanceLights* GetRingRecord(uint32_t k) const { return k < m_nRingCount ? &m_pRing[k] : nullptr; }

private:
    uint32_t m_nLightCount = 0;
    std::unique_ptr<CKelvarInstanceLight[]> m_pLights;
    uint32_t m_nRingCount = 0;
    uint32_t m_nRingCursor = 0;
    std::unique_ptr<SInstanceLights[]> m_pRing;
};

class CInstance_Polygonal;
// The light query of a skinned instance: the next ring record, owned by the instance, holding the best four
// lights of each list around its bounding sphere; null without a light system or ring.
SInstanceLights* QuerySkinnedInstanceLights(const CInstance_Polygonal* pInstance);

// Level load: the light system of the level with its ring of 50 records and its lights linked, and the
// skinned instances' light query installed. Null only when a light system could not be made (the caller
// then ends the level load).
CKelvarLightSystem* LoadLevelLightSystem(const char* pLevelPath);
// While set, LoadLevelLightSystem cannot make the light system, as when memory runs out (tests).
void SetLightSystemCreationFails(bool bFail);
// Level close, after the world has been deleted (the world's instance table holds the lights until then and
// reads them when it goes): removes the light query, frees the ring, deletes the current light system and
// clears the current pointer.
void CloseLevelLightSystem();
