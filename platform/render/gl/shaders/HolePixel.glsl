// The see-through hole around the players: a fill drawn between the camera and a player leaves a dithered
// hole where it would hide the player. The program defines HOLES (1: player sphere 0 only, 4: all four) and
// HOLE_REG (the first of its ten hole registers: three rows of the hole frame, which maps the world onto axes
// around the first player with z pointing back at the camera, three rows of the camera's orientation, then
// the four spheres: centre and radius, a radius under 1 being no player) before it, and hands in the pixel's
// world position.
const float kHoleCut = 0.2;    // the cut's radius, a fraction of the sphere's
const float kHoleEdge = 0.7;   // where across the cut the dithered edge begins
float HoleDither(vec2 fragment)
{
    const float kOrder[16] = float[16](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0, 3.0, 11.0, 1.0, 9.0, 15.0, 7.0, 13.0, 5.0);
    ivec2 c = ivec2(mod(fragment, 4.0));
    return (kOrder[c.x + 4 * c.y] + 0.5) / 16.0;
}
vec3 HoleFrame(vec3 p)
{
    vec4 q = vec4(p, 1.0);
    return vec3(dot(g_vRegisters[HOLE_REG], q), dot(g_vRegisters[HOLE_REG + 1], q), dot(g_vRegisters[HOLE_REG + 2], q));
}
// Drops the pixel when it lies in front of a player (toward the camera) within the cut around it.
void HoleCut(vec3 world, vec2 fragment)
{
    vec3 w = HoleFrame(world);
    float keep = 1.0;
    for (int k = 0; k < HOLES; ++k)
    {
        vec4 sphere = g_vRegisters[HOLE_REG + 6 + k];
        if (sphere.w < 1.0)
            continue;
        float cut = sphere.w * kHoleCut;
        vec3 s = HoleFrame(sphere.xyz);
        if (w.z - s.z <= cut)
            continue; // beside or behind the player: the player's own body stays
        keep = min(keep, smoothstep(kHoleEdge, 1.0, length(w.xy - s.xy) / cut));
    }
    if (keep < HoleDither(fragment))
        discard;
}
