// The bone rows of a skinned vertex, shared by the G-buffer fills and the shadow casters so that a mesh
// casts its shadow where it is drawn: the rows of up to four palette bones (indices into the palette, whose
// bones sit three registers each in g_vBones[BONE_REGISTERS]) blended by the vertex's weights, made to sum
// to 1. A vertex whose weights are all 0 follows the bone of its first index.
void SkinRows(vec4 inWeights, vec4 inIndices, out vec4 r0, out vec4 r1, out vec4 r2)
{
    float total = inWeights.x + inWeights.y + inWeights.z + inWeights.w;
    vec4 weights = total > 0.0 ? inWeights / total : vec4(1.0, 0.0, 0.0, 0.0);
    r0 = vec4(0.0);
    r1 = vec4(0.0);
    r2 = vec4(0.0);
    for (int i = 0; i < 4; ++i)
    {
        int bone = clamp(int(inIndices[i]), 0, BONE_REGISTERS / 3 - 1) * 3;
        r0 += g_vBones[bone] * weights[i];
        r1 += g_vBones[bone + 1] * weights[i];
        r2 += g_vBones[bone + 2] * weights[i];
    }
}
