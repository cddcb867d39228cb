// Where a vertex of a fill or a shadow caster stands: its local position scaled and biased (g_vPositionScale,
// g_vPositionBias), placed in the world by its bone rows (its palette bones blended when SKINNED, the first
// palette bone otherwise), then projected (g_vViewProjection). The rows are handed back for the normals.
// The program declares those registers, g_vBones[BONE_REGISTERS] and inPosition (inWeights and inIndices
// when SKINNED) before it; with PLACE_WORLD_OUT it also writes the world position to vWorld.
#if SKINNED
#include "SkinRows.glsl"
#endif
void PlaceVertex(out vec4 r0, out vec4 r1, out vec4 r2)
{
    vec4 local = vec4(inPosition.xyz * g_vPositionScale.xyz + g_vPositionBias.xyz, 1.0);
#if SKINNED
    SkinRows(inWeights, inIndices, r0, r1, r2);
#else
    r0 = g_vBones[0];
    r1 = g_vBones[1];
    r2 = g_vBones[2];
#endif
    vec4 world = vec4(dot(r0, local), dot(r1, local), dot(r2, local), 1.0);
#ifdef PLACE_WORLD_OUT
    vWorld = world;
#endif
    gl_Position = vec4(dot(g_vViewProjection[0], world), dot(g_vViewProjection[1], world),
                       dot(g_vViewProjection[2], world), dot(g_vViewProjection[3], world));
}
