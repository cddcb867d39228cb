layout(location = 0) in vec2 vTexCoord;
layout(location = 1) in vec4 vColour;
layout(binding = 0) uniform sampler2D g_tTexture;
layout(location = 0) out vec4 outColour;
void main()
{
    // Red, green and blue of the colour count twice (0x80 a channel leaves the texel as it is).
    vec4 t = texture(g_tTexture, vTexCoord);
    outColour = vec4(min(t.rgb * vColour.rgb * 2.0, vec3(1.0)), t.a * vColour.a);
}
