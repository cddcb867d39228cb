#pragma once
// CMorvaInstance: the render instance of the engine. It is a world instance (CKelvarInstance) and the owner
// of an animation player (CAnimPlayerOwner: skeleton, placement, skeleton record). The world's queries use
// its mesh handle and its bounding sphere, refreshed by UpdateBounds before the mobile-instance tests; the
// world's script-volume passes call its two script-volume hooks.

//
// The process-wide draw-callback table (per instance slot, one {callback, data} pair per sub-mesh of its
// mesh) is sized per level and read by the drawing code; main thread otherwise.
#include <cstdint>

#include "engine/foundation/MaterialTable.h"
#include "engine/scene/AnimPlayerOwner.h"
#include "engine/scene/KelvarInstance.h"

class CMorvaInstance : public CKelvarInstance, public CAnimPlayerOwner
{
public:
    CMorvaInstance() { m_nFlags = e_InstanceKind_Render; }

    // Counts its calls; the sphere itself is kept by whoever places the instance.
    void UpdateBounds() override { ++m_nBoundsUpdates; }

    // Script-volume hooks of the world's passes (test, then tracking variant) for a moving instance. The
    // render instance has no volumes of its own here: it counts the calls and answers 0.
    virtual int TestScriptVolumes(const SVec3& vPoint, const CKelvarInstance* pMover)
    {
        (void)vPoint;
        (void)pMover;
        ++m_nScriptVolumeTests;
        return 0;
    }
    virtual int TrackScriptVolumes(const SVec3& vPoint, const CKelvarInstance* pMover)
    {
        (void)vPoint;
        (void)pMover;
        ++m_nScriptVolumeTracks;
        return 0;
    }

    float m_vTint[4] = {1, 1, 1, 1};         // tint colour handed to the effects
    float m_vSecondColour[4] = {0, 0, 0, 0};
    uint8_t m_nShadowGroup = 0;              // copied into the render item

    int32_t m_nMesh = -1;       // mesh handle, -1 none
    SVec3 m_vBoundsCentre;      // valid after UpdateBounds
    float m_fBoundsRadius = 0;  // world units, >= 0
    uint32_t m_nBoundsUpdates = 0;
    uint32_t m_nScriptVolumeTests = 0;
    uint32_t m_nScriptVolumeTracks = 0;
};

// ---- per-instance draw callbacks -------------------------------------------------------------------------
// Sizes the table (empty entries; a previous table is freed). False when it cannot be had.
bool InitInstanceDrawCallbackTable(int32_t nCount);
void FreeInstanceDrawCallbackTable();
int32_t GetInstanceDrawCallbackTableCount();
// One zeroed pair per sub-mesh of the mesh (previous pairs freed); ids beyond the table are ignored.
void InitInstanceDrawCallbacks(uint32_t nInstanceId, int32_t nMesh);
// Re-initialises only when the pair count differs from the mesh's sub-mesh count.
void UpdateInstanceDrawCallbacks(uint32_t nInstanceId, int32_t nMesh);
// Every pair for a negative sub-mesh; nothing for an id beyond the table or a sub-mesh past its pairs.
void SetInstanceDrawCallback(MorvaEngine::MaterialDrawFunction pfn, uint32_t nInstanceId, int32_t nSubMesh);
// Null for an id beyond the table, a negative sub-mesh or one past the entry's pairs.
MorvaEngine::MaterialDrawFunction GetInstanceDrawCallback(uint32_t nInstanceId, int32_t nSubMesh);

// ---- render instances by id ------------------------------------------------------------------------------
// The level's instance table answers for a slot (low 24 bits of the id); installed by the level code.
using MorvaInstanceResolver = CMorvaInstance* (*)(uint32_t nSlot);
void SetMorvaInstanceResolver(MorvaInstanceResolver pfn);
// The render instance of an id; null without a resolver or for -1.
CMorvaInstance* GetMorvaInstance(int32_t nInstanceId);
