// Programs of the renderer's shaders that only the OpenGL device draws: the G-buffer fill of the lit
// materials (diffuse and normal-mapped, rigid and skinned), the directional, point and spot lights with
// their shadows (casters, screen masks and the blur that softens them), the deferred composition, the
// bloom chain that brings the composition into the scene target, and the interface sprites clipped to menu
// zones, placed in the 3D view or showing the in-game map. The memory device records their draws and draws nothing.
//
// The G-buffer they share (RGBA8 each):
//   target 0  albedo (rgb), 1 where a surface was drawn (a)
//   target 1  normal in world space, n * 0.5 + 0.5 (rgb), specular power / 256 (a)
//   target 2  specular intensity (r), glow: the part of the albedo shown unlit, which also blooms (a)
//   depth     the projected depth (0..1), read back into world positions with the inverse view-projection
// The light targets: light A the diffuse light (ambient included), light B the specular light.
#include "platform/render/SoftwarePrograms_local.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Gpu
{
namespace
{

// One member of n registers: the constant buffer's size as the listing gives it.
SListingMember Registers(const char* sName, uint32_t n)
{
    return {std::string("float4 ") + sName + "[" + std::to_string(n) + "]", 0, n * 16, false};
}

// The GLSL of one variant of a program whose variants share a body: the version line, the variant's
// defines, the body. Made once (the program table is built once) and kept for the process.
const char* Variant(const char* sDefines, const char* sBody)
{
    static std::map<std::pair<std::string, const char*>, std::string> s_Sources;
    std::string& source = s_Sources[{sDefines, sBody}];
    if (source.empty())
        source = std::string("#version 450 core\n") + sDefines + sBody;
    return source.c_str();
}

// ---- vertex placement ----------------------------------------------------------------------------------

// The bone rows of a skinned vertex, shared by the G-buffer fills and the shadow casters so that a mesh
// casts its shadow where it is drawn: the rows of up to four palette bones (indices into the palette, whose
// bones sit three registers each in g_vBones[BONE_REGISTERS]) blended by the vertex's weights, made to sum
// to 1. A vertex whose weights are all 0 follows the bone of its first index.
#define GLSL_SKIN_ROWS                                                                                          \
    "void SkinRows(vec4 inWeights, vec4 inIndices, out vec4 r0, out vec4 r1, out vec4 r2)\n"                 \
    "{\n"                                                                                                      \
    "    float total = inWeights.x + inWeights.y + inWeights.z + inWeights.w;\n"                              \
    "    vec4 weights = total > 0.0 ? inWeights / total : vec4(1.0, 0.0, 0.0, 0.0);\n"                        \
    "    r0 = vec4(0.0);\n"                                                                                    \
    "    r1 = vec4(0.0);\n"                                                                                    \
    "    r2 = vec4(0.0);\n"                                                                                    \
    "    for (int i = 0; i < 4; ++i)\n"                                                                        \
    "    {\n"                                                                                                  \
    "        int bone = clamp(int(inIndices[i]), 0, BONE_REGISTERS / 3 - 1) * 3;\n"                           \
    "        r0 += g_vBones[bone] * weights[i];\n"                                                             \
    "        r1 += g_vBones[bone + 1] * weights[i];\n"                                                         \
    "        r2 += g_vBones[bone + 2] * weights[i];\n"                                                         \
    "    }\n"                                                                                                  \
    "}\n"

// Where a vertex of a fill or a shadow caster stands: its local position scaled and biased (g_vPositionScale,
// g_vPositionBias), placed in the world by its bone rows (its palette bones blended when SKINNED, the first
// palette bone otherwise), then projected (g_vViewProjection). The rows are handed back for the normals.
// The program declares those registers, g_vBones[BONE_REGISTERS] and inPosition (inWeights and inIndices
// when SKINNED) before it.
#define GLSL_PLACE_VERTEX                                                                                       \
    "#if SKINNED\n" GLSL_SKIN_ROWS "#endif\n"                                                                 \
    "void PlaceVertex(out vec4 r0, out vec4 r1, out vec4 r2)\n"                                             \
    "{\n"                                                                                                      \
    "    vec4 local = vec4(inPosition.xyz * g_vPositionScale.xyz + g_vPositionBias.xyz, 1.0);\n"              \
    "#if SKINNED\n"                                                                                            \
    "    SkinRows(inWeights, inIndices, r0, r1, r2);\n"                                                       \
    "#else\n"                                                                                                  \
    "    r0 = g_vBones[0];\n"                                                                                 \
    "    r1 = g_vBones[1];\n"                                                                                 \
    "    r2 = g_vBones[2];\n"                                                                                 \
    "#endif\n"                                                                                                 \
    "    vec4 world = vec4(dot(r0, local), dot(r1, local), dot(r2, local), 1.0);\n"                          \
    "    gl_Position = vec4(dot(g_vViewProjection[0], world), dot(g_vViewProjection[1], world),\n"           \
    "                       dot(g_vViewProjection[2], world), dot(g_vViewProjection[3], world));\n"          \
    "}\n"

// ---- G-buffer fill -----------------------------------------------------------------------------------------

// Registers 0-3 view-projection rows, 4 tint, 5 second colour, 6-7 position scale and bias, 8-9 texture
// coordinate scale and bias, 10 scrolling, bones (three rows each) from 11. A rigid sub-mesh (SKINNED 0,
// BONE_REGISTERS 3) is placed by its first palette bone.
const char* const kGlslDiffuseVertexBody = R"(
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
)" GLSL_PLACE_VERTEX R"(
void main()
{
    vec4 r0, r1, r2;
    PlaceVertex(r0, r1, r2);
    vNormal = vec3(dot(r0.xyz, inNormal), dot(r1.xyz, inNormal), dot(r2.xyz, inNormal));
    vTexCoord = inTexCoord * g_vTexCoordScale.xy + g_vTexCoordBias.xy;
    vTint = g_vTint;
}
)";

// A diffuse surface: no specular light, no glow. Register 5.x the shininess (kept for the light passes),
// 20.y the alpha mask. The blended variants (drawn with alpha blending into the G-buffer): TRANSPARENCY 1
// lays the surface over what is there by its alpha, normal and surface included; TRANSPARENCY 2 darkens
// the albedo under it by its alpha (a shadow laid on the ground) and leaves the normal and surface.
const char* const kGlslDiffusePixelBody = R"(
layout(location = 0) in vec3 vNormal;
layout(location = 1) in vec2 vTexCoord;
layout(location = 2) in vec4 vTint;
layout(binding = 0) uniform sampler2D g_tDiffuse;
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vRegisters[33];
};
layout(location = 0) out vec4 outAlbedo;
layout(location = 1) out vec4 outNormal;
layout(location = 2) out vec4 outSurface;
void main()
{
    vec4 albedo = texture(g_tDiffuse, vTexCoord) * vTint;
    vec4 surface = g_vRegisters[5];
    if (g_vRegisters[20].y > 0.0 && albedo.a < g_vRegisters[20].y)
        discard;
    vec3 n = normalize(vNormal);
#if TRANSPARENCY == 1
    outAlbedo = albedo;
    outNormal = vec4(n * 0.5 + 0.5, albedo.a);
    outSurface = vec4(0.0, 0.0, 0.0, albedo.a);
#elif TRANSPARENCY == 2
    outAlbedo = vec4(0.0, 0.0, 0.0, albedo.a);
    outNormal = vec4(0.0);
    outSurface = vec4(0.0);
#else
    outAlbedo = vec4(albedo.rgb, 1.0);
    outNormal = vec4(n * 0.5 + 0.5, clamp(surface.x / 256.0, 0.0, 1.0));
    outSurface = vec4(0.0);
#endif
}
)";

