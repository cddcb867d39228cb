#pragma once
// Draw-callback chains: callbacks of the effect table that hand a sub-mesh to several effects' draw
// callbacks in a fixed order, so one material falls back from a specialised effect to the default,
// depth-only and shadow drawing. A chain returns the first non-zero result; -1 when every callback gave 0.
//
// The effects' own callbacks belong to the renderer, which installs them at start-up with
// SetEffectDrawCallback; until then each slot holds a callback that draws nothing (returns 0) and counts
// its calls. Installed on the main thread before drawing starts; read by the drawing code.
#include <cstdint>

struct MeshDrawRecord;

// The argument of every effect draw callback: the sub-mesh's draw record.
using EffectDrawCallback = int (*)(const MeshDrawRecord* pRecord);

enum EChainedEffect
{
    e_DrawHiddenObjShader,
    e_DrawWorldItemsShader,
    e_DrawDefaultShader,
    e_DrawZPass,
    e_DrawShadowCaster,
    e_ChainedEffectCount
};

// Installs the effect's draw callback; null restores the stand-in.
void SetEffectDrawCallback(EChainedEffect eEffect, EffectDrawCallback pCallback);
// Calls of the stand-in of the effect since the last reset (for tests and diagnostics).
int GetEffectStandInCalls(EChainedEffect eEffect);
void ResetEffectStandInCalls();

// Pass override while the draw-list layer 29 is flushed: hidden-object, default, depth, shadow caster.
int DrawChainHiddenObj(const MeshDrawRecord* pRecord);
// Pass override while the draw-list layer 22 is flushed: world items, default, depth, shadow caster.
int DrawChainWorldItems(const MeshDrawRecord* pRecord);
// Effect-table entry "default": default, depth, shadow caster.
int DrawChainDefault(const MeshDrawRecord* pRecord);
// Effect-table entry "Shadow": shadow caster.
int DrawChainShadow(const MeshDrawRecord* pRecord);

// The chain the effect table holds under the effect name ("default", "Shadow"), null for other names.
EffectDrawCallback FindDrawChainEffect(const char* pEffectName);
// The chain the pass sequence installs as override while the draw-list layer is flushed (29, 22); null
// for other layers.
EffectDrawCallback GetDrawChainPassOverride(int32_t nLayer);
