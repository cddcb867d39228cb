// The level editor's map view (its map picture): the vertex through the four rows of vertex registers 0-3,
// the "SHADOWMAP MATRIX" the editor sets on the item (its top-down view-projection), in the vertex colour;
// no texture. Drawn with the sprite layout (position, texture coordinates, colour; the coordinates unused).
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inTexCoord;
layout(location = 2) in vec4 inColour;
layout(std140, binding = 0) uniform VsParams
{
    vec4 g_vMapMatrix[4];
};
layout(location = 0) out vec4 vColour;
void main()
{
    vec4 p = vec4(inPosition, 1.0);
    gl_Position = vec4(dot(g_vMapMatrix[0], p), dot(g_vMapMatrix[1], p), dot(g_vMapMatrix[2], p),
                       dot(g_vMapMatrix[3], p));
    vColour = inColour;
}
