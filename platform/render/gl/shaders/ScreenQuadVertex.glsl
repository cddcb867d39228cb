// Clip-space positions in, texture coordinates from them.
layout(location = 0) in vec4 inPosition;
layout(location = 0) out vec2 vTexCoord;
void main()
{
    gl_Position = inPosition;
    float w = inPosition.w != 0.0 ? inPosition.w : 1.0;
    vTexCoord = vec2(inPosition.x / w * 0.5 + 0.5, 0.5 - inPosition.y / w * 0.5);
}
