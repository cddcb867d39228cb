// The composition with its blurred bloom added (register 0.x: the bloom's strength): the scene's final
// colour, opaque.
layout(location = 0) in vec2 vTexCoord;
layout(binding = 0) uniform sampler2D g_tScene;
layout(binding = 1) uniform sampler2D g_tBloom;
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vBloom;
};
layout(location = 0) out vec4 outColour;
void main()
{
    vec4 c = texture(g_tScene, vTexCoord);
    outColour = vec4(clamp(c.rgb + texture(g_tBloom, vTexCoord).rgb * g_vBloom.x, 0.0, 1.0), 1.0);
}
