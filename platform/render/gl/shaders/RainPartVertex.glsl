// Rain drops: quads of the drop block (positions relative to the block, texture coordinates), stretched along
// their fall. Registers 0-3 the view-projection rows, 4 the block's translation (x, y, z; one block is drawn
// once per cell around the camera), 5-8 two lamps (5 and 7: position and range; 6 and 8: direction and
// volume parameter), 9 (cosine of lamp 1's half cone, of lamp 2's, 1, 1). An unlit lamp comes with a range
// of 0.001 and a cosine of 1, which lights nothing. LIGHTED lights each drop inside a lamp's cone and range.
layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec2 inTexCoord;
layout(std140, binding = 0) uniform VsParams
{
    vec4 g_vBlock[10];
};
layout(location = 0) out vec2 vTexCoord;
layout(location = 1) out vec4 vColour;
vec3 Lamp(vec3 p, vec4 lamp, vec4 direction, float cosHalfCone)
{
    float reach = max(lamp.w, 0.001);
    vec3 toDrop = p - lamp.xyz;
    float dist = length(toDrop);
    float f = clamp(1.0 - dist / reach, 0.0, 1.0);
    float axisLength = length(direction.xyz);
    vec3 axis = axisLength > 0.0 ? direction.xyz / axisLength : vec3(1.0, 0.0, 0.0);
    float c = dist > 0.0 ? dot(toDrop / dist, axis) : 1.0;
    // Full light a quarter of the way in from the cone's edge, none outside it.
    float cone = clamp((c - cosHalfCone) * 4.0 / max(1.0 - cosHalfCone, 0.001), 0.0, 1.0);
    return vec3(f * f * cone);
}
void main()
{
    vec4 p = vec4(inPosition.xyz + g_vBlock[4].xyz, 1.0);
    gl_Position = vec4(dot(g_vBlock[0], p), dot(g_vBlock[1], p), dot(g_vBlock[2], p),
                       dot(g_vBlock[3], p));
    vTexCoord = inTexCoord;
    vec3 light = vec3(0.35);
#if LIGHTED
    light += Lamp(p.xyz, g_vBlock[5], g_vBlock[6], g_vBlock[9].x);
    light += Lamp(p.xyz, g_vBlock[7], g_vBlock[8], g_vBlock[9].y);
#endif
    vColour = vec4(light, 1.0);
}
