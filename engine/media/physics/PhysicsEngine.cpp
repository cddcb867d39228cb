// Physics engine: the singleton, construction and destruction, the step hand-off with the worker,
// the static level body, physics objects, welds and the sphere contact test.
#include "engine/media/physics/PhysicsEngineImpl.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "engine/foundation/debug/Log.h"
#include "engine/media/physics/PhysicsBodyRegistry.h"
#include "engine/media/physics/PhysicsCollision.h"
#include "engine/media/physics/PhysicsCommandBuffer.h"
#include "engine/media/physics/PhysicsMeshDataImpl.h"
#include "engine/scene/world/KelvarWorld.h"

namespace MorvaEngine
{
namespace
{
// The engine of the loaded level. Set and cleared on the main thread.
CPhysicsEngine* s_pInstance = nullptr;

// Carries the answer out of the callback; SphereContactTest clears it before each test, so an
// earlier hit can't leak into the next one.
bool s_bContactFound = false;  // written by the contact test's callback, main thread

// The level mesh's collision margin: the library's default of 0.04 m in world units (40 to the metre, the
// scale of the gravity). A wider margin (8 units) rounds the level's triangles so much that a prop resting
// on a large flat triangle never settles: it rocks and drifts for seconds on end.
constexpr float kLevelMargin = 0.04f * 40.0f;

struct SMyCallback : public btCollisionWorld::ContactResultCallback
{
    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper*, int, int,
                             const btCollisionObjectWrapper*, int, int) override
    {
        s_bContactFound = true;
        return 0;
    }
};
} // namespace

// ---- base ------------------------------------------------------------------------------------------------

CPhysicsEngine* CPhysicsEngine::GetInstance()
{
    return s_pInstance;
}

// The caller owns the engine. The base constructor publishes it, so GetInstance already returns it
// while the rest of the object is still being built.
CPhysicsEngine* CPhysicsEngine::Create()
{
    return new CPhysicsEngineImpl();
}

CPhysicsEngine::CPhysicsEngine()
{
    s_pInstance = this;
    m_pRegistry = new PhysicsBodyRegistry();
}

// Runs after the destructor of CPhysicsEngineImpl, so the linked physics objects are gone before
// the registry entries are deleted. The test leaves a newer engine's pointer in place.
CPhysicsEngine::~CPhysicsEngine()
{
    if (s_pInstance == this)
        s_pInstance = nullptr;
    m_pRegistry->Clear();
    delete m_pRegistry;
}

void CPhysicsEngine::GetGravity(float* pOut)
{
    pOut[0] = pOut[1] = pOut[2] = 0.0f;
}

// ---- worker ----------------------------------------------------------------------------------------------

CPhysicWorker::CPhysicWorker(CPhysicsEngineImpl* pEngine)
    : m_pEngine(pEngine), m_pStart(CKelvarEvent::Create()), m_pDone(CKelvarEvent::Create())
{
}

CPhysicWorker::~CPhysicWorker()
{
    delete m_pStart;
    delete m_pDone;
}

// Takes turns with the main thread over two events: m_pStart hands the world to the worker,
// m_pDone hands it back. m_fTime needs no lock, because StartStep writes it before setting
// m_pStart and the worker reads it only after waking.
void CPhysicWorker::Run()
{
    m_pDone->Set();
    m_pStart->Wait();
    m_pStart->Reset();
    // Tested after each wake, so the destructor's last m_pStart signal ends the loop without
    // running a step.
    while (!m_bStop.load(std::memory_order_acquire))
    {
        m_pEngine->Step(m_fTime);
        m_pDone->Set();
        m_pStart->Wait();
        // The start signal is reset before the next step runs. If that came after m_pDone->Set, it
        // could erase a new start signal and leave both threads waiting.
        m_pStart->Reset();
    }
}

// ---- engine ----------------------------------------------------------------------------------------------

