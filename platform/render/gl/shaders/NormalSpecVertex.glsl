// The normal-mapped fill, one source for its variants (defines before it: SKINNED, SCROLLING, MASK, BLOOM).
// Vertex registers as the rigid fill (10: the scrolling speeds and the engine time); the inputs' locations
// follow the signature (LOC_* defines). Pixel slots: 0 diffuse, 1 normal map (tangent space, its alpha the
// specular mask), 2 the bloom map; registers 5 (shininess, bump height, specular alpha, self-illumination),
// 20.y the alpha mask, 21.x the bloom intensity. The vertex's world position goes on for the camera-hole
// variants (HolePixel.glsl).
layout(location = LOC_POSITION) in vec4 inPosition;
layout(location = LOC_NORMAL) in vec3 inNormal;
layout(location = LOC_TANGENT) in vec3 inTangent;
layout(location = LOC_BINORMAL) in vec3 inBinormal;
#if SKINNED
layout(location = LOC_WEIGHTS) in vec4 inWeights;
layout(location = LOC_INDICES) in vec4 inIndices;
#endif
layout(location = LOC_TEXCOORD) in vec2 inTexCoord;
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
layout(location = 3) out vec3 vTangent;
layout(location = 4) out vec3 vBinormal;
layout(location = 5) out vec4 vWorld;
#define PLACE_WORLD_OUT 1
#include "PlaceVertex.glsl"

void main()
{
    vec4 r0, r1, r2;
    PlaceVertex(r0, r1, r2);
    vNormal = vec3(dot(r0.xyz, inNormal), dot(r1.xyz, inNormal), dot(r2.xyz, inNormal));
    vTangent = vec3(dot(r0.xyz, inTangent), dot(r1.xyz, inTangent), dot(r2.xyz, inTangent));
    vBinormal = vec3(dot(r0.xyz, inBinormal), dot(r1.xyz, inBinormal), dot(r2.xyz, inBinormal));
    vTexCoord = inTexCoord * g_vTexCoordScale.xy + g_vTexCoordBias.xy;
#if SCROLLING
    vTexCoord += g_vScroll.xy * g_vScroll.z;
#endif
    vTint = g_vTint;
}
