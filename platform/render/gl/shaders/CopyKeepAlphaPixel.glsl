// The part of the composition that blooms: colour weighted by its alpha.
layout(location = 0) in vec2 vTexCoord;
layout(binding = 0) uniform sampler2D g_tSource;
layout(location = 0) out vec4 outColour;
void main()
{
    vec4 c = texture(g_tSource, vTexCoord);
    outColour = vec4(c.rgb * c.a, c.a);
}
