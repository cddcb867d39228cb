// Physics objects: body and joint operations, flags and body states. Building from a registry
// entry is in PhysicsMeshDataBuild.cpp.
#include "engine/media/physics/PhysicsMeshDataImpl.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "engine/foundation/debug/Log.h"
#include "engine/media/physics/PhysicsBodyRegistry.h"
#include "engine/media/physics/PhysicsCollision.h"
#include "engine/media/physics/PhysicsCommandBuffer.h"

namespace MorvaEngine
{
namespace
{
// Backs the interface's getters, which the implementation also calls on a bad index, so the
// caller's buffer is filled with zeros there and not left unset.
void Zero(float* p, int n)
{
    std::fill(p, p + n, 0.0f);
}

void ToFloats(const btVector3& v, float* pOut)
{
    pOut[0] = v.x();
    pOut[1] = v.y();
    pOut[2] = v.z();
}

// Bullet bases hold the axes as columns; the interface passes them as rows.
void BasisToRows(const btMatrix3x3& m, float* pOut9)
{
    // Transposes: with r = 1 and c = 0, the X component of the Y axis sits in m[0][1] and goes to
    // pOut9[3].
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            pOut9[r * 3 + c] = m[c][r];
}

// Inverse of BasisToRows. The btMatrix3x3 constructor takes its elements row by row, so passing
// p[0], p[3], p[6] first turns the X axis row p[0..2] into the first column.
btMatrix3x3 RowsToBasis(const float* p)
{
    return btMatrix3x3(p[0], p[3], p[6], p[1], p[4], p[7], p[2], p[5], p[8]);
}

// True while changes have to be queued. A method that tests this pushes itself to the command
// buffer and returns without touching a body; otherwise it takes its direct path.
bool Recording()
{
    return PhysicsCommandBuffer::IsActiveAndRecording();
}
} // namespace

// ---- interface defaults ----------------------------------------------------------------------------------

void CPhysicsMeshData::GetPosition(int, float* pOut3) { Zero(pOut3, 3); }

// Places a body from a bone matrix of three rows of four floats, the fourth column being the
// position. SetRotation and SetPosition do the work, so their rules on queueing and bad indices
// hold here too.
void CPhysicsMeshData::SetFrameFromBoneMatrix(int nIndex, const float* pBone12)
{
    // The bone's rows hold the axis components; the body takes the axes as rows.
    float afRotation[9], afPosition[3];
    for (int i = 0; i < 3; ++i)
    {
        // Swaps row and column: pBone12[4], the Y component of the X axis (i = 1, j = 0), goes to
        // afRotation[1]. The position comes from elements 3, 7 and 11.
        for (int j = 0; j < 3; ++j)
            afRotation[j * 3 + i] = pBone12[i * 4 + j];
        afPosition[i] = pBone12[i * 4 + 3];
    }
    // The two setters are separate changes, each keeping the other half of the frame, so between
    // them the body has the new rotation at its old position.
    SetRotation(nIndex, afRotation);
    SetPosition(nIndex, afPosition);
}
// Nine zeros, not an identity: a caller that builds a transform from this gets a degenerate
// matrix.
void CPhysicsMeshData::GetRotation(int, float* pOut9) { Zero(pOut9, 9); }
void CPhysicsMeshData::GetSimPosition(int, float* pOut3) { Zero(pOut3, 3); }
void CPhysicsMeshData::GetSimRotation(int, float* pOut9) { Zero(pOut9, 9); }
void CPhysicsMeshData::GetLinearVelocity(int, float* pOut3) { Zero(pOut3, 3); }
void CPhysicsMeshData::GetAngularVelocity(int, float* pOut3) { Zero(pOut3, 3); }

// ---- implementation --------------------------------------------------------------------------------------

CPhysicsMeshDataImpl::CPhysicsMeshDataImpl(CustomDiscreteDynamicsWorld* pWorld) : m_pWorld(pWorld)
{
}

// Tears down in order of dependence: joints, then bodies, then what the bodies point to. The world
// has to outlive the object, as both joints and bodies are taken out of it here.
CPhysicsMeshDataImpl::~CPhysicsMeshDataImpl()
{
    // A Bullet constraint refers to its bodies, so it must be gone before they are. Disabled
    // joints are out of the world but still owned, and are deleted here as well.
    for (uint32_t j = 0; j < m_nJointCount; ++j)
    {
        RemoveJointFromWorld(m_pJoints[j]);
        delete m_pJoints[j].m_pConstraint;
    }
    for (uint32_t i = 0; i < m_nBodyCount; ++i)
    {
        SPhysicsBody& body = m_pBodies[i];
        // The broadphase handle tells whether the body is in the world; UpdateBodyState may have
        // taken it out earlier.
        if (body.m_pBody && body.m_pBody->getBroadphaseHandle())
            m_pWorld->removeRigidBody(body.m_pBody);
        // A btCompoundShape does not own its children, so they are deleted one by one before the
        // compound.
        if (body.m_bCompound)
        {
            auto* pCompound = static_cast<btCompoundShape*>(body.m_pShape);
            // Taking child 0 until none is left stays valid however Bullet reorders the children
            // on removal.
            while (pCompound->getNumChildShapes() > 0)
            {
                btCollisionShape* pChild = pCompound->getChildShape(0);
                pCompound->removeChildShapeByIndex(0);
                delete pChild;
            }
        }
        // The body holds pointers to its motion state and shape, so it goes first.
        delete body.m_pBody;
        delete body.m_pMotionState;
        delete body.m_pShape;
    }
    delete[] m_pBodies;
    delete[] m_pJoints;
}

SPhysicsBody* CPhysicsMeshDataImpl::GetBody(int nIndex)
{
    if (nIndex < 0 || static_cast<uint32_t>(nIndex) >= m_nBodyCount)
        return nullptr;
    return &m_pBodies[nIndex];
}

// Lookup for calls from outside: null on a bad index, with a log line only for the first one. The
// latch belongs to the object and is shared with CheckedJoint and SetJointSpring, so a repeated
// bad call does not flood the log. Methods that take a negative index as "all bodies" must handle
// it before coming here.
SPhysicsBody* CPhysicsMeshDataImpl::CheckedBody(int nIndex, const char* pOperation)
{
    SPhysicsBody* pBody = GetBody(nIndex);
    if (!pBody && !m_bBadIndexLogged)
    {
        m_bBadIndexLogged = true;
        LogPrintf("Physics: %s with body %d of an object with %u bodies, ignored", pOperation, nIndex, m_nBodyCount);
    }
    return pBody;
}

SPhysicsJoint* CPhysicsMeshDataImpl::CheckedJoint(int nJoint, const char* pOperation)
{
    if (nJoint >= 0 && static_cast<uint32_t>(nJoint) < m_nJointCount)
        return &m_pJoints[nJoint];
    if (!m_bBadIndexLogged)
    {
        m_bBadIndexLogged = true;
        LogPrintf("Physics: %s with joint %d of an object with %u joints, ignored", pOperation, nJoint, m_nJointCount);
    }
    return nullptr;
}

// The static bit wins: with both bits set the object is not simulated. ApplyBodyStates uses the
// same condition, negated, to choose the static collision filter.
bool CPhysicsMeshDataImpl::IsSimulated() const
{
    return (m_nFlags & e_BitDynamic) && !(m_nFlags & e_BitStatic);
}

// Does nothing for a joint already in the world, so SyncJoints and EnableJoint can call it without
// adding a constraint twice.
void CPhysicsMeshDataImpl::AddJointToWorld(SPhysicsJoint& joint)
{
    if (!joint.m_pConstraint || joint.m_bInWorld)
        return;
    // The true argument turns off collisions between the two linked bodies.
    m_pWorld->addConstraint(joint.m_pConstraint, true);
    // Bullet disables a constraint whose breaking impulse was exceeded; adding the joint again
    // brings it back to work.
    joint.m_pConstraint->setEnabled(true);
    joint.m_bInWorld = true;
}

// Takes the constraint out but keeps it alive, so AddJointToWorld can put it back. Only the
// destructor here deletes it.
void CPhysicsMeshDataImpl::RemoveJointFromWorld(SPhysicsJoint& joint)
{
    if (!joint.m_pConstraint || !joint.m_bInWorld)
        return;
    m_pWorld->removeConstraint(joint.m_pConstraint);
    joint.m_bInWorld = false;
}

// Applies an entry's surface and damping values to every body. A negative value stands for the
// default: 0.5 for friction, 0 for the others. A null entry changes nothing.
void CPhysicsMeshDataImpl::SetBodyParams(const SPhysicsMeshDesc* pEntry)
{
    if (!pEntry)
        return;
    const float fLinear = pEntry->m_fLinearDamping < 0.0f ? 0.0f : pEntry->m_fLinearDamping;
    const float fAngular = pEntry->m_fAngularDamping < 0.0f ? 0.0f : pEntry->m_fAngularDamping;
    const float fFriction = pEntry->m_fFriction < 0.0f ? 0.5f : pEntry->m_fFriction;
    const float fRolling = pEntry->m_fRollingFriction < 0.0f ? 0.0f : pEntry->m_fRollingFriction;
    const float fRestitution = pEntry->m_fRestitution < 0.0f ? 0.0f : pEntry->m_fRestitution;
    for (uint32_t i = 0; i < m_nBodyCount; ++i)
    {
        btRigidBody* pBody = m_pBodies[i].m_pBody;
        btVector3 vMin, vMax;
        // The box is aligned to the world axes at the body's present rotation, so a thin plate
        // gives a larger smallest side when tilted than when lying flat.
        pBody->getCollisionShape()->getAabb(pBody->getWorldTransform(), vMin, vMax);
        const btVector3 vSize = vMax - vMin;
        // The smallest side sets when continuous collision starts: for a box of 2 x 1 x 0.5 the
        // threshold is 0.25 of motion and the swept sphere radius 0.0005.
        const float e = std::min({vSize.x(), vSize.y(), vSize.z()});
        if (pBody->getCcdMotionThreshold() != 0.5f * e)
            pBody->setCcdMotionThreshold(0.5f * e);
        if (pBody->getCcdSweptSphereRadius() != 0.001f * e)
            pBody->setCcdSweptSphereRadius(0.001f * e);
        if (pBody->getLinearDamping() != fLinear || pBody->getAngularDamping() != fAngular)
            pBody->setDamping(fLinear, fAngular);
        if (pBody->getFriction() != fFriction)
            pBody->setFriction(fFriction);
        if (pBody->getRollingFriction() != fRolling)
            pBody->setRollingFriction(fRolling);
        // Only the upper bound acts here, as a negative value has become 0 above: 1.5 is stored as
        // 1.
        if (pBody->getRestitution() != fRestitution)
            pBody->setRestitution(std::clamp(fRestitution, 0.0f, 1.0f));
    }
}

// Reads the motion state's graphics transform, the one SetPosition writes. GetSimPosition reads
// the body's own transform instead; the motion state converts between the two, so they need not be
// equal.
void CPhysicsMeshDataImpl::GetPosition(int nIndex, float* pOut3)
{
    SPhysicsBody* pBody = CheckedBody(nIndex, "GetPosition");
    if (!pBody)
        return CPhysicsMeshData::GetPosition(nIndex, pOut3);
    ToFloats(pBody->m_pMotionState->m_graphicsWorldTrans.getOrigin(), pOut3);
}

void CPhysicsMeshDataImpl::GetRotation(int nIndex, float* pOut9)
{
    SPhysicsBody* pBody = CheckedBody(nIndex, "GetRotation");
    if (!pBody)
        return CPhysicsMeshData::GetRotation(nIndex, pOut9);
    BasisToRows(pBody->m_pMotionState->m_graphicsWorldTrans.getBasis(), pOut9);
}

// The body's transform as the simulation holds it, without the motion state's conversion.
void CPhysicsMeshDataImpl::GetSimPosition(int nIndex, float* pOut3)
{
    SPhysicsBody* pBody = CheckedBody(nIndex, "GetSimPosition");
    if (!pBody)
        return CPhysicsMeshData::GetSimPosition(nIndex, pOut3);
    ToFloats(pBody->m_pBody->getWorldTransform().getOrigin(), pOut3);
}

void CPhysicsMeshDataImpl::GetSimRotation(int nIndex, float* pOut9)
{
    SPhysicsBody* pBody = CheckedBody(nIndex, "GetSimRotation");
    if (!pBody)
        return CPhysicsMeshData::GetSimRotation(nIndex, pOut9);
    BasisToRows(pBody->m_pBody->getWorldTransform().getBasis(), pOut9);
}

// Common start of the setters that take an array of floats. While recording, it queues the call
// through pfnPush and returns null; otherwise it returns the checked body. The setter stops on
// null either way, so it need not tell "queued" from "bad index", and a queued bad index is not
// reported at this point.
SPhysicsBody* CPhysicsMeshDataImpl::BodyToSet(int nIndex, const float* pValues, PushValues pfnPush,
                                              const char* pOperation)
{
    if (Recording())
    {
        (PhysicsCommandBuffer::GetInstance()->*pfnPush)(this, nIndex, pValues);
        return nullptr;
    }
    return CheckedBody(nIndex, pOperation);
}

// Brings the body to the frame a setter has just written into the motion state. The activation
// state is left alone, so moving a sleeping body does not wake it.
void CPhysicsMeshDataImpl::PlaceBody(SPhysicsBody& body)
{
    btTransform com;
    // Converts the graphics transform into the body's frame; copying m_graphicsWorldTrans straight
    // over would skip that conversion.
    body.m_pMotionState->getWorldTransform(com);
    body.m_pBody->setWorldTransform(com);
    // Bullet writes motion states back from the interpolation transform, so leaving the old one
    // would undo the move at the next synchronisation.
    body.m_pBody->setInterpolationWorldTransform(com);
    // Bounding boxes of resting bodies are not refreshed by the step: move the broadphase entry now.
    if (body.m_pBody->getBroadphaseHandle())
        m_pWorld->updateSingleAabb(body.m_pBody);
}

void CPhysicsMeshDataImpl::SetPosition(int nIndex, const float* pVector)
{
    SPhysicsBody* pBody = BodyToSet(nIndex, pVector, &PhysicsCommandBuffer::PushSetPosition, "SetPosition");
    if (!pBody)
        return;
    // Only the origin changes and the rotation stays, so SetPosition and SetRotation can be called
    // in either order.
    pBody->m_pMotionState->m_graphicsWorldTrans.setOrigin(btVector3(pVector[0], pVector[1], pVector[2]));
    PlaceBody(*pBody);
}

void CPhysicsMeshDataImpl::SetRotation(int nIndex, const float* pMatrix)
{
    SPhysicsBody* pBody = BodyToSet(nIndex, pMatrix, &PhysicsCommandBuffer::PushSetRotation, "SetRotation");
    if (!pBody)
        return;
    pBody->m_pMotionState->m_graphicsWorldTrans.setBasis(RowsToBasis(pMatrix));
    PlaceBody(*pBody);
}

// Modes other than kForceModeCentral are ignored without a log line. A central force gives no
// torque, and applying it does not wake a sleeping body.
void CPhysicsMeshDataImpl::ApplyForce(int nIndex, const float* pVector, int nMode)
{
    SPhysicsBody* pBody = CheckedBody(nIndex, "ApplyForce");
    if (!pBody || nMode != kForceModeCentral)
        return;
    pBody->m_pBody->applyCentralForce(btVector3(pVector[0], pVector[1], pVector[2]));
}

void CPhysicsMeshDataImpl::SetLinearVelocity(int nIndex, const float* pVector)
{
    SPhysicsBody* pBody = BodyToSet(nIndex, pVector, &PhysicsCommandBuffer::PushSetLinearVelocity, "SetLinearVelocity");
    if (!pBody)
        return;
    // Wakes a sleeping body so that the velocity takes effect. Unlike forceActivationState, this
    // call leaves DISABLE_DEACTIVATION and DISABLE_SIMULATION in place.
    pBody->m_pBody->setActivationState(ACTIVE_TAG);
    // The scale is applied on setting only: GetLinearVelocity returns the body's velocity as
    // stored, with the scale in it. Angular velocity works the same way.
    pBody->m_pBody->setLinearVelocity(kSetVelocityScale * btVector3(pVector[0], pVector[1], pVector[2]));
}

void CPhysicsMeshDataImpl::SetAngularVelocity(int nIndex, const float* pVector)
{
    SPhysicsBody* pBody =
        BodyToSet(nIndex, pVector, &PhysicsCommandBuffer::PushSetAngularVelocity, "SetAngularVelocity");
    if (!pBody)
        return;
    pBody->m_pBody->setActivationState(ACTIVE_TAG);
    pBody->m_pBody->setAngularVelocity(kSetVelocityScale * btVector3(pVector[0], pVector[1], pVector[2]));
}

void CPhysicsMeshDataImpl::GetLinearVelocity(int nIndex, float* pOut3)
{
    SPhysicsBody* pBody = CheckedBody(nIndex, "GetLinearVelocity");
    if (!pBody)
        return CPhysicsMeshData::GetLinearVelocity(nIndex, pOut3);
    ToFloats(pBody->m_pBody->getLinearVelocity(), pOut3);
}

void CPhysicsMeshDataImpl::GetAngularVelocity(int nIndex, float* pOut3)
{
    SPhysicsBody* pBody = CheckedBody(nIndex, "GetAngularVelocity");
    if (!pBody)
        return CPhysicsMeshData::GetAngularVelocity(nIndex, pOut3);
    ToFloats(pBody->m_pBody->getAngularVelocity(), pOut3);
}

// A negative index asks whether all bodies are asleep, which is true for an object without bodies.
// Bodies with simulation disabled count as asleep; a bad index gives false.
bool CPhysicsMeshDataImpl::IsAsleep(int nIndex)
{
    auto asleep = [](const SPhysicsBody& body) {
        const int nState = body.m_pBody->getActivationState();
        return nState == ISLAND_SLEEPING || nState == DISABLE_SIMULATION;
    };
    if (nIndex < 0)
    {
        for (uint32_t i = 0; i < m_nBodyCount; ++i)
            if (!asleep(m_pBodies[i]))
                return false;
        return true;
    }
    SPhysicsBody* pBody = CheckedBody(nIndex, "IsAsleep");
    return pBody && asleep(*pBody);
}

// The false argument makes Bullet leave static and kinematic bodies as they are; only the others
// become active.
void CPhysicsMeshDataImpl::Wake(int nIndex)
{
    if (Recording())
        return PhysicsCommandBuffer::GetInstance()->PushWake(this, nIndex);
    if (SPhysicsBody* pBody = CheckedBody(nIndex, "Wake"))
        pBody->m_pBody->activate(false);
}

// Two states are kept per joint: m_bEnabled is what the caller wants, m_bInWorld is what the world
// holds. On an object that is not simulated only the wish changes, and SyncJoints goes by it
// later.
void CPhysicsMeshDataImpl::DisableJoint(int nJoint)
{
    if (Recording())
        return PhysicsCommandBuffer::GetInstance()->PushDisableJoint(this, nJoint);
    SPhysicsJoint* pJoint = CheckedJoint(nJoint, "DisableJoint");
    if (!pJoint || !pJoint->m_bEnabled)
        return;
    if (IsSimulated())
        RemoveJointFromWorld(*pJoint);
    pJoint->m_bEnabled = false;
}

void CPhysicsMeshDataImpl::EnableJoint(int nJoint)
{
    if (Recording())
        return PhysicsCommandBuffer::GetInstance()->PushEnableJoint(this, nJoint);
    SPhysicsJoint* pJoint = CheckedJoint(nJoint, "EnableJoint");
    if (!pJoint || pJoint->m_bEnabled)
        return;
    // Without simulation the joint is only marked; it enters the world when SetFlag next makes the
    // object simulated.
    if (IsSimulated())
        AddJointToWorld(*pJoint);
    pJoint->m_bEnabled = true;
}

// Sets one of the six axes of a spring joint: 0 to 2 are linear, 3 to 5 angular. A bad axis is
// ignored without a log line.
void CPhysicsMeshDataImpl::SetJointSpring(int nJoint, int nAxis, int nEnable, float fStiffness, float fDamping)
{
    SPhysicsJoint* pJoint = CheckedJoint(nJoint, "SetJointSpring");
    if (!pJoint || !pJoint->m_pConstraint || nAxis < 0 || nAxis > 5)
        return;
    // Guards the static_cast below, which is valid only for a btGeneric6DofSpringConstraint.
    if (!pJoint->m_bSpring)
    {
        if (!m_bBadIndexLogged)
        {
            m_bBadIndexLogged = true;
            LogPrintf("Physics: SetJointSpring on joint %d, which is not a spring joint, ignored", nJoint);
        }
        return;
    }
    auto* pSpring = static_cast<btGeneric6DofSpringConstraint*>(pJoint->m_pConstraint);
    pSpring->enableSpring(nAxis, nEnable != 0);
    pSpring->setStiffness(nAxis, fStiffness);
    pSpring->setDamping(nAxis, fDamping);
}

// Fills pOut with objects in contact and returns how many, at most nMax. An index from 0 copies
// that body's list; a negative one merges the lists of all bodies without repeats. With lists {A,
// B} and {B, C}, nMax = 8 gives A, B, C, while nMax = 2 stops after A, B.
int CPhysicsMeshDataImpl::GetContacts(int nIndex, CPhysicsMeshData** pOut, int nMax)
{
    if (!pOut || nMax <= 0)
        return 0;
    if (nIndex >= 0)
    {
        SPhysicsBody* pBody = CheckedBody(nIndex, "GetContacts");
        if (!pBody)
            return 0;
        const int n = std::min(pBody->m_nContactCount, nMax);
        std::copy(pBody->m_apContacts, pBody->m_apContacts + n, pOut);
        return n;
    }
    int nOut = 0;
    for (uint32_t i = 0; i < m_nBodyCount; ++i)
    {
        const SPhysicsBody& body = m_pBodies[i];
        for (int32_t k = 0; k < body.m_nContactCount; ++k)
        {
            // Searches only what has been written so far, so objects come out in the order they
            // were first met.
            if (std::find(pOut, pOut + nOut, body.m_apContacts[k]) != pOut + nOut)
                continue;
            pOut[nOut++] = body.m_apContacts[k];
            // Testing after the write is enough, because nMax is at least 1 here.
            if (nOut == nMax)
                return nOut;
        }
    }
    return nOut;
}

bool CPhysicsMeshDataImpl::HasContacts(int nIndex)
{
    if (nIndex >= 0)
    {
        SPhysicsBody* pBody = CheckedBody(nIndex, "HasContacts");
        return pBody && pBody->m_nContactCount > 0;
    }
    for (uint32_t i = 0; i < m_nBodyCount; ++i)
        if (m_pBodies[i].m_nContactCount > 0)
            return true;
    return false;
}

// Only records the mass. The Bullet body takes it at the next setMassProps, that is in
// SetLocalInertia or when UpdateBodyState resets a dynamic body, so a new mass has to be set
// before the inertia.
void CPhysicsMeshDataImpl::SetMass(int nIndex, float fMass)
{
    if (SPhysicsBody* pBody = CheckedBody(nIndex, "SetMass"))
        pBody->m_fMass = fMass;
}

void CPhysicsMeshDataImpl::SetLocalInertia(int nIndex, const float* pVector)
{
    SPhysicsBody* pBody = BodyToSet(nIndex, pVector, &PhysicsCommandBuffer::PushSetLocalInertia, "SetLocalInertia");
    if (!pBody)
        return;
    pBody->m_pBody->setActivationState(ACTIVE_TAG);
    // Kept in the record because a static or kinematic spell zeroes the body's own values;
    // UpdateBodyState restores them from here.
    std::copy(pVector, pVector + 3, pBody->m_vLocalInertia);
    pBody->m_pBody->setMassProps(pBody->m_fMass, btVector3(pVector[0], pVector[1], pVector[2]));
}

void CPhysicsMeshDataImpl::SetLinearDamping(int nIndex, float fValue)
{
    // Bullet sets both dampings in one call, so the other one is read back and passed unchanged.
    if (SPhysicsBody* pBody = CheckedBody(nIndex, "SetLinearDamping"))
        pBody->m_pBody->setDamping(fValue, pBody->m_pBody->getAngularDamping());
}

void CPhysicsMeshDataImpl::SetAngularDamping(int nIndex, float fValue)
{
    if (SPhysicsBody* pBody = CheckedBody(nIndex, "SetAngularDamping"))
        pBody->m_pBody->setDamping(pBody->m_pBody->getLinearDamping(), fValue);
}

void CPhysicsMeshDataImpl::SetRestitution(int nIndex, float fValue)
{
    if (SPhysicsBody* pBody = CheckedBody(nIndex, "SetRestitution"))
        pBody->m_pBody->setRestitution(std::clamp(fValue, 0.0f, 1.0f));
}

float CPhysicsMeshDataImpl::GetRestitution(int nIndex)
{
    SPhysicsBody* pBody = CheckedBody(nIndex, "GetRestitution");
    return pBody ? pBody->m_pBody->getRestitution() : 0.0f;
}

void CPhysicsMeshDataImpl::SetFlagAll(int nFlag, bool bValue)
{
    SetFlag(-1, nFlag, bValue);
}

// Reads the object-wide word. Flags set on a single body do not show here, since SetFlag updates
// the word only for a negative index.
bool CPhysicsMeshDataImpl::GetFlag(int nFlag)
{
    if (nFlag < 0 || nFlag > 31)
        return false;
    return (m_nFlags >> nFlag) & 1u;
}

// Works in three steps: per-body Bullet flags, then the object's flag word for a negative index,
// then ApplyBodyStates. The word has to be written before the last step, which derives the
// collision filter and the joints' presence from it.
void CPhysicsMeshDataImpl::SetFlag(int nIndex, int nFlag, bool bValue)
{
    if (Recording())
        return PhysicsCommandBuffer::GetInstance()->PushSetFlag(this, nIndex, nFlag, bValue ? 1 : 0);
    if (nIndex >= 0 && !CheckedBody(nIndex, "SetFlag"))
        return;
    // Index 2 gives the range 2 to 3, one body; -1 with four bodies gives 0 to 4.
    const uint32_t nFirst = nIndex < 0 ? 0 : static_cast<uint32_t>(nIndex);
    const uint32_t nEnd = nIndex < 0 ? m_nBodyCount : nFirst + 1;
    for (uint32_t i = nFirst; i < nEnd; ++i)
    {
        btRigidBody* pBody = m_pBodies[i].m_pBody;
        int nCollision = pBody->getCollisionFlags();
        switch (nFlag)
        {
        case e_FlagGravity:
            // The flag keeps the world's gravity off the body also when it is added to the world later.
            if (bValue)
            {
                pBody->setFlags(pBody->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
                // Bullet keeps gravity per body, so switching it on has to copy the world's
                // current vector.
                pBody->setGravity(m_pWorld->getGravity());
            }
            else
            {
                pBody->setFlags(pBody->getFlags() | BT_DISABLE_WORLD_GRAVITY);
                pBody->setGravity(btVector3(0, 0, 0));
            }
            break;
        // Not dynamic means kinematic in Bullet's terms. The collision flag set here is what
        // UpdateBodyState reads to pick the body's mode.
        case e_FlagDynamic:
            nCollision = bValue ? (nCollision & ~btCollisionObject::CF_KINEMATIC_OBJECT)
                                : (nCollision | btCollisionObject::CF_KINEMATIC_OBJECT);
            pBody->setCollisionFlags(nCollision);
            break;
        case e_FlagStatic:
            nCollision = bValue ? (nCollision | btCollisionObject::CF_STATIC_OBJECT)
                                : (nCollision & ~btCollisionObject::CF_STATIC_OBJECT);
            pBody->setCollisionFlags(nCollision);
            break;
        // Other flags, such as the collision one, have no per-body setting and act only through
        // the object's flag word.
        default:
            break;
        }
    }
    // The range test keeps the shift below 32 bits valid.
    if (nIndex < 0 && nFlag >= 0 && nFlag <= 31)
    {
        if (bValue)
            m_nFlags |= 1u << nFlag;
        else
            m_nFlags &= ~(1u << nFlag);
    }
    // Only these two flags change mass and joints, so only they ask for a reset.
    ApplyBodyStates(nIndex, nFlag == e_FlagDynamic || nFlag == e_FlagStatic);
}

// Chooses one filter group and mask from the object's flags for all its bodies, even when a single
// body is updated. With bReset, mass and joints are brought in line as well.
void CPhysicsMeshDataImpl::ApplyBodyStates(int nIndex, bool bReset)
{
    int32_t nGroup = m_nGroup;
    int32_t nMask = m_nMask;
    if ((m_nFlags & e_BitStatic) || !(m_nFlags & e_BitDynamic))
    {
        // The mask -3 is every bit except 2, which is StaticFilter, so static objects do not
        // collide with each other.
        nGroup = btBroadphaseProxy::StaticFilter;
        nMask = -3;
    }
    // Comes after the static case so that it overrides that mask too. A zero mask also lets
    // UpdateBodyState take a resting body out of the world.
    if (!(m_nFlags & e_BitCollides))
        nMask = 0;
    if (nIndex >= 0)
        UpdateBodyState(nIndex, bReset, nGroup, nMask);
    else
        for (uint32_t i = 0; i < m_nBodyCount; ++i)
            UpdateBodyState(static_cast<int>(i), bReset, nGroup, nMask);
    if (bReset)
        SyncJoints();
}

// Reapplies activation, world membership and filters; without a reset, mass and joints stay
// untouched.
void CPhysicsMeshDataImpl::UpdateBodies()
{
    ApplyBodyStates(-1, false);
}

// Picks one of four modes from the body's collision flags. Neither static nor kinematic is
// dynamic. Otherwise a zero mask takes the body out of the world, unless it is marked joined; of
// those that stay, kinematic bodies are kept awake and static ones asleep.
void CPhysicsMeshDataImpl::UpdateBodyState(int nIndex, bool bReset, int32_t nGroup, int32_t nMask)
{
    SPhysicsBody* pRecord = GetBody(nIndex);
    if (!pRecord)
        return;
    btRigidBody* pBody = pRecord->m_pBody;
    const int nCollision = pBody->getCollisionFlags();
    const bool bStatic = nCollision & btCollisionObject::CF_STATIC_OBJECT;
    const bool bKinematic = nCollision & btCollisionObject::CF_KINEMATIC_OBJECT;
    enum { e_Out, e_Dynamic, e_Kinematic, e_Sleeping } eMode;
    if (!bStatic && !bKinematic)
        eMode = e_Dynamic;
    else if (nMask == 0 && !pRecord->m_bJoined)
        eMode = e_Out;
    else
        eMode = bKinematic ? e_Kinematic : e_Sleeping;

    pBody->setCollisionFlags(nCollision & ~btCollisionObject::CF_STATIC_OBJECT);
    const bool bInWorld = pBody->getBroadphaseHandle() != nullptr;
    if (eMode == e_Out)
    {
        pBody->forceActivationState(DISABLE_SIMULATION);
        if (bInWorld)
            m_pWorld->removeRigidBody(pBody);
    }
    else
    {
        // Forced, because setActivationState would not leave DISABLE_SIMULATION or
        // DISABLE_DEACTIVATION: a body that was out of the world could not become active again.
        pBody->forceActivationState(eMode == e_Dynamic ? ACTIVE_TAG
                                    : eMode == e_Kinematic ? DISABLE_DEACTIVATION
                                                           : ISLAND_SLEEPING);
        if (!bInWorld)
            m_pWorld->addRigidBody(pBody);
    }
    if (bReset)
    {
        if (eMode == e_Dynamic)
        {
            // Restores the recorded mass and inertia, which the other branch has overwritten with
            // zeros on the body.
            pBody->setMassProps(pRecord->m_fMass, btVector3(pRecord->m_vLocalInertia[0], pRecord->m_vLocalInertia[1],
                                                           pRecord->m_vLocalInertia[2]));
            m_pWorld->MakeDynamic(pBody);
        }
        else
        {
            // Bullet marks a body of zero mass as static, so a kinematic body carries both flags
            // afterwards. That is why the mode choice above tests kinematic before static.
            pBody->setMassProps(0.0f, btVector3(0, 0, 0));
            m_pWorld->MakeStatic(pBody);
        }
    }
    // Comes last and reads the handle anew: adding the body creates a proxy with Bullet's default
    // filter, which this replaces, and a removed body has none.
    if (btBroadphaseProxy* pProxy = pBody->getBroadphaseHandle())
    {
        pProxy->m_collisionFilterGroup = nGroup;
        pProxy->m_collisionFilterMask = nMask;
    }
}

// Moves the enabled joints into or out of the world after the object's simulated state may have
// changed. Disabled joints are skipped, so turning the object static and dynamic again does not
// bring them back.
void CPhysicsMeshDataImpl::SyncJoints()
{
    const bool bSimulated = IsSimulated();
    for (uint32_t j = 0; j < m_nJointCount; ++j)
    {
        SPhysicsJoint& joint = m_pJoints[j];
        if (!joint.m_bEnabled)
            continue;
        if (bSimulated)
            AddJointToWorld(joint);
        else
            RemoveJointFromWorld(joint);
    }
}
} // namespace MorvaEngine
