#pragma once
// Camp building placement: the records of the opening request and its answer (events 251 and 253) and of
// the placement request (event 252), and the box nodes of a building's mesh placed in the world. Main
// thread only.
#include <cstdint>

#include "engine/scene/mesh/CpuMesh.h"
#include "engine/scene/world/SceneVector.h"
#include "game/entities/network/EventRecord.h"
#include "game/player/character/OverlapShapes.h"

struct SBuildingRecord;

enum EPlacementEvent : uint16_t
{
    e_PlacementEvent_Open = 251,
    e_PlacementEvent_Request = 252,
    e_PlacementEvent_Answer = 253,
    e_PlacementEvent_Notice = 258,
};

// Events 251 and 253 (21 bytes). In the answer the building id is the placed building's id, 0 when
// nothing was placed, and the refused byte tells a unique building that already exists.
struct SBuildingRequest
{
    static constexpr uint16_t kId = 251; // and 253
    static constexpr int32_t kBytes = 21;
    static constexpr const char* kName = "SBuildingRequest";
    // The fields travel in the reverse of their declaration order, little-endian.
    void Read(LittleEndian::CReader& in);
    void Write(std::vector<uint8_t>& out) const;
    SBuildingRequest();
    SBuildingRequest(const SBuildingRequest&) = delete;
    SBuildingRequest& operator=(const SBuildingRequest&) = delete;
    Network::PackList m_PackList;
    int32_t nBuildingId = 0;
    int32_t nA = -1;
    int32_t nB = 0;
    int32_t nCount = 0;
    int32_t nC = -1;
    uint8_t bRefused = 0;
};

// Event 252 (40 bytes).
struct SBuildingPlacement
{
    static constexpr uint16_t kId = 252;
    static constexpr int32_t kBytes = 40;
    static constexpr const char* kName = "SBuildingPlacement";
    void Read(LittleEndian::CReader& in);
    void Write(std::vector<uint8_t>& out) const;
    SBuildingPlacement();
    SBuildingPlacement(const SBuildingPlacement&) = delete;
    SBuildingPlacement& operator=(const SBuildingPlacement&) = delete;
    Network::PackList m_PackList;
    int32_t nRequester = -1; // network id of the requesting player
    int32_t nBuildingId = 0;
    int32_t nEntityType = 0;
    float afPosition[3] = {};
    float fYaw = 0.0f;
    int32_t nA = -1; // handle of the building item
    int32_t nB = 0;  // carried along
    int32_t nC = -1; // network id of the entity whose inventory holds the item
};

// A box node of a mesh, turned by the object's yaw and placed at its position.
struct SPlacementBox
{
    SGJKBox shape;
    float afRotation[9] = {}; // rows: the box's axes
    SVec3 vHalf;
    float fLargestHalf = 0.0f;
};

// The node as a placed box when it is a box node ("box_" prefix): its offset and axes from the node's
// transform, its half extents the shape parameters x 100. False for any other node.
bool GetPlacedBoxNode(CpuMeshHandle hMesh, int32_t nNode, const SVec3& vPosition, float fYaw, SPlacementBox* pOut);
// The CPU mesh of a building definition's mesh entry (0 the ghost, 1 the indicator); -1 without one.
CpuMeshHandle GetBuildingCpuMesh(const SBuildingRecord& building, int32_t nEntry);
// The building definition of that hashed id, null when none.
const SBuildingRecord* FindBuildingById(uint32_t nBuildingId);
