layout(location = 0) in vec2 vTexCoord;
layout(location = 1) flat in vec4 vOffsets[8];
layout(binding = 0) uniform sampler2D g_tSource;
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vWeights[4];
};
layout(location = 0) out vec4 outColour;
void main()
{
    vec4 sum = vec4(0.0);
    for (int k = 0; k < 16; ++k)
    {
        vec4 pair = vOffsets[k / 2];
        vec2 offset = (k % 2) == 0 ? pair.xy : pair.zw;
        sum += texture(g_tSource, vTexCoord + offset) * g_vWeights[k / 4][k % 4];
    }
    outColour = sum;
}
