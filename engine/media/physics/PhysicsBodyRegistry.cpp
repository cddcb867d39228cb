// Body registry: physical descriptions of meshes built from their named CPU-mesh nodes.
#include "engine/media/physics/PhysicsBodyRegistry.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/debug/Log.h"
#include "engine/foundation/text/NameDictionary.h"
#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/material/MaterialSemantics.h"
#include "engine/scene/anim/MatrixCurve.h"
#include "engine/scene/mesh/MeshTable.h"
#include "engine/scene/instance/MorvaInstance.h"

namespace
{
// Turns specially named nodes of a mesh into a physical description with bodies, their shapes and
// the joints between them, and keeps one description per mesh. A lookup by instance or mesh scans
// the registry and, on a miss, calls BuildPhysicsFromMeshNodes, which works in fixed steps:
// collect primitives, make and sort bodies, fill in shapes, pick the mass-centre body, then link
// joints. Joints store indices into the sorted body list, so the order of the steps matters.
// SetPhysicsJointLimits later fills in the limits that the materials left at their default.
PhysicsBodyRegistry* s_pRegistry = nullptr;  // main thread

constexpr float kDegreesToRadiansRough = 0.017444445f; // 3.14 / 180, as the body files were made
constexpr float kMinimumSize = 1.0f;               // world units, for sizes that are not positive

enum EPrimitiveKind
{
    e_Sphere,
    e_Box,
    e_Capsule,
};

// A node recognised in step 1, kept so that steps 2 and 3 need not sort names again. The name id
// ties it to its body; the bone number serves as a fallback for the body's node.
struct SPrimitive
{
    int32_t m_nNode;    // CPU-mesh node
    EPrimitiveKind m_eKind;
    int32_t m_nBone;    // skeleton node number
    int32_t m_nNameId;  // of the bone
};

bool StartsWith(const char* pText, const char* pPrefix)
{
    // A null text matches nothing, so callers pass node and bone names without testing them first.
    return pText && std::strncmp(pText, pPrefix, std::strlen(pPrefix)) == 0;
}

// p (x, y, z, w) by a 3 x 4 matrix in column layout (row i: i-th components of the axes, translation).
void TransformPoint(const float* m, const float* p4, float* pOut3)
{
    // The fourth component weights the translation: 1 adds it in full, 0 leaves it out. pOut3 must
    // not overlap p4, because each row reads the whole input after earlier results have been
    // written.
    for (int i = 0; i < 3; ++i)
        pOut3[i] = m[i * 4 + 0] * p4[0] + m[i * 4 + 1] * p4[1] + m[i * 4 + 2] * p4[2] + m[i * 4 + 3] * p4[3];
}

// Row-major 3 x 3 inverse (adjugate over determinant; zero when singular).
void Inverse33(const float* a, float* pOut)
{
    // Matrix34Inverse works in place on an affine matrix, so the nine values are widened with a
    // zero translation row and only the rotation part is copied back.
    float m[12] = {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], 0, 0, 0};
    Matrix34Inverse(m);
    std::copy(m, m + 9, pOut);
}

void Multiply33(const float* a, const float* b, float* pOut)
{
    // Built in a local array so that pOut may be the same memory as a or b.
    float r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i * 3 + j] = a[i * 3 + 0] * b[0 * 3 + j] + a[i * 3 + 1] * b[1 * 3 + j] + a[i * 3 + 2] * b[2 * 3 + j];
    std::copy(r, r + 9, pOut);
}

// Affine 3 x 4 in row layout (axis rows, translation row): a, then b.
void MultiplyAffine(const float* a, const float* b, float* pOut)
{
    float r[12];
    Multiply33(a, b, r);
    // Points are row vectors here, so the translation of a is turned by the rotation of b before
    // the translation of b is added.
    for (int j = 0; j < 3; ++j)
        r[9 + j] = a[9] * b[j] + a[10] * b[3 + j] + a[11] * b[6 + j] + b[9 + j];
    std::copy(r, r + 12, pOut);
}

