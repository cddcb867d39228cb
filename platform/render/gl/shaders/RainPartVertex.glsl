// Rain drops: quads of the drop block (positions relative to the block, texture coordinates), stretched along
// their fall. Registers 0-3 the view-projection rows, 4 the block's translation (x, y, z; one block is drawn
// once per cell around the camera), 5-8 two lamps (position and range, colour), 9 (lamp 1 lit, lamp 2 lit,
// 1, 1). LIGHTED lights each drop by the lamps near it.
layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec2 inTexCoord;
layout(std140, binding = 0) uniform VsParams
{
    vec4 g_vBlock[10];
};
layout(location = 0) out vec2 vTexCoord;
layout(location = 1) out vec4 vColour;
vec3 Lamp(vec3 p, vec4 lamp, vec4 colour, float on)
{
    float reach = max(lamp.w, 0.001);
    float f = clamp(1.0 - distance(p, lamp.xyz) / reach, 0.0, 1.0);
    return colour.rgb * f * f * on;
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
