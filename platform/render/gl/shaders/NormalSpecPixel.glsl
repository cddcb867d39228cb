layout(location = 0) in vec3 vNormal;
layout(location = 1) in vec2 vTexCoord;
layout(location = 2) in vec4 vTint;
layout(location = 3) in vec3 vTangent;
layout(location = 4) in vec3 vBinormal;
#if HOLES
layout(location = 5) in vec4 vWorld;
#endif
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
#if HOLES
#include "HolePixel.glsl"
#endif
void main()
{
#if HOLES
    HoleCut(vWorld.xyz, gl_FragCoord.xy);
#endif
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
