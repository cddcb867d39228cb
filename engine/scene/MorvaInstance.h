#pragma once
// CMorvaInstance: the render instance of the engine, as far as the world's queries use it: its
// mesh handle and its bounding sphere, refreshed by UpdateBounds before the mobile-instance tests.

#include <cstdint>

#include "engine/scene/KelvarInstance.h"

class CMorvaInstance : public CKelvarInstance
{
public:
    CMorvaInstance() { m_nFlags = e_InstanceKind_Render; }

    // Counts its calls; the sphere itself is kept by whoever places the instance.
    void UpdateBounds() override { ++m_nBoundsUpdates; }

    int32_t m_nMesh = -1;       // mesh handle, -1 none
    SVec3 m_vBoundsCentre;      // valid after UpdateBounds
    float m_fBoundsRadius = 0;  // world units, >= 0
    uint32_t m_nBoundsUpdates = 0;
};
