// "FlatShader" vertex: positions through the world-view-projection of constant buffer 0 (rows); without
// one (no buffer, or a matrix whose last row is zero, which projects nothing) they are clip-space already.
layout(location = 0) in vec4 inPosition;
layout(std140, binding = 0) uniform VsParams
{
    vec4 g_mWorldViewProj[4];
};
layout(location = 0) out vec2 vTexCoord;
void main()
{
    vec4 p = vec4(inPosition.xyz, 1.0);
    if (g_mWorldViewProj[3] != vec4(0.0))
        gl_Position = vec4(dot(g_mWorldViewProj[0], p), dot(g_mWorldViewProj[1], p), dot(g_mWorldViewProj[2], p),
                           dot(g_mWorldViewProj[3], p));
    else
        gl_Position = inPosition;
    float w = gl_Position.w != 0.0 ? gl_Position.w : 1.0;
    vTexCoord = vec2(gl_Position.x / w * 0.5 + 0.5, 0.5 - gl_Position.y / w * 0.5);
}
