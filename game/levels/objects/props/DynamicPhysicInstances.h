#pragma once
// CDynamicPhysicInstances: per item definition, a pool of ready engine instances driven by rigid bodies
// (thrown grenades, attractors, pieces that effects throw around), parked far outside the level while
// free. One registry per game session (made and destroyed with it through the session's service hooks),
// filled once by the level load after the game database's level reset; nothing is allocated during play.
// Main thread only.
#include <cstdint>
#include <memory>

#include "game/levels/instances/MorvaInstanceGame.h"

struct SPhysicsMeshDesc;
class CGameDataXML;
namespace MorvaEngine
{
class CPhysicsMeshData;
}

struct SDynamicPhysicSlot;

// An engine instance of a pool, with the body set built from its mesh's description (null when the mesh
// has no physics bodies).
class CMorvaInstancePhysicDynamic : public CMorvaInstanceGame
{
public:
    ~CMorvaInstancePhysicDynamic() override;

    // Frees the instance's slot and parks it.
    static void Release(CMorvaInstancePhysicDynamic* pInstance);
    // The bones follow the bodies; the root body carries the instance. Called every frame while driven.
    static void UpdateBonesFromBodies(CMorvaInstancePhysicDynamic* pInstance);

    // Switches 0, 1 and 3 off and every body moved to a new parking point (each coordinate drawn in
    // [-10000, 10000]).
    void Park();

    MorvaEngine::CPhysicsMeshData* GetBodySet() const { return m_pBodySet; }
    void SetBodySet(MorvaEngine::CPhysicsMeshData* pSet, const SPhysicsMeshDesc* pDesc)
    {
        m_pBodySet = pSet;
        m_pDesc = pDesc;
    }
    const float* GetParkingPoint() const { return m_vParking; }

private:
    friend class CDynamicPhysicInstances;
    MorvaEngine::CPhysicsMeshData* m_pBodySet = nullptr;
    const SPhysicsMeshDesc* m_pDesc = nullptr;
    SDynamicPhysicSlot* m_pSlot = nullptr;
    float m_vParking[3] = {0.0f, 0.0f, 0.0f};
};

struct SDynamicPhysicSlot
{
    CMorvaInstancePhysicDynamic* pInstance = nullptr; // owned by the engine instance table
    bool bFree = true;
};

class CDynamicPhysicInstances
{
public:
    static constexpr int32_t kMaxTypes = 50;
    static constexpr float kParkingRange = 10000.0f;
    static constexpr float kJointLimit = 0.471f;

    // Becomes the process-wide registry.
    CDynamicPhysicInstances();
    // Clears the process-wide pointer; the instances are the engine instance table's.
    ~CDynamicPhysicInstances();
    CDynamicPhysicInstances(const CDynamicPhysicInstances&) = delete;
    CDynamicPhysicInstances& operator=(const CDynamicPhysicInstances&) = delete;

    static CDynamicPhysicInstances* Get();

    // A pool of nCount instances of the mesh for the type. False with a 51st type (reported in a message
    // box, the type gets no pool) or without an engine instance table.
    bool AddType(int32_t nTypeId, const char* pMeshPath, int32_t nCount);
    // Every item definition with physics objects, in record order: its index as type id, its first mesh.
    void AddItemTypes(const CGameDataXML& data);
    // The first free instance of the type, taken; null for an unknown type or when all are taken.
    CMorvaInstancePhysicDynamic* Take(int32_t nTypeId);

    int32_t GetTypeCount() const { return m_nTypeCount; }
    int32_t GetInstanceCount(int32_t nTypeId) const;

    // The session's service hooks that make and destroy the registry with each game session.
    static void InstallSessionHooks();

private:
    struct SType
    {
        int32_t nTypeId = -1;
        int32_t nCount = 0;
        std::unique_ptr<SDynamicPhysicSlot[]> aSlots;
    };
    const SType* FindType(int32_t nTypeId) const;

    SType m_aTypes[kMaxTypes];
    int32_t m_nTypeCount = 0;
};
