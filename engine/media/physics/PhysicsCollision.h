#pragma once
// Bullet classes adapted to the engine: a dispatcher that skips pairs which cannot matter, a rigid
// body that ignores the bodies built before it in its physics object, a world that switches a
// body between the dynamic and static sets in place, and the contact recorder.
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

class btManifoldPoint;
struct btCollisionObjectWrapper;

namespace MorvaEngine
{
class CPhysicsEngineImpl;
}

class CustomCollisionDispatcher : public btCollisionDispatcher
{
public:
    explicit CustomCollisionDispatcher(btCollisionConfiguration* pConfiguration)
        : btCollisionDispatcher(pConfiguration)
    {
    }
    // No pair between the static level and a sleeping or disabled body, none between linked
    // bodies (asked of both objects), else the base test. Worker thread.
    bool needsCollision(const btCollisionObject* pBody0, const btCollisionObject* pBody1) override;
};

class CustomRigidBody : public btRigidBody
{
public:
    explicit CustomRigidBody(const btRigidBodyConstructionInfo& info) : btRigidBody(info) {}
    // False for any body along the link chain, else the base answer (constrained pairs).
    bool checkCollideWithOverride(const btCollisionObject* pOther) const override;

    CustomRigidBody* m_pLink = nullptr;  // the body built before this one in its object; not owned
};

class CustomDiscreteDynamicsWorld : public btDiscreteDynamicsWorld
{
public:
    CustomDiscreteDynamicsWorld(btDispatcher* pDispatcher, btBroadphaseInterface* pBroadphase,
                                btConstraintSolver* pSolver, btCollisionConfiguration* pConfiguration)
        : btDiscreteDynamicsWorld(pDispatcher, pBroadphase, pSolver, pConfiguration)
    {
    }
    // Into the simulated set at the motion state's frame, at rest, woken. Main thread, no step.
    void MakeDynamic(btRigidBody* pBody);
    // Out of the simulated set, its overlapping pairs dropped, at rest. Main thread, no step.
    void MakeStatic(btRigidBody* pBody);
};

// The library's contact-added callback: records the touched owners per body and mirrors contact
// normals that point into the back of a level triangle. Worker thread, inside Step.
bool OnContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* pWrap0, int nPart0, int nIndex0,
                    const btCollisionObjectWrapper* pWrap1, int nPart1, int nIndex1);
// Empties the contact lists of the last step (only those that were filled, unless more bodies than
// the touched list holds had contacts). Main thread, no step in flight.
void ResetContacts(MorvaEngine::CPhysicsEngineImpl* pEngine);
// Forgets the touched list without touching any body (engine creation and deletion).
void ClearContactBookkeeping();

// Most body contact counts the touched list remembers in one step.
inline constexpr int kTouchedListCapacity = 10240;
// Number of counts remembered, and whether the list overflowed, since the last reset.
int GetTouchedCount();
bool IsTouchedListOverflowed();
