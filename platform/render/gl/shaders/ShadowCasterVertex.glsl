// Shadow casters into the light's depth map, one source for the variants (defines before it: SKINNED,
// PARABOLOID; the bones' first register FIRST_BONE). Registers 0-3 the light's view-projection rows, 4-5 position scale and
// bias, 6-7 texture coordinate scale and bias, for the leaf casters register 8 their wind (unused: leaves
// cast their shadow at rest), bones (three rows each) from FIRST_BONE; every vertex is placed as the
// G-buffer fills place it (GLSL_PLACE_VERTEX). The paraboloid
// casters of point lights (PARABOLOID) have the light's view alone in registers 0-3 and its range (far)
// in 7.z.
layout(location = 0) in vec4 inPosition;
#if SKINNED
layout(location = 1) in vec4 inWeights;
layout(location = 2) in vec4 inIndices;
layout(location = 3) in vec2 inTexCoord;
#else
layout(location = 1) in vec2 inTexCoord;
#endif
layout(std140, binding = 0) uniform VsParams
{
    vec4 g_vViewProjection[4];
    vec4 g_vPositionScale;
    vec4 g_vPositionBias;
    vec4 g_vTexCoordScale;
    vec4 g_vTexCoordBias;
#if FIRST_BONE > 8
    vec4 g_vWind;
#endif
    vec4 g_vBones[BONE_REGISTERS];
};
layout(location = 0) out vec2 vTexCoord;
#include "PlaceVertex.glsl"

void main()
{
    vec4 r0, r1, r2;
    PlaceVertex(r0, r1, r2);
#if PARABOLOID
    // The light's view alone: the point at the paraboloid below the light, the distance over far as depth
    // (w = 1 + the direction's z clips what lies above the light).
    float distance = max(length(gl_Position.xyz), 0.0001);
    vec3 d = gl_Position.xyz / distance;
    gl_Position = vec4(d.xy, distance / max(g_vTexCoordBias.z, 0.0001) * (1.0 + d.z), 1.0 + d.z);
#endif
    vTexCoord = inTexCoord * g_vTexCoordScale.xy + g_vTexCoordBias.xy;
}
