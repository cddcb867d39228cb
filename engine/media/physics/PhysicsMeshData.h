#pragma once
// A physics object: the rigid bodies (one per skeleton bone with collision primitives), their
// shapes and the joints between them, for one engine instance. Bodies and joints are addressed by
// index in the order of the registry entry they were built from.
//
// Rotations cross this interface as nine floats: three rows, the body's local X, Y and Z axes in
// world coordinates. Positions are world units.
//
// Setters marked [queued] append a command to the command buffer while it records (always, outside
// its replay at the start of a step) and act only when replayed. The others act at once and are
// called between WaitStep and StartStep.
#include <cstdint>

struct SPhysicsMeshDesc;

namespace MorvaEngine
{
class CPhysicsMeshData
{
public:
    // Object flag numbers (SetFlag / SetFlagAll / GetFlag) and their bits.
    enum EFlag : int32_t
    {
        e_FlagGravity = 0,   // bodies fall under the world's gravity
        e_FlagDynamic = 1,   // bodies are simulated (not kinematic)
        e_FlagStatic = 2,
        e_FlagCollides = 3,  // bodies take part in collision
    };
    enum EFlagBit : uint32_t
    {
        e_BitGravity = 1,
        e_BitDynamic = 2,
        e_BitStatic = 4,
        e_BitCollides = 8,
    };
    static constexpr int kMaxContacts = 9;  // distinct owners recorded per body and step
    static constexpr int kForceModeCentral = 5;

    virtual ~CPhysicsMeshData() = default;
    virtual int GetBodyCount() { return 0; }
    virtual int GetJointCount() { return 0; }
    // Continuous-collision and material parameters from the entry, for every body.
    virtual void SetBodyParams(const SPhysicsMeshDesc* pEntry) {}
    // Interpolated frame the library last reported (the bone's frame).
    virtual void GetPosition(int nIndex, float* pOut3);
    virtual void GetRotation(int nIndex, float* pOut9);
    // The rigid body's own frame (its centre of mass).
    virtual void GetSimPosition(int nIndex, float* pOut3);
    virtual void GetSimRotation(int nIndex, float* pOut9);
    virtual void SetPosition(int nIndex, const float* pVector) {}       // [queued]
    virtual void SetRotation(int nIndex, const float* pMatrix) {}       // [queued]
    // Places the body on a bone matrix (three rows of axis components, the translation last): rotation then
    // position, both queued.
    void SetFrameFromBoneMatrix(int nIndex, const float* pBone12);
    // Only kForceModeCentral does anything: a force through the centre of mass for the next sub-step.
    virtual void ApplyForce(int nIndex, const float* pVector, int nMode) {}
    // A velocity set on a body is taken at this fraction; the Get functions answer the body's own velocity.
    static constexpr float kSetVelocityScale = 0.4f;
    virtual void SetLinearVelocity(int nIndex, const float* pVector) {}  // [queued] kSetVelocityScale x the vector
    virtual void SetAngularVelocity(int nIndex, const float* pVector) {} // [queued] kSetVelocityScale x the vector
    virtual void GetLinearVelocity(int nIndex, float* pOut3);
    virtual void GetAngularVelocity(int nIndex, float* pOut3);
    // Island sleeping or simulation disabled; a negative index asks for every body.
    virtual bool IsAsleep(int nIndex) { return false; }
    virtual void ReservedSlot16() {}
    virtual void Wake(int nIndex) {}                                     // [queued]
    virtual void DisableJoint(int nJoint) {}                             // [queued]
    virtual void EnableJoint(int nJoint) {}                              // [queued]
    // Spring joints only: switches the spring of an axis (0-2 linear, 3-5 angular).
    virtual void SetJointSpring(int nJoint, int nAxis, int nEnable, float fStiffness, float fDamping) {}
    virtual void ReservedSlot21() {}
    // Owners touched during the last step (null = the static level). A negative index merges every
    // body's list without repeats. Returns the number written, at most nMax.
    virtual int GetContacts(int nIndex, CPhysicsMeshData** pOut, int nMax) { return 0; }
    virtual bool HasContacts(int nIndex) { return false; }
    virtual void ReservedSlot24() {}
    virtual void ReservedSlot25() {}
    virtual void ReservedSlot26() {}
    // Stored only; the library's mass follows at the next SetLocalInertia or reset of the state.
    virtual void SetMass(int nIndex, float fMass) {}
    virtual void SetLocalInertia(int nIndex, const float* pVector) {}   // [queued]
    virtual void SetLinearDamping(int nIndex, float fValue) {}
    virtual void SetAngularDamping(int nIndex, float fValue) {}
    virtual void SetRestitution(int nIndex, float fValue) {}
    virtual float GetRestitution(int nIndex) { return 0.0f; }
    virtual void SetFlagAll(int nFlag, bool bValue) {}
    virtual bool GetFlag(int nFlag) { return false; }
    // [queued] A negative index addresses every body and also changes the object's flag bit.
    virtual void SetFlag(int nIndex, int nFlag, bool bValue) {}

    // An id the object's owner gives it (-1 none), so that an object found among another's contacts can be
    // traced back to whoever made it. Main thread.
    void SetUserId(int32_t nId) { m_nUserId = nId; }
    int32_t GetUserId() const { return m_nUserId; }

private:
    int32_t m_nUserId = -1;
};
} // namespace MorvaEngine
