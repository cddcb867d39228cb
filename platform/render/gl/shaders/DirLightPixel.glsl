// The three main lights over the whole screen. Registers: 0 camera position, 1 ambient colour 1 minus
// ambient colour 2, 2/4/6 the directions towards main lights 0-2, 3/5/7 their weighted colours, 8-11 the
// inverse view-projection rows, 12 ambient colour 2 (the ambient of surfaces facing down; facing up they
// get ambient colour 1). Where nothing was drawn (depth 1) no light is added. The shadowed variant (SHADOW)
// scales main light 0 by the shadow mask in slot 3 (1 lit, 0 in shadow).
layout(location = 0) in vec2 vTexCoord;
layout(binding = 0) uniform sampler2D g_tDepth;
layout(binding = 1) uniform sampler2D g_tNormal;
layout(binding = 2) uniform sampler2D g_tSurface;
#if SHADOW
layout(binding = 3) uniform sampler2D g_tShadowMask;
#endif
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vCamera;
    vec4 g_vAmbientDelta;
    vec4 g_vLights[6];
    vec4 g_vInverseViewProjection[4];
    vec4 g_vAmbient;
    vec4 g_vTime;
};
layout(location = 0) out vec4 outDiffuse;
layout(location = 1) out vec4 outSpecular;
void main()
{
    float depth = texture(g_tDepth, vTexCoord).r;
    if (depth >= 1.0)
    {
        outDiffuse = vec4(0.0);
        outSpecular = vec4(0.0);
        return;
    }
    vec4 ndc = vec4(vTexCoord.x * 2.0 - 1.0, 1.0 - vTexCoord.y * 2.0, depth, 1.0);
    vec4 h = vec4(dot(g_vInverseViewProjection[0], ndc), dot(g_vInverseViewProjection[1], ndc),
                  dot(g_vInverseViewProjection[2], ndc), dot(g_vInverseViewProjection[3], ndc));
    vec3 position = h.xyz / h.w;
    vec4 packedNormal = texture(g_tNormal, vTexCoord);
    vec3 n = normalize(packedNormal.xyz * 2.0 - 1.0);
    vec3 toEye = normalize(g_vCamera.xyz - position);
    float power = max(packedNormal.a * 256.0, 1.0);
    float specularIntensity = texture(g_tSurface, vTexCoord).r;
    vec3 diffuse = g_vAmbient.rgb + g_vAmbientDelta.rgb * (n.y * 0.5 + 0.5);
    vec3 specular = vec3(0.0);
    for (int i = 0; i < 3; ++i)
    {
        vec3 l = g_vLights[2 * i].xyz;
        float len = length(l);
        if (len <= 0.0)
            continue;
        l /= len;
        vec3 colour = g_vLights[2 * i + 1].rgb;
#if SHADOW
        if (i == 0)
            colour *= texture(g_tShadowMask, vTexCoord).r;
#endif
        float nl = max(dot(n, l), 0.0);
        diffuse += colour * nl;
        if (nl > 0.0)
            specular += colour * pow(max(dot(n, normalize(l + toEye)), 0.0), power) * specularIntensity;
    }
    outDiffuse = vec4(diffuse, 1.0);
    outSpecular = vec4(specular, 1.0);
}
