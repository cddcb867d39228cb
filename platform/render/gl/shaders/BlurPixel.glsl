// One pass of the separable blur that softens a shadow mask: the texel and its two neighbours on each side
// along the pass's axis (HORIZONTAL or not), weighted by pixel register 0 (centre, first, second
// neighbours). Slot 0 the source.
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
