// Distance fog over the scene target (blended by alpha): slot 0 the scene's depth. Registers 0-3 the inverse
// view-projection rows, 4 the camera position and (fog end - fog start), 5 the fog colour (its alpha the
// densest the fog gets), 6.x the fog start. The fog thickens linearly from its start to its end (where
// nothing was drawn, at the far plane's distance).
layout(location = 0) in vec2 vTexCoord;
layout(binding = 0) uniform sampler2D g_tDepth;
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vInverseViewProjection[4];
    vec4 g_vCamera;
    vec4 g_vColour;
    vec4 g_vStart;
};
layout(location = 0) out vec4 outColour;
void main()
{
    float depth = texture(g_tDepth, vTexCoord).r;
    vec4 ndc = vec4(vTexCoord.x * 2.0 - 1.0, 1.0 - vTexCoord.y * 2.0, depth, 1.0);
    vec4 h = vec4(dot(g_vInverseViewProjection[0], ndc), dot(g_vInverseViewProjection[1], ndc),
                  dot(g_vInverseViewProjection[2], ndc), dot(g_vInverseViewProjection[3], ndc));
    float amount = 1.0;
    if (abs(h.w) > 1e-8)
        amount = clamp((length(h.xyz / h.w - g_vCamera.xyz) - g_vStart.x) / max(g_vCamera.w, 0.0001), 0.0, 1.0);
    outColour = vec4(g_vColour.rgb, g_vColour.a * amount);
}
