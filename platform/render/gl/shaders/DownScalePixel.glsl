// Half size per step: one bilinear sample at the corner of four source texels averages them.
layout(location = 0) in vec2 vTexCoord;
layout(binding = 0) uniform sampler2D g_tSource;
layout(location = 0) out vec4 outColour;
void main()
{
    outColour = texture(g_tSource, vTexCoord);
}
