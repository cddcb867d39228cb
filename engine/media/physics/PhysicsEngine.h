#pragma once
// Rigid-body physics of a loaded level: one engine per level, stepped on the "PhysicWorker" thread
// between StartStep (end of the game update) and WaitStep (start of the next one).
//
// CPhysicsEngine is the interface and a do-nothing engine at once; CPhysicsEngine::Create makes the
// Bullet-backed implementation (PhysicsEngineImpl.h), which becomes the process-wide instance until
// it is deleted. Every caller tests GetInstance() for null.
#include <cstdint>

class btTypedConstraint;
class PhysicsBodyRegistry;
struct SPhysicsMeshDesc;

namespace MorvaEngine
{
class CPhysicsMeshData;

class CPhysicsEngine
{
public:
    // The engine of the loaded level; null before the first level load and after a level close.
    static CPhysicsEngine* GetInstance();
    // A new Bullet-backed engine; it is the instance until deleted.
    static CPhysicsEngine* Create();

    // Becomes the instance and creates the body registry.
    CPhysicsEngine();
    // Clears the instance, empties and deletes the registry.
    virtual ~CPhysicsEngine();
    CPhysicsEngine(const CPhysicsEngine&) = delete;
    CPhysicsEngine& operator=(const CPhysicsEngine&) = delete;

    // Advances the world by dt seconds in fixed sub-steps. Worker thread only.
    virtual void Step(float fDt) {}
    // Replays the queued changes and releases the worker for one step of dt seconds. Main thread.
    virtual void StartStep(float fDt) {}
    // Waits for the step in flight, if any. Main thread.
    virtual void WaitStep() {}
    virtual void SetFixedStep(float fStep, int nMaxSubSteps) {}
    virtual float GetFixedStep() { return 1.0f / 30.0f; }
    virtual void SetContinuousCollision(bool bOn) {}
    virtual void SetGravity(float x, float y, float z) {}
    // Three floats.
    virtual void GetGravity(float* pOut);
    virtual void ReservedSlot9(void* pUnused) {}
    virtual void ReservedSlot10() {}
    // Static level body from the loaded world's collision polygons; nothing when it has none.
    virtual void BuildStaticLevel() {}
    // Physics object for an instance from a registry entry, at a position (3 floats) and a rotation
    // (9 floats: the X, Y and Z axis rows). The two last arguments are not used.
    virtual CPhysicsMeshData* CreateMeshData(const SPhysicsMeshDesc* pEntry, const float* pPosition,
                                             const float* pRotation, void* pUnused1, void* pUnused2)
    {
        return nullptr;
    }
    virtual CPhysicsMeshData* CreateEmptyMeshData(void* pUnused, int nUnused) { return nullptr; }
    // Queued while the command buffer records; deletes at once during its replay. Null is ignored.
    virtual void DestroyMeshData(CPhysicsMeshData* pObject) {}
    // Welds body nA of object A to body nB of object B at a world pivot (3 floats). The caller owns
    // the constraint and removes it with RemoveConstraint. Null on a bad object or index.
    virtual btTypedConstraint* CreateJoint(CPhysicsMeshData* pA, int nA, CPhysicsMeshData* pB, int nB,
                                           const float* pPivot)
    {
        return nullptr;
    }
    virtual void RemoveConstraint(btTypedConstraint* pConstraint) {}
    virtual uint32_t GetFullCollisionMask() { return 0; }
    // Whether a sphere at the centre (3 floats) touches anything in the world.
    virtual bool SphereContactTest(const float* pCentre, float fRadius) { return false; }
    virtual bool ReservedSlot19() { return false; }

    PhysicsBodyRegistry* GetRegistry() const { return m_pRegistry; }

    // The game session's world record (not owned), handed over by the game update before each step;
    // null until then.
    void SetWorldRecord(void* pRecord) { m_pWorldRecord = pRecord; }
    void* GetWorldRecord() const { return m_pWorldRecord; }

private:
    void* m_pWorldRecord = nullptr;
    PhysicsBodyRegistry* m_pRegistry = nullptr;  // owned
};
} // namespace MorvaEngine
