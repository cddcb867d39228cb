// A point light. Registers: 0 camera position, 1 light position and range, 2 weighted colour, 3 (screen
// texel, intensity factor), 4-7 the inverse view-projection rows. The light falls to nothing at its range.
// The shadowed variant (SHADOWED) scales it by the softened shadow mask in slot 3 (1 lit, 0 in shadow).
#include "GBufferSurface.glsl"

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
