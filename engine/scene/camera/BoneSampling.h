#pragma once
// Bone position sampling for the cameras (with the camera-cut rule) and the 3x4 matrix helpers.
//
// Matrices are 12 floats: three rows of the 3x3 part, then the translation; points are row vectors,
// p' = p·R + T. A·B applies A first.
struct SSkinBone;

// Position of the bone's keys at the time (key-time units): 0, or -1 when the bone has no position keys
// for the animation (or its directory points outside its key data).
int SamplePosition(const SSkinBone* pBone, float* pOut3, int nAnim, float fTime);
// As SamplePosition, but a pair of keys less than 25 units apart in time and more than 200 units apart in
// space is a camera cut: the later key's position is returned instead of a sweep between them.
int SamplePositionNoCut(const SSkinBone* pBone, float* pOut3, int nAnim, float fTime);

void Matrix34Identity(float* pMatrix);
// A becomes A·B.
void Matrix34MultiplyInPlace(float* pA, const float* pB);
// A becomes A·B with its 3x3 part orthonormalised (first column normalised, third = first x second,
// second = third x first, normalised).
void Matrix34MultiplyOrthonormal(float* pA, const float* pB);
