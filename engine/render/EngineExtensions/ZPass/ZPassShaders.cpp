// Depth-only pass: the surface's depth placed slightly behind the plain view-projection's.
#include "engine/render/effects/EffectFramework.h"
#include "engine/render/EngineExtensions/EffectShaderSlots_local.h"
#include "engine/render/device/ShaderRegistry.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/instance/RenderRecord.h"

namespace
{
CVertexShaderSlot s_vsZPass{EShaderFile::eZPassShaders, "ZPass"};
CPixelShaderSlot s_psZPass{EShaderFile::eZPassShaders, "ZPass"};
} // namespace

// Multiplies placement, bounds and view-projection here, so the shader needs just four registers.
// It sets no raster, depth or blend state, so those in force at the call apply.
int DrawZPass(SDrawCallbackContext* pContext)
{
    const RenderRecord* pItem = GetFirstCallItem(pContext);
    if (!pItem)
        return -1;
    if (!BindShaderPair(s_vsZPass, s_psZPass))
        return 0;
    const int32_t nSub = pContext->m_nIndex;

    // Model: the first palette bone (3 x 4, completed with 0 0 0 1) times scale-and-offset of the first pair.
    float aBone[1][3][4];
    // Starts as identity, which stands if no bone is written; the bone fills only the upper three
    // rows, so the last stays 0 0 0 1.
    float aModel[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (WriteBoneRegisters(pItem, nSub, aBone[0], 1) == 1)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                aModel[r * 4 + c] = aBone[0][r][c];
    float vScale[4], vOffset[4];
    MeshGetSubMeshBounds(pItem->m_nMesh, nSub, vScale, vOffset);
    float aScaled[16];
    for (int r = 0; r < 4; ++r)
    {
        // Folds the bounds into the model: columns are scaled and the offset moves into the
        // fourth. With an identity model, scale 2 and offset 5, a stored 1 becomes 7.
        for (int c = 0; c < 3; ++c)
            aScaled[r * 4 + c] = aModel[r * 4 + c] * vScale[c];
        aScaled[r * 4 + 3] = aModel[r * 4 + 0] * vOffset[0] + aModel[r * 4 + 1] * vOffset[1] +
                             aModel[r * 4 + 2] * vOffset[2] + aModel[r * 4 + 3];
    }
    float aViewProjection[16];
    GetEffectViewProjection(aViewProjection);
    float(*v)[4] = GetEffectConstantBlock(4);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            float f = 0.0f;
            for (int k = 0; k < 4; ++k)
                f += aViewProjection[r * 4 + k] * aScaled[k * 4 + c];
            // Row 2 yields clip-space z. Scaling it but not w turns a depth of 0.5 into 0.50005,
            // so a surface drawn later with the plain matrix passes in front of this depth.
            v[r][c] = r == 2 ? f * 1.0001f : f;
        }
    SetVertexShaderConstants(0, v);
    return 1;
}

SShaderSlotList ZPassShaderSlots()
{
    // In the order of definition.
    static CVertexShaderSlot* const s_apVertex[] = {&s_vsZPass};
    static CPixelShaderSlot* const s_apPixel[] = {&s_psZPass};
    return {s_apVertex, s_apPixel};
}
