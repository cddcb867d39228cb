// Registers 0-3 view-projection rows, 4 tint, 5 second colour, 6-7 position scale and bias, 8-9 texture
// coordinate scale and bias, 10 scrolling, bones (three rows each) from 11. A rigid sub-mesh (SKINNED 0,
// BONE_REGISTERS 3) is placed by its first palette bone.
layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec3 inNormal;
#if SKINNED
layout(location = 2) in vec4 inWeights;
layout(location = 3) in vec4 inIndices;
layout(location = 4) in vec2 inTexCoord;
#else
layout(location = 2) in vec2 inTexCoord;
#endif
layout(std140, binding = 0) uniform VsParams
{
    vec4 g_vViewProjection[4];
    vec4 g_vTint;
    vec4 g_vSecondColour;
    vec4 g_vPositionScale;
    vec4 g_vPositionBias;
    vec4 g_vTexCoordScale;
    vec4 g_vTexCoordBias;
    vec4 g_vScroll;
    vec4 g_vBones[BONE_REGISTERS];
};
layout(location = 0) out vec3 vNormal;
layout(location = 1) out vec2 vTexCoord;
layout(location = 2) out vec4 vTint;
#include "PlaceVertex.glsl"

void main()
{
    vec4 r0, r1, r2;
    PlaceVertex(r0, r1, r2);
    vNormal = vec3(dot(r0.xyz, inNormal), dot(r1.xyz, inNormal), dot(r2.xyz, inNormal));
    vTexCoord = inTexCoord * g_vTexCoordScale.xy + g_vTexCoordBias.xy;
    vTint = g_vTint;
}
