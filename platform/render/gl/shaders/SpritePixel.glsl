// The texel times the vertex colour; ADDITIVE premultiplies it by its alpha (added light). With ZFADE the
// sprite fades out where it nears the scene behind it: slot 1 the scene's depth, registers 0-3 the inverse
// view-projection rows, 4.x the distance over which it fades.
layout(location = 0) in vec2 vTexCoord;
layout(location = 1) in vec4 vColour;
layout(location = 2) in vec4 vClip;
layout(binding = 0) uniform sampler2D g_tDiffuse;
#if ZFADE
layout(binding = 1) uniform sampler2D g_tDepth;
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vInverseViewProjection[4];
    vec4 g_vFade;
};
vec3 WorldAt(vec2 ndc, float depth)
{
    vec4 p = vec4(ndc, depth, 1.0);
    vec4 h = vec4(dot(g_vInverseViewProjection[0], p), dot(g_vInverseViewProjection[1], p),
                  dot(g_vInverseViewProjection[2], p), dot(g_vInverseViewProjection[3], p));
    return h.xyz / (abs(h.w) > 1e-8 ? h.w : 1.0);
}
#endif
layout(location = 0) out vec4 outColour;
void main()
{
    vec4 c = texture(g_tDiffuse, vTexCoord) * vColour;
#if ZFADE
    vec2 ndc = vClip.xy / vClip.w;
    vec2 uv = vec2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
    float scene = texture(g_tDepth, uv).r;
    float gap = distance(WorldAt(ndc, scene), WorldAt(ndc, gl_FragCoord.z));
    c.a *= g_vFade.x > 0.0 ? clamp(gap / g_vFade.x, 0.0, 1.0) : 1.0;
#endif
#if ADDITIVE
    c.rgb *= c.a;
#endif
    outColour = c;
}
