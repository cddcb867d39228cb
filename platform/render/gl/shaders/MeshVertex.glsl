// The vertex stage of the mesh effects that the lit fill does not draw (the default effect, layered, decal,
// leaf, scrolling, dithering, highlight, water, selection and depth-only materials), one source for all:
// the defines before it give the inputs' locations (LOC_*, -1 for an input the program does not read) and
// where the effect's block keeps each value (REG_*, -1 for none), so that each program reads its effect's
// own layout. REGISTERS is the block's size.
//   REG_VP        first of the four view-projection rows (LEAF_VIEW: the view rows there, the projection
//                 rows at REG_PROJECTION)
//   REG_TINT      the item's tint colour; REG_PAIR / REG_PAIR2 the first and second scale and offset pairs
//                 (positions, texture coordinates)
//   REG_SCROLL    scrolling (SCROLL_TIME_FIRST: engine time, u speed, v speed; else u speed, v speed, time)
//   REG_BONES     the bone rows (three per palette entry); SKINNED blends up to four of them by the vertex's
//                 weights, else the first entry places the vertex
//   REG_LEVELS    one dither level per palette entry (four a register), handed on in vWorld.w
//   REG_WIND      leaves: (time × 60, amplitude, speed, stiffness); the second vertex colour's red says how
//                 much a vertex sways (MOVES)
// The stage hands every pixel stage the same varyings: normal, texture coordinates, tint, tangent,
// binormal, world position (w the dither level), vertex colour and clip position.
layout(location = LOC_POSITION) in vec4 inPosition;
#if LOC_NORMAL >= 0
layout(location = LOC_NORMAL) in vec3 inNormal;
#endif
#if LOC_TANGENT >= 0
layout(location = LOC_TANGENT) in vec3 inTangent;
layout(location = LOC_BINORMAL) in vec3 inBinormal;
#endif
#if SKINNED
layout(location = LOC_WEIGHTS) in vec4 inWeights;
layout(location = LOC_INDICES) in vec4 inIndices;
#endif
#if LOC_TEXCOORD >= 0
layout(location = LOC_TEXCOORD) in vec2 inTexCoord;
#endif
#if LOC_COLOUR >= 0
layout(location = LOC_COLOUR) in vec4 inColour;
#endif
#if MOVES
layout(location = LOC_COLOUR1) in vec4 inColour1;
#endif
layout(std140, binding = 0) uniform VsParams
{
    vec4 g_vBlock[REGISTERS];
};
layout(location = 0) out vec3 vNormal;
layout(location = 1) out vec2 vTexCoord;
layout(location = 2) out vec4 vTint;
layout(location = 3) out vec3 vTangent;
layout(location = 4) out vec3 vBinormal;
layout(location = 5) out vec4 vWorld;
layout(location = 6) out vec4 vColour;
layout(location = 7) out vec4 vClip;

vec4 Row4(int first, vec4 p)
{
    return vec4(dot(g_vBlock[first], p), dot(g_vBlock[first + 1], p), dot(g_vBlock[first + 2], p),
                dot(g_vBlock[first + 3], p));
}

void main()
{
    vec4 local = inPosition;
    local.w = 1.0;
#if REG_PAIR >= 0
    local.xyz = local.xyz * g_vBlock[REG_PAIR].xyz + g_vBlock[REG_PAIR + 1].xyz;
#endif
    vec4 r0 = vec4(1.0, 0.0, 0.0, 0.0), r1 = vec4(0.0, 1.0, 0.0, 0.0), r2 = vec4(0.0, 0.0, 1.0, 0.0);
    float level = 0.0;
#if REG_BONES >= 0
    const int kBones = (REGISTERS - REG_BONES) / 3;
#if SKINNED
    float total = inWeights.x + inWeights.y + inWeights.z + inWeights.w;
    vec4 weights = total > 0.0 ? inWeights / total : vec4(1.0, 0.0, 0.0, 0.0);
    r0 = vec4(0.0);
    r1 = vec4(0.0);
    r2 = vec4(0.0);
    for (int i = 0; i < 4; ++i)
    {
        int entry = clamp(int(inIndices[i]), 0, kBones - 1);
        int bone = REG_BONES + entry * 3;
        r0 += g_vBlock[bone] * weights[i];
        r1 += g_vBlock[bone + 1] * weights[i];
        r2 += g_vBlock[bone + 2] * weights[i];
#if REG_LEVELS >= 0
        level += g_vBlock[REG_LEVELS + entry / 4][entry % 4] * weights[i];
#endif
    }
#else
    r0 = g_vBlock[REG_BONES];
    r1 = g_vBlock[REG_BONES + 1];
    r2 = g_vBlock[REG_BONES + 2];
#if REG_LEVELS >= 0
    level = g_vBlock[REG_LEVELS].x;
#endif
#endif
#endif
    vec4 world = vec4(dot(r0, local), dot(r1, local), dot(r2, local), 1.0);
#if REG_WIND >= 0
    {
        // Leaves sway about their rest place, each by its own phase, as far as the second colour lets them.
        vec4 wind = g_vBlock[REG_WIND];
#if MOVES
        float weight = inColour1.r;
#else
        float weight = 0.0;
#endif
        float phase = wind.x * wind.z * 0.01 + dot(world.xyz, vec3(0.013, 0.007, 0.011));
        world.xyz += vec3(sin(phase), 0.0, cos(phase * 0.7)) * wind.y * weight * (1.0 - wind.w * 0.5);
    }
#endif
#if LEAF_VIEW
    gl_Position = Row4(REG_PROJECTION, Row4(REG_VP, world));
#else
    gl_Position = Row4(REG_VP, world);
#endif
    vClip = gl_Position;
    vWorld = vec4(world.xyz, level);
#if LOC_NORMAL >= 0
    vNormal = vec3(dot(r0.xyz, inNormal), dot(r1.xyz, inNormal), dot(r2.xyz, inNormal));
#else
    vNormal = vec3(0.0, 1.0, 0.0);
#endif
#if LOC_TANGENT >= 0
    vTangent = vec3(dot(r0.xyz, inTangent), dot(r1.xyz, inTangent), dot(r2.xyz, inTangent));
    vBinormal = vec3(dot(r0.xyz, inBinormal), dot(r1.xyz, inBinormal), dot(r2.xyz, inBinormal));
#else
    vTangent = vec3(0.0);
    vBinormal = vec3(0.0);
#endif
#if LOC_TEXCOORD >= 0
    vTexCoord = inTexCoord;
#if REG_PAIR2 >= 0
    vTexCoord = vTexCoord * g_vBlock[REG_PAIR2].xy + g_vBlock[REG_PAIR2 + 1].xy;
#endif
#else
    vTexCoord = vec2(0.0);
#endif
#if REG_SCROLL >= 0
#if SCROLL_TIME_FIRST
    vTexCoord += g_vBlock[REG_SCROLL].yz * g_vBlock[REG_SCROLL].x;
#else
    vTexCoord += g_vBlock[REG_SCROLL].xy * g_vBlock[REG_SCROLL].z;
#endif
#endif
#if REG_TINT >= 0
    vTint = g_vBlock[REG_TINT];
#else
    vTint = vec4(1.0);
#endif
#if LOC_COLOUR >= 0
    vColour = inColour.bgra;
#else
    vColour = vec4(1.0);
#endif
}
