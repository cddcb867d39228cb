// A rain drop: its texture's alpha in the drop's light, added to the scene.
layout(location = 0) in vec2 vTexCoord;
layout(location = 1) in vec4 vColour;
layout(binding = 0) uniform sampler2D g_tDrop;
layout(location = 0) out vec4 outColour;
void main()
{
    vec4 t = texture(g_tDrop, vTexCoord);
    outColour = vec4(vColour.rgb * t.rgb * t.a, t.a);
}
