// The directional light's shadow mask over the screen: 1 where the surface under the pixel is lit, 0 where
// the shadow map holds something nearer the light. Slot 0 the G-buffer's depth, slot 1 the shadow map.
// Registers: 1-4 the shadow map's view-projection rows, 5 its eye, 6 its direction, 7 (near, far), 8-11 the
// inverse view-projection rows; with CASCADE, 12-19 eight offsets (x, y, in shadow-map texture coordinates)
// whose samples are averaged with the centre's. The depth compared is moved towards the light by one and a
// half shadow-map texels' worth of depth (the map's box is orthographic), so that a lit surface does not
// shadow itself.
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