// The normal-mapped fill, one source for its variants (defines before it: SKINNED, SCROLLING, MASK, BLOOM).
// Vertex registers as the rigid fill (10: the scrolling speeds and the engine time); the inputs' locations
// follow the signature (LOC_* defines). Pixel slots: 0 diffuse, 1 normal map (tangent space, its alpha the
// specular mask), 2 the bloom map; registers 5 (shininess, bump height, specular alpha, self-illumination),
// 20.y the alpha mask, 21.x the bloom intensity. The camera-hole variants draw as the plain ones.
const char* const kGlslNormalSpecVertexBody = R"(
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
)" GLSL_PLACE_VERTEX R"(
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
)";

const char* const kGlslNormalSpecPixelBody = R"(
layout(location = 0) in vec3 vNormal;
layout(location = 1) in vec2 vTexCoord;
layout(location = 2) in vec4 vTint;
layout(location = 3) in vec3 vTangent;
layout(location = 4) in vec3 vBinormal;
layout(binding = 0) uniform sampler2D g_tDiffuse;
layout(binding = 1) uniform sampler2D g_tNormalMap;
#if BLOOM
layout(binding = 2) uniform sampler2D g_tBloomMap;
#endif
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vRegisters[33];
};
layout(location = 0) out vec4 outAlbedo;
layout(location = 1) out vec4 outNormal;
layout(location = 2) out vec4 outSurface;
void main()
{
    vec4 albedo = texture(g_tDiffuse, vTexCoord) * vTint;
    vec4 surface = g_vRegisters[5];
#if MASK
    if (albedo.a < g_vRegisters[20].y)
        discard;
#endif
    vec4 bump = texture(g_tNormalMap, vTexCoord);
    vec3 n = normalize(vNormal);
    // A mesh without tangents keeps its vertex normal.
    if (dot(vTangent, vTangent) > 1e-8 && dot(vBinormal, vBinormal) > 1e-8)
    {
        vec3 t = bump.xyz * 2.0 - 1.0;
        t.xy *= max(surface.y, 0.0) > 0.0 ? surface.y : 1.0;
        n = normalize(normalize(vTangent) * t.x + normalize(vBinormal) * t.y + n * t.z);
    }
    float glow = 0.0;
#if BLOOM
    glow = clamp(texture(g_tBloomMap, vTexCoord).r * g_vRegisters[21].x, 0.0, 1.0);
#endif
    outAlbedo = vec4(albedo.rgb, 1.0);
    outNormal = vec4(n * 0.5 + 0.5, clamp(surface.x / 256.0, 0.0, 1.0));
    outSurface = vec4(clamp(bump.a * surface.z, 0.0, 1.0), 0.0, 0.0, glow);
}
)";

// The defines of the normal-mapped fill's vertex variants.
#define GLSL_NORMALSPEC_RIGID                                                                                   \
    "#define SKINNED 0\n#define LOC_POSITION 0\n#define LOC_NORMAL 1\n#define LOC_TANGENT 2\n"                   \
    "#define LOC_BINORMAL 3\n#define LOC_TEXCOORD 4\n#define BONE_REGISTERS 3\n"
#define GLSL_NORMALSPEC_SKINNED                                                                                 \
    "#define SKINNED 1\n#define LOC_POSITION 0\n#define LOC_NORMAL 1\n#define LOC_TANGENT 2\n"                   \
    "#define LOC_BINORMAL 3\n#define LOC_WEIGHTS 4\n#define LOC_INDICES 5\n#define LOC_TEXCOORD 6\n"             \
    "#define BONE_REGISTERS 240\n"

// ---- lights ------------------------------------------------------------------------------------------------

// A full-screen quad: clip-space positions in, texture coordinates (v down) out.
const char* const kGlslScreenVertex = R"(#version 450 core
layout(location = 0) in vec4 inPosition;
layout(location = 0) out vec2 vTexCoord;
void main()
{
    gl_Position = vec4(inPosition.xy, 0.0, 1.0);
    vTexCoord = vec2(inPosition.x * 0.5 + 0.5, 0.5 - inPosition.y * 0.5);
}
)";

// The three main lights over the whole screen. Registers: 0 camera position, 1 ambient colour 1 minus
// ambient colour 2, 2/4/6 the directions towards main lights 0-2, 3/5/7 their weighted colours, 8-11 the
// inverse view-projection rows, 12 ambient colour 2 (the ambient of surfaces facing down; facing up they
// get ambient colour 1). Where nothing was drawn (depth 1) no light is added. The shadowed variant (SHADOW)
// scales main light 0 by the shadow mask in slot 3 (1 lit, 0 in shadow).
const char* const kGlslDirLightPixelBody = R"(
layout(location = 0) in vec2 vTexCoord;
layout(binding = 0) uniform sampler2D g_tDepth;
layout(binding = 1) uniform sampler2D g_tNormal;
layout(binding = 2) uniform sampler2D g_tSurface;
#if SHADOW
layout(binding = 3) uniform sampler2D g_tShadowMask;
#endif
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vCamera;
    vec4 g_vAmbientDelta;
    vec4 g_vLights[6];
    vec4 g_vInverseViewProjection[4];
    vec4 g_vAmbient;
    vec4 g_vTime;
};
layout(location = 0) out vec4 outDiffuse;
layout(location = 1) out vec4 outSpecular;
void main()
{
    float depth = texture(g_tDepth, vTexCoord).r;
    if (depth >= 1.0)
    {
        outDiffuse = vec4(0.0);
        outSpecular = vec4(0.0);
        return;
    }
    vec4 ndc = vec4(vTexCoord.x * 2.0 - 1.0, 1.0 - vTexCoord.y * 2.0, depth, 1.0);
    vec4 h = vec4(dot(g_vInverseViewProjection[0], ndc), dot(g_vInverseViewProjection[1], ndc),
                  dot(g_vInverseViewProjection[2], ndc), dot(g_vInverseViewProjection[3], ndc));
    vec3 position = h.xyz / h.w;
    vec4 packedNormal = texture(g_tNormal, vTexCoord);
    vec3 n = normalize(packedNormal.xyz * 2.0 - 1.0);
    vec3 toEye = normalize(g_vCamera.xyz - position);
    float power = max(packedNormal.a * 256.0, 1.0);
    float specularIntensity = texture(g_tSurface, vTexCoord).r;
    vec3 diffuse = g_vAmbient.rgb + g_vAmbientDelta.rgb * (n.y * 0.5 + 0.5);
    vec3 specular = vec3(0.0);
    for (int i = 0; i < 3; ++i)
    {
        vec3 l = g_vLights[2 * i].xyz;
        float len = length(l);
        if (len <= 0.0)
            continue;
        l /= len;
        vec3 colour = g_vLights[2 * i + 1].rgb;
#if SHADOW
        if (i == 0)
            colour *= texture(g_tShadowMask, vTexCoord).r;
#endif
        float nl = max(dot(n, l), 0.0);
        diffuse += colour * nl;
        if (nl > 0.0)
            specular += colour * pow(max(dot(n, normalize(l + toEye)), 0.0), power) * specularIntensity;
    }
    outDiffuse = vec4(diffuse, 1.0);
    outSpecular = vec4(specular, 1.0);
}
)";

