// What the volume lights share: the world position and normal of the G-buffer's pixel under the fragment
// (the depth target's size gives the screen), false where nothing was drawn.
layout(binding = 0) uniform sampler2D g_tDepth;
layout(binding = 1) uniform sampler2D g_tNormal;
layout(binding = 2) uniform sampler2D g_tSurface;
bool Surface(vec4 inverseViewProjection[4], out vec3 position, out vec3 normal, out vec4 packedNormal,
             out float specular)
{
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(g_tDepth, 0));
    float depth = texture(g_tDepth, uv).r;
    packedNormal = texture(g_tNormal, uv);
    normal = normalize(packedNormal.xyz * 2.0 - 1.0);
    specular = texture(g_tSurface, uv).r;
    vec4 ndc = vec4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, depth, 1.0);
    vec4 h = vec4(dot(inverseViewProjection[0], ndc), dot(inverseViewProjection[1], ndc),
                  dot(inverseViewProjection[2], ndc), dot(inverseViewProjection[3], ndc));
    position = h.xyz / h.w;
    return depth < 1.0;
}
