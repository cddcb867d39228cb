// The full-screen passes besides the lit composition's, one source for all (the screen-quad vertex stage
// hands them the texture coordinates; slot 0 the pass's source unless said otherwise). One of:
//   COPY_REDUCE     the average of the four texels about the pixel; register 0 the screen texel register
//   BLOOM_SELECT    what rises above the bright threshold (0.75), for the bloom; GRADIENT fades it towards
//                   the top of the screen, where the fog lies
//   BLOOM15         one pass of the separable 15-tap bloom (HORIZONTAL or not): registers 0-2 hold six
//                   (offset, weight) pairs, offsets in texture coordinates, taken on both sides of the centre
//   FINAL_BLOOM     the blurred bloom, brought back to the destination's size
//   CONTRAST_DEFORM the scene (slot 0) moved by the deformation layer (slot 1: red and green about 0.498
//                   the offset, blue the blur's share) over the blurred scene (slot 2); register 0
//                   (1 / width, 1 / height, offset scale, unused)
//   BLUR_Z          depth of field: the alpha is how far the surface (depth in slot 0) lies from the focus;
//                   registers 0 the screen texel, 1-4 the inverse view-projection rows, 5 the camera and
//                   the focus point's distance, 6 (focus range, blur factor)
//   VIDEO_ALPHA     the video's picture with its own alpha
//   FOG_UPDATE      the volume fog map carried on
//   SELECTION_DRAW  the outline of the selection mask (slot 0): its colour where the mask ends
layout(location = 0) in vec2 vTexCoord;
layout(binding = 0) uniform sampler2D g_tSource;
#if CONTRAST_DEFORM
layout(binding = 1) uniform sampler2D g_tDeform;
layout(binding = 2) uniform sampler2D g_tBlurred;
#endif
#if REGISTERS > 0
layout(std140, binding = 14) uniform PsParams
{
    vec4 g_vRegisters[REGISTERS];
};
#endif
layout(location = 0) out vec4 outColour;

vec2 Texel()
{
    return 1.0 / vec2(textureSize(g_tSource, 0));
}

void main()
{
#if COPY_REDUCE
    vec2 t = Texel() * 0.5;
    outColour = (texture(g_tSource, vTexCoord + vec2(-t.x, -t.y)) + texture(g_tSource, vTexCoord + vec2(t.x, -t.y)) +
                 texture(g_tSource, vTexCoord + vec2(-t.x, t.y)) + texture(g_tSource, vTexCoord + vec2(t.x, t.y))) * 0.25;
#elif BLOOM_SELECT
    vec4 c = texture(g_tSource, vTexCoord);
    vec3 bright = max(c.rgb - vec3(0.75), vec3(0.0)) * 4.0;
#if GRADIENT
    bright *= clamp(vTexCoord.y * 1.5, 0.0, 1.0);
#endif
    outColour = vec4(bright, 1.0);
#elif BLOOM15
#if HORIZONTAL
    vec2 axis = vec2(1.0, 0.0);
#else
    vec2 axis = vec2(0.0, 1.0);
#endif
    // The six weights sum to 1; taken on both sides, the sum is brought back to 1 so that the bloom keeps
    // the glow's brightness.
    vec4 sum = texture(g_tSource, vTexCoord) * g_vRegisters[0].y;
    float total = g_vRegisters[0].y;
    for (int k = 1; k < 6; ++k)
    {
        vec2 tap = k % 2 == 0 ? g_vRegisters[k / 2].xy : g_vRegisters[k / 2].zw;
        sum += (texture(g_tSource, vTexCoord + axis * tap.x) + texture(g_tSource, vTexCoord - axis * tap.x)) * tap.y;
        total += 2.0 * tap.y;
    }
    outColour = total > 0.0 ? sum / total : sum;
#elif FINAL_BLOOM
    outColour = vec4(texture(g_tSource, vTexCoord).rgb, 1.0);
#elif CONTRAST_DEFORM
    vec4 deform = texture(g_tDeform, vTexCoord);
    vec2 offset = (deform.rg - vec2(0.49803922)) * g_vRegisters[0].z * g_vRegisters[0].xy;
    vec4 scene = texture(g_tSource, vTexCoord + offset);
    outColour = mix(scene, texture(g_tBlurred, vTexCoord + offset), clamp(deform.b, 0.0, 1.0));
#elif BLUR_Z
    float depth = texture(g_tSource, vTexCoord).r;
    vec4 ndc = vec4(vTexCoord.x * 2.0 - 1.0, 1.0 - vTexCoord.y * 2.0, depth, 1.0);
    vec4 h = vec4(dot(g_vRegisters[1], ndc), dot(g_vRegisters[2], ndc), dot(g_vRegisters[3], ndc),
                  dot(g_vRegisters[4], ndc));
    float distance = abs(h.w) > 1e-6 ? length(h.xyz / h.w - g_vRegisters[5].xyz) : 0.0;
    float range = max(g_vRegisters[6].x, 0.001);
    outColour = vec4(0.0, 0.0, 0.0, clamp(abs(distance - g_vRegisters[5].w) / range, 0.0, 1.0) * g_vRegisters[6].y);
#elif VIDEO_ALPHA
    outColour = texture(g_tSource, vTexCoord);
#elif FOG_UPDATE
    outColour = texture(g_tSource, vTexCoord);
#elif SELECTION_DRAW
    vec2 t = Texel();
    float centre = texture(g_tSource, vTexCoord).a;
    float around = max(max(texture(g_tSource, vTexCoord + vec2(t.x, 0.0)).a, texture(g_tSource, vTexCoord - vec2(t.x, 0.0)).a),
                       max(texture(g_tSource, vTexCoord + vec2(0.0, t.y)).a, texture(g_tSource, vTexCoord - vec2(0.0, t.y)).a));
#if REGISTERS > 0
    vec3 colour = g_vRegisters[0].rgb;
#else
    vec3 colour = vec3(1.0, 0.8, 0.2);
#endif
    outColour = vec4(colour, around > 0.0 && centre <= 0.0 ? 1.0 : 0.0);
#else
    outColour = texture(g_tSource, vTexCoord);
#endif
}
