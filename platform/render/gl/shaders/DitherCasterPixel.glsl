// Depth of a fading mesh into a shadow map: dropped where the dither pattern (slot 0) lies under the
// palette entry's level, or the diffuse texture's alpha (slot 1) under register 0.x.
layout(location = 1) in vec2 vTexCoord;
layout(location = 5) in vec4 vWorld;
layout(binding = 0) uniform sampler2D g_tDither;
layout(binding = 1) uniform sampler2D g_tDiffuse;
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vAlphaMask;
};
void main()
{
    if (vWorld.w > 0.0 && texture(g_tDither, gl_FragCoord.xy / vec2(textureSize(g_tDither, 0))).r < vWorld.w)
        discard;
    if (g_vAlphaMask.x > 0.0 && texture(g_tDiffuse, vTexCoord).a < g_vAlphaMask.x)
        discard;
}
