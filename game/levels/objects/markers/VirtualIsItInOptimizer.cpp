#include "game/levels/objects/markers/VirtualIsItInOptimizer.h"

#include "engine/foundation/debug/Log.h"

void CVirtualIsItInOptimizer::Update()
{
    PrepareVolume();
}

void CVirtualIsItInOptimizer::PrepareVolume()
{
    if (m_bReady)
        return;
    // The game update hands the placement to the engine instance; the volume is a bone of this object's
    // own skin, whose pose is evaluated here from the same placement.
    UpdateSkeleton(CKelvarInstance::e_SkeletonPhase_Build);
    CInstance_Polygonal::UpdateSkeleton(CKelvarInstance::e_SkeletonPhase_Build);
    m_bHasVolume = GetScriptVolumeInverse(0, m_mInverse);
    if (!m_bHasVolume)
    {
        MessageBoxPrintf("CVirtualNpcSpawner : pas de volumes dans une instance CVirtualIsItInOptimizer %x",
                         static_cast<unsigned>(GetEngineHandle()));
        LogPrintf("CVirtualIsItInOptimizer %x: no script volume, every point counts as outside\n",
                  static_cast<unsigned>(GetEngineHandle()));
    }
    m_bReady = true;
}

bool CVirtualIsItInOptimizer::IsInside(const SVec3& vPoint) const
{
    return m_bReady && m_bHasVolume && IsInsideScriptVolumeSpace(0, m_mInverse, vPoint);
}
