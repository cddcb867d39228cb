// Water (swamp): the scene behind the surface (slot 4, the composite) seen through the waves, darkened
// by the water's colour, and the sky of the environment map (slot 2) reflected on it, more at grazing
// angles, in the light of the second colour (the material's, or the hour's day and night colour). Slot 0 the deformation layer, slot 1 the ripple map ("DIFFUSEMAP2"), slot 3 the scene's depth.
// Registers: 0 the camera, 1.x time × 300, 2-9 the wave and bump parameters, 10 the water colour (w the
// direction wave's size), 11 the sun's direction, 12 the specular colour, 13 (transparency, epsilon, half
// texels), 14-17 the inverse view-projection rows, 18 the second colour. MASK draws nothing but the
// stencil mark of the areas kept dry.
layout(location = 0) in vec3 vNormal;
layout(location = 1) in vec2 vTexCoord;
layout(location = 2) in vec4 vTint;
layout(location = 5) in vec4 vWorld;
layout(location = 7) in vec4 vClip;
layout(binding = 0) uniform sampler2D g_tDeform;
layout(binding = 1) uniform sampler2D g_tRipples;
layout(binding = 2) uniform sampler2D g_tEnvironment;
layout(binding = 3) uniform sampler2D g_tDepth;
layout(binding = 4) uniform sampler2D g_tScene;
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vRegisters[19];
};
layout(location = 0) out vec4 outColour;
void main()
{
    vec2 ndc = vClip.xy / vClip.w;
    vec2 uv = vec2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
    float time = g_vRegisters[1].x / 300.0;
    vec2 ripple = texture(g_tRipples, vTexCoord * 4.0 + vec2(time * 0.03, time * 0.02)).rg * 2.0 - 1.0;
    vec2 deform = texture(g_tDeform, uv).rg - vec2(0.49803922);
    vec2 offset = (ripple * 0.01 + deform * 0.05) * max(g_vRegisters[5].w, 0.2);
    vec3 n = normalize(vec3(ripple.x * 0.15, 1.0, ripple.y * 0.15));
    vec3 toEye = normalize(g_vRegisters[0].xyz - vWorld.xyz);
    vec3 r = reflect(-toEye, n);
    vec3 sky = texture(g_tEnvironment, vec2(atan(r.z, r.x) / 6.2831853 + 0.5, 0.5 - asin(clamp(r.y, -1.0, 1.0)) / 3.1415927)).rgb;
    sky *= max(g_vRegisters[18].rgb, vec3(0.0));
    vec3 water = any(greaterThan(g_vRegisters[10].rgb, vec3(0.0))) ? g_vRegisters[10].rgb : vec3(0.25, 0.3, 0.28);
    vec3 behind = texture(g_tScene, uv + offset).rgb * water;
    float fresnel = 0.2 + 0.6 * pow(1.0 - max(dot(toEye, n), 0.0), 3.0);
    vec3 sun = normalize(g_vRegisters[11].xyz + vec3(0.0, 1e-4, 0.0));
    vec3 specular = g_vRegisters[12].rgb * pow(max(dot(r, sun), 0.0), 64.0);
    float transparency = clamp(g_vRegisters[13].x, 0.0, 1.0);
    outColour = vec4(mix(behind, sky, fresnel) + specular, 1.0 - transparency * 0.5);
}