CPhysicsEngineImpl::CPhysicsEngineImpl()
{
    gContactAddedCallback = &OnContactAdded;

    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 4096;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 4096;
    info.m_useEpaPenetrationAlgorithm = 1;
    m_pConfiguration = new btDefaultCollisionConfiguration(info);
    m_pDispatcher = new CustomCollisionDispatcher(m_pConfiguration);
    m_pBroadphase = new btDbvtBroadphase();
    m_pSolver = new btSequentialImpulseConstraintSolver();
    // The world uses these four parts without owning them, so the destructor deletes the world
    // first and then the parts in reverse order of creation.
    m_pWorld = new CustomDiscreteDynamicsWorld(m_pDispatcher, m_pBroadphase, m_pSolver, m_pConfiguration);
    // Gravity scale 40 times -10, in world units per second squared (+Y up).
    m_pWorld->setGravity(btVector3(0, -400, 0));
    m_pWorld->setForceUpdateAllAabbs(false);
    m_pWorld->getDispatchInfo().m_useContinuous = false;
    m_pWorld->getSolverInfo().m_numIterations = 10;

    m_pWorker = new CPhysicWorker(this);
    m_pThread = CKelvarThread::Create(0x10000, "PhysicWorker");
    m_pWorker->SetThread(m_pThread);
    m_pThread->Start();
    if (m_pThread->IsStarted())
    {
        // The worker signals once on entering its loop; take that signal here so that it cannot
        // arrive after the first WaitStep and end a later wait early.
        m_pWorker->m_pDone->Wait();
        m_pWorker->m_pDone->Reset();
    }
    else
    {
        // With this set, StartStep runs the step itself and leaves m_bStepInFlight false, so
        // WaitStep doesn't wait for a worker that isn't there.
        m_bInlineSteps = true;
        LogPrintf("Physics: the PhysicWorker thread could not start, steps run on the calling thread");
    }
    m_bStepInFlight = false;

    m_pCommands = new PhysicsCommandBuffer(PhysicsCommandBuffer::kDefaultCapacity);
    ClearContactBookkeeping();
}

CPhysicsEngineImpl::~CPhysicsEngineImpl()
{
    // A step still in flight finishes before the worker is told to stop.
    WaitStep();
    // The flag comes first, the signal second, so the worker sees the stop when it wakes. The
    // other way round it could run one more step and then wait for a signal that doesn't come.
    m_pWorker->m_bStop.store(true, std::memory_order_release);
    m_pWorker->m_pStart->Set();
    m_pThread->Join();
    m_pWorker->SetThread(nullptr);
    delete m_pWorker;
    m_pWorker = nullptr;
    CKelvarThread::Destroy(m_pThread);
    m_pThread = nullptr;

    while (m_pObjects)
    {
        SObjectNode* pNode = m_pObjects;
        m_pObjects = pNode->m_pNext;
        // Welds leave the world while both their bodies still exist, since removing one reads the
        // user pointers of both.
        ReleaseWelds(pNode->m_pObject);
        delete pNode->m_pObject;
        delete pNode;
    }

    if (m_bLevelBuilt)
    {
        // Each part reads from the next: the body uses the shape, the shape uses the arrays, and
        // the arrays point into the two vectors. They are released in that order.
        m_pWorld->removeRigidBody(m_pLevelBody);
        delete m_pLevelBody;
        delete m_pLevelShape;
        delete m_pLevelArrays;
        m_anLevelIndices.clear();
        m_afLevelVertices.clear();
    }

    delete m_pWorld;
    delete m_pSolver;
    delete m_pBroadphase;
    delete m_pDispatcher;
    delete m_pConfiguration;

    // Records still in the buffer are dropped, not replayed. An object whose destroy record was
    // still waiting was also still linked, so the loop above deleted it.
    delete m_pCommands;
    ClearContactBookkeeping();
    if (gContactAddedCallback == &OnContactAdded)
        gContactAddedCallback = nullptr;
}

void CPhysicsEngineImpl::Step(float fDt)
{
    // Bullet cuts fDt into fixed substeps, carries a remainder shorter than one substep to the
    // next call and drops whole substeps beyond the maximum. With a fixed step of 1/64 s and a
    // maximum of 3, an fDt of 1/8 s asks for 8 substeps, runs 3 and loses the other 5.
    m_pWorld->stepSimulation(fDt, m_nMaxSubSteps, m_fFixedStep);
}

void CPhysicsEngineImpl::StartStep(float fDt)
{
    if (m_bStepInFlight)
    {
        // The world still belongs to the worker: finish that step before touching it.
        LogPrintf("Physics: StartStep while a step is in flight, waiting for it first");
        WaitStep();
    }
    // Contacts are reset before the commands run, because a destroy command can free bodies whose
    // counts the touched list still points to. Both come before the hand-off, after which the
    // world belongs to the worker.
    ResetContacts(this);
    m_pCommands->Execute();
    if (m_bInlineSteps)
    {
        Step(fDt);
        return;
    }
    m_pWorker->m_fTime = fDt;
    m_bStepInFlight = true;
    m_pWorker->m_pStart->Set();
}

void CPhysicsEngineImpl::WaitStep()
{
    // Without a step in flight the worker is idle and sets no signal, so waiting here would block
    // for good.
    if (m_bStepInFlight)
        m_pWorker->m_pDone->Wait();
    m_pWorker->m_pDone->Reset();
    m_bStepInFlight = false;
    if (m_pDebugDraw)
        m_pWorld->debugDrawWorld();
}