// A light volume (sphere or cone): registers 0-3 the view-projection times the volume's world matrix.
const char* const kGlslVolumeVertex = R"(#version 450 core
layout(location = 0) in vec4 inPosition;
layout(std140, binding = 0) uniform VsParams
{
    vec4 g_mWorldViewProj[4];
};
void main()
{
    vec4 p = vec4(inPosition.xyz, 1.0);
    gl_Position = vec4(dot(g_mWorldViewProj[0], p), dot(g_mWorldViewProj[1], p), dot(g_mWorldViewProj[2], p),
                       dot(g_mWorldViewProj[3], p));
}
)";

// What the volume lights share: the world position and normal of the G-buffer's pixel under the fragment
// (the depth target's size gives the screen), false where nothing was drawn.
#define GLSL_GBUFFER_SURFACE                                                                                   \
    "layout(binding = 0) uniform sampler2D g_tDepth;\n"                                                        \
    "layout(binding = 1) uniform sampler2D g_tNormal;\n"                                                       \
    "layout(binding = 2) uniform sampler2D g_tSurface;\n"                                                      \
    "bool Surface(vec4 inverseViewProjection[4], out vec3 position, out vec3 normal, out vec4 packedNormal,\n" \
    "             out float specular)\n"                                                                       \
    "{\n"                                                                                                      \
    "    vec2 uv = gl_FragCoord.xy / vec2(textureSize(g_tDepth, 0));\n"                                       \
    "    float depth = texture(g_tDepth, uv).r;\n"                                                             \
    "    packedNormal = texture(g_tNormal, uv);\n"                                                             \
    "    normal = normalize(packedNormal.xyz * 2.0 - 1.0);\n"                                                  \
    "    specular = texture(g_tSurface, uv).r;\n"                                                              \
    "    vec4 ndc = vec4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, depth, 1.0);\n"                                  \
    "    vec4 h = vec4(dot(inverseViewProjection[0], ndc), dot(inverseViewProjection[1], ndc),\n"              \
    "                  dot(inverseViewProjection[2], ndc), dot(inverseViewProjection[3], ndc));\n"             \
    "    position = h.xyz / h.w;\n"                                                                            \
    "    return depth < 1.0;\n"                                                                                \
    "}\n"

// A point light. Registers: 0 camera position, 1 light position and range, 2 weighted colour, 3 (screen
// texel, intensity factor), 4-7 the inverse view-projection rows. The light falls to nothing at its range.
// The shadowed variant (SHADOWED) scales it by the softened shadow mask in slot 3 (1 lit, 0 in shadow).
const char* const kGlslPointLightPixelBody = GLSL_GBUFFER_SURFACE R"(
#if SHADOWED
layout(binding = 3) uniform sampler2D g_tShadowMask;
#endif
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vCamera;
    vec4 g_vLight;
    vec4 g_vColour;
    vec4 g_vTexel;
    vec4 g_vInverseViewProjection[4];
};
layout(location = 0) out vec4 outDiffuse;
layout(location = 1) out vec4 outSpecular;
void main()
{
    vec3 position, n;
    vec4 packedNormal;
    float specularIntensity;
    if (!Surface(g_vInverseViewProjection, position, n, packedNormal, specularIntensity))
        discard;
    vec3 l = g_vLight.xyz - position;
    float distance = length(l);
    float range = max(g_vLight.w, 0.001);
    float falloff = clamp(1.0 - distance / range, 0.0, 1.0);
    falloff *= falloff;
    l /= max(distance, 0.0001);
    float nl = max(dot(n, l), 0.0);
    vec3 colour = g_vColour.rgb * g_vTexel.z * falloff;
#if SHADOWED
    colour *= texture(g_tShadowMask, gl_FragCoord.xy / vec2(textureSize(g_tDepth, 0))).r;
#endif
    vec3 toEye = normalize(g_vCamera.xyz - position);
    float power = max(packedNormal.a * 256.0, 1.0);
    outDiffuse = vec4(colour * nl, 0.0);
    outSpecular = vec4(nl > 0.0 ? colour * pow(max(dot(n, normalize(l + toEye)), 0.0), power) * specularIntensity
                                : vec3(0.0), 0.0);
}
)";

// A spot light. Registers: 0 camera position, 1 light position, 2 weighted colour, 3 (direction, intensity
// factor), 4 (volume parameter, range, cosine of the half outer cone, cosine of the half inner cone),
// 5 screen texel, 6-9 the inverse view-projection rows, 10-13 the cone's projection-view rows. The light
// fades from the narrower cone to the wider one. The textured variant multiplies the light by its projected
// texture (slot 3) as far as the texture's alpha covers it: a light without a picture (the default texture,
// transparent) stays plain. The shadowed variants (SHADOWED) scale it by the softened shadow mask in slot 4.
const char* const kGlslSpotLightPixelBody = GLSL_GBUFFER_SURFACE R"(
layout(binding = 3) uniform sampler2D g_tProjected;
#if SHADOWED
layout(binding = 4) uniform sampler2D g_tShadowMask;
#endif
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vCamera;
    vec4 g_vPosition;
    vec4 g_vColour;
    vec4 g_vDirection;
    vec4 g_vCone;
    vec4 g_vTexel;
    vec4 g_vInverseViewProjection[4];
    vec4 g_vSpotProjection[4];
};
layout(location = 0) out vec4 outDiffuse;
layout(location = 1) out vec4 outSpecular;
void main()
{
    vec3 position, n;
    vec4 packedNormal;
    float specularIntensity;
    if (!Surface(g_vInverseViewProjection, position, n, packedNormal, specularIntensity))
        discard;
    vec3 l = g_vPosition.xyz - position;
    float distance = length(l);
    l /= max(distance, 0.0001);
    float falloff = clamp(1.0 - distance / max(g_vCone.y, 0.001), 0.0, 1.0);
    vec3 axis = normalize(g_vDirection.xyz + vec3(0.0, 0.0, 1e-6));
    float cosAngle = dot(-l, axis);
    float outer = min(g_vCone.z, g_vCone.w), inner = max(max(g_vCone.z, g_vCone.w), outer + 0.0001);
    float cone = clamp((cosAngle - outer) / (inner - outer), 0.0, 1.0);
    vec3 colour = g_vColour.rgb * g_vDirection.w * falloff * falloff * cone;
#if TEXTURED
    {
        vec4 p = vec4(position, 1.0);
        vec4 c = vec4(dot(g_vSpotProjection[0], p), dot(g_vSpotProjection[1], p),
                      dot(g_vSpotProjection[2], p), dot(g_vSpotProjection[3], p));
        if (c.w > 0.0)
        {
            vec4 t = texture(g_tProjected, vec2(c.x / c.w * 0.5 + 0.5, 0.5 - c.y / c.w * 0.5));
            colour *= mix(vec3(1.0), t.rgb, t.a);
        }
    }
#endif
#if SHADOWED
    colour *= texture(g_tShadowMask, gl_FragCoord.xy / vec2(textureSize(g_tDepth, 0))).r;
#endif
    float nl = max(dot(n, l), 0.0);
    vec3 toEye = normalize(g_vCamera.xyz - position);
    float power = max(packedNormal.a * 256.0, 1.0);
    outDiffuse = vec4(colour * nl, 0.0);
    outSpecular = vec4(nl > 0.0 ? colour * pow(max(dot(n, normalize(l + toEye)), 0.0), power) *
                                      specularIntensity : vec3(0.0), 0.0);
}
)";


