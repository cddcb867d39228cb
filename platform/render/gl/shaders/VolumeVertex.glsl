// A light volume (sphere or cone): registers 0-3 the view-projection times the volume's world matrix.
layout(location = 0) in vec4 inPosition;
layout(std140, binding = 0) uniform VsParams
{
    vec4 g_mWorldViewProj[4];
};
void main()
{
    vec4 p = vec4(inPosition.xyz, 1.0);
    gl_Position = vec4(dot(g_mWorldViewProj[0], p), dot(g_mWorldViewProj[1], p), dot(g_mWorldViewProj[2], p),
                       dot(g_mWorldViewProj[3], p));
}
