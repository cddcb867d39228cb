// The G-buffer fill of the mesh effects besides the lit fill (the default effect, layered, decal, leaf,
// dithering, rain, glowing and black materials), one source for all; the packing is the lit fill's (albedo
// and coverage, normal and specular power, specular intensity and glow). The defines before it:
//   REGISTERS        the pixel block's size
//   TEX_DIFFUSE      the diffuse texture's slot (-1: white); TEX_NORMAL the normal map's (-1: the vertex
//                    normal); TEX_BLOOM the bloom map's (-1: no glow)
//   LAYERS           2 to 4: diffuse layers in slots 0-3 blended by the vertex colour (red the second layer,
//                    green the third, blue the fourth over the first), their normal maps in slots 4-7 with
//                    LAYER_NORMALS; BLEND_EXPONENT sharpens the blend by register 22 (offset, exponent)
//   REG_MATERIAL     "MATERIAL_DIFFUSE" scaling the albedo (-1: none); REG_SURFACE the register of
//                    (shininess, bump height, specular alpha, self-illumination) (-1: none)
//   REG_ALPHA_MASK   the register whose y is the alpha under which a pixel is dropped (-1: no test)
//   ALPHA_TEST       a fixed alpha under which a pixel is dropped (leaves), 0 for none
//   DITHER           the dither pattern in slot 0: a pixel is dropped where the pattern lies under the
//                    larger of its bone's level (vWorld.w) and the material level (register 23.x)
//   COLOUR_REG       the albedo is this register's colour (black materials), -1: the texture's
//   GLOW_REG         glowing materials: this register's colour (w its bloom share) times 22.x shows unlit
//   WET_REG          rain: this register's component WET_COMPONENT wets the surface (darker, shinier)
//   DECAL            the albedo's alpha is kept for blending over what lies under it
//   HOLES            camera holes (HolePixel.glsl): 0 none, 1 or 4 players' spheres from register HOLE_REG
layout(location = 0) in vec3 vNormal;
layout(location = 1) in vec2 vTexCoord;
layout(location = 2) in vec4 vTint;
layout(location = 3) in vec3 vTangent;
layout(location = 4) in vec3 vBinormal;
layout(location = 5) in vec4 vWorld;
layout(location = 6) in vec4 vColour;
#if LAYERS
layout(binding = 0) uniform sampler2D g_tLayer0;
layout(binding = 1) uniform sampler2D g_tLayer1;
layout(binding = 2) uniform sampler2D g_tLayer2;
layout(binding = 3) uniform sampler2D g_tLayer3;
#if LAYER_NORMALS
layout(binding = 4) uniform sampler2D g_tLayerNormal0;
layout(binding = 5) uniform sampler2D g_tLayerNormal1;
layout(binding = 6) uniform sampler2D g_tLayerNormal2;
layout(binding = 7) uniform sampler2D g_tLayerNormal3;
#endif
#endif
#if TEX_DIFFUSE >= 0
layout(binding = TEX_DIFFUSE) uniform sampler2D g_tDiffuse;
#endif
#if TEX_NORMAL >= 0
layout(binding = TEX_NORMAL) uniform sampler2D g_tNormalMap;
#endif
#if TEX_BLOOM >= 0
layout(binding = TEX_BLOOM) uniform sampler2D g_tBloomMap;
#endif
#if DITHER
layout(binding = 0) uniform sampler2D g_tDither;
#endif
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vRegisters[REGISTERS];
};
#if HOLES
#include "HolePixel.glsl"
#endif
layout(location = 0) out vec4 outAlbedo;
layout(location = 1) out vec4 outNormal;
layout(location = 2) out vec4 outSurface;

vec3 Bumped(vec3 n, vec4 bump, float height)
{
    // A mesh without tangents keeps its vertex normal.
    if (dot(vTangent, vTangent) <= 1e-8 || dot(vBinormal, vBinormal) <= 1e-8)
        return n;
    vec3 t = bump.xyz * 2.0 - 1.0;
    t.xy *= height > 0.0 ? height : 1.0;
    return normalize(normalize(vTangent) * t.x + normalize(vBinormal) * t.y + n * t.z);
}

