layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vColour;
};
layout(location = 0) out vec4 outColour;
void main()
{
    outColour = g_vColour;
}
