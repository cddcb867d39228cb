#pragma once
// Physical descriptions of meshes, read once per mesh from its specially named CPU-mesh nodes and
// kept for every later physics object of that mesh. One registry per physics engine.
//
// Node name prefixes (case-sensitive): "sphere_phy_", "box_phy_", "capsule_phy_" primitives on the
// bone of the node's first bone number; "sphere_phyjoint_" (plain) and "sphere_spring_phyjoint_"
// (spring) joints between the bones of its first and second bone numbers. A bone whose name begins
// with "sphere_phy_massCentre", "box_phy_massCentre" or "capsule_phy_massCentre" marks the
// mass-centre body. Main thread only.
#include <cstdint>
#include <vector>

class CMorvaInstance;

struct SPhysicsBoxDesc
{
    float m_vCentre[3];       // bone space
    float m_mRotation[9];     // axis rows, bone space
    float m_vHalfExtents[3];  // world units, > 0
};

struct SPhysicsSphereDesc
{
    float m_vCentre[3];
    float m_fRadius;          // > 0
};

struct SPhysicsCapsuleDesc
{
    float m_vEnd1[3];
    float m_vEnd2[3];
    float m_fRadius;          // > 0
};

struct SPhysicsBodyDesc
{
    std::vector<SPhysicsBoxDesc> m_aBoxes;
    std::vector<SPhysicsSphereDesc> m_aSpheres;
    std::vector<SPhysicsCapsuleDesc> m_aCapsules;
    float m_mRestRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // bone rest axes as rows
    float m_vRestOrigin[3] = {};
    int32_t m_nNode = -1;  // the bone's node number in the skeleton
    int32_t m_nNameId = -1;

    int32_t GetPrimitiveCount() const
    {
        return static_cast<int32_t>(m_aBoxes.size() + m_aSpheres.size() + m_aCapsules.size());
    }
};

inline constexpr float kPhysicsDefaultJointLimit = 0.942f;  // radians

struct SPhysicsJointDesc
{
    int32_t m_nBodyA = -1;  // the body nearer the root
    int32_t m_nBodyB = -1;
    float m_vFrameAOrigin[3] = {};                          // body B's rest frame seen from body A
    float m_mFrameARotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float m_vFrameBOrigin[3] = {};                          // identity
    float m_mFrameBRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    int32_t m_nKind = 0;  // 0 plain, 1 spring
    // Radians: lower X, upper X, lower Z, upper Z, lower Y, upper Y.
    float m_afLimits[6] = {-kPhysicsDefaultJointLimit, kPhysicsDefaultJointLimit, -kPhysicsDefaultJointLimit,
                           kPhysicsDefaultJointLimit, -kPhysicsDefaultJointLimit, kPhysicsDefaultJointLimit};
};

struct SPhysicsMeshDesc
{
    int32_t m_nKey = -1;  // mesh index
    std::vector<SPhysicsBodyDesc> m_aBodies;
    std::vector<SPhysicsJointDesc> m_aJoints;
    int32_t m_nRegistryIndex = -1;
    int32_t m_nMassCentreBody = -1;
    // Material parameters; -1 uses the default (0, 0, 0.5, 0, 0).
    float m_fLinearDamping = -1.0f;
    float m_fAngularDamping = -1.0f;
    float m_fFriction = -1.0f;
    float m_fRollingFriction = -1.0f;
    float m_fRestitution = -1.0f;

    int32_t GetBodyCount() const { return static_cast<int32_t>(m_aBodies.size()); }
    int32_t GetJointCount() const { return static_cast<int32_t>(m_aJoints.size()); }
};

class PhysicsBodyRegistry
{
public:
    static constexpr int32_t kMaxEntries = 256;
    static constexpr int32_t kMaxNodes = 256;  // primitives, bodies and joints of one mesh, each

    // Becomes the process-wide registry.
    PhysicsBodyRegistry();
    ~PhysicsBodyRegistry();
    PhysicsBodyRegistry(const PhysicsBodyRegistry&) = delete;
    PhysicsBodyRegistry& operator=(const PhysicsBodyRegistry&) = delete;

    static PhysicsBodyRegistry* GetInstance();

    // Slot of the entry for the instance's mesh, made on the first request; -1 with a log line
    // when the registry is full.
    int32_t FindOrCreate(const CMorvaInstance* pInstance);
    int32_t FindOrCreateForMesh(int32_t nMesh, int32_t nInstanceId);
    // Null for a slot outside 0..count-1.
    SPhysicsMeshDesc* GetEntry(int32_t nSlot);
    int32_t GetCount() const { return m_nCount; }
    // Deletes every entry and clears the process-wide pointer.
    void Clear();

private:
    SPhysicsMeshDesc* m_apEntries[kMaxEntries] = {};  // owned
    int32_t m_nCount = 0;
};

// FindOrCreate, then every joint limit still at its +-0.942 default becomes +-fLimit. Null when the
// registry refused the mesh.
SPhysicsMeshDesc* SetPhysicsJointLimits(PhysicsBodyRegistry* pRegistry, const CMorvaInstance* pInstance,
                                        float fLimit);
SPhysicsMeshDesc* SetPhysicsJointLimitsForMesh(PhysicsBodyRegistry* pRegistry, int32_t nMesh, int32_t nInstanceId,
                                               float fLimit);
// Fills an entry from the mesh's CPU-mesh nodes (nothing when the mesh has none).
void BuildPhysicsFromMeshNodes(SPhysicsMeshDesc* pEntry, int32_t nMesh, int32_t nInstanceId);
