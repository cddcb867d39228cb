// Screen sprites clipped to a menu clip zone. Vertex: positions are 0..1 screen fractions (y down), as the
// 2D program's; the in-game map's (MAP_OFFSET) are moved by vertex register 0, the fog overlay's offset (x, y,
// z; w is 1), so that panning the map moves its overlay without rebuilding it. Pixel registers: 0 the zone's
// corners (left, top, right, bottom; screen fractions), 1 its margins (x, y): the sprite fades out over the
// margins at the zone's edges. The in-game map's register 1.z is the player's map transparency option
// (0 opaque .. 1 invisible; out-of-range values are clamped, an absent value reads 0): its alpha is scaled by
// 1 - transparency.
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inTexCoord;
layout(location = 2) in vec4 inColour;
#ifdef MAP_OFFSET
layout(std140, binding = 0) uniform VsParams
{
    vec4 g_vOffset;
};
#endif
layout(location = 0) out vec2 vTexCoord;
layout(location = 1) out vec4 vColour;
layout(location = 2) out vec4 vClip;
void main()
{
#ifdef MAP_OFFSET
    vec3 p = inPosition + g_vOffset.xyz;
#else
    vec3 p = inPosition;
#endif
    gl_Position = vec4(p.x * 2.0 - 1.0, 1.0 - p.y * 2.0, p.z, 1.0);
    vTexCoord = inTexCoord;
    vColour = inColour;
    vClip = gl_Position;
}
