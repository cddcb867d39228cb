/*
 * Filters Bullet's collision pairs, records which physics objects touch which bodies, and moves
 * bodies in and out of the simulated set. During a step Bullet asks the dispatcher about
 * overlapping pairs and reports new contact points to OnContactAdded, which fills the contact
 * lists of the bodies involved. The list of touched counts lets ResetContacts empty just those
 * lists before the next step, so it has to run while the bodies it points to still exist.
 */
#include "engine/media/physics/PhysicsCollision.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>

#include "engine/media/physics/PhysicsEngineImpl.h"
#include "engine/media/physics/PhysicsMeshDataImpl.h"

using MorvaEngine::CPhysicsMeshData;
using MorvaEngine::SPhysicsBody;

namespace
{
// Contact counts of the bodies that had contacts in the current step. Filled by the contact
// callback on the worker during Step, reset on the main thread before the next step; the step
// hand-off orders the two, so there is no lock.
int32_t* s_apTouched[kTouchedListCapacity];
int32_t s_nTouched = 0;
bool s_bOverflow = false;

bool IsSleepingOrDisabled(const btCollisionObject* pObject)
{
    const int nState = pObject->getActivationState();
    return nState == ISLAND_SLEEPING || nState == DISABLE_SIMULATION;
}

bool HasStaticFlag(const btCollisionObject* pObject)
{
    return (pObject->getCollisionFlags() & btCollisionObject::CF_STATIC_OBJECT) != 0;
}

// The body record of a physics-object body; null for the level and for foreign objects.
SPhysicsBody* BodyRecord(const btCollisionObject* pObject)
{
    const btRigidBody* pBody = btRigidBody::upcast(pObject);
    // Bullet calls the contact-added callback when either object carries this flag, so the other
    // one may have no record. An object with the flag must hold an SPhysicsBody in its user
    // pointer, since the cast below takes it unchecked.
    if (!pBody || !(pObject->getCollisionFlags() & btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK))
        return nullptr;
    return static_cast<SPhysicsBody*>(pObject->getUserPointer());
}

void RecordContact(SPhysicsBody* pRecord, const btCollisionObject* pOther)
{
    if (!pRecord || pRecord->m_nContactCount >= CPhysicsMeshData::kMaxContacts)
        return;
    SPhysicsBody* pOtherRecord = BodyRecord(pOther);
    // The level and foreign objects all give a null owner and share one entry. A box resting on
    // the level with four contact points gets a single null entry, as the loop drops the other
    // three.
    CPhysicsMeshData* pOwner = pOtherRecord ? pOtherRecord->m_pOwner : nullptr;
    for (int32_t i = 0; i < pRecord->m_nContactCount; ++i)
        if (pRecord->m_apContacts[i] == pOwner)
            return;
    pRecord->m_apContacts[pRecord->m_nContactCount] = pOwner;
    // Only the first owner registers the count, so a body stands in the touched list once however
    // many owners it meets.
    if (pRecord->m_nContactCount == 0)
    {
        if (s_nTouched < kTouchedListCapacity)
            s_apTouched[s_nTouched++] = &pRecord->m_nContactCount;
        else
            s_bOverflow = true;
    }
    ++pRecord->m_nContactCount;
}
} // namespace

bool CustomCollisionDispatcher::needsCollision(const btCollisionObject* pBody0, const btCollisionObject* pBody1)
{
    if (HasStaticFlag(pBody0) && IsSleepingOrDisabled(pBody1))
        return false;
    if (HasStaticFlag(pBody1) && IsSleepingOrDisabled(pBody0))
        return false;
    // Both ways: the pair order of the broadphase must not decide whether linked bodies collide.
    if (!pBody0->checkCollideWithOverride(pBody1) || !pBody1->checkCollideWithOverride(pBody0))
        return false;
    return btCollisionDispatcher::needsCollision(pBody0, pBody1);
}

bool CustomRigidBody::checkCollideWithOverride(const btCollisionObject* pOther) const
{
    // The chain runs from newer to older bodies. With A, B and C linked in that order, C finds A
    // through B, but A's own chain is empty and can't rule out C; hence the dispatcher asks both.
    for (const CustomRigidBody* pLink = m_pLink; pLink; pLink = pLink->m_pLink)
        if (static_cast<const btCollisionObject*>(pLink) == pOther)
            return false;
    return btRigidBody::checkCollideWithOverride(pOther);
}

