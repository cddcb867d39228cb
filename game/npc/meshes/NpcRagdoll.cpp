/*
 * Keeps one set of physics bodies in step with the bones of an NPC instance, in either direction.
 * A set is built or adopted first and left switched off; its bodies can then be placed at the
 * bones of the current pose, launched, and read back into the bone matrices. Placing has to come
 * before the launch, or the fall starts from wherever the bodies last were. Without bodies these
 * steps do nothing.
 */
#include "game/npc/meshes/NpcRagdoll.h"

#include "engine/media/physics/PhysicsBodyRegistry.h"
#include "engine/media/physics/PhysicsEngine.h"
#include "engine/media/physics/PhysicsMeshData.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "game/npc/movement/MovementSteps.h"

#include <algorithm>
#include <cmath>

void CNpcRagdoll::Build(const CMorvaInstance& instance)
{
    Release();
    MorvaEngine::CPhysicsEngine* pEngine = MorvaEngine::CPhysicsEngine::GetInstance();
    if (!pEngine || !pEngine->GetRegistry())
        return;
    m_pDesc = SetPhysicsJointLimits(pEngine->GetRegistry(), &instance, kJointLimit);
    if (!m_pDesc || m_pDesc->m_aBodies.empty())
        return;
    m_pDesc->m_fLinearDamping = kSetFactor;
    m_pDesc->m_fAngularDamping = kSetFactor;
    const float afAt[3] = {instance.m_vPosition.x, instance.m_vPosition.y, instance.m_vPosition.z};
    m_pObject = pEngine->CreateMeshData(m_pDesc, afAt, instance.m_aOrientation, nullptr, nullptr);
    // Only an object made here is destroyed by Release. When creation fails the description stays
    // set, but HasBodies answers false because the object is null.
    m_bOwned = m_pObject != nullptr;
    SwitchOff();
}

void CNpcRagdoll::Adopt(SPhysicsMeshDesc* pDesc, MorvaEngine::CPhysicsMeshData* pObject)
{
    Release();
    m_pDesc = pDesc;
    m_pObject = pObject;
    m_bOwned = false;
    SwitchOff();
}

void CNpcRagdoll::Release()
{
    if (m_bOwned && m_pObject)
        if (MorvaEngine::CPhysicsEngine* pEngine = MorvaEngine::CPhysicsEngine::GetInstance())
            pEngine->DestroyMeshData(m_pObject);
    m_pObject = nullptr;
    m_pDesc = nullptr;
    m_bOwned = false;
}

bool CNpcRagdoll::HasBodies() const
{
    return m_pObject && m_pDesc && m_pObject->GetBodyCount() > 0;
}

void CNpcRagdoll::SwitchOff()
{
    if (m_pObject)
        for (int nSwitch : {0, 1, 3})
            m_pObject->SetFlagAll(nSwitch, false);
}

int32_t CNpcRagdoll::BoneOf(int32_t nBody) const
{
    // Only the upper end is checked, so nBody must not be negative.
    return m_pDesc && nBody < m_pDesc->GetBodyCount() ? m_pDesc->m_aBodies[size_t(nBody)].m_nNode : -1;
}

void CNpcRagdoll::PlaceAtBones(const CMorvaInstance& instance)
{
    if (!HasBodies() || !instance.m_pBoneMatrices)
        return;
    for (int32_t i = 0; i < m_pObject->GetBodyCount(); ++i)
    {
        const int32_t nBone = BoneOf(i);
        // A body without a bone in this pose keeps its old place; the test also keeps the read
        // inside the matrix array.
        if (nBone < 0 || nBone >= instance.m_nMatrixCount)
            continue;
        m_pObject->SetFrameFromBoneMatrix(i, &instance.m_pBoneMatrices[12 * nBone]);
    }
}

void CNpcRagdoll::Launch(const SLaunchRecord& record)
{
    if (HasBodies())
        LaunchPhysicsBodies(record, *m_pObject);
}

void CNpcRagdoll::DriveBones(CMorvaInstance& instance, float* pRoot3) const
{
    if (!HasBodies())
        return;
    const int32_t nRoot = m_pDesc->m_nMassCentreBody >= 0 ? m_pDesc->m_nMassCentreBody : 0;
    for (int32_t i = 0; i < m_pObject->GetBodyCount(); ++i)
    {
        float r[9], p[3];
        m_pObject->GetRotation(i, r);
        m_pObject->GetPosition(i, p);
        // Copied before the bone test, so the root position is reported even when the root body
        // follows no bone.
        if (i == nRoot && pRoot3)
            std::copy(p, p + 3, pRoot3);
        const int32_t nBone = BoneOf(i);
        if (nBone < 0)
            continue;
        float m[12];
        for (int a = 0; a < 3; ++a)
        {
            // Rows and columns swap: r[1] lands in m[4]. The position fills m[3], m[7] and m[11].
            for (int b = 0; b < 3; ++b)
                m[a * 4 + b] = r[b * 3 + a];
            m[a * 4 + 3] = p[a];
        }
        instance.SetBoneMatrix(nBone, m);
    }
}

bool CNpcRagdoll::BodyBounds(float fMinHeight, float* pCentre3, float* pHalfDiagonal) const
{
    if (!HasBodies())
        return false;
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool bAny = false;
    for (int32_t i = 0; i < m_pObject->GetBodyCount(); ++i)
    {
        float p[3];
        m_pObject->GetPosition(i, p);
        if (!(p[1] >= fMinHeight))
            continue;
        for (int a = 0; a < 3; ++a)
        {
            // The first body counted sets both corners, so the zeros they start with never stretch
            // the box.
            lo[a] = bAny ? std::min(lo[a], p[a]) : p[a];
            hi[a] = bAny ? std::max(hi[a], p[a]) : p[a];
        }
        bAny = true;
    }
    if (!bAny)
        return false;
    // Bodies at (0,0,0) and (6,8,0) give the centre (3,4,0) and half a diagonal of 5.
    float d2 = 0.0f;
    for (int a = 0; a < 3; ++a)
    {
        pCentre3[a] = 0.5f * (lo[a] + hi[a]);
        d2 += (hi[a] - lo[a]) * (hi[a] - lo[a]);
    }
    *pHalfDiagonal = 0.5f * std::sqrt(d2);
    return true;
}