// The worker reads both values inside Step, so change them with no step in flight.
void CPhysicsEngineImpl::SetFixedStep(float fStep, int nMaxSubSteps)
{
    m_fFixedStep = fStep;
    m_nMaxSubSteps = nMaxSubSteps;
}

void CPhysicsEngineImpl::SetContinuousCollision(bool bOn)
{
    m_pWorld->getDispatchInfo().m_useContinuous = bOn;
}

bool CPhysicsEngineImpl::IsContinuousCollision() const
{
    return m_pWorld->getDispatchInfo().m_useContinuous;
}

void CPhysicsEngineImpl::SetGravity(float x, float y, float z)
{
    m_pWorld->setGravity(btVector3(x, y, z));
}

void CPhysicsEngineImpl::GetGravity(float* pOut)
{
    const btVector3 g = m_pWorld->getGravity();
    pOut[0] = g.x();
    pOut[1] = g.y();
    pOut[2] = g.z();
}

void CPhysicsEngineImpl::BuildStaticLevel()
{
    const CKelvarWorld* pWorld = g_pKelvarWorld;
    if (!pWorld || pWorld->GetPolygonCount() <= 0)
        return;
    std::vector<float> afVertices;
    afVertices.reserve(static_cast<size_t>(pWorld->GetVertexCount()) * 3);
    for (int32_t i = 0; i < pWorld->GetVertexCount(); ++i)
    {
        const SVec3& v = pWorld->GetVertex(i);
        afVertices.insert(afVertices.end(), {v.x, v.y, v.z});
    }
    // Polygons are convex and listed around their edge: a fan gives their triangles in order.
    std::vector<int32_t> anIndices;
    for (int32_t p = 0; p < pWorld->GetPolygonCount(); ++p)
    {
        const WorldPolygon& poly = pWorld->GetPolygon(p);
        // Five vertices 0 to 4 give (0,1,2), (0,2,3) and (0,3,4); a polygon with fewer than three
        // gives nothing.
        for (int32_t k = 2; k < poly.m_nVertexCount; ++k)
            anIndices.insert(anIndices.end(), {poly.m_pVertices[0], poly.m_pVertices[k - 1], poly.m_pVertices[k]});
    }
    BuildStaticLevelFromTriangles(afVertices.data(), pWorld->GetVertexCount(), anIndices.data(),
                                  static_cast<int32_t>(anIndices.size() / 3));
}

void CPhysicsEngineImpl::BuildStaticLevelFromTriangles(const float* pVertices, int32_t nVertexCount,
                                                       const int32_t* pIndices, int32_t nTriangleCount)
{
    if (m_bLevelBuilt || !pIndices || nTriangleCount <= 0 || !pVertices || nVertexCount <= 0)
        return;
    m_anLevelIndices.clear();
    m_anLevelIndices.reserve(static_cast<size_t>(nTriangleCount) * 3);
    int32_t nDropped = 0;
    for (int32_t t = 0; t < nTriangleCount; ++t)
    {
        const int32_t* pTri = pIndices + static_cast<size_t>(t) * 3;
        if (pTri[0] < 0 || pTri[0] >= nVertexCount || pTri[1] < 0 || pTri[1] >= nVertexCount || pTri[2] < 0 ||
            pTri[2] >= nVertexCount)
        {
            ++nDropped;
            continue;
        }
        m_anLevelIndices.insert(m_anLevelIndices.end(), pTri, pTri + 3);
    }
    if (nDropped > 0)
        LogPrintf("Physics: %d level triangles name vertices outside the %d vertices, left out", nDropped,
                  nVertexCount);
    if (m_anLevelIndices.empty())
        return;
    // Set only now, so a call whose triangles were all left out doesn't block a later one.
    m_bLevelBuilt = true;
    // Bullet keeps pointers into both vectors instead of copying them, so neither may change or be
    // reallocated while the level shape exists.
    m_afLevelVertices.assign(pVertices, pVertices + static_cast<size_t>(nVertexCount) * 3);

    btIndexedMesh mesh;
    mesh.m_numTriangles = static_cast<int>(m_anLevelIndices.size() / 3);
    mesh.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(m_anLevelIndices.data());
    mesh.m_triangleIndexStride = 12;
    mesh.m_numVertices = nVertexCount;
    mesh.m_vertexBase = reinterpret_cast<const unsigned char*>(m_afLevelVertices.data());
    mesh.m_vertexStride = 12;
    mesh.m_indexType = PHY_INTEGER;
    mesh.m_vertexType = PHY_FLOAT;
    m_pLevelArrays = new btTriangleIndexVertexArray();
    m_pLevelArrays->addIndexedMesh(mesh, PHY_INTEGER);
    m_pLevelShape = new btBvhTriangleMeshShape(m_pLevelArrays, true, true);
    m_pLevelShape->setMargin(kLevelMargin);

    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, m_pLevelShape, btVector3(0, 0, 0));
    m_pLevelBody = new btRigidBody(info);
    m_pLevelBody->setCollisionFlags(m_pLevelBody->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
    m_pLevelBody->setFriction(0.9f);
    m_pLevelBody->setRollingFriction(0.9f);
    m_pLevelBody->setRestitution(0.9f);
    m_pLevelBody->forceActivationState(DISABLE_SIMULATION);
    // The mask -3 has every bit set but bit 1, which is StaticFilter (2), so the level is paired
    // with any group but the static one.
    m_pWorld->addRigidBody(m_pLevelBody, btBroadphaseProxy::StaticFilter, -3);
}

