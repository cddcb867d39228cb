// The single-purpose point lights drawn with their volume, each adding one kind of light where the volume
// covers the G-buffer (the depth in slot 0; the screen texel register gives the back buffer's size):
//   AMBIENT   into light target A, without regard to the surface's facing: registers 0 (position, range),
//             1 (weighted colour, intensity), 2 the screen texel register, 3-6 the inverse view-projection
//   DIFFUSE   the facing light (the normal in slot 1): registers as the ambient light
// Without the inverse view-projection (rows of zeros) a light falls off by the volume alone, straight down.
//   SPECULAR  into light target B: registers 0 the camera, 1 (position, range), 2 (weighted colour,
//             intensity), 3 the screen texel register, 4-7 the inverse view-projection; the surface's
//             normal in slot 1 when bound
// NEGATIVE takes the light away (the negative ambient).
layout(binding = 0) uniform sampler2D g_tDepth;
#if DIFFUSE || SPECULAR
layout(binding = 1) uniform sampler2D g_tNormal;
#endif
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vRegisters[REGISTERS];
};
layout(location = 0) out vec4 outLight;
#if SPECULAR
const int kLight = 1;
const int kColour = 2;
const int kInverse = 4;
#else
const int kLight = 0;
const int kColour = 1;
const int kInverse = 3;
#endif
void main()
{
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(g_tDepth, 0));
    float depth = texture(g_tDepth, uv).r;
    if (depth >= 1.0)
        discard;
    vec4 ndc = vec4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, depth, 1.0);
    vec4 h = vec4(dot(g_vRegisters[kInverse], ndc), dot(g_vRegisters[kInverse + 1], ndc),
                  dot(g_vRegisters[kInverse + 2], ndc), dot(g_vRegisters[kInverse + 3], ndc));
    vec4 light = g_vRegisters[kLight];
    float falloff = 1.0;
    vec3 l = vec3(0.0, 1.0, 0.0);
    vec3 position = light.xyz;
    if (abs(h.w) > 1e-8)
    {
        position = h.xyz / h.w;
        l = light.xyz - position;
        float d = length(l);
        falloff = clamp(1.0 - d / max(light.w, 0.001), 0.0, 1.0);
        falloff *= falloff;
        l /= max(d, 0.0001);
    }
    vec3 colour = g_vRegisters[kColour].rgb * falloff;
#if AMBIENT
    outLight = vec4(colour, 0.0);
#elif DIFFUSE
    vec3 n = normalize(texture(g_tNormal, uv).xyz * 2.0 - 1.0);
    outLight = vec4(colour * max(dot(n, l), 0.0), 0.0);
#else
    vec4 packedNormal = texture(g_tNormal, uv);
    vec3 n = normalize(packedNormal.xyz * 2.0 - 1.0);
    vec3 toEye = normalize(g_vRegisters[0].xyz - position);
    float power = max(packedNormal.a * 256.0, 1.0);
    outLight = vec4(colour * pow(max(dot(n, normalize(l + toEye)), 0.0), power), 0.0);
#endif
#if NEGATIVE
    outLight = -outLight;
#endif
}
