#pragma once
// Scene settings of the running level: the ring of the last instance contacts of the collision queries and
// the distance-culling settings of the skinned instances. One process-wide object, reset per level.
//
// Main thread only.
#include <cstdint>

#include "engine/scene/anim/MatrixCurve.h"

struct SSceneSettings
{
    SQueryHitRing m_contactRing;       // last 16 instance contacts
    float m_fCullBaseDistance = 0.0f;  // world units, >= 0
    float m_fCullRadiusPercent = 0.0f; // percentage of the bounding radius added to the base distance
    float m_fCullFadeBand = 0.0f;      // world units, >= 0: the fade runs over the last band before the limit

    // Back to the defaults (level close).
    void Reset() { *this = SSceneSettings(); }
};

extern SSceneSettings g_SceneSettings;

// Appends {the current query stamp, instance slot (16 bits), part} to the ring; the write position wraps.
void RecordInstanceContact(SQueryHitRing* pRing, int32_t nInstanceSlot, int32_t nPart);