void CPhysicsEngineImpl::Link(CPhysicsMeshDataImpl* pObject)
{
    m_pObjects = new SObjectNode{pObject, m_pObjects};
}

// ppNode points at the link that leads to a node, so the head and inner nodes are unhooked the
// same way. The object itself is left for the caller to delete.
bool CPhysicsEngineImpl::Unlink(CPhysicsMeshData* pObject)
{
    for (SObjectNode** ppNode = &m_pObjects; *ppNode; ppNode = &(*ppNode)->m_pNext)
    {
        if ((*ppNode)->m_pObject == pObject)
        {
            SObjectNode* pNode = *ppNode;
            *ppNode = pNode->m_pNext;
            delete pNode;
            return true;
        }
    }
    return false;
}

CPhysicsMeshData* CPhysicsEngineImpl::CreateMeshData(const SPhysicsMeshDesc* pEntry, const float* pPosition,
                                                     const float* pRotation, void*, void*)
{
    CPhysicsMeshDataImpl* pObject = new CPhysicsMeshDataImpl(m_pWorld);
    if (pEntry)
    {
        static const float s_vOrigin[3] = {};
        static const float s_mIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        pObject->Build(pEntry, pPosition ? pPosition : s_vOrigin, pRotation ? pRotation : s_mIdentity);
    }
    else
    {
        LogPrintf("Physics: CreateMeshData without a registry entry, the object has no bodies");
    }
    Link(pObject);
    return pObject;
}

CPhysicsMeshData* CPhysicsEngineImpl::CreateEmptyMeshData(void*, int)
{
    CPhysicsMeshDataImpl* pObject = new CPhysicsMeshDataImpl(m_pWorld);
    Link(pObject);
    return pObject;
}

void CPhysicsEngineImpl::DestroyMeshData(CPhysicsMeshData* pObject)
{
    if (!pObject)
        return;
    // An object passes here twice. The first call, while recording, only pushes a record and
    // leaves the object as it is; the next StartStep replays that record with recording off and
    // gets to the deletion below.
    if (m_pCommands->IsRecording())
    {
        m_pCommands->PushDestroyMeshData(pObject);
        return;
    }
    Unlink(pObject);
    DeleteObject(pObject);
}

void CPhysicsEngineImpl::DeleteObject(CPhysicsMeshData* pObject)
{
    ReleaseWelds(pObject);
    delete pObject;
}

// Takes the object's welds out of the world and parks them in m_apLoneWelds instead of deleting
// them, because the caller of CreateJoint may still hold the pointer and hand it to
// RemoveConstraint.
void CPhysicsEngineImpl::ReleaseWelds(CPhysicsMeshData* pObject)
{
    auto* pImpl = dynamic_cast<CPhysicsMeshDataImpl*>(pObject);
    if (!pImpl)
        return;
    for (size_t i = 0; i < m_apWelds.size();)
    {
        btTypedConstraint* pWeld = m_apWelds[i];
        const auto* pA = static_cast<const SPhysicsBody*>(pWeld->getRigidBodyA().getUserPointer());
        const auto* pB = static_cast<const SPhysicsBody*>(pWeld->getRigidBodyB().getUserPointer());
        if ((pA && pA->m_pOwner == pObject) || (pB && pB->m_pOwner == pObject))
        {
            m_pWorld->removeConstraint(pWeld);
            m_apLoneWelds.push_back(pWeld);
            // The next weld slides into slot i, so i stays.
            m_apWelds.erase(m_apWelds.begin() + static_cast<std::ptrdiff_t>(i));
        }
        else
        {
            ++i;
        }
    }
}

