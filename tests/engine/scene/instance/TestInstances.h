/*
 * Puts a recording layer over an instance type, so that a test can place an instance, let a world
 * call it and then read which collision and ground hooks ran, in order and with which id argument.
 * The overrides do not call the base versions. The two contact hooks answer with the flag and push
 * vectors that the test stored beforehand.
 */
#pragma once
// Instances for the world tests: they record the hooks the world calls.

#include <vector>

#include "engine/scene/instance/KelvarInstance.h"
#include "engine/scene/instance/MorvaInstance.h"

struct SHookCall
{
    int m_nHook; // 0 segment, 1 ground, 2 sphere, 3 upright
    uint32_t m_nIdArg;
};

template <class TBase>
class CRecordingInstanceT : public TBase
{
public:
    explicit CRecordingInstanceT(SVec3 vPosition = {})
    {
        // The position is set before Init so that Init already finds it there; this-> is needed
        // because the base depends on TBase.
        this->m_vPosition = vPosition;
        this->Init();
    }
    void CollideSegment(const SVec3&, const SVec3&, uint32_t nIdArg) override { m_aCalls.push_back({0, nIdArg}); }
    void FindGround(const SVec3&, uint32_t nIdArg) override { m_aCalls.push_back({1, nIdArg}); }
    // Both push vectors are written even when the answer is false, so the caller must pass two
    // valid pointers.
    bool CollideSphere(const SVec3&, float, SVec3* pPositive, SVec3* pNegative, uint32_t nIdArg) override
    {
        m_aCalls.push_back({2, nIdArg});
        *pPositive = m_vPushPositive;
        *pNegative = m_vPushNegative;
        return m_bContact;
    }
    bool CollideEllipsoid(const SVec3&, float, float, float, SVec3* pPositive, SVec3* pNegative, uint32_t nIdArg,
                          const float*) override
    {
        m_aCalls.push_back({3, nIdArg});
        *pPositive = m_vPushPositive;
        *pNegative = m_vPushNegative;
        return m_bContact;
    }
    int CountCalls(int nHook) const
    {
        int n = 0;
        for (const SHookCall& call : m_aCalls)
            n += call.m_nHook == nHook;
        return n;
    }

    std::vector<SHookCall> m_aCalls;
    bool m_bContact = false;
    SVec3 m_vPushPositive;
    SVec3 m_vPushNegative;
};

using CRecordingInstance = CRecordingInstanceT<CKelvarInstance>;
using CRecordingMorvaInstance = CRecordingInstanceT<CMorvaInstance>;
