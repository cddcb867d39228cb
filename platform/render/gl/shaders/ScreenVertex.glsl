// A full-screen quad: clip-space positions in, texture coordinates (v down) out.
layout(location = 0) in vec4 inPosition;
layout(location = 0) out vec2 vTexCoord;
void main()
{
    gl_Position = vec4(inPosition.xy, 0.0, 1.0);
    vTexCoord = vec2(inPosition.x * 0.5 + 0.5, 0.5 - inPosition.y * 0.5);
}
