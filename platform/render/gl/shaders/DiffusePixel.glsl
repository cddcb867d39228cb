// A diffuse surface: no specular light, no glow. Register 5.x the shininess (kept for the light passes),
// 20.y the alpha mask. The blended variants (drawn with alpha blending into the G-buffer): TRANSPARENCY 1
// lays the surface over what is there by its alpha, normal and surface included; TRANSPARENCY 2 darkens
// the albedo under it by its alpha (a shadow laid on the ground) and leaves the normal and surface.
layout(location = 0) in vec3 vNormal;
layout(location = 1) in vec2 vTexCoord;
layout(location = 2) in vec4 vTint;
layout(binding = 0) uniform sampler2D g_tDiffuse;
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vRegisters[33];
};
layout(location = 0) out vec4 outAlbedo;
layout(location = 1) out vec4 outNormal;
layout(location = 2) out vec4 outSurface;
void main()
{
    vec4 albedo = texture(g_tDiffuse, vTexCoord) * vTint;
    vec4 surface = g_vRegisters[5];
    if (g_vRegisters[20].y > 0.0 && albedo.a < g_vRegisters[20].y)
        discard;
    vec3 n = normalize(vNormal);
#if TRANSPARENCY == 1
    outAlbedo = albedo;
    outNormal = vec4(n * 0.5 + 0.5, albedo.a);
    outSurface = vec4(0.0, 0.0, 0.0, albedo.a);
#elif TRANSPARENCY == 2
    outAlbedo = vec4(0.0, 0.0, 0.0, albedo.a);
    outNormal = vec4(0.0);
    outSurface = vec4(0.0);
#else
    outAlbedo = vec4(albedo.rgb, 1.0);
    outNormal = vec4(n * 0.5 + 0.5, clamp(surface.x / 256.0, 0.0, 1.0));
    outSurface = vec4(0.0);
#endif
}