btTypedConstraint* CPhysicsEngineImpl::CreateJoint(CPhysicsMeshData* pA, int nA, CPhysicsMeshData* pB, int nB,
                                                   const float* pPivot)
{
    auto* pImplA = dynamic_cast<CPhysicsMeshDataImpl*>(pA);
    auto* pImplB = dynamic_cast<CPhysicsMeshDataImpl*>(pB);
    SPhysicsBody* pBodyA = pImplA ? pImplA->GetBody(nA) : nullptr;
    SPhysicsBody* pBodyB = pImplB ? pImplB->GetBody(nB) : nullptr;
    if (!pBodyA || !pBodyB || pBodyA == pBodyB || !pPivot)
    {
        LogPrintf("Physics: CreateJoint refused (body %d of %p, body %d of %p)", nA, static_cast<void*>(pA), nB,
                  static_cast<void*>(pB));
        return nullptr;
    }
    // The pivot in each body's centre-of-mass frame, with the bodies' present orientations kept.
    const btTransform pivot(btMatrix3x3::getIdentity(), btVector3(pPivot[0], pPivot[1], pPivot[2]));
    btTransform comA, comB;
    pBodyA->m_pMotionState->getWorldTransform(comA);
    pBodyB->m_pMotionState->getWorldTransform(comB);
    // With unrotated bodies centred at x = 10 and x = 20 and a pivot at x = 15, frame A sits at +5
    // and frame B at -5, so both name the same world point.
    const btTransform frameA = comA.inverse() * pivot;
    const btTransform frameB = comB.inverse() * pivot;
    auto* pJoint = new btGeneric6DofConstraint(*pBodyA->m_pBody, *pBodyB->m_pBody, frameA, frameB, false);
    // Equal lower and upper limits lock an axis. With all six at zero the joint is a weld that
    // holds the pose the bodies have now.
    pJoint->setLinearLowerLimit(btVector3(0, 0, 0));
    pJoint->setLinearUpperLimit(btVector3(0, 0, 0));
    pJoint->setAngularLowerLimit(btVector3(0, 0, 0));
    pJoint->setAngularUpperLimit(btVector3(0, 0, 0));
    // Axes 0 to 2 are linear, 3 to 5 angular. An error reduction of 0.9 makes the solver aim to
    // correct nine tenths of a limit error per substep.
    for (int nAxis = 0; nAxis < 6; ++nAxis)
        pJoint->setParam(BT_CONSTRAINT_STOP_ERP, 0.9f, nAxis);
    pJoint->setDbgDrawSize(50.0f);
    // The second argument stops the two welded bodies from colliding with each other.
    m_pWorld->addConstraint(pJoint, true);
    m_apWelds.push_back(pJoint);
    pBodyA->m_bJoined = true;
    pBodyB->m_bJoined = true;
    pImplA->UpdateBodies();
    if (pImplB != pImplA)
        pImplB->UpdateBodies();
    return pJoint;
}

// Deletes any constraint it is given, so the caller must drop its pointer afterwards.
void CPhysicsEngineImpl::RemoveConstraint(btTypedConstraint* pConstraint)
{
    if (!pConstraint)
        return;
    auto lone = std::find(m_apLoneWelds.begin(), m_apLoneWelds.end(), pConstraint);
    if (lone != m_apLoneWelds.end())
    {
        // Its object is gone, and with it one of the bodies: only the constraint is left to delete.
        m_apLoneWelds.erase(lone);
        delete pConstraint;
        return;
    }
    auto weld = std::find(m_apWelds.begin(), m_apWelds.end(), pConstraint);
    if (weld != m_apWelds.end())
        m_apWelds.erase(weld);
    m_pWorld->removeConstraint(pConstraint);
    delete pConstraint;
}

// Queries the world without adding the sphere to it. The worker must not be stepping meanwhile, as
// both would use the same world.
bool CPhysicsEngineImpl::SphereContactTest(const float* pCentre, float fRadius)
{
    btSphereShape shape(fRadius > 0.0f ? fRadius : 0.0f);
    btCollisionObject object;
    object.setWorldTransform(btTransform(btMatrix3x3::getIdentity(), btVector3(pCentre[0], pCentre[1], pCentre[2])));
    object.setCollisionShape(&shape);
    s_bContactFound = false;
    SMyCallback callback;
    // Group 1 is Bullet's default group and the mask -1 accepts every group. The level's mask of
    // -3 includes bit 0, so the level is found too.
    callback.m_collisionFilterGroup = 1;
    callback.m_collisionFilterMask = -1;
    m_pWorld->contactTest(&object, callback);
    return s_bContactFound;
}
} // namespace MorvaEngine
