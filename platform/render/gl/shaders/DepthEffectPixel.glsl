// The effects that read the scene's depth under them (slot 1 unless said otherwise), through the inverse
// view-projection rows of registers 0-3:
//   DECAL      a decal projected on what lies in its box: registers 6-8 carry the world into the box's
//              (u, v, w) rows, 4 the decal's centre and its squared reach; slot 0 the picture. Nothing is
//              drawn outside the box or beyond the reach.
//   EXPLODE    the radius of an explosion on the ground: register 4 (centre, radius), 5 the colour;
//              slot 0 the depth. The ring is strongest at its edge.
//   VOLUME_FOG the fog between the volume's surface and the scene behind it, greying with that
//              thickness: registers 4 the screen register (x the fade distance), 5 the fog map's centre
//              and half extent, 6 (alpha exponent, 0, height / 19, 1 / coordinate size), 7 and 8 the colours
//              below and above, 10 the camera and (fog end − fog start), 11 the fog colour; slot 2 the
//              finished fog map.
layout(location = 5) in vec4 vWorld;
layout(location = 7) in vec4 vClip;
#if DECAL
layout(binding = 0) uniform sampler2D g_tPicture;
layout(binding = 1) uniform sampler2D g_tDepth;
#elif EXPLODE
layout(binding = 0) uniform sampler2D g_tDepth;
#else
layout(binding = 1) uniform sampler2D g_tDepth;
layout(binding = 2) uniform sampler2D g_tFogMap;
#endif
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vRegisters[REGISTERS];
};
layout(location = 0) out vec4 outColour;

vec3 WorldAt(vec2 ndc, float depth)
{
    vec4 p = vec4(ndc, depth, 1.0);
    vec4 h = vec4(dot(g_vRegisters[0], p), dot(g_vRegisters[1], p), dot(g_vRegisters[2], p), dot(g_vRegisters[3], p));
    return h.xyz / (abs(h.w) > 1e-8 ? h.w : 1.0);
}

void main()
{
    vec2 ndc = vClip.xy / vClip.w;
    vec2 uv = vec2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
    float depth = texture(g_tDepth, uv).r;
    vec3 surface = WorldAt(ndc, depth);
#if DECAL
    vec4 p = vec4(surface, 1.0);
    vec3 box = vec3(dot(g_vRegisters[6], p), dot(g_vRegisters[7], p), dot(g_vRegisters[8], p));
    if (any(lessThan(box, vec3(0.0))) || any(greaterThan(box, vec3(1.0))))
        discard;
    vec3 d = surface - g_vRegisters[4].xyz;
    if (g_vRegisters[4].w > 0.0 && dot(d, d) > g_vRegisters[4].w)
        discard;
    outColour = texture(g_tPicture, box.xy);
#elif EXPLODE
    float radius = max(g_vRegisters[4].w, 0.001);
    float r = distance(surface, g_vRegisters[4].xyz) / radius;
    if (depth >= 1.0 || r > 1.0)
        discard;
    outColour = vec4(g_vRegisters[5].rgb, g_vRegisters[5].a * (0.25 + 0.75 * r * r));
#else
    vec3 entry = WorldAt(ndc, gl_FragCoord.z);
    float thickness = depth >= 1.0 ? g_vRegisters[10].w : max(dot(surface - entry, normalize(surface - g_vRegisters[10].xyz)), 0.0);
    float fade = max(g_vRegisters[4].x, 1.0);
    float amount = 1.0 - exp(-thickness / fade * max(g_vRegisters[6].x, 0.1));
    vec3 at = (entry - g_vRegisters[5].xyz) / max(g_vRegisters[5].w, 1.0);
    float map = texture(g_tFogMap, at.xz * 0.5 + 0.5).r;
    float height = clamp(at.y * 0.5 + 0.5, 0.0, 1.0);
    vec3 colour = mix(g_vRegisters[7].rgb, g_vRegisters[8].rgb, height);
    if (all(equal(colour, vec3(0.0))))
        colour = g_vRegisters[11].rgb;
    outColour = vec4(colour, clamp(amount * (0.5 + 0.5 * map), 0.0, 1.0));
#endif
}