namespace
{
void SettleAtMotionState(btRigidBody* pBody)
{
    btTransform transform;
    if (pBody->getMotionState())
        pBody->getMotionState()->getWorldTransform(transform);
    else
        transform = pBody->getWorldTransform();
    pBody->setWorldTransform(transform);
    pBody->setCenterOfMassTransform(transform);
    pBody->setInterpolationWorldTransform(transform);
    const btVector3 zero(0, 0, 0);
    // setCenterOfMassTransform copies the current velocities into the interpolation velocities, so
    // all four are zeroed after it.
    pBody->setLinearVelocity(zero);
    pBody->setAngularVelocity(zero);
    pBody->setInterpolationLinearVelocity(zero);
    pBody->setInterpolationAngularVelocity(zero);
    pBody->clearForces();
}
} // namespace

void CustomDiscreteDynamicsWorld::MakeDynamic(btRigidBody* pBody)
{
    if (m_nonStaticRigidBodies.findLinearSearch(pBody) == m_nonStaticRigidBodies.size())
        m_nonStaticRigidBodies.push_back(pBody);
    SettleAtMotionState(pBody);
    // Without force, activate has no effect on a body still flagged static or kinematic, so those
    // flags have to be cleared before this call.
    pBody->activate(false);
}

void CustomDiscreteDynamicsWorld::MakeStatic(btRigidBody* pBody)
{
    m_nonStaticRigidBodies.remove(pBody);
    if (btBroadphaseProxy* pProxy = pBody->getBroadphaseHandle())
        getBroadphase()->getOverlappingPairCache()->removeOverlappingPairsContainingProxy(pProxy, getDispatcher());
    SettleAtMotionState(pBody);
}

bool OnContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* pWrap0, int, int,
                    const btCollisionObjectWrapper* pWrap1, int, int)
{
    const btCollisionObject* pObject0 = pWrap0->getCollisionObject();
    const btCollisionObject* pObject1 = pWrap1->getCollisionObject();
    RecordContact(BodyRecord(pObject0), pObject1);
    RecordContact(BodyRecord(pObject1), pObject0);

    const btCollisionShape* pShape1 = pWrap1->getCollisionShape();
    if (pShape1 && pShape1->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE)
    {
        const auto* pTriangle = static_cast<const btTriangleShape*>(pShape1);
        const btVector3& a = pTriangle->m_vertices1[0];
        const btVector3& b = pTriangle->m_vertices1[1];
        const btVector3& c = pTriangle->m_vertices1[2];
        btVector3 n = (b - a).cross(c - a);
        const btScalar fLength = n.length();
        if (fLength > SIMD_EPSILON)
        {
            n /= fLength;
            const btVector3 w = pWrap1->getWorldTransform().getBasis() * n;
            // A normal against the triangle's front is reflected, which keeps its length. With w =
            // (0, 1, 0) and a normal of (0.6, -0.8, 0), d is -0.8 and the result is (0.6, 0.8, 0).
            const btScalar d = w.dot(point.m_normalWorldOnB);
            if (d <= 0)
                point.m_normalWorldOnB -= 2 * d * w;
        }
    }
    return false;
}

void ResetContacts(MorvaEngine::CPhysicsEngineImpl* pEngine)
{
    // After an overflow the list misses some bodies, so the counts of all bodies in the engine's
    // objects are cleared instead.
    if (s_bOverflow)
    {
        for (auto* pNode = pEngine ? pEngine->GetObjects() : nullptr; pNode; pNode = pNode->m_pNext)
        {
            for (int i = 0; i < pNode->m_pObject->GetBodyCount(); ++i)
                pNode->m_pObject->GetBody(i)->m_nContactCount = 0;
        }
    }
    else
    {
        for (int32_t i = 0; i < s_nTouched; ++i)
            *s_apTouched[i] = 0;
    }
    ClearContactBookkeeping();
}

void ClearContactBookkeeping()
{
    s_nTouched = 0;
    s_bOverflow = false;
}

// Stops at kTouchedListCapacity; further bodies only set the overflow flag.
int GetTouchedCount()
{
    return s_nTouched;
}

bool IsTouchedListOverflowed()
{
    return s_bOverflow;
}
