// The mesh effects drawn over the lit scene in colour (the mesh vertex stage's varyings; slot 0 the
// diffuse texture; register 0 the camera position unless said otherwise). One of:
//   HIDDEN      the silhouette of an object hidden behind the scene: an even orange, brightest at its rim
//   WORLD_ITEM  an item lying in the world, lit by the light turning about the camera: register 1 the
//               light's direction and strength
//   SCROLL      a scrolling texture laid over the scene by its alpha (no registers); ADDITIVE adds it
//   SELECTION   the selected object in the selection colour (register 0), for the outline pass
layout(location = 0) in vec3 vNormal;
layout(location = 1) in vec2 vTexCoord;
layout(location = 2) in vec4 vTint;
layout(location = 5) in vec4 vWorld;
#if !SELECTION
layout(binding = 0) uniform sampler2D g_tDiffuse;
#endif
#if REGISTERS > 0
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vRegisters[REGISTERS];
};
#endif
layout(location = 0) out vec4 outColour;
void main()
{
#if HIDDEN
    vec3 n = normalize(vNormal);
    vec3 toEye = normalize(g_vRegisters[0].xyz - vWorld.xyz);
    float rim = 1.0 - abs(dot(n, toEye));
    outColour = vec4(vec3(1.0, 0.55, 0.1) * (0.5 + 0.5 * rim), 0.5 + 0.5 * rim);
#elif WORLD_ITEM
    vec4 c = texture(g_tDiffuse, vTexCoord) * vTint;
    vec3 n = normalize(vNormal);
    vec4 light = g_vRegisters[1];
    float lit = max(dot(n, normalize(light.xyz + vec3(0.0, 1e-4, 0.0))), 0.0) * light.w;
    outColour = vec4(c.rgb * (0.6 + lit) + vec3(0.15, 0.12, 0.02) * light.w, c.a);
#elif SCROLL
    vec4 c = texture(g_tDiffuse, vTexCoord) * vTint;
#if ADDITIVE
    outColour = vec4(c.rgb * c.a, c.a);
#else
    outColour = c;
#endif
#elif SELECTION
#if REGISTERS > 0
    outColour = vec4(g_vRegisters[0].rgb, 1.0);
#else
    outColour = vec4(1.0, 0.8, 0.2, 1.0);
#endif
#endif
}