void main()
{
#if HOLES
    HoleCut(vWorld.xyz, gl_FragCoord.xy);
#endif
    vec3 n = normalize(vNormal);
#if REG_SURFACE >= 0
    vec4 surface = g_vRegisters[REG_SURFACE];
#else
    vec4 surface = vec4(0.0);
#endif
#if DITHER
    {
        float level = vWorld.w;
#if REGISTERS > 23
        level = max(level, g_vRegisters[23].x);
#endif
        if (level > 0.0 && texture(g_tDither, gl_FragCoord.xy / vec2(textureSize(g_tDither, 0))).r < level)
            discard;
    }
#endif
#if LAYERS
    vec4 albedo = texture(g_tLayer0, vTexCoord);
    albedo = mix(albedo, texture(g_tLayer1, vTexCoord), clamp(vColour.r, 0.0, 1.0));
#if LAYERS > 2
    albedo = mix(albedo, texture(g_tLayer2, vTexCoord), clamp(vColour.g, 0.0, 1.0));
#endif
#if LAYERS > 3
    albedo = mix(albedo, texture(g_tLayer3, vTexCoord), clamp(vColour.b, 0.0, 1.0));
#endif
#if BLEND_EXPONENT
    {
        float k = clamp(pow(clamp(vColour.r + g_vRegisters[22].x, 0.0, 1.0), max(g_vRegisters[22].y, 0.01)), 0.0, 1.0);
        albedo = mix(texture(g_tLayer0, vTexCoord), texture(g_tLayer1, vTexCoord), k);
    }
#endif
#if LAYER_NORMALS
    {
        vec4 bump = texture(g_tLayerNormal0, vTexCoord);
        bump = mix(bump, texture(g_tLayerNormal1, vTexCoord), clamp(vColour.r, 0.0, 1.0));
        n = Bumped(n, bump, surface.y);
    }
#endif
    albedo *= vTint;
#elif TEX_DIFFUSE >= 0
    vec4 albedo = texture(g_tDiffuse, vTexCoord) * vTint;
#else
    vec4 albedo = vTint;
#endif
#if REG_MATERIAL >= 0
    if (g_vRegisters[REG_MATERIAL].a > 0.0)
        albedo.rgb *= g_vRegisters[REG_MATERIAL].rgb;
#endif
#if COLOUR_REG >= 0
    albedo = vec4(g_vRegisters[COLOUR_REG].rgb, albedo.a);
#endif
#if REG_ALPHA_MASK >= 0
    if (g_vRegisters[REG_ALPHA_MASK].y > 0.0 && albedo.a < g_vRegisters[REG_ALPHA_MASK].y)
        discard;
#endif
#if ALPHA_TEST
    if (albedo.a < 0.5)
        discard;
#endif
    float specular = 0.0;
#if TEX_NORMAL >= 0
    {
        vec4 bump = texture(g_tNormalMap, vTexCoord);
        n = Bumped(n, bump, surface.y);
        specular = clamp(bump.a * surface.z, 0.0, 1.0);
    }
#endif
    float glow = 0.0;
#if TEX_BLOOM >= 0
    glow = clamp(texture(g_tBloomMap, vTexCoord).r * g_vRegisters[21].x, 0.0, 1.0);
#endif
#if GLOW_REG >= 0
    {
        vec4 light = g_vRegisters[GLOW_REG];
        float share = clamp(g_vRegisters[22].x, 0.0, 1.0);
        albedo.rgb = mix(albedo.rgb, light.rgb, share);
        glow = max(glow, share * clamp(light.w, 0.0, 1.0));
    }
#endif
#if WET_REG >= 0
    {
        float wet = clamp(g_vRegisters[WET_REG][WET_COMPONENT], 0.0, 1.0);
        albedo.rgb *= 1.0 - 0.4 * wet;
        specular = max(specular, 0.6 * wet);
        surface.x = max(surface.x, mix(surface.x, 64.0, wet));
    }
#endif
#if DECAL
    outAlbedo = vec4(albedo.rgb, albedo.a);
    outNormal = vec4(n * 0.5 + 0.5, albedo.a);
    outSurface = vec4(specular, 0.0, 0.0, albedo.a);
#else
    outAlbedo = vec4(albedo.rgb, 1.0);
    outNormal = vec4(n * 0.5 + 0.5, clamp(surface.x / 256.0, 0.0, 1.0));
    outSurface = vec4(specular, 0.0, 0.0, glow);
#endif
}
