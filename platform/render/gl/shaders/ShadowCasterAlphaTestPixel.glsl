// Depth of what the diffuse texture's alpha covers: register 0.x the alpha mask.
layout(location = 0) in vec2 vTexCoord;
layout(binding = 0) uniform sampler2D g_tDiffuse;
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vAlphaMask;
};
void main()
{
    if (texture(g_tDiffuse, vTexCoord).a < g_vAlphaMask.x)
        discard;
}
