#pragma once
// CMorvaInstance: the render instance of the engine. It is a world instance (CKelvarInstance) and the owner
// of an animation player (CAnimPlayerOwner: skeleton, placement, skeleton record). The world's queries use
// its mesh handle and its bounding sphere, refreshed by UpdateBounds before the mobile-instance tests; the
// world's script-volume passes call its two script-volume hooks.

#include <cstdint>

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

    int32_t m_nMesh = -1;       // mesh handle, -1 none
    SVec3 m_vBoundsCentre;      // valid after UpdateBounds
    float m_fBoundsRadius = 0;  // world units, >= 0
    uint32_t m_nBoundsUpdates = 0;
    uint32_t m_nScriptVolumeTests = 0;
    uint32_t m_nScriptVolumeTracks = 0;
};
