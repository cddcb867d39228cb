// One source for the interface pixel stages (defines before it: FONT, the glyph sheet's alpha scaling the
// vertex colour's; CLIP, the clip zone of registers 0 and 1; MAP_TRANSPARENCY, the in-game map's alpha
// scaled by 1 - register 1.z, needing CLIP; each of the two map defines is given only where it applies).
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
