// Positions are 0..1 screen fractions (y down); texture coordinates and colour pass on.
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inTexCoord;
layout(location = 2) in vec4 inColour;
layout(location = 0) out vec2 vTexCoord;
layout(location = 1) out vec4 vColour;
void main()
{
    gl_Position = vec4(inPosition.x * 2.0 - 1.0, 1.0 - inPosition.y * 2.0, inPosition.z, 1.0);
    vTexCoord = inTexCoord;
    vColour = inColour;
}