// ---- shadows ----------------------------------------------------------------------------------------------

// Shadow casters into the light's depth map, one source for the variants (defines before it: SKINNED,
// PARABOLOID; the bones' first register FIRST_BONE). Registers 0-3 the light's view-projection rows, 4-5 position scale and
// bias, 6-7 texture coordinate scale and bias, for the leaf casters register 8 their wind (unused: leaves
// cast their shadow at rest), bones (three rows each) from FIRST_BONE; every vertex is placed as the
// G-buffer fills place it (GLSL_PLACE_VERTEX). The paraboloid
// casters of point lights (PARABOLOID) have the light's view alone in registers 0-3 and its range (far)
// in 7.z.
const char* const kGlslShadowCasterVertexBody = R"(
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
)" GLSL_PLACE_VERTEX R"(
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
)";

// Depth only.
const char* const kGlslShadowCasterPixel = R"(#version 450 core
void main()
{
}
)";

// Depth of what the diffuse texture's alpha covers: register 0.x the alpha mask.
const char* const kGlslShadowCasterAlphaTestPixel = R"(#version 450 core
layout(location = 0) in vec2 vTexCoord;
layout(binding = 0) uniform sampler2D g_tDiffuse;
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vAlphaMask;
};
void main()
{
    if (texture(g_tDiffuse, vTexCoord).a < g_vAlphaMask.x)
        discard;
}
)";

// The directional light's shadow mask over the screen: 1 where the surface under the pixel is lit, 0 where
// the shadow map holds something nearer the light. Slot 0 the G-buffer's depth, slot 1 the shadow map.
// Registers: 1-4 the shadow map's view-projection rows, 5 its eye, 6 its direction, 7 (near, far), 8-11 the
// inverse view-projection rows; with CASCADE, 12-19 eight offsets (x, y, in shadow-map texture coordinates)
// whose samples are averaged with the centre's. The depth compared is moved towards the light by one and a
// half shadow-map texels' worth of depth (the map's box is orthographic), so that a lit surface does not
// shadow itself.
const char* const kGlslShadowQuadPixelBody = R"(
layout(location = 0) in vec2 vTexCoord;
layout(binding = 0) uniform sampler2D g_tDepth;
layout(binding = 1) uniform sampler2D g_tShadowMap;
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vUnused;
    vec4 g_vShadowMatrix[4];
    vec4 g_vShadowEye;
    vec4 g_vShadowDirection;
    vec4 g_vShadowRange;
    vec4 g_vInverseViewProjection[4];
    vec4 g_vOffsets[8];
};
layout(location = 0) out vec4 outMask;
float Lit(vec2 uv, float depth)
{
    return depth <= texture(g_tShadowMap, uv).r ? 1.0 : 0.0;
}
void main()
{
    outMask = vec4(1.0);
    float depth = texture(g_tDepth, vTexCoord).r;
    if (depth >= 1.0)
        return;
    vec4 ndc = vec4(vTexCoord.x * 2.0 - 1.0, 1.0 - vTexCoord.y * 2.0, depth, 1.0);
    vec4 h = vec4(dot(g_vInverseViewProjection[0], ndc), dot(g_vInverseViewProjection[1], ndc),
                  dot(g_vInverseViewProjection[2], ndc), dot(g_vInverseViewProjection[3], ndc));
    vec4 world = vec4(h.xyz / h.w, 1.0);
    vec4 s = vec4(dot(g_vShadowMatrix[0], world), dot(g_vShadowMatrix[1], world), dot(g_vShadowMatrix[2], world),
                  dot(g_vShadowMatrix[3], world));
    if (s.w <= 0.0)
        return;
    s.xyz /= s.w;
    vec2 uv = vec2(s.x * 0.5 + 0.5, 0.5 - s.y * 0.5);
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))) || s.z < 0.0 || s.z > 1.0)
        return;
    float scale = length(g_vShadowMatrix[0].xyz) * float(textureSize(g_tShadowMap, 0).x);
    float texel = scale > 0.0 ? 2.0 / scale : 0.0;
    float compared = s.z - 1.5 * texel * length(g_vShadowMatrix[2].xyz) - 1e-6;
    float lit = Lit(uv, compared);
#if CASCADE
    for (int i = 0; i < 8; ++i)
        lit += Lit(uv + g_vOffsets[i].xy, compared);
    lit /= 9.0;
#endif
    outMask = vec4(lit);
}
)";

// A spot or point light's shadow mask, drawn with the light's volume: 1 where the surface under the pixel
// is lit, 0 where the light's shadow map holds something nearer the light. Slot 0 the G-buffer's depth,
// slot 1 the shadow map. Registers: 1-4 the shadow map's view-projection rows, 7 (near, far), 8-11 the
// inverse view-projection rows. A spot's map is a perspective whose w is the distance along the spot: the
// map's depth is brought back to that distance. A point light's map (PARABOLOID) holds the hemisphere below
// the light (its view's +z), each direction at its paraboloid point, the distance over far as its depth;
// what lies above the light is lit. The distance compared is moved towards the light by one and a half
// shadow-map texels' width at that distance, so that a lit surface does not shadow itself.
const char* const kGlslLocalShadowMaskPixelBody = GLSL_GBUFFER_SURFACE R"(
layout(binding = 1) uniform sampler2D g_tShadowMap;
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vUnused;
    vec4 g_vShadowMatrix[4];
    vec4 g_vShadowEye;
    vec4 g_vShadowDirection;
    vec4 g_vShadowRange;
    vec4 g_vInverseViewProjection[4];
    vec4 g_vSecondMap;
};
layout(location = 0) out vec4 outMask;
void main()
{
    vec3 position, n;
    vec4 packedNormal;
    float specularIntensity;
    outMask = vec4(1.0);
    if (!Surface(g_vInverseViewProjection, position, n, packedNormal, specularIntensity))
        return;
    vec4 world = vec4(position, 1.0);
    vec4 s = vec4(dot(g_vShadowMatrix[0], world), dot(g_vShadowMatrix[1], world), dot(g_vShadowMatrix[2], world),
                  dot(g_vShadowMatrix[3], world));
    float near = max(g_vShadowRange.x, 0.0001), far = max(g_vShadowRange.y, near + 0.0001);
    float size = float(textureSize(g_tShadowMap, 0).x);
#if PARABOLOID
    float distance = length(s.xyz);
    if (distance <= 0.0001 || distance >= far)
        return;
    vec3 d = s.xyz / distance;
    if (d.z <= 0.0)
        return;
    vec2 uv = vec2(d.x / (1.0 + d.z) * 0.5 + 0.5, 0.5 - d.y / (1.0 + d.z) * 0.5);
    float mapDistance = texture(g_tShadowMap, uv).r * far;
    // A texel spans 4 / size radians below the light, twice that at the hemisphere's rim.
    float texel = distance * 4.0 / (size * d.z);
#else
    float distance = s.w;
    if (distance <= 0.0)
        return;
    vec2 uv = vec2(s.x / s.w * 0.5 + 0.5, 0.5 - s.y / s.w * 0.5);
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))))
        return;
    float mapDistance = near * far / max(far - texture(g_tShadowMap, uv).r * (far - near), 0.0001);
    float scale = length(g_vShadowMatrix[0].xyz) * size;
    float texel = scale > 0.0 ? 2.0 * distance / scale : 0.0;
#endif
    outMask = vec4(distance - 1.5 * texel - 0.01 <= mapDistance ? 1.0 : 0.0);
}
)";

