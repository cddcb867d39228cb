// A spot light. Registers: 0 camera position, 1 light position, 2 weighted colour, 3 (direction, intensity
// factor), 4 (volume parameter, range, cosine of the half outer cone, cosine of the half inner cone),
// 5 screen texel, 6-9 the inverse view-projection rows, 10-13 the cone's projection-view rows. The light
// fades from the narrower cone to the wider one. The textured variant multiplies the light by its projected
// texture (slot 3) as far as the texture's alpha covers it: a light without a picture (the default texture,
// transparent) stays plain. The shadowed variants (SHADOWED) scale it by the softened shadow mask in slot 4.
#include "GBufferSurface.glsl"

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
