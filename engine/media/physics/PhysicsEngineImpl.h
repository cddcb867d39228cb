#pragma once
// The Bullet-backed physics engine and its worker.
#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/media/physics/PhysicsEngine.h"
#include "engine/foundation/threads/Thread.h"

class btDefaultCollisionConfiguration;
class btBroadphaseInterface;
class btSequentialImpulseConstraintSolver;
class btTriangleIndexVertexArray;
class btBvhTriangleMeshShape;
class btRigidBody;
class btIDebugDraw;
class CustomCollisionDispatcher;
class CustomDiscreteDynamicsWorld;
class PhysicsCommandBuffer;

namespace MorvaEngine
{
class CPhysicsEngineImpl;
class CPhysicsMeshDataImpl;

// Runs the steps on the "PhysicWorker" thread. Hand-off through two manual-reset events: the main
// thread sets start, the worker resets it on waking; the worker sets done, the main thread resets it.
class CPhysicWorker : public CKelvarThreadWorker
{
public:
    explicit CPhysicWorker(CPhysicsEngineImpl* pEngine);
    ~CPhysicWorker() override;
    void Run() override;
    void RequestStop() override {}

    CPhysicsEngineImpl* m_pEngine;    // not owned
    float m_fTime = 0.0f;             // seconds for the next step; written before start is set
    std::atomic<bool> m_bStop{false};
    CKelvarEvent* m_pStart;           // owned
    CKelvarEvent* m_pDone;            // owned
};

class CPhysicsEngineImpl : public CPhysicsEngine
{
public:
    struct SObjectNode
    {
        CPhysicsMeshDataImpl* m_pObject;  // owned
        SObjectNode* m_pNext;
    };

    CPhysicsEngineImpl();
    ~CPhysicsEngineImpl() override;

    void Step(float fDt) override;
    void StartStep(float fDt) override;
    void WaitStep() override;
    void SetFixedStep(float fStep, int nMaxSubSteps) override;
    float GetFixedStep() override { return m_fFixedStep; }
    void SetContinuousCollision(bool bOn) override;
    void SetGravity(float x, float y, float z) override;
    void GetGravity(float* pOut) override;
    void BuildStaticLevel() override;
    CPhysicsMeshData* CreateMeshData(const SPhysicsMeshDesc* pEntry, const float* pPosition, const float* pRotation,
                                     void* pUnused1, void* pUnused2) override;
    CPhysicsMeshData* CreateEmptyMeshData(void* pUnused, int nUnused) override;
    void DestroyMeshData(CPhysicsMeshData* pObject) override;
    btTypedConstraint* CreateJoint(CPhysicsMeshData* pA, int nA, CPhysicsMeshData* pB, int nB,
                                   const float* pPivot) override;
    void RemoveConstraint(btTypedConstraint* pConstraint) override;
    uint32_t GetFullCollisionMask() override { return 65535; }
    bool SphereContactTest(const float* pCentre, float fRadius) override;

    // The static level body from triangles (three vertex indices each) over vertices (three
    // floats each). Triangles naming a vertex outside the array are left out with one log line.
    // Nothing without triangles or when a level body exists already.
    void BuildStaticLevelFromTriangles(const float* pVertices, int32_t nVertexCount, const int32_t* pIndices,
                                       int32_t nTriangleCount);

    CustomDiscreteDynamicsWorld* GetWorld() const { return m_pWorld; }
    const SObjectNode* GetObjects() const { return m_pObjects; }
    bool IsStepInFlight() const { return m_bStepInFlight; }
    bool HasStaticLevel() const { return m_bLevelBuilt; }
    bool IsContinuousCollision() const;
    btRigidBody* GetLevelBody() const { return m_pLevelBody; }
    int GetMaxSubSteps() const { return m_nMaxSubSteps; }
    CKelvarThread* GetThread() const { return m_pThread; }

private:
    void Link(CPhysicsMeshDataImpl* pObject);
    // Unlinks pObject; false when it was not in the list.
    bool Unlink(CPhysicsMeshData* pObject);
    // Takes the welds that hold a body of pObject out of the world before the object goes; their
    // owners still remove them, and RemoveConstraint then only deletes them.
    void ReleaseWelds(CPhysicsMeshData* pObject);
    void DeleteObject(CPhysicsMeshData* pObject);

    SObjectNode* m_pObjects = nullptr;  // newest first
    CPhysicWorker* m_pWorker = nullptr;
    CKelvarThread* m_pThread = nullptr;
    bool m_bStepInFlight = false;  // main thread only
    bool m_bInlineSteps = false;   // no worker thread: StartStep steps at once
    btDefaultCollisionConfiguration* m_pConfiguration = nullptr;
    CustomCollisionDispatcher* m_pDispatcher = nullptr;
    btBroadphaseInterface* m_pBroadphase = nullptr;
    btSequentialImpulseConstraintSolver* m_pSolver = nullptr;
    CustomDiscreteDynamicsWorld* m_pWorld = nullptr;
    float m_fFixedStep = 1.0f / 60.0f;  // seconds
    int32_t m_nMaxSubSteps = 3;
    std::vector<int32_t> m_anLevelIndices;  // three per triangle
    std::vector<float> m_afLevelVertices;   // three per vertex
    btTriangleIndexVertexArray* m_pLevelArrays = nullptr;
    btBvhTriangleMeshShape* m_pLevelShape = nullptr;
    btRigidBody* m_pLevelBody = nullptr;
    bool m_bLevelBuilt = false;
    btIDebugDraw* m_pDebugDraw = nullptr;  // nothing sets it
    PhysicsCommandBuffer* m_pCommands = nullptr;  // owned
    std::vector<btTypedConstraint*> m_apWelds;     // made by CreateJoint, in the world; owned by callers
    std::vector<btTypedConstraint*> m_apLoneWelds; // welds whose object was destroyed, out of the world
};
} // namespace MorvaEngine