// One pass of the separable blur that softens a shadow mask: the texel and its two neighbours on each side
// along the pass's axis (HORIZONTAL or not), weighted by pixel register 0 (centre, first, second
// neighbours). Slot 0 the source.
const char* const kGlslBlurPixelBody = R"(
layout(location = 0) in vec2 vTexCoord;
layout(binding = 0) uniform sampler2D g_tSource;
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vWeights;
};
layout(location = 0) out vec4 outColour;
void main()
{
#if HORIZONTAL
    vec2 step = vec2(1.0 / float(textureSize(g_tSource, 0).x), 0.0);
#else
    vec2 step = vec2(0.0, 1.0 / float(textureSize(g_tSource, 0).y));
#endif
    outColour = texture(g_tSource, vTexCoord) * g_vWeights.x +
                (texture(g_tSource, vTexCoord - step) + texture(g_tSource, vTexCoord + step)) * g_vWeights.y +
                (texture(g_tSource, vTexCoord - 2.0 * step) + texture(g_tSource, vTexCoord + 2.0 * step)) * g_vWeights.z;
}
)";

// ---- composition and bloom ---------------------------------------------------------------------------------

// Albedo x diffuse light + specular light + albedo x glow, then luminosity, contrast and saturation
// (register 0: luminosity x 0.01, contrast x 0.01, saturation). Alpha: the bloom amount (the glow).
const char* const kGlslDeferredPixel = R"(#version 450 core
layout(location = 0) in vec2 vTexCoord;
layout(binding = 0) uniform sampler2D g_tAlbedo;
layout(binding = 1) uniform sampler2D g_tDiffuseLight;
layout(binding = 2) uniform sampler2D g_tSpecularLight;
layout(binding = 3) uniform sampler2D g_tSurface;
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vGrade;
};
layout(location = 0) out vec4 outColour;
void main()
{
    vec3 albedo = texture(g_tAlbedo, vTexCoord).rgb;
    float glow = texture(g_tSurface, vTexCoord).a;
    vec3 c = albedo * texture(g_tDiffuseLight, vTexCoord).rgb + texture(g_tSpecularLight, vTexCoord).rgb + albedo * glow;
    c *= g_vGrade.x;
    c = (c - 0.5) * (1.0 + g_vGrade.y) + 0.5;
    float grey = dot(c, vec3(0.299, 0.587, 0.114));
    c = mix(vec3(grey), c, g_vGrade.z);
    outColour = vec4(clamp(c, 0.0, 1.0), glow);
}
)";

// The part of the composition that blooms: colour weighted by its alpha.
const char* const kGlslCopyKeepAlphaPixel = R"(#version 450 core
layout(location = 0) in vec2 vTexCoord;
layout(binding = 0) uniform sampler2D g_tSource;
layout(location = 0) out vec4 outColour;
void main()
{
    vec4 c = texture(g_tSource, vTexCoord);
    outColour = vec4(c.rgb * c.a, c.a);
}
)";

// Half size per step: one bilinear sample at the corner of four source texels averages them.
const char* const kGlslDownScalePixel = R"(#version 450 core
layout(location = 0) in vec2 vTexCoord;
layout(binding = 0) uniform sampler2D g_tSource;
layout(location = 0) out vec4 outColour;
void main()
{
    outColour = texture(g_tSource, vTexCoord);
}
)";

// Sixteen bilinear taps: offsets in vertex registers 1-8 (two a register), weights in pixel registers 0-3.
const char* const kGlslGaussianVertex = R"(#version 450 core
layout(location = 0) in vec4 inPosition;
layout(std140, binding = 0) uniform VsParams
{
    vec4 g_vTexel;
    vec4 g_vOffsets[8];
};
layout(location = 0) out vec2 vTexCoord;
layout(location = 1) flat out vec4 vOffsets[8];
void main()
{
    gl_Position = vec4(inPosition.xy, 0.0, 1.0);
    vTexCoord = vec2(inPosition.x * 0.5 + 0.5, 0.5 - inPosition.y * 0.5);
    for (int i = 0; i < 8; ++i)
        vOffsets[i] = g_vOffsets[i];
}
)";

const char* const kGlslGaussianPixel = R"(#version 450 core
layout(location = 0) in vec2 vTexCoord;
layout(location = 1) flat in vec4 vOffsets[8];
layout(binding = 0) uniform sampler2D g_tSource;
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vWeights[4];
};
layout(location = 0) out vec4 outColour;
void main()
{
    vec4 sum = vec4(0.0);
    for (int k = 0; k < 16; ++k)
    {
        vec4 pair = vOffsets[k / 2];
        vec2 offset = (k % 2) == 0 ? pair.xy : pair.zw;
        sum += texture(g_tSource, vTexCoord + offset) * g_vWeights[k / 4][k % 4];
    }
    outColour = sum;
}
)";

// The composition with its blurred bloom added (register 0.x: the bloom's strength): the scene's final
// colour, opaque.
const char* const kGlslBloomMergePixel = R"(#version 450 core
layout(location = 0) in vec2 vTexCoord;
layout(binding = 0) uniform sampler2D g_tScene;
layout(binding = 1) uniform sampler2D g_tBloom;
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vBloom;
};
layout(location = 0) out vec4 outColour;
void main()
{
    vec4 c = texture(g_tScene, vTexCoord);
    outColour = vec4(clamp(c.rgb + texture(g_tBloom, vTexCoord).rgb * g_vBloom.x, 0.0, 1.0), 1.0);
}
)";

// ---- fog ---------------------------------------------------------------------------------------------------

// Distance fog over the scene target (blended by alpha): slot 0 the scene's depth. Registers 0-3 the inverse
// view-projection rows, 4 the camera position and (fog end - fog start), 5 the fog colour (its alpha the
// densest the fog gets), 6.x the fog start. The fog thickens linearly from its start to its end (where
// nothing was drawn, at the far plane's distance).
const char* const kGlslFogPixel = R"(#version 450 core
layout(location = 0) in vec2 vTexCoord;
layout(binding = 0) uniform sampler2D g_tDepth;
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vInverseViewProjection[4];
    vec4 g_vCamera;
    vec4 g_vColour;
    vec4 g_vStart;
};
layout(location = 0) out vec4 outColour;
void main()
{
    float depth = texture(g_tDepth, vTexCoord).r;
    vec4 ndc = vec4(vTexCoord.x * 2.0 - 1.0, 1.0 - vTexCoord.y * 2.0, depth, 1.0);
    vec4 h = vec4(dot(g_vInverseViewProjection[0], ndc), dot(g_vInverseViewProjection[1], ndc),
                  dot(g_vInverseViewProjection[2], ndc), dot(g_vInverseViewProjection[3], ndc));
    float amount = 1.0;
    if (abs(h.w) > 1e-8)
        amount = clamp((length(h.xyz / h.w - g_vCamera.xyz) - g_vStart.x) / max(g_vCamera.w, 0.0001), 0.0, 1.0);
    outColour = vec4(g_vColour.rgb, g_vColour.a * amount);
}
)";

// ---- interface ----------------------------------------------------------------------------------------------

