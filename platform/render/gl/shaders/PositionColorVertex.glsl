// "PositionColor" vertex: world positions through the view-projection rows of register 0-3 (clip-space
// already when the last row is zero: no matrix bound); the colour word, read by the R8G8B8A8 stream as
// blue, green, red and alpha, passes on as red, green, blue and alpha.
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec4 inColour;
layout(std140, binding = 0) uniform VsParams
{
    vec4 g_vViewProjection[4];
};
layout(location = 0) out vec4 vColour;
void main()
{
    vec4 p = vec4(inPosition, 1.0);
    if (g_vViewProjection[3] != vec4(0.0))
        gl_Position = vec4(dot(g_vViewProjection[0], p), dot(g_vViewProjection[1], p), dot(g_vViewProjection[2], p),
                           dot(g_vViewProjection[3], p));
    else
        gl_Position = p;
    vColour = inColour.bgra;
}
