// Text: the colour of the vertices, its alpha scaled by the glyph texture's alpha.
layout(location = 0) in vec2 vTexCoord;
layout(location = 1) in vec4 vColour;
layout(binding = 0) uniform sampler2D g_tGlyphs;
layout(location = 0) out vec4 outColour;
void main()
{
    outColour = vec4(vColour.rgb, vColour.a * texture(g_tGlyphs, vTexCoord).a);
}