// Screen sprites clipped to a menu clip zone. Vertex: positions are 0..1 screen fractions (y down), as the
// 2D program's; the in-game map's (MAP_OFFSET) are moved by vertex register 0, the fog overlay's offset (x, y,
// z; w is 1), so that panning the map moves its overlay without rebuilding it. Pixel registers: 0 the zone's
// corners (left, top, right, bottom; screen fractions), 1 its margins (x, y): the sprite fades out over the
// margins at the zone's edges. The in-game map's register 1.z is the player's map transparency option
// (0 opaque .. 1 invisible; out-of-range values are clamped, an absent value reads 0): its alpha is scaled by
// 1 - transparency.
const char* const kGlsl2DViewportVertexBody = R"(
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inTexCoord;
layout(location = 2) in vec4 inColour;
#ifdef MAP_OFFSET
layout(std140, binding = 0) uniform VsParams
{
    vec4 g_vOffset;
};
#endif
layout(location = 0) out vec2 vTexCoord;
layout(location = 1) out vec4 vColour;
layout(location = 2) out vec4 vClip;
void main()
{
#ifdef MAP_OFFSET
    vec3 p = inPosition + g_vOffset.xyz;
#else
    vec3 p = inPosition;
#endif
    gl_Position = vec4(p.x * 2.0 - 1.0, 1.0 - p.y * 2.0, p.z, 1.0);
    vTexCoord = inTexCoord;
    vColour = inColour;
    vClip = gl_Position;
}
)";

// The level editor's map view (its map picture): the vertex through the four rows of vertex registers 0-3,
// the "SHADOWMAP MATRIX" the editor sets on the item (its top-down view-projection), in the vertex colour;
// no texture. Drawn with the sprite layout (position, texture coordinates, colour; the coordinates unused).
const char* const kGlslMap2DVertex = R"(#version 450 core
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inTexCoord;
layout(location = 2) in vec4 inColour;
layout(std140, binding = 0) uniform VsParams
{
    vec4 g_vMapMatrix[4];
};
layout(location = 0) out vec4 vColour;
void main()
{
    vec4 p = vec4(inPosition, 1.0);
    gl_Position = vec4(dot(g_vMapMatrix[0], p), dot(g_vMapMatrix[1], p), dot(g_vMapMatrix[2], p),
                       dot(g_vMapMatrix[3], p));
    vColour = inColour;
}
)";
const char* const kGlslMap2DPixel = R"(#version 450 core
layout(location = 0) in vec4 vColour;
layout(location = 0) out vec4 outColour;
void main()
{
    outColour = vColour;
}
)";

// Interface quads placed in the 3D view: registers 0-3 the view-projection rows.
const char* const kGlslInterface3DVertex = R"(#version 450 core
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inTexCoord;
layout(location = 2) in vec4 inColour;
layout(std140, binding = 0) uniform VsParams
{
    vec4 g_vViewProjection[4];
};
layout(location = 0) out vec2 vTexCoord;
layout(location = 1) out vec4 vColour;
layout(location = 2) out vec4 vClip;
void main()
{
    vec4 p = vec4(inPosition, 1.0);
    gl_Position = vec4(dot(g_vViewProjection[0], p), dot(g_vViewProjection[1], p), dot(g_vViewProjection[2], p),
                       dot(g_vViewProjection[3], p));
    vTexCoord = inTexCoord;
    vColour = inColour;
    vClip = gl_Position;
}
)";

// One source for the interface pixel stages (defines before it: FONT, the glyph sheet's alpha scaling the
// vertex colour's; CLIP, the clip zone of registers 0 and 1; MAP_TRANSPARENCY, the in-game map's alpha
// scaled by 1 - register 1.z, needing CLIP; each of the two map defines is given only where it applies).
const char* const kGlslInterfacePixelBody = R"(
layout(location = 0) in vec2 vTexCoord;
layout(location = 1) in vec4 vColour;
layout(location = 2) in vec4 vClip;
layout(binding = 0) uniform sampler2D g_tTexture;
#if CLIP
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vZone;
    vec4 g_vMargins;
};
#endif
layout(location = 0) out vec4 outColour;
void main()
{
    vec4 t = texture(g_tTexture, vTexCoord);
#if FONT
    vec4 c = vec4(vColour.rgb, vColour.a * t.a);
#else
    vec4 c = t * vColour;
#endif
#if CLIP
    vec2 p = vec2(vClip.x / vClip.w * 0.5 + 0.5, 0.5 - vClip.y / vClip.w * 0.5);
    vec2 m = max(g_vMargins.xy, vec2(0.0001));
    vec2 inside = clamp((p - g_vZone.xy) / m, 0.0, 1.0) * clamp((g_vZone.zw - p) / m, 0.0, 1.0);
    c.a *= inside.x * inside.y;
#endif
#ifdef MAP_TRANSPARENCY
    c.a *= 1.0 - clamp(g_vMargins.z, 0.0, 1.0);
#endif
    outColour = c;
}
)";

std::vector<SSignatureElement> SpriteInputs()
{
    return {In("POSITION", 0, 0, 0x7), In("TEXCOORD", 0, 1, 0x3), In("COLOR", 0, 2, 0xF)};
}
std::vector<SSignatureElement> SpritePixelInputs()
{
    return {In("SV_POSITION", 0, 0, 0xF, 1), In("TEXCOORD", 0, 1, 0x3), In("COLOR", 0, 2, 0xF)};
}
std::vector<SSignatureElement> NormalMapInputs()
{
    return {In("POSITION", 0, 0, 0xF), In("NORMAL", 0, 1, 0x7), In("TANGENT", 0, 2, 0x7), In("BINORMAL", 0, 3, 0x7),
            In("TEXCOORD", 0, 4, 0x3)};
}
std::vector<SSignatureElement> SkinnedNormalMapInputs()
{
    return {In("POSITION", 0, 0, 0xF),    In("NORMAL", 0, 1, 0x7),       In("TANGENT", 0, 2, 0x7),
            In("BINORMAL", 0, 3, 0x7),    In("BLENDWEIGHT", 0, 4, 0xF),  In("BLENDINDICES", 0, 5, 0xF),
            In("TEXCOORD", 0, 6, 0x3)};
}

std::vector<SSignatureElement> MeshInputs()
{
    return {In("POSITION", 0, 0, 0xF), In("NORMAL", 0, 1, 0x7), In("TEXCOORD", 0, 2, 0x3)};
}
std::vector<SSignatureElement> SkinnedMeshInputs()
{
    return {In("POSITION", 0, 0, 0xF), In("NORMAL", 0, 1, 0x7), In("BLENDWEIGHT", 0, 2, 0xF),
            In("BLENDINDICES", 0, 3, 0xF), In("TEXCOORD", 0, 4, 0x3)};
}
std::vector<SSignatureElement> CasterInputs()
{
    return {In("POSITION", 0, 0, 0xF), In("TEXCOORD", 0, 1, 0x3)};
}
std::vector<SSignatureElement> SkinnedCasterInputs()
{
    return {In("POSITION", 0, 0, 0xF), In("BLENDWEIGHT", 0, 1, 0xF), In("BLENDINDICES", 0, 2, 0xF),
            In("TEXCOORD", 0, 3, 0x3)};
}
std::vector<SSignatureElement> ScreenInputs()
{
    return {In("POSITION", 0, 0, 0xF)};
}
std::vector<SSignatureElement> ScreenPixelInputs()
{
    return {In("SV_POSITION", 0, 0, 0xF, 1), In("TEXCOORD", 0, 1, 0x3)};
}
std::vector<SSignatureElement> MeshPixelInputs()
{
    return {In("SV_POSITION", 0, 0, 0xF, 1), In("NORMAL", 0, 1, 0x7), In("TEXCOORD", 0, 2, 0x3),
            In("COLOR", 0, 3, 0xF)};
}

