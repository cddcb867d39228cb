#pragma once
// The ragdoll of one NPC body: the body set the physics registry builds from the mesh's physics nodes (each
// body following one bone, one of them the root) and the physics object made from it, switched off until a
// death launches it. The mesh components drive their shown body's bones from it (NpcMeshes.cpp). A mesh
// without physics bodies has no ragdoll. Main thread; the bodies go through the physics engine's
// interface.
#include <cstdint>

class CMorvaInstance;
struct SPhysicsMeshDesc;
struct SLaunchRecord;
namespace MorvaEngine
{
class CPhysicsMeshData;
}

class CNpcRagdoll
{
public:
    static constexpr float kJointLimit = 0.471f; // radians
    static constexpr float kSetFactor = 0.5f;    // the set's linear and angular damping

    CNpcRagdoll() = default;
    CNpcRagdoll(const CNpcRagdoll&) = delete;
    CNpcRagdoll& operator=(const CNpcRagdoll&) = delete;
    ~CNpcRagdoll() { Release(); }

    // The body set of the loaded instance and its object, switched off (nothing without a physics engine or
    // without bodies).
    void Build(const CMorvaInstance& instance);
    // A body set and object made elsewhere (not given back to the engine by Release).
    void Adopt(SPhysicsMeshDesc* pDesc, MorvaEngine::CPhysicsMeshData* pObject);
    void Release();

    bool HasBodies() const;
    MorvaEngine::CPhysicsMeshData* GetObject() const { return m_pObject; }
    // Switches 0, 1 and 3 off: the bodies stop simulating.
    void SwitchOff();
    // Every body takes the current pose matrix of its bone.
    void PlaceAtBones(const CMorvaInstance& instance);
    void Launch(const SLaunchRecord& record);
    // Every body's transform becomes its bone's matrix of the instance; the root body's position goes to
    // pRoot3 when given.
    void DriveBones(CMorvaInstance& instance, float* pRoot3) const;
    // The box of the bodies' positions at or above fMinHeight: centre and half its diagonal; false when no
    // body counts.
    bool BodyBounds(float fMinHeight, float* pCentre3, float* pHalfDiagonal) const;

private:
    int32_t BoneOf(int32_t nBody) const;
    SPhysicsMeshDesc* m_pDesc = nullptr;
    MorvaEngine::CPhysicsMeshData* m_pObject = nullptr;
    bool m_bOwned = false;
};
