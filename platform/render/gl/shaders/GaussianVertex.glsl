// Sixteen bilinear taps: offsets in vertex registers 1-8 (two a register), weights in pixel registers 0-3.
layout(location = 0) in vec4 inPosition;
layout(std140, binding = 0) uniform VsParams
{
    vec4 g_vSourceTexel;
    vec4 g_vTapOffsets[8];
};
layout(location = 0) out vec2 vTexCoord;
layout(location = 1) flat out vec4 vOffsets[8];
void main()
{
    gl_Position = vec4(inPosition.xy, 0.0, 1.0);
    vTexCoord = vec2(inPosition.x * 0.5 + 0.5, 0.5 - inPosition.y * 0.5);
    for (int i = 0; i < 8; ++i)
        vOffsets[i] = g_vTapOffsets[i];
}
