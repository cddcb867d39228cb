#pragma once
// The Bullet-backed physics object (see PhysicsMeshData.h for the interface).
#include <cstdint>

#include "engine/media/physics/PhysicsMeshData.h"

class btCollisionShape;
class btDiscreteDynamicsWorld;
class btTypedConstraint;
struct btDefaultMotionState;
class CustomRigidBody;
class CustomDiscreteDynamicsWorld;
class PhysicsCommandBuffer;

namespace MorvaEngine
{
class CPhysicsEngine;

struct SPhysicsBody
{
    CustomRigidBody* m_pBody = nullptr;               // owned
    btCollisionShape* m_pShape = nullptr;             // owned; a compound owns its children too
    btDefaultMotionState* m_pMotionState = nullptr;   // owned
    bool m_bCompound = false;
    float m_fMass = 0.0f;
    float m_vLocalInertia[3] = {};
    bool m_bJoined = false;                           // welded to another object by CreateJoint
    CPhysicsMeshData* m_pOwner = nullptr;
    // Owners touched in the last completed step: written by the contact callback on the worker,
    // read and reset on the main thread; the step hand-off orders the two.
    CPhysicsMeshData* m_apContacts[CPhysicsMeshData::kMaxContacts] = {};
    int32_t m_nContactCount = 0;
};

struct SPhysicsJoint
{
    bool m_bEnabled = false;
    btTypedConstraint* m_pConstraint = nullptr;  // owned; null when the description could not be built
    bool m_bSpring = false;
    bool m_bInWorld = false;
};

class CPhysicsMeshDataImpl : public CPhysicsMeshData
{
public:
    explicit CPhysicsMeshDataImpl(CustomDiscreteDynamicsWorld* pWorld);
    ~CPhysicsMeshDataImpl() override;

    // Bodies and joints from a registry entry at a position (3 floats) and rotation (9 floats, rows).
    // Bodies stay out of the world until their state is applied (SetFlag).
    void Build(const SPhysicsMeshDesc* pEntry, const float* pPosition, const float* pRotation);
    void ApplyBodyStates(int nIndex, bool bReset);
    void UpdateBodyState(int nIndex, bool bReset, int32_t nGroup, int32_t nMask);
    void UpdateBodies();
    void SyncJoints();
    // Null for an index out of range.
    SPhysicsBody* GetBody(int nIndex);
    int32_t GetRegistryIndex() const { return m_nRegistryIndex; }
    int32_t GetCollisionMask() const { return m_nMask; }
    uint32_t GetFlags() const { return m_nFlags; }

    int GetBodyCount() override { return static_cast<int>(m_nBodyCount); }
    int GetJointCount() override { return static_cast<int>(m_nJointCount); }
    void SetBodyParams(const SPhysicsMeshDesc* pEntry) override;
    void GetPosition(int nIndex, float* pOut3) override;
    void GetRotation(int nIndex, float* pOut9) override;
    void GetSimPosition(int nIndex, float* pOut3) override;
    void GetSimRotation(int nIndex, float* pOut9) override;
    void SetPosition(int nIndex, const float* pVector) override;
    void SetRotation(int nIndex, const float* pMatrix) override;
    void ApplyForce(int nIndex, const float* pVector, int nMode) override;
    void SetLinearVelocity(int nIndex, const float* pVector) override;
    void SetAngularVelocity(int nIndex, const float* pVector) override;
    void GetLinearVelocity(int nIndex, float* pOut3) override;
    void GetAngularVelocity(int nIndex, float* pOut3) override;
    bool IsAsleep(int nIndex) override;
    void Wake(int nIndex) override;
    void DisableJoint(int nJoint) override;
    void EnableJoint(int nJoint) override;
    void SetJointSpring(int nJoint, int nAxis, int nEnable, float fStiffness, float fDamping) override;
    int GetContacts(int nIndex, CPhysicsMeshData** pOut, int nMax) override;
    bool HasContacts(int nIndex) override;
    void SetMass(int nIndex, float fMass) override;
    void SetLocalInertia(int nIndex, const float* pVector) override;
    void SetLinearDamping(int nIndex, float fValue) override;
    void SetAngularDamping(int nIndex, float fValue) override;
    void SetRestitution(int nIndex, float fValue) override;
    float GetRestitution(int nIndex) override;
    void SetFlagAll(int nFlag, bool bValue) override;
    bool GetFlag(int nFlag) override;
    void SetFlag(int nIndex, int nFlag, bool bValue) override;

private:
    // Body record for a call from game code; logs the first bad index of this object.
    SPhysicsBody* CheckedBody(int nIndex, const char* pOperation);
    SPhysicsJoint* CheckedJoint(int nJoint, const char* pOperation);
    // The body a vector or matrix setter changes now. Null when the command buffer records (the call is
    // pushed through pfnPush and carried out at the end of the step) or when the index names no body.
    using PushValues = void (PhysicsCommandBuffer::*)(CPhysicsMeshData*, int32_t, const float*);
    SPhysicsBody* BodyToSet(int nIndex, const float* pValues, PushValues pfnPush, const char* pOperation);
    bool IsSimulated() const;  // dynamic and not static
    void AddJointToWorld(SPhysicsJoint& joint);
    void RemoveJointFromWorld(SPhysicsJoint& joint);
    void PlaceBody(SPhysicsBody& body);

    int32_t m_nRegistryIndex = -1;
    CustomDiscreteDynamicsWorld* m_pWorld = nullptr;  // not owned
    SPhysicsBody* m_pBodies = nullptr;                // owned, m_nBodyCount
    uint32_t m_nBodyCount = 0;
    SPhysicsJoint* m_pJoints = nullptr;               // owned, m_nJointCount
    uint32_t m_nJointCount = 0;
    uint32_t m_nFlags = e_BitCollides;
    int32_t m_nGroup = 1;   // the library's default filter
    int32_t m_nMask = -1;   // all groups; 2 (static only) once built from an entry with joints
    bool m_bBadIndexLogged = false;  // one log line per object for calls that game code got wrong
};
} // namespace MorvaEngine