float Positive(float f, const char* pWhat, const char* pNode)
{
    // A replacement, not a lower bound: 0.5 passes unchanged although it is below kMinimumSize,
    // while 0 and negative values become 1. A NaN fails the comparison and is replaced as well.
    if (f > 0.0f)
        return f;
    LogPrintf("Physics: node \"%s\" has %s %g, %g used", pNode, pWhat, static_cast<double>(f),
              static_cast<double>(kMinimumSize));
    return kMinimumSize;
}
} // namespace

// ---- registry --------------------------------------------------------------------------------------------

PhysicsBodyRegistry::PhysicsBodyRegistry()
{
    // The latest registry constructed is the one GetInstance returns.
    s_pRegistry = this;
}

PhysicsBodyRegistry::~PhysicsBodyRegistry()
{
    Clear();
}

PhysicsBodyRegistry* PhysicsBodyRegistry::GetInstance()
{
    return s_pRegistry;
}

int32_t PhysicsBodyRegistry::FindOrCreate(const CMorvaInstance* pInstance)
{
    if (!pInstance)
        return -1;
    // Only the mesh selects the entry, so instances of the same mesh share one description; the
    // instance id serves the messages of the build.
    return FindOrCreateForMesh(pInstance->m_nMesh, pInstance->m_nId);
}

int32_t PhysicsBodyRegistry::FindOrCreateForMesh(int32_t nMesh, int32_t nInstanceId)
{
    // Slots are filled without gaps and an entry stays in its slot until Clear, so a returned
    // index remains valid until then.
    for (int32_t i = 0; i < m_nCount; ++i)
        if (m_apEntries[i]->m_nKey == nMesh)
            return i;
    if (m_nCount >= kMaxEntries)
    {
        LogPrintf("Physics: body registry full (%d meshes), mesh %d refused", kMaxEntries, nMesh);
        return -1;
    }
    auto* pEntry = new SPhysicsMeshDesc();
    pEntry->m_nKey = nMesh;
    // The entry is stored whatever the build finds. A mesh without a CPU mesh gets an empty
    // description, and later lookups return that one without building again.
    BuildPhysicsFromMeshNodes(pEntry, nMesh, nInstanceId);
    pEntry->m_nRegistryIndex = m_nCount;
    m_apEntries[m_nCount] = pEntry;
    return m_nCount++;
}

SPhysicsMeshDesc* PhysicsBodyRegistry::GetEntry(int32_t nSlot)
{
    // Accepts the -1 of a failed FindOrCreate, so the two calls can be nested without a check
    // between them.
    if (nSlot < 0 || nSlot >= m_nCount)
        return nullptr;
    return m_apEntries[nSlot];
}

void PhysicsBodyRegistry::Clear()
{
    for (int32_t i = 0; i < m_nCount; ++i)
    {
        delete m_apEntries[i];
        m_apEntries[i] = nullptr;
    }
    m_nCount = 0;
    // Clearing also withdraws the registry from GetInstance, unless a newer one has taken its
    // place. Pointers handed out by GetEntry are dead from here on.
    if (s_pRegistry == this)
        s_pRegistry = nullptr;
}

SPhysicsMeshDesc* SetPhysicsJointLimits(PhysicsBodyRegistry* pRegistry, const CMorvaInstance* pInstance, float fLimit)
{
    if (!pInstance)
        return nullptr;
    return SetPhysicsJointLimitsForMesh(pRegistry, pInstance->m_nMesh, pInstance->m_nId, fLimit);
}

SPhysicsMeshDesc* SetPhysicsJointLimitsForMesh(PhysicsBodyRegistry* pRegistry, int32_t nMesh, int32_t nInstanceId,
                                               float fLimit)
{
    if (!pRegistry)
        return nullptr;
    // A full registry gives slot -1, which GetEntry turns into null.
    SPhysicsMeshDesc* pEntry = pRegistry->GetEntry(pRegistry->FindOrCreateForMesh(nMesh, nInstanceId));
    if (!pEntry)
        return nullptr;
    for (SPhysicsJointDesc& joint : pEntry->m_aJoints)
    {
        // Limits lie in pairs, minimum at the even slot and maximum at the odd one. With fLimit
        // 0.5, a pair still at its defaults becomes -0.5 and 0.5.
        for (int i = 0; i < 6; i += 2)
        {
            // The exact comparison finds values nobody has changed; limits set from a material
            // stay, unless they equal the default. The entry is shared by the mesh, so the first
            // call settles the open limits for its other instances too, and a later call with
            // another fLimit no longer finds the default.
            if (joint.m_afLimits[i] == -kPhysicsDefaultJointLimit)
                joint.m_afLimits[i] = -fLimit;
            if (joint.m_afLimits[i + 1] == kPhysicsDefaultJointLimit)
                joint.m_afLimits[i + 1] = fLimit;
        }
    }
    return pEntry;
}

