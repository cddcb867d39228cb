#pragma once
// Render items: what a mesh instance hands to the renderer each frame (instance and mesh, bounds,
// position, views, per-draw semantic values, optional instance streams). Submitting a sub-mesh makes a
// draw record in the item's arena and a draw command in the bucket or layer its effect kind asks for;
// drawing that command runs the sub-mesh's draw callback pass by pass and binds the mesh's streams.
//
// Threads: Submit runs on the game thread and on the job workers (the arena and the draw lists take their
// locks); Draw runs on the drawing thread. The hooks are installed at start-up or level load.
#include <cstdint>

#include "engine/foundation/resources/MaterialTable.h"
#include "engine/scene/instance/RenderRecord.h"

namespace Gpu
{
class IBuffer;
}
struct DrawCommand;

// The render instance's per-frame block of extra vertex streams.
struct SInstanceStreams
{
    Gpu::IBuffer* m_pBuffer;
    uint32_t m_nStride;
    uint32_t m_aOffsets[21];   // by vertex-element slot
    uint32_t m_nInstanceCount;
    uint32_t m_nDataOffset;    // bytes of the block's data in the buffer
};

// The scene's render record with the renderer's own fields: the effects reach the record through the
// draw callback context, and the scene's semantic lookups read it. As the renderer names them:
// instance id = m_nInstanceHandle (-1 none), bounds radius = m_fSphereRadius, per-draw parameters =
// m_pSemantics, arena = m_pArena (the frame arena unless the owner sets another), view mask ~0 at
// initialisation.
struct RenderItem : RenderRecord
{
    float m_fOwnerValue;
    float m_aGroups[6][4];      // bounds centre, position, axis scales, three more
    float m_fOne;
    void* m_apUser[2];
    int32_t m_nUserInt;
    float m_aUserFloats[2];
    SInstanceStreams* m_pInstanceStreams; // null: the mesh's own streams only

    static void Init(RenderItem* pItem);
    // Instance -1 and the frame arena only (the passes' items on the stack).
    static void InitTemporary(RenderItem* pItem);

    struct SSubmit
    {
        float m_fX = 0, m_fY = 0, m_fZ = 0, m_fW = 1;
        RenderItem* m_pItem = nullptr;
        int32_t m_nSubMesh = 0;
        float m_fBoundsRadius = 0;
        uint32_t m_nViewMask = 1;
    };
    // The draw command, or null when the arena is full, the effect kind draws nothing or the draw lists
    // refused the command.
    static DrawCommand* Submit(const SSubmit& request);
};

// The record a render-item command carries.
struct RenderDrawRecord
{
    float m_fX, m_fY, m_fZ, m_fW;
    float m_fBoundsRadius;
    RenderItem* m_pItem;
    int32_t m_nSubMesh;         // -1 draws nothing
    uint32_t m_nFlags;          // bits 1-10: effect kind
    uint32_t m_nSerial;
    uint32_t m_nViewMask;
    MorvaEngine::MaterialDrawFunction m_pfnCallback;

    // Runs the draw callback pass by pass and draws the sub-mesh after each pass above 0; true when
    // every draw succeeded (also when nothing was drawn).
    bool Draw() const;
};

// ---- hooks ----------------------------------------------------------------------------------------------
// The function that creates a draw command for a render item (NewDrawCommand by default).
using CommandCreationHook = DrawCommand* (*)(int32_t nKind, int32_t nList, int32_t nLayer);
void SetCommandCreationHook(CommandCreationHook pfn); // null restores NewDrawCommand
// The routing of an effect kind to a bucket or layer: list 1, 2, 4 or 8 (a layer), or list and layer -1 to
// draw nothing. The default follows the effect framework's table (GetEffectKindDestination).
using EffectKindRouter = void (*)(int32_t nKind, int32_t* pList, int32_t* pLayer);
void SetEffectKindRouter(EffectKindRouter pfn); // null restores the default
void RouteEffectKind(int32_t nKind, int32_t* pList, int32_t* pLayer);
// The render instance's own callback for a sub-mesh (null: the material's default). The default reads the
// per-instance draw-callback table.
using InstanceDrawCallbackResolver = MorvaEngine::MaterialDrawFunction (*)(int32_t nInstance, int32_t nSubMesh);
void SetInstanceDrawCallbackResolver(InstanceDrawCallbackResolver pfn); // null restores the default

// The effect kind of a sub-mesh: "TRANSPARENCY_TYPE" of the item, its instance, then the sub-mesh's
// material, truncated; 0 when none has it.
int32_t GetRenderItemEffectKind(const RenderItem* pItem, int32_t nSubMesh);
