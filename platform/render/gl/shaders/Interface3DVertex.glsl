// Interface quads placed in the 3D view: registers 0-3 the view-projection rows.
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inTexCoord;
layout(location = 2) in vec4 inColour;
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
    vTexCoord = inTexCoord;
    vColour = inColour;
    vClip = gl_Position;
}
