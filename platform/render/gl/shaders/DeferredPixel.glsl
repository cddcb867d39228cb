// Albedo x diffuse light + specular light + albedo x glow, then luminosity, contrast and saturation
// (register 0: luminosity x 0.01, contrast x 0.01, saturation, low-health amount 0-0.5), then the low-health
// tint: the screen's edges drawn toward dark red by the amount. Alpha: the bloom amount (the glow).
layout(location = 0) in vec2 vTexCoord;
layout(binding = 0) uniform sampler2D g_tAlbedo;
layout(binding = 1) uniform sampler2D g_tDiffuseLight;
layout(binding = 2) uniform sampler2D g_tSpecularLight;
layout(binding = 3) uniform sampler2D g_tSurface;
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vGrade;
};
layout(location = 0) out vec4 outColour;
void main()
{
    vec3 albedo = texture(g_tAlbedo, vTexCoord).rgb;
    float glow = texture(g_tSurface, vTexCoord).a;
    vec3 c = albedo * texture(g_tDiffuseLight, vTexCoord).rgb + texture(g_tSpecularLight, vTexCoord).rgb + albedo * glow;
    c *= g_vGrade.x;
    c = (c - 0.5) * (1.0 + g_vGrade.y) + 0.5;
    float grey = dot(c, vec3(0.299, 0.587, 0.114));
    c = mix(vec3(grey), c, g_vGrade.z);
    float edge = clamp(length(vTexCoord - 0.5) * 1.6, 0.0, 1.0);
    c = mix(c, vec3(0.55, 0.0, 0.0), clamp(g_vGrade.w * 2.0 * edge * edge, 0.0, 1.0));
    outColour = vec4(clamp(c, 0.0, 1.0), glow);
}