SSoftwareProgram Vertex(const char* sName, std::vector<SSignatureElement> inputs, uint32_t nRegisters,
                        const char* sGlsl)
{
    std::vector<SListingMember> members;
    if (nRegisters)
        members.push_back(Registers("g_vParams", nRegisters));
    return {sName, true, std::move(inputs), {}, std::move(members), 0, nullptr, nullptr, sGlsl};
}
SSoftwareProgram Pixel(const char* sName, std::vector<SSignatureElement> inputs, uint32_t nRegisters,
                       const char* sGlsl)
{
    std::vector<SListingMember> members;
    if (nRegisters)
        members.push_back(Registers("g_vParams", nRegisters));
    return {sName, false, std::move(inputs), {}, std::move(members), 0, nullptr, nullptr, sGlsl};
}

const std::vector<SSoftwareProgram>& Programs()
{
    static const std::vector<SSoftwareProgram> s_aPrograms = {
        Vertex("Diffuse", MeshInputs(), 14, Variant("#define SKINNED 0\n#define BONE_REGISTERS 3\n", kGlslDiffuseVertexBody)),
        Pixel("Diffuse", MeshPixelInputs(), 33, Variant("#define TRANSPARENCY 0\n", kGlslDiffusePixelBody)),
        Pixel("Diffuse_Transparency", MeshPixelInputs(), 33, Variant("#define TRANSPARENCY 1\n", kGlslDiffusePixelBody)),
        Pixel("Diffuse_Shadow", MeshPixelInputs(), 33, Variant("#define TRANSPARENCY 2\n", kGlslDiffusePixelBody)),
        Vertex("DiffuseSkin", SkinnedMeshInputs(), 11 + 3 * 80, Variant("#define SKINNED 1\n#define BONE_REGISTERS 240\n", kGlslDiffuseVertexBody)),
        Pixel("DiffuseSkin", MeshPixelInputs(), 33, Variant("#define TRANSPARENCY 0\n", kGlslDiffusePixelBody)),
        Vertex("DiffuseNormalSpec", NormalMapInputs(), 14, Variant(GLSL_NORMALSPEC_RIGID "#define SCROLLING 0\n", kGlslNormalSpecVertexBody)),
        Vertex("DiffuseScrollNormalSpec", NormalMapInputs(), 14, Variant(GLSL_NORMALSPEC_RIGID "#define SCROLLING 1\n", kGlslNormalSpecVertexBody)),
        Vertex("DiffuseSkinNormalSpec", SkinnedNormalMapInputs(), 11 + 3 * 80, Variant(GLSL_NORMALSPEC_SKINNED "#define SCROLLING 0\n", kGlslNormalSpecVertexBody)),
        Pixel("DiffuseNormalSpec", MeshPixelInputs(), 33, Variant("#define MASK 0\n#define BLOOM 0\n", kGlslNormalSpecPixelBody)),
        Pixel("DiffuseNormalSpecHole", MeshPixelInputs(), 33, Variant("#define MASK 0\n#define BLOOM 0\n", kGlslNormalSpecPixelBody)),
        Pixel("DiffuseNormalSpecHole4", MeshPixelInputs(), 33, Variant("#define MASK 0\n#define BLOOM 0\n", kGlslNormalSpecPixelBody)),
        Pixel("DiffuseNormalSpec_Mask", MeshPixelInputs(), 33, Variant("#define MASK 1\n#define BLOOM 0\n", kGlslNormalSpecPixelBody)),
        Pixel("DiffuseNormalSpec_Mask_Hole", MeshPixelInputs(), 33, Variant("#define MASK 1\n#define BLOOM 0\n", kGlslNormalSpecPixelBody)),
        Pixel("DiffuseNormalSpec_Mask_Hole4", MeshPixelInputs(), 33, Variant("#define MASK 1\n#define BLOOM 0\n", kGlslNormalSpecPixelBody)),
        Pixel("DiffuseNormalSpecBloom", MeshPixelInputs(), 33, Variant("#define MASK 0\n#define BLOOM 1\n", kGlslNormalSpecPixelBody)),
        Pixel("DiffuseNormalSpecBloom_Hole", MeshPixelInputs(), 33, Variant("#define MASK 0\n#define BLOOM 1\n", kGlslNormalSpecPixelBody)),
        Pixel("DiffuseNormalSpecBloom_Hole4", MeshPixelInputs(), 33, Variant("#define MASK 0\n#define BLOOM 1\n", kGlslNormalSpecPixelBody)),
        Pixel("DiffuseSkinNormalSpec", MeshPixelInputs(), 33, Variant("#define MASK 0\n#define BLOOM 0\n", kGlslNormalSpecPixelBody)),
        Pixel("DiffuseSkinNormalSpec_Hole", MeshPixelInputs(), 33, Variant("#define MASK 0\n#define BLOOM 0\n", kGlslNormalSpecPixelBody)),
        Pixel("DiffuseSkinNormalSpec_Hole4", MeshPixelInputs(), 33, Variant("#define MASK 0\n#define BLOOM 0\n", kGlslNormalSpecPixelBody)),
        Pixel("DiffuseSkinNormalSpecBloom", MeshPixelInputs(), 33, Variant("#define MASK 0\n#define BLOOM 1\n", kGlslNormalSpecPixelBody)),
        Vertex("DirLightShader", ScreenInputs(), 1, kGlslScreenVertex),
        Pixel("DirLightShader", ScreenPixelInputs(), 14, Variant("#define SHADOW 0\n", kGlslDirLightPixelBody)),
        Vertex("DirLightShadowShader", ScreenInputs(), 1, kGlslScreenVertex),
        Pixel("DirLightShadowShader", ScreenPixelInputs(), 14, Variant("#define SHADOW 1\n", kGlslDirLightPixelBody)),
        Vertex("ShadowQuadShader", ScreenInputs(), 1, kGlslScreenVertex),
        Pixel("ShadowQuadShader", ScreenPixelInputs(), 12, Variant("#define CASCADE 0\n", kGlslShadowQuadPixelBody)),
        Pixel("ShadowQuadCascadeShader", ScreenPixelInputs(), 20, Variant("#define CASCADE 1\n", kGlslShadowQuadPixelBody)),
        Vertex("Shadow", SkinnedCasterInputs(), 8 + 3 * 80, Variant("#define SKINNED 1\n#define PARABOLOID 0\n#define BONE_REGISTERS 240\n#define FIRST_BONE 8\n", kGlslShadowCasterVertexBody)),
        Vertex("ShadowAlphatest", SkinnedCasterInputs(), 8 + 3 * 80, Variant("#define SKINNED 1\n#define PARABOLOID 0\n#define BONE_REGISTERS 240\n#define FIRST_BONE 8\n", kGlslShadowCasterVertexBody)),
        Vertex("ShadowAlphatestNoSkin", CasterInputs(), 11, Variant("#define SKINNED 0\n#define PARABOLOID 0\n#define BONE_REGISTERS 3\n#define FIRST_BONE 8\n", kGlslShadowCasterVertexBody)),
        Vertex("ShadowLeafAlphatest", SkinnedCasterInputs(), 9 + 3 * 80, Variant("#define SKINNED 1\n#define PARABOLOID 0\n#define BONE_REGISTERS 240\n#define FIRST_BONE 9\n", kGlslShadowCasterVertexBody)),
        Vertex("ShadowLeafAlphaTestNoSkin", CasterInputs(), 12, Variant("#define SKINNED 0\n#define PARABOLOID 0\n#define BONE_REGISTERS 3\n#define FIRST_BONE 9\n", kGlslShadowCasterVertexBody)),
        Pixel("Shadow", ScreenPixelInputs(), 0, kGlslShadowCasterPixel),
        Pixel("ShadowAlphatest", ScreenPixelInputs(), 1, kGlslShadowCasterAlphaTestPixel),
        Vertex("ShadowParaboloid", SkinnedCasterInputs(), 8 + 3 * 80, Variant("#define SKINNED 1\n#define PARABOLOID 1\n#define BONE_REGISTERS 240\n#define FIRST_BONE 8\n", kGlslShadowCasterVertexBody)),
        Vertex("ShadowParaboloidAlphatest", CasterInputs(), 11, Variant("#define SKINNED 0\n#define PARABOLOID 1\n#define BONE_REGISTERS 3\n#define FIRST_BONE 8\n", kGlslShadowCasterVertexBody)),
        Pixel("ShadowParaboloid", ScreenPixelInputs(), 1, kGlslShadowCasterPixel),
        Pixel("ShadowParaboloidAlphatest", ScreenPixelInputs(), 1, kGlslShadowCasterAlphaTestPixel),
        Vertex("ShadowShader", ScreenInputs(), 4, kGlslVolumeVertex),
        Pixel("ShadowShader", ScreenPixelInputs(), 13, Variant("#define PARABOLOID 0\n", kGlslLocalShadowMaskPixelBody)),
        Pixel("ShadowParaboloidShader", ScreenPixelInputs(), 13, Variant("#define PARABOLOID 1\n", kGlslLocalShadowMaskPixelBody)),
        Vertex("BlurVertical", ScreenInputs(), 1, kGlslScreenVertex),
        Pixel("BlurVertical", ScreenPixelInputs(), 1, Variant("#define HORIZONTAL 0\n", kGlslBlurPixelBody)),
        Vertex("BlurHorizontal", ScreenInputs(), 1, kGlslScreenVertex),
        Pixel("BlurHorizontal", ScreenPixelInputs(), 1, Variant("#define HORIZONTAL 1\n", kGlslBlurPixelBody)),
        Vertex("PointLightShader", ScreenInputs(), 4, kGlslVolumeVertex),
        Pixel("PointLightShader", ScreenPixelInputs(), 8, Variant("#define SHADOWED 0\n", kGlslPointLightPixelBody)),
        Vertex("PointLightShadowShader", ScreenInputs(), 4, kGlslVolumeVertex),
        Pixel("PointLightShadowShader", ScreenPixelInputs(), 8, Variant("#define SHADOWED 1\n", kGlslPointLightPixelBody)),
        Vertex("SpotLightShader", ScreenInputs(), 4, kGlslVolumeVertex),
        Pixel("SpotLightShader", ScreenPixelInputs(), 14, Variant("#define TEXTURED 0\n#define SHADOWED 0\n", kGlslSpotLightPixelBody)),
        Pixel("SpotLightTexturedShader", ScreenPixelInputs(), 14, Variant("#define TEXTURED 1\n#define SHADOWED 0\n", kGlslSpotLightPixelBody)),
        Vertex("SpotLightShadowShader", ScreenInputs(), 4, kGlslVolumeVertex),
        Pixel("SpotLightShadowShader", ScreenPixelInputs(), 14, Variant("#define TEXTURED 0\n#define SHADOWED 1\n", kGlslSpotLightPixelBody)),
        Pixel("SpotLightTexturedShadowShader", ScreenPixelInputs(), 14, Variant("#define TEXTURED 1\n#define SHADOWED 1\n", kGlslSpotLightPixelBody)),
        Vertex("Fog", ScreenInputs(), 1, kGlslScreenVertex),
        Pixel("Fog", ScreenPixelInputs(), 7, kGlslFogPixel),
        Pixel("FogClassic", ScreenPixelInputs(), 7, kGlslFogPixel),
        Vertex("DeferredShader", ScreenInputs(), 1, kGlslScreenVertex),
        Pixel("DeferredShader", ScreenPixelInputs(), 1, kGlslDeferredPixel),
        Vertex("CopyKeepAlpha", ScreenInputs(), 1, kGlslScreenVertex),
        Pixel("CopyKeepAlpha", ScreenPixelInputs(), 0, kGlslCopyKeepAlphaPixel),
        Vertex("DownScale", ScreenInputs(), 1, kGlslScreenVertex),
        Pixel("DownScale", ScreenPixelInputs(), 0, kGlslDownScalePixel),
        Vertex("SeparableGaussian", ScreenInputs(), 9, kGlslGaussianVertex),
        Pixel("SeparableGaussian", ScreenPixelInputs(), 4, kGlslGaussianPixel),
        Vertex("BloomMerge", ScreenInputs(), 1, kGlslScreenVertex),
        Pixel("BloomMerge", ScreenPixelInputs(), 1, kGlslBloomMergePixel),
        Vertex("2DViewportShader", SpriteInputs(), 0, Variant("", kGlsl2DViewportVertexBody)),
        Pixel("2DViewportShader", SpritePixelInputs(), 2, Variant("#define FONT 0\n#define CLIP 1\n", kGlslInterfacePixelBody)),
        Pixel("FontAlphaViewportShader", SpritePixelInputs(), 2, Variant("#define FONT 1\n#define CLIP 1\n", kGlslInterfacePixelBody)),
        Vertex("2DMapInGame", SpriteInputs(), 1, Variant("#define MAP_OFFSET 1\n", kGlsl2DViewportVertexBody)),
        Pixel("2DMapInGame", SpritePixelInputs(), 2, Variant("#define FONT 0\n#define CLIP 1\n#define MAP_TRANSPARENCY 1\n", kGlslInterfacePixelBody)),
        Vertex("Map2DShader", SpriteInputs(), 4, kGlslMap2DVertex),
        Pixel("Map2DShader", SpritePixelInputs(), 0, kGlslMap2DPixel),
        Vertex("2D_Interface3D", SpriteInputs(), 4, kGlslInterface3DVertex),
        Vertex("2D_Interface3D_Viewport", SpriteInputs(), 4, kGlslInterface3DVertex),
        Pixel("2D_Interface3D", SpritePixelInputs(), 0, Variant("#define FONT 0\n#define CLIP 0\n", kGlslInterfacePixelBody)),
        Pixel("2D_Interface3D_Font", SpritePixelInputs(), 0, Variant("#define FONT 1\n#define CLIP 0\n", kGlslInterfacePixelBody)),
        Pixel("2D_Interface3D_Viewport", SpritePixelInputs(), 5, Variant("#define FONT 0\n#define CLIP 1\n", kGlslInterfacePixelBody)),
        Pixel("2D_Interface3D_Viewport_Additive", SpritePixelInputs(), 5, Variant("#define FONT 0\n#define CLIP 1\n", kGlslInterfacePixelBody)),
        Pixel("2D_Interface3D_Viewport_Font", SpritePixelInputs(), 5, Variant("#define FONT 1\n#define CLIP 1\n", kGlslInterfacePixelBody)),
    };
    return s_aPrograms;
}

} // namespace

const SSoftwareProgram* FindGlslProgram(const char* sName, bool bVertex)
{
    if (!sName)
        return nullptr;
    for (const SSoftwareProgram& p : Programs())
        if (p.m_bVertex == bVertex && std::strcmp(p.m_sName, sName) == 0)
            return &p;
    return nullptr;
}

} // namespace Gpu
