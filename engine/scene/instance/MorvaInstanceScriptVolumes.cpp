// The render instance's script volumes: CPU-mesh nodes that tell the script machine when a mover enters.
#include "engine/scene/instance/MorvaInstance.h"

#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/mesh/PosedCpuMesh.h"
#include "engine/scene/instance/RenderRecord.h"
#include "engine/scene/instance/ScriptVolume.h"

int CMorvaInstance::TestScriptVolumes(const SVec3& vPoint, const CKelvarInstance* pMover)
{
    // Counts calls, including those rejected below.
    ++m_nScriptVolumeTests;
    if (!pMover || !BeginQuery(vPoint) || !m_pRenderItem)
        return 0;
    const SVec3 vCentre(m_pRenderItem->m_vSphereCentre[0], m_pRenderItem->m_vSphereCentre[1],
                        m_pRenderItem->m_vSphereCentre[2]);
    const float fRadius = m_pRenderItem->m_fSphereRadius;
    // A radius of 0 skips this reject instead of refusing nearly every point.
    if (fRadius > 0.0f && LengthSq(vPoint - vCentre) > fRadius * fRadius)
        return 0;
    IScriptVolumeEvents* pEvents = GetScriptVolumeEvents();
    const CpuMeshHandle hMesh = m_pRenderItem->m_nCpuMesh;
    const int32_t nNodes = int32_t(CpuMeshGetNodeCount(hMesh));
    int nResult = 0;
    for (int32_t nNode = 0; nNode < nNodes; ++nNode)
    {
        const SCpuMeshNode* pNode = CpuMeshGetNode(hMesh, nNode);
        // A node without faces would leave bInside true and contain everything, so it is passed
        // over.
        if (!pNode || !(pNode->m_nFlags & (e_CpuNodeConvexScript | e_CpuNodePolygonScript)) || pNode->m_nFaceCount == 0)
            continue;
        const float* pPlanes = GetPosedPlanes(m_pRenderItem, nNode);
        if (!pPlanes)
            continue;
        // Inside means in front of no plane, and a point on a face counts as inside. The loop ends
        // at the first plane that has the point in front.
        bool bInside = true;
        for (uint32_t f = 0; f < pNode->m_nFaceCount && bInside; ++f)
        {
            const float* pl = pPlanes + f * 4;
            bInside = pl[0] * vPoint.x + pl[1] * vPoint.y + pl[2] * vPoint.z + pl[3] <= 0.0f;
        }
        if (!bInside)
            continue;
        // Set before the listener is looked at, so the caller learns of the volume even when
        // nobody is told.
        nResult = 1;
        // The ids run parallel to the nodes; a negative one ties the node to no script object.
        // Past this point a mover already inside, or with an entry pending, is not posted again.
        const int32_t nObject = m_pScriptVolumeIds ? m_pScriptVolumeIds[nNode] : -1;
        if (!pEvents || nObject < 0)
            continue;
        // A render instance's volumes record the mover as a player entry (its own message kind).
        if (!pEvents->Contains(nObject, pMover->m_nId) && !pEvents->PersoEnterPending(nObject, pMover->m_nId))
            pEvents->PostPersoEnter(nObject, pMover->m_nId);
    }
    return nResult;
}
