// A spot or point light's shadow mask, drawn with the light's volume: 1 where the surface under the pixel
// is lit, 0 where the light's shadow map holds something nearer the light. Slot 0 the G-buffer's depth,
// slot 1 the shadow map. Registers: 1-4 the shadow map's view-projection rows, 7 (near, far), 8-11 the
// inverse view-projection rows. A spot's map is a perspective whose w is the distance along the spot: the
// map's depth is brought back to that distance. A point light's map (PARABOLOID) holds the hemisphere below
// the light (its view's +z), each direction at its paraboloid point, the distance over far as its depth;
// what lies above the light is lit. The distance compared is moved towards the light by one and a half
// shadow-map texels' width at that distance, so that a lit surface does not shadow itself.
#include "GBufferSurface.glsl"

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
