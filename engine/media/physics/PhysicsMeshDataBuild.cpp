// Building a physics object from a body-registry entry: shapes, bodies and joints.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "engine/foundation/debug/Log.h"
#include "engine/media/physics/PhysicsBodyRegistry.h"
#include "engine/media/physics/PhysicsCollision.h"
#include "engine/media/physics/PhysicsMeshDataImpl.h"

namespace MorvaEngine
{
namespace
{
constexpr float kBoxMargin = 5.0f;  // world units

btVector3 Vec(const float* p)
{
    return btVector3(p[0], p[1], p[2]);
}

// Axis rows (row-vector convention) to a Bullet basis (axes as columns).
btMatrix3x3 RowsToBasis(const float* p)
{
    return btMatrix3x3(p[0], p[3], p[6], p[1], p[4], p[7], p[2], p[5], p[8]);
}

btBoxShape* MakeBox(const SPhysicsBoxDesc& box)
{
    auto* pShape = new btBoxShape(Vec(box.m_vHalfExtents));
    // The margin lies inside the box: never more than its smallest half extent.
    const float fSmallest = std::min({box.m_vHalfExtents[0], box.m_vHalfExtents[1], box.m_vHalfExtents[2]});
    pShape->setMargin(std::min(kBoxMargin, std::max(fSmallest, 0.0f)));
    return pShape;
}

btTransform BoxFrame(const SPhysicsBoxDesc& box)
{
    return btTransform(RowsToBasis(box.m_mRotation), Vec(box.m_vCentre));
}

btTransform SphereFrame(const SPhysicsSphereDesc& sphere)
{
    return btTransform(btMatrix3x3::getIdentity(), Vec(sphere.m_vCentre));
}

// Origin at the middle of the ends, X along the capsule.
btTransform CapsuleFrame(const SPhysicsCapsuleDesc& capsule)
{
    const btVector3 e1 = Vec(capsule.m_vEnd1);
    const btVector3 e2 = Vec(capsule.m_vEnd2);
    btVector3 d = e2 - e1;
    const btScalar fLength = d.length();
    // A capsule with both ends at one point has no axis of its own; X keeps the frame valid.
    d = fLength > SIMD_EPSILON ? d / fLength : btVector3(1, 0, 0);
    const btVector3 up = std::fabs(d.y()) >= 0.8f ? btVector3(1, 0, 0) : btVector3(0, 1, 0);
    const btVector3 n = d.cross(up).normalized();
    const btVector3 y = n.cross(d);
    btMatrix3x3 basis(d.x(), y.x(), n.x(), d.y(), y.y(), n.y(), d.z(), y.z(), n.z());
    return btTransform(basis, (e1 + e2) * 0.5f);
}

btCapsuleShapeX* MakeCapsule(const SPhysicsCapsuleDesc& capsule)
{
    return new btCapsuleShapeX(capsule.m_fRadius, (Vec(capsule.m_vEnd2) - Vec(capsule.m_vEnd1)).length());
}
} // namespace

void CPhysicsMeshDataImpl::Build(const SPhysicsMeshDesc* pEntry, const float* pPosition, const float* pRotation)
{
    m_nRegistryIndex = pEntry->m_nRegistryIndex;
    m_nBodyCount = static_cast<uint32_t>(pEntry->m_aBodies.size());
    m_nJointCount = static_cast<uint32_t>(pEntry->m_aJoints.size());
    m_pBodies = m_nBodyCount ? new SPhysicsBody[m_nBodyCount] : nullptr;
    m_pJoints = m_nJointCount ? new SPhysicsJoint[m_nJointCount] : nullptr;

    const btMatrix3x3 instanceBasis = RowsToBasis(pRotation);
    const btVector3 instancePosition = Vec(pPosition);
    CustomRigidBody* pPrevious = nullptr;
    for (uint32_t i = 0; i < m_nBodyCount; ++i)
    {
        const SPhysicsBodyDesc& desc = pEntry->m_aBodies[i];
        SPhysicsBody& record = m_pBodies[i];

        // Rest frame followed by the instance's frame (row-vector order: rest x R).
        const btMatrix3x3 restBasis = RowsToBasis(desc.m_mRestRotation);
        const btTransform world(instanceBasis * restBasis, instanceBasis * Vec(desc.m_vRestOrigin) + instancePosition);

        btTransform shapeFrame = btTransform::getIdentity();
        btVector3 inertia(0, 0, 0);
        if (desc.GetPrimitiveCount() > 1)
        {
            auto* pCompound = new btCompoundShape(true);
            for (const SPhysicsBoxDesc& box : desc.m_aBoxes)
                pCompound->addChildShape(BoxFrame(box), MakeBox(box));
            for (const SPhysicsSphereDesc& sphere : desc.m_aSpheres)
                pCompound->addChildShape(SphereFrame(sphere), new btSphereShape(sphere.m_fRadius));
            for (const SPhysicsCapsuleDesc& capsule : desc.m_aCapsules)
                pCompound->addChildShape(CapsuleFrame(capsule), MakeCapsule(capsule));
            const int nChildren = pCompound->getNumChildShapes();
            std::vector<btScalar> afMasses(static_cast<size_t>(nChildren), 1.0f);
            pCompound->calculatePrincipalAxisTransform(afMasses.data(), shapeFrame, inertia);
            const btTransform toPrincipal = shapeFrame.inverse();
            for (int c = 0; c < nChildren; ++c)
                pCompound->updateChildTransform(c, toPrincipal * pCompound->getChildTransform(c), false);
            pCompound->recalculateLocalAabb();
            record.m_pShape = pCompound;
            record.m_bCompound = true;
            record.m_fMass = static_cast<float>(nChildren);
        }
        else
        {
            if (!desc.m_aBoxes.empty())
            {
                record.m_pShape = MakeBox(desc.m_aBoxes[0]);
                shapeFrame = BoxFrame(desc.m_aBoxes[0]);
            }
            else if (!desc.m_aSpheres.empty())
            {
                record.m_pShape = new btSphereShape(desc.m_aSpheres[0].m_fRadius);
                shapeFrame = SphereFrame(desc.m_aSpheres[0]);
            }
            else if (!desc.m_aCapsules.empty())
            {
                record.m_pShape = MakeCapsule(desc.m_aCapsules[0]);
                shapeFrame = CapsuleFrame(desc.m_aCapsules[0]);
            }
            else
            {
                // Registry entries always give a body a primitive; keep a small sphere for safety.
                record.m_pShape = new btSphereShape(1.0f);
            }
            record.m_fMass = 1.0f;
            record.m_pShape->calculateLocalInertia(1.0f, inertia);
        }
        record.m_vLocalInertia[0] = inertia.x();
        record.m_vLocalInertia[1] = inertia.y();
        record.m_vLocalInertia[2] = inertia.z();

        // The motion state keeps the bone's frame; the body sits at the bone's frame followed by
        // the shape frame (Bullet's offset is the inverse of that).
        record.m_pMotionState = new btDefaultMotionState(world, shapeFrame.inverse());
        btRigidBody::btRigidBodyConstructionInfo info(record.m_fMass, record.m_pMotionState, record.m_pShape, inertia);
        record.m_pBody = new CustomRigidBody(info);
        record.m_bJoined = false;
        record.m_pOwner = this;
        record.m_nContactCount = 0;

        record.m_pBody->setActivationState(ISLAND_SLEEPING);
        record.m_pBody->setCollisionFlags(btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        record.m_pBody->setUserPointer(&record);
        record.m_pBody->m_pLink = pPrevious;
        pPrevious = record.m_pBody;
    }
    SetBodyParams(pEntry);
    if (m_nJointCount > 0)
        m_nMask = btBroadphaseProxy::StaticFilter;

    for (uint32_t j = 0; j < m_nJointCount; ++j)
    {
        const SPhysicsJointDesc& desc = pEntry->m_aJoints[j];
        SPhysicsJoint& joint = m_pJoints[j];
        joint.m_bEnabled = true;
        SPhysicsBody* pA = GetBody(desc.m_nBodyA);
        SPhysicsBody* pB = GetBody(desc.m_nBodyB);
        if (!pA || !pB || pA == pB)
        {
            // A joint that does not link two bodies (the registry's fall-back) gets no constraint.
            continue;
        }
        // The frames given in bone space, expressed in each body's centre-of-mass frame.
        btTransform offsetA, offsetB;
        offsetA = pA->m_pMotionState->m_centerOfMassOffset.inverse();
        offsetB = pB->m_pMotionState->m_centerOfMassOffset.inverse();
        const btTransform frameA =
            offsetA.inverse() * btTransform(RowsToBasis(desc.m_mFrameARotation), Vec(desc.m_vFrameAOrigin));
        const btTransform frameB =
            offsetB.inverse() * btTransform(RowsToBasis(desc.m_mFrameBRotation), Vec(desc.m_vFrameBOrigin));
        btGeneric6DofConstraint* pConstraint;
        if (desc.m_nKind == 1)
        {
            auto* pSpring = new btGeneric6DofSpringConstraint(*pA->m_pBody, *pB->m_pBody, frameA, frameB, false);
            pSpring->setEquilibriumPoint();
            pConstraint = pSpring;
            joint.m_bSpring = true;
        }
        else
        {
            pConstraint = new btGeneric6DofConstraint(*pA->m_pBody, *pB->m_pBody, frameA, frameB, false);
        }
        const float* l = desc.m_afLimits;  // lower X, upper X, lower Z, upper Z, lower Y, upper Y
        pConstraint->setAngularLowerLimit(
            btVector3(btNormalizeAngle(l[0]), btNormalizeAngle(l[4]), btNormalizeAngle(l[2])));
        pConstraint->setAngularUpperLimit(
            btVector3(btNormalizeAngle(l[1]), btNormalizeAngle(l[5]), btNormalizeAngle(l[3])));
        pConstraint->setDbgDrawSize(20.0f);
        joint.m_pConstraint = pConstraint;
    }
}
} // namespace MorvaEngine
