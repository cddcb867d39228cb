/*
 * Turns one menu value into two kinds of debug drawing. Installing adds the value to the debug
 * menu and hands the engine two callbacks, which pass collision triangles and script volume edges
 * on to the debug batches. Publishing clamps the value, switches the script volume edges by a
 * threshold and sends the value to the engine as a global semantic.
 */
#include "game/levels/level/CollisionDebugDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/foundation/debug/DebugMenu.h"
#include "engine/media/script/ScriptVolumeEvents.h"
#include "engine/render/frame/draw/SceneMeshDraws.h"
#include "engine/scene/instance/ScriptVolume.h"
#include "engine/scene/material/Semantic.h"
#include "engine/scene/mesh/PosedCpuMesh.h"
#include "game/levels/level/DebugDraw.h"

namespace
{
float s_fCollisionVolumes = 0.0f; // the menu's value, main thread

bool s_bCollisionVolumesPublished = false;

// Packs RGBA floats as 0xAARRGGBB. Clamping first keeps a channel inside its eight bits, and the
// added 0.5 rounds: 0.5 becomes 128.
uint32_t PackColour(const float* pRgba)
{
    auto channel = [](float f) { return uint32_t(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return channel(pRgba[3]) << 24 | channel(pRgba[0]) << 16 | channel(pRgba[1]) << 8 | channel(pRgba[2]);
}

// One node's debug mesh: its triangles, each corner in its own colour.
void DrawCollisionNode(const SCpuMeshDebugMesh& mesh, int)
{
    const size_t nVertices = mesh.m_aPositions.size() / 4;
    // The loop reads four colour floats per vertex without another check, so a mesh with too few
    // is not drawn at all.
    if (mesh.m_aColours.size() < nVertices * 4)
        return;
    for (size_t i = 0; i + 2 < mesh.m_aIndices.size(); i += 3)
    {
        SVec3 aCorners[3];
        uint32_t aColours[3];
        bool bInside = true;
        for (size_t k = 0; k < 3 && bInside; ++k)
        {
            const size_t v = mesh.m_aIndices[i + k];
            // One index past the vertices drops the whole triangle; the others are still drawn.
            bInside = v < nVertices;
            if (!bInside)
                break;
            aCorners[k] = SVec3(mesh.m_aPositions[v * 4], mesh.m_aPositions[v * 4 + 1], mesh.m_aPositions[v * 4 + 2]);
            // Normals are optional: a corner with none, or with one of zero or non-finite length,
            // stays in place. Dividing by the length makes the lift the same whatever the normal's
            // scale.
            if (mesh.m_aNormals.size() >= (v + 1) * 3)
            {
                const SVec3 n(mesh.m_aNormals[v * 3], mesh.m_aNormals[v * 3 + 1], mesh.m_aNormals[v * 3 + 2]);
                const float fLength = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
                if (fLength > 0.0f && std::isfinite(fLength))
                    aCorners[k] = aCorners[k] + n * (kCollisionDebugLift / fLength);
            }
            aColours[k] = PackColour(&mesh.m_aColours[v * 4]);
        }
        if (bInside)
            DrawDebugTriangleColours(aCorners, aColours);
    }
}
// A script volume's edge, over the scene.
void DrawScriptVolumeEdge(const SVec3& vFrom, const SVec3& vTo)
{
    DrawDebugLine(vFrom, vTo, kScriptVolumeEdgeColour, kScriptVolumeEdgeColour, true);
}
} // namespace

float& CollisionVolumeDebugValue()
{
    return s_fCollisionVolumes;
}

void InstallCollisionVolumeDebug()
{
    static bool s_bInstalled = false;
    // A second call adds no second menu entry but sets both callbacks again.
    if (!s_bInstalled)
        GetDebugMenu().AddValue(&s_fCollisionVolumes, kCollisionVolumesMenuLabel, kCollisionVolumesMenuStep);
    s_bInstalled = true;
    SetCpuMeshDebugSink(&DrawCollisionNode);
    SetScriptVolumeDebugLine(&DrawScriptVolumeEdge);
}

void PublishCollisionVolumeDebug()
{
    s_fCollisionVolumes = std::clamp(s_fCollisionVolumes, 0.0f, 1.0f);
    SetScriptVolumeDebug(s_fCollisionVolumes >= kCollisionDebugFirstValue);
    // Once a value above 0 has gone out, 0 is published as well, so that turning the menu back
    // down replaces the earlier value.
    if (s_fCollisionVolumes <= 0.0f && !s_bCollisionVolumesPublished)
        return;
    s_bCollisionVolumesPublished = true;
    AddGlobalSemanticValue(EngineSemantic(e_EngineDebugVolumes), &s_fCollisionVolumes);
}
