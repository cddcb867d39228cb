#pragma once
// Values that material files give to semantics, looked up per material: the material's own semantic list
// (Semantic.h). A semantic the material does not define answers null.
//
// Values may also be set for a material index that the material table does not hold (tools and tests that
// build physics or draw data without material files); those are kept beside the table.
#include <cstdint>

// Engine semantic ids read from materials (the engine list registers first, so its base is 0).
enum EEngineSemantic : int32_t
{
    e_SemanticEngineMatIdFromMatFile = 8,
    e_SemanticRotationXLimitMin = 11,
    e_SemanticRotationXLimitMax = 12,
    e_SemanticRotationYLimitMin = 13,
    e_SemanticRotationYLimitMax = 14,
    e_SemanticRotationZLimitMin = 15,
    e_SemanticRotationZLimitMax = 16,
};

// The material's own value of the semantic; null when the material does not define it.
const void* GetMaterialSemanticValue(int32_t nSemantic, int32_t nMaterial);
// Defines (or replaces) a float value in the material's own list.
void SetMaterialSemanticFloat(int32_t nMaterial, int32_t nSemantic, float fValue);
// Forgets the values kept beside the material table.
void ClearMaterialSemanticValues();
