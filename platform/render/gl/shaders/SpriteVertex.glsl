// Textured, coloured primitives placed in the world (debug quads, particles, faded sprites): positions
// through the view-projection rows of registers 0-3; the colour word, read by the R8G8B8A8 stream as blue,
// green, red and alpha, passes on as red, green, blue and alpha.
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec4 inColour;
layout(location = 2) in vec2 inTexCoord;
layout(std140, binding = 0) uniform VsParams
{
    vec4 g_vViewProjection[4];
};
layout(location = 0) out vec2 vTexCoord;
layout(location = 1) out vec4 vColour;
layout(location = 2) out vec4 vClip;
void main()
{
    vec4 p = vec4(inPosition, 1.0);
    gl_Position = vec4(dot(g_vViewProjection[0], p), dot(g_vViewProjection[1], p), dot(g_vViewProjection[2], p),
                       dot(g_vViewProjection[3], p));
    vClip = gl_Position;
    vTexCoord = inTexCoord;
    vColour = inColour.bgra;
}
