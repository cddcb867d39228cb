#pragma once
// The game semantic list: the 212 shader parameters of the game's effects (offsets 0-211 from the list's
// base id, all registered but offset 17) and the 168 names under which material files give them. It links
// itself behind the engine list, so in this program the base is 21.
//
// RegisterAll runs once on the main thread during start-up, before any shader or material loads; lookups
// later read the registered table without a lock.
#include <cstdint>

#include "engine/scene/material/Semantic.h"

// Offsets of the game semantics that the renderer's own code reads.
enum EGameSemanticOffset : int32_t
{
    e_GameAmbient = 0,
    e_GameMaterialDiffuse = 1,
    e_GameTransparentColour = 5,
    e_GameCastShadow = 13,
    e_GameDiffuseMap = 18,
    e_GameBloomMap = 24,
    e_GameNormalMap = 25,
    e_GameDiffuseMap2 = 31,
    e_GameInputBitmap0 = 41,   // 41-44: input bitmaps 0-3 of screen passes
    e_GameOutputBitmap = 45,   // output bitmap of a screen pass, -1 the back buffer
    e_GameShadowType = 60,
    e_GameGSpeed = 90,
    e_GameGAmplitude = 91,
    e_GameCameraHoleTest = 184, // "CAMERA_HOLE_TEST": 1 where the camera hole cuts the mesh away
    e_GameWorldItemLight = 208, // the strength of a highlighted world item's turning light, when set
};
inline constexpr int32_t kGameSemanticCount = 212;
inline constexpr int32_t kGameSemanticNameRows = 169;

struct SSemanticListGameSemantics : SSemanticLoadChain
{
    // The first row whose name equals szName (case-sensitive) and whose id is registered with nType (any
    // registered type for kSemanticAnyType): pfnRule (id, pContext, null) once. Nothing otherwise.
    void ForEachSemanticNamed(const char* szName, int32_t nType, SemanticRule pfnRule, void* pContext) override;
    // The first name of the id in table order; null outside base..base+211 or for an id without a name.
    const char* NameOfSemanticId(int32_t nId) override;
    // The name of the id that follows szName in table order; null when szName is null, not among the id's
    // names or the last of them.
    const char* NextSemanticNameAfter(int32_t nId, const char* szName) override;
    // Links the list (the first call only: the base becomes the count of ids registered before it) and
    // registers ids base+0 .. base+211 but base+17 with their types and defaults.
    virtual void RegisterAll();
};

SSemanticListGameSemantics* GetGameSemanticList();
int32_t GetGameSemanticBase(); // -1 until RegisterAll
// base + offset; -1 before RegisterAll.
int32_t GameSemantic(int32_t nOffset);
