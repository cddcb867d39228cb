#pragma once
// Swept moves through the world's collisions: a body goes from one point to another in short sub-steps and
// is pushed out of the world after each. Main thread only (the world queries are).
#include "engine/scene/world/SceneVector.h"

class CKelvarWorld;

// A sphere of fRadius whose lowest point runs from vStart to vEnd (fHeight above it), in steps of at most
// fStep, pushed out after each and kept above the ground; with bVertical the push's y is applied too.
// Writes the end point and returns true when a collision moved the sphere.
bool SweepMoveWithCollision(SVec3* pOut, const SVec3& vStart, const SVec3& vEnd, float fRadius, float fHeight,
                            float fStep, bool bVertical);
bool SweepMoveWithCollision(CKelvarWorld& world, SVec3* pOut, const SVec3& vStart, const SVec3& vEnd,
                            float fRadius, float fHeight, float fStep, bool bVertical);

// An upright body (radius fRadius, fHeight tall) walks its feet from vStart towards vTarget in steps of at
// most fStep: pushed out of walls, stepping up at most fStepHeight, snapped to ground whose normal's y
// exceeds fSlopeLimit (-2: 0.7) and kept under ceilings. pTransform (12 floats: 3x3 rotation rows, then
// the translation, which is overwritten) tilts the body; null for upright. Writes the feet. Returns 0.
int StepMoveCharacter(SVec3* pOut, const SVec3& vStart, const SVec3& vTarget, float fRadius, float fHeight,
                      float fStepHeight, float fStep, float* pTransform, float fSlopeLimit);
int StepMoveCharacter(CKelvarWorld& world, SVec3* pOut, const SVec3& vStart, const SVec3& vTarget, float fRadius,
                      float fHeight, float fStepHeight, float fStep, float* pTransform, float fSlopeLimit);