// ---- building from mesh nodes ----------------------------------------------------------------------------

void BuildPhysicsFromMeshNodes(SPhysicsMeshDesc* pEntry, int32_t nMesh, int32_t nInstanceId)
{
    pEntry->m_nKey = nMesh;
    const int32_t nCpu = MeshGetCpuMesh(nMesh);
    // Without a CPU mesh there are no nodes to read, and the entry is left without bodies and
    // joints.
    if (nCpu < 0)
        return;
    const int32_t nHierarchy = MeshGetHierarchy(nMesh);
    const int32_t nBoneCount = MeshGetBoneCount(nMesh);
    const float* pRest = MeshGetBoneTransforms(nMesh);
    const float* pInvBind = MeshGetInverseBindPose(nMesh);
    const int32_t nNodes = static_cast<int32_t>(CpuMeshGetNodeCount(nCpu));

    // 1. Primitives, in node order.
    std::vector<SPrimitive> aPrimitives;
    for (int32_t n = 0; n < nNodes; ++n)
    {
        const char* pName = CpuMeshGetNodeName(nCpu, n);
        EPrimitiveKind eKind;
        // The underscore after "phy" keeps joints out: "sphere_phyjoint_" differs from this prefix
        // at its eleventh character and is left for step 5.
        if (StartsWith(pName, "sphere_phy_"))
            eKind = e_Sphere;
        else if (StartsWith(pName, "box_phy_"))
            eKind = e_Box;
        else if (StartsWith(pName, "capsule_phy_"))
            eKind = e_Capsule;
        else
            continue;
        if (static_cast<int32_t>(aPrimitives.size()) >= PhysicsBodyRegistry::kMaxNodes)
        {
            LogPrintf("Physics: mesh %d has more than %d physics primitives, \"%s\" left out", nMesh,
                      PhysicsBodyRegistry::kMaxNodes, pName);
            continue;
        }
        const uint16_t* pBones = CpuMeshGetNodeBoneNumbers(nCpu, n);
        // A primitive hangs on the first bone number of its node; a joint in step 5 uses the first
        // two.
        const int32_t nBone = pBones ? pBones[0] : -1;
        const int32_t nNameId = HierarchyFindNameId(nHierarchy, nBone);
        if (nNameId < 0)
        {
            LogPrintf("Physics: node \"%s\" of mesh %d is on bone %d, which the skeleton does not have; left out",
                      pName, nMesh, nBone);
            continue;
        }
        aPrimitives.push_back({n, eKind, nBone, nNameId});
    }

    // 2. One body per distinct bone, sorted by the bone's node number.
    std::vector<SPhysicsBodyDesc>& aBodies = pEntry->m_aBodies;
    for (const SPrimitive& prim : aPrimitives)
    {
        // Bodies are told apart by the bone's name id, so several primitives on one bone become
        // shapes of a single body.
        const bool bSeen = std::any_of(aBodies.begin(), aBodies.end(),
                                       [&](const SPhysicsBodyDesc& b) { return b.m_nNameId == prim.m_nNameId; });
        if (bSeen)
            continue;
        if (static_cast<int32_t>(aBodies.size()) >= PhysicsBodyRegistry::kMaxNodes)
        {
            LogPrintf("Physics: mesh %d has more than %d bodies, bone %d left out", nMesh,
                      PhysicsBodyRegistry::kMaxNodes, prim.m_nBone);
            continue;
        }
        SPhysicsBodyDesc body;
        body.m_nNameId = prim.m_nNameId;
        const int32_t nFound = HierarchyFindNode(nHierarchy, prim.m_nNameId);
        body.m_nNode = nFound >= 0 ? nFound : prim.m_nBone;
        aBodies.push_back(std::move(body));
    }
    // Must come before steps 4 and 5, which keep indices into this vector. Sorting also makes body
    // 0 the one with the lowest node number.
    std::stable_sort(aBodies.begin(), aBodies.end(),
                     [](const SPhysicsBodyDesc& a, const SPhysicsBodyDesc& b) { return a.m_nNode < b.m_nNode; });

    // 3. Rest frames and primitives of each body.
    for (SPhysicsBodyDesc& body : aBodies)
    {
        // A node outside the bone table, or a mesh without rest transforms, keeps the rest frame
        // the description was constructed with.
        if (pRest && body.m_nNode >= 0 && body.m_nNode < nBoneCount)
        {
            const float* r = pRest + static_cast<size_t>(body.m_nNode) * 12;
            // Transposes the column layout into axis rows: the z component of the second axis
            // (axis 1, c 2) is read from r[9] and stored at index 5. The translation sits in r[3],
            // r[7] and r[11].
            for (int axis = 0; axis < 3; ++axis)
                for (int c = 0; c < 3; ++c)
                    body.m_mRestRotation[axis * 3 + c] = r[c * 4 + axis];
            for (int c = 0; c < 3; ++c)
                body.m_vRestOrigin[c] = r[c * 4 + 3];
        }
        float mInvRest[9];
        Inverse33(body.m_mRestRotation, mInvRest);
        static const float s_mIdentity34[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        // The inverse bind matrix takes shape points from mesh space into the bone's space.
        // Without one the identity leaves them as they are.
        const float* m = (pInvBind && body.m_nNode >= 0 && body.m_nNode < nBoneCount)
                             ? pInvBind + static_cast<size_t>(body.m_nNode) * 12
                             : s_mIdentity34;

        for (const SPrimitive& prim : aPrimitives)
        {
            if (prim.m_nNameId != body.m_nNameId)
                continue;
            const char* pName = CpuMeshGetNodeName(nCpu, prim.m_nNode);
            float vParams[4];
            CpuMeshGetNodeShapeParams(vParams, nCpu, prim.m_nNode);
            const float* pVertices = CpuMeshGetNodeVertices(nCpu, prim.m_nNode);
            static const float s_vZero[16] = {0, 0, 0, 1};
            // A box reads four vertices (centre and three axes), a capsule two (its ends) and a
            // sphere one. With fewer, the 16 zero-filled floats stand in, enough for the four
            // reads of a box, and their first point is the origin with w 1.
            if (!pVertices || CpuMeshGetNodeVertexCount(nCpu, prim.m_nNode) < (prim.m_eKind == e_Box ? 4u : (prim.m_eKind == e_Capsule ? 2u : 1u)))
                pVertices = s_vZero;
            switch (prim.m_eKind)
            {
            case e_Box:
            {
                SPhysicsBoxDesc box;
                // Scaled before the check, so a parameter of 0.25 gives a half extent of 25. The
                // radii below are taken unscaled.
                for (int i = 0; i < 3; ++i)
                    box.m_vHalfExtents[i] = Positive(vParams[i] * 100.0f, "a box half extent", pName);
                TransformPoint(m, pVertices, box.m_vCentre);
                float mAxes[9];
                // Vertices 1 to 3 hold the box's axes as directions, four floats each: axis 2,
                // component 1 comes from index 13. They bypass TransformPoint because the
                // translation must not affect them.
                for (int axis = 0; axis < 3; ++axis)
                    for (int c = 0; c < 3; ++c)
                        mAxes[axis * 3 + c] = pVertices[(axis + 1) * 4 + c];
                // Expresses the box's axes relative to the bone's rest rotation; a box aligned
                // with its bone at rest ends up with the identity.
                Multiply33(mAxes, mInvRest, box.m_mRotation);
                body.m_aBoxes.push_back(box);
                break;
            }
            case e_Sphere:
            {
                SPhysicsSphereDesc sphere;
                TransformPoint(m, pVertices, sphere.m_vCentre);
                sphere.m_fRadius = Positive(vParams[0], "a sphere radius", pName);
                body.m_aSpheres.push_back(sphere);
                break;
            }
            case e_Capsule:
            {
                SPhysicsCapsuleDesc capsule;
                TransformPoint(m, pVertices, capsule.m_vEnd1);
                // Each vertex takes four floats, so the second end starts at offset 4.
                TransformPoint(m, pVertices + 4, capsule.m_vEnd2);
                capsule.m_fRadius = Positive(vParams[0], "a capsule radius", pName);
                body.m_aCapsules.push_back(capsule);
                break;
            }
            }
        }
    }

    // 4. Mass-centre body: the last marked bone, else body 0 or its topmost ancestor with a body.
    const int32_t nBodyCount = static_cast<int32_t>(aBodies.size());
    pEntry->m_nMassCentreBody = -1;
    // No break on a match: among several marked bones, the one with the highest node number wins,
    // as the bodies are sorted.
    for (int32_t b = 0; b < nBodyCount; ++b)
    {
        const char* pBoneName = NameFromId(aBodies[static_cast<size_t>(b)].m_nNameId);
        if (StartsWith(pBoneName, "sphere_phy_massCentre") || StartsWith(pBoneName, "box_phy_massCentre") ||
            StartsWith(pBoneName, "capsule_phy_massCentre"))
            pEntry->m_nMassCentreBody = b;
    }
    if (pEntry->m_nMassCentreBody < 0 && nBodyCount > 0)
    {
        pEntry->m_nMassCentreBody = 0;
        int32_t nGuard = 0;
        // Each ancestor that has a body overwrites the previous find, so the topmost remains. With
        // bodies on nodes 3, 7 and 9 and the parent chain 3, 9, 7, the result goes from body 0 to
        // 2 and ends at 1. The guard ends the walk if the parent links form a loop.
        for (int32_t nNode = HierarchyGetParent(nHierarchy, aBodies[0].m_nNode);
             nNode >= 0 && nGuard < kMaxHierarchyNodes; nNode = HierarchyGetParent(nHierarchy, nNode), ++nGuard)
        {
            for (int32_t b = 1; b < nBodyCount; ++b)
                if (aBodies[static_cast<size_t>(b)].m_nNode == nNode)
                    pEntry->m_nMassCentreBody = b;
        }
    }

    // 5. Joints, in node order.
    for (int32_t n = 0; n < nNodes; ++n)
    {
        const char* pName = CpuMeshGetNodeName(nCpu, n);
        int32_t nKind;
        if (StartsWith(pName, "sphere_phyjoint_"))
            nKind = 0;
        else if (StartsWith(pName, "sphere_spring_phyjoint_"))
            nKind = 1;
        else
            continue;
        // Counted against the joints already stored, so the nodes left out by the prefix test use
        // up no room.
        if (pEntry->GetJointCount() >= PhysicsBodyRegistry::kMaxNodes)
        {
            LogPrintf("Physics: mesh %d has more than %d joints, \"%s\" left out", nMesh, PhysicsBodyRegistry::kMaxNodes,
                      pName);
            continue;
        }
        SPhysicsJointDesc joint;
        joint.m_nKind = nKind;
        const uint16_t* pBones = CpuMeshGetNodeBoneNumbers(nCpu, n);
        const int32_t nFirst = pBones ? pBones[0] : -1;
        const int32_t nSecond = pBones ? pBones[1] : -1;
        // Finds the bodies by node number, the first bone giving b and the second a; a bone
        // without a body leaves its index at -1. The order is not final, since the swap below may
        // exchange them.
        int32_t a = -1, b = -1;
        for (int32_t k = 0; k < nBodyCount; ++k)
        {
            if (aBodies[static_cast<size_t>(k)].m_nNode == nFirst)
                b = k;
            if (aBodies[static_cast<size_t>(k)].m_nNode == nSecond)
                a = k;
        }
        if (a == b)
        {
            MessageBoxPrintf("Le Joint %s de l'instance %x: a 2 parents identiques", pName,
                             static_cast<unsigned>(nInstanceId));
            LogPrintf("Physics: joint \"%s\" of mesh %d links bone %d to itself", pName, nMesh, nFirst);
            // Both ends fall back on the mass-centre body, which keeps the joint in the list with
            // usable indices. In a mesh without bodies that index is -1 as well, and the frame
            // below is skipped.
            a = b = pEntry->m_nMassCentreBody;
        }
        if (a < 0 || b < 0)
        {
            MessageBoxPrintf("Le Joint %s: n'est pas reli\xEF\xBF\xBD \xEF\xBF\xBD 2 parents physiques", pName);
            LogPrintf("Physics: joint \"%s\" of mesh %d does not link two bodies (bones %d and %d)", pName, nMesh,
                      nFirst, nSecond);
            a = b = pEntry->m_nMassCentreBody;
        }
        // Body A is the one with the lower node number, whichever way round the joint's node names
        // its bones: with bones 5 and 12, a starts as the body of 12 and is swapped to that of 5.
        if (a >= 0 && b >= 0 && aBodies[static_cast<size_t>(a)].m_nNode > aBodies[static_cast<size_t>(b)].m_nNode)
            std::swap(a, b);
        joint.m_nBodyA = a;
        joint.m_nBodyB = b;
        if (a >= 0 && b >= 0)
        {
            const SPhysicsBodyDesc& bodyA = aBodies[static_cast<size_t>(a)];
            const SPhysicsBodyDesc& bodyB = aBodies[static_cast<size_t>(b)];
            // Affine matrices in row layout, three axis rows and then the origin, as
            // MultiplyAffine expects.
            float mInvA[12], mB[12], mFrame[12];
            std::copy(bodyA.m_mRestRotation, bodyA.m_mRestRotation + 9, mInvA);
            std::copy(bodyA.m_vRestOrigin, bodyA.m_vRestOrigin + 3, mInvA + 9);
            Matrix34Inverse(mInvA);
            std::copy(bodyB.m_mRestRotation, bodyB.m_mRestRotation + 9, mB);
            std::copy(bodyB.m_vRestOrigin, bodyB.m_vRestOrigin + 3, mB + 9);
            // The rest frame of B as seen from A: B to mesh space, then mesh space into A. With
            // unrotated bodies at (0, 10, 0) and (0, 25, 0) the origin becomes (0, 15, 0). If both
            // ends are the same body, it is the identity.
            MultiplyAffine(mB, mInvA, mFrame);
            std::copy(mFrame, mFrame + 9, joint.m_mFrameARotation);
            std::copy(mFrame + 9, mFrame + 12, joint.m_vFrameAOrigin);
        }
        // Limits the joint's material defines, in degrees.
        static const struct
        {
            int32_t m_nSemantic;
            // Index into m_afLimits, where the axes lie in the order X, Z, Y: Y uses slots 4 and
            // 5, Z slots 2 and 3. Minima must stay on even slots, since
            // SetPhysicsJointLimitsForMesh relies on it.
            int m_nSlot;
        } s_aLimits[] = {{e_SemanticRotationXLimitMin, 0}, {e_SemanticRotationXLimitMax, 1},
                         {e_SemanticRotationYLimitMin, 4}, {e_SemanticRotationYLimitMax, 5},
                         {e_SemanticRotationZLimitMin, 2}, {e_SemanticRotationZLimitMax, 3}};
        const int32_t nMaterial = static_cast<int32_t>(CpuMeshGetNodeMaterial(nCpu, n));
        for (const auto& limit : s_aLimits)
        {
            // A limit the material does not define keeps its default and stays open for
            // SetPhysicsJointLimits. A defined 90 degrees is stored as about 1.57.
            if (const auto* pValue = static_cast<const float*>(GetMaterialSemanticValue(limit.m_nSemantic, nMaterial)))
                joint.m_afLimits[limit.m_nSlot] = *pValue * kDegreesToRadiansRough;
        }
        pEntry->m_aJoints.push_back(joint);
    }
}
