// Default hooks and placement of an animation player's owner.
#include "engine/scene/anim/AnimPlayerOwner.h"

// Supplies an owner's default reactions to its player and turns its stored placement into
// matrices, GetWorldMatrix being a transpose of GetWorldAffine's result.
void CAnimPlayerOwner::OnAnimChange(bool& bStartPlayerFade, bool& bStartRowFade, float& fDuration, int32_t, int32_t,
                                    int32_t nRow)
{
    (void)bStartRowFade;
    if (nRow == 0)
    {
        bStartPlayerFade = true;
        fDuration = 0.2f;
    }
}

void CAnimPlayerOwner::OnCustomKey(const SAnimCustomKey&, int32_t) {}

CAnimPlayerOwner::~CAnimPlayerOwner()
{
    // Another receiver may have been set since, and that one must stay.
    if (GetAnimCustomKeyReceiver() == this)
        SetAnimCustomKeyReceiver(nullptr);
}

void CAnimPlayerOwner::GetWorldAffine(float* pOut12) const
{
    // A scale of {2, 1, 1} doubles only the first three floats.
    for (int axis = 0; axis < 3; ++axis)
        for (int c = 0; c < 3; ++c)
            pOut12[3 * axis + c] = m_aOrientation[3 * axis + c] * m_aScale[axis];
    for (int c = 0; c < 3; ++c)
        pOut12[9 + c] = m_aPosition[c];
}

void CAnimPlayerOwner::GetWorldMatrix(float* pOut12) const
{
    float a[12];
    GetWorldAffine(a);
    // Row 1 gathers a[1], a[4], a[7] and a[10].
    for (int r = 0; r < 3; ++r)
    {
        pOut12[4 * r + 0] = a[r];
        pOut12[4 * r + 1] = a[3 + r];
        pOut12[4 * r + 2] = a[6 + r];
        pOut12[4 * r + 3] = a[9 + r];
    }
}
