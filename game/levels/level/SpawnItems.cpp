// The spawn items: player spawns, navigation-mesh spawns and the spawn points of pooled entities.
#include "engine/foundation/debug/Log.h"
#include "engine/foundation/text/BoundedString.h"
#include "game/data/database/EncipheredFiles.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/levels/level/DebugDraw.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/instances/MeshInstanceManager.h"
#include "net/object/NetworkLayer.h"
#include "game/entities/items/InventoryComponent.h"

#include <tinyxml2.h>

#include <cstring>

namespace
{
// The editor's sphere of a spawn: 25 x its world scale.
void DrawSpawnSphere(const CEditorItem& item, uint32_t nColour)
{
    // The radius follows only the x component of the world scale, so an unevenly scaled item still
    // shows a round sphere: at (2, 1, 1) it is 25 x 2 = 50.
    if (IsItemDebugDisplayOn())
        DrawDebugSphere(item.GetWorldPosition(), 25.0f * item.GetWorldScale().x, nColour, false);
}

// Shared by the three spawn kinds' GetOrientedBox. Either output may be null and is then skipped.
// The half axes lie along world x, y and z: the item's rotation does not turn the box.
bool SpawnBox(const CEditorItem& item, SVec3* pCentre, SVec3* pHalfAxes3, const SVec3* pHalfSizes)
{
    // Sizes given by the caller win over the item's own scale. Without them a scale of (1, 2, 1)
    // gives half sizes (25, 50, 25), a box 100 units high.
    const SVec3 h = pHalfSizes ? *pHalfSizes : item.m_vScale * 25.0f;
    if (pCentre)
        *pCentre = item.GetWorldPosition();
    if (pHalfAxes3)
    {
        pHalfAxes3[0] = SVec3(h.x, 0.0f, 0.0f);
        pHalfAxes3[1] = SVec3(0.0f, h.y, 0.0f);
        pHalfAxes3[2] = SVec3(0.0f, 0.0f, h.z);
    }
    return true;
}
} // namespace

// ---------------------------------------------------------------------------------------- CPlayerSpawn

CPlayerSpawn::~CPlayerSpawn()
{
    // Activate handed the registry a raw pointer to this item, so it has to be taken out before
    // the memory goes. The registry itself may already be gone.
    if (ISpawnRegistry* pRegistry = GetSpawnRegistry())
        pRegistry->RemovePlayerSpawn(this);
}

std::unique_ptr<CEditorItem> CPlayerSpawn::Clone() const
{
    return std::unique_ptr<CEditorItem>(new CPlayerSpawn(*this));
}

void CPlayerSpawn::Activate(int32_t nArg)
{
    // Repeated activations must list the spawn once only. The flag is set only when a registry was
    // there to take the item, so an activation without one leaves the listing to a later call.
    if (!m_bListed)
        if (ISpawnRegistry* pRegistry = GetSpawnRegistry())
        {
            pRegistry->AddPlayerSpawn(this);
            m_bListed = true;
        }
    CEditorItem::Activate(nArg);
}

void CPlayerSpawn::Update()
{
    DrawSpawnSphere(*this, kColour);
}

bool CPlayerSpawn::GetOrientedBox(SVec3* pCentre, SVec3* pHalfAxes3, const SVec3* pHalfSizes) const
{
    return SpawnBox(*this, pCentre, pHalfAxes3, pHalfSizes);
}

bool CPlayerSpawn::ReadXml(const tinyxml2::XMLElement* pElement)
{
    const char* pType = pElement ? pElement->Attribute("type") : nullptr;
    if (pType && std::strcmp(pType, "Pspawn") == 0)
    {
        m_bListed = true;
        return true;
    }
    CEditorItem::ReadXml(pElement);
    return false;
}

void CPlayerSpawn::DrawInfo(float x, float* pY) const
{
    DrawItemInfoLine(x, pY, "Type : Spawn");
    DrawItemInfoLine(x, pY, "Name : %s", "Player Spawn");
}

// --------------------------------------------------------------------------------------- CNavMeshSpawn

CNavMeshSpawn::~CNavMeshSpawn()
{
    if (ISpawnRegistry* pRegistry = GetSpawnRegistry())
        pRegistry->RemoveNavMeshSpawn(this);
}

std::unique_ptr<CEditorItem> CNavMeshSpawn::Clone() const
{
    return std::unique_ptr<CEditorItem>(new CNavMeshSpawn(*this));
}

void CNavMeshSpawn::Activate(int32_t nArg)
{
    // Listed once, by the same rule as the player spawn: with no registry the flag stays clear and
    // the next activation tries again.
    if (!m_bListed)
        if (ISpawnRegistry* pRegistry = GetSpawnRegistry())
        {
            pRegistry->AddNavMeshSpawn(this);
            m_bListed = true;
        }
    CEditorItem::Activate(nArg);
}

void CNavMeshSpawn::Update()
{
    DrawSpawnSphere(*this, kColour);
}

bool CNavMeshSpawn::GetOrientedBox(SVec3* pCentre, SVec3* pHalfAxes3, const SVec3* pHalfSizes) const
{
    return SpawnBox(*this, pCentre, pHalfAxes3, pHalfSizes);
}

void CNavMeshSpawn::DrawInfo(float x, float* pY) const
{
    DrawItemInfoLine(x, pY, "Type : NavMesh Spawn");
}

// ----------------------------------------------------------------------------------------- CSpawnPoint

CSpawnPoint::CSpawnPoint()
{
    m_nCategory = 3;
    m_bSolid = 0;
}

// Copies the kind and the file but not the entity pointer: two spawn points must not drive and
// recycle the same pooled entity. A copy gets its own in Activate.
CSpawnPoint::CSpawnPoint(const CSpawnPoint& other) : CEditorItem(other)
{
    std::memcpy(m_sName, other.m_sName, sizeof(m_sName));
    std::memcpy(m_sFile, other.m_sFile, sizeof(m_sFile));
}

std::unique_ptr<CEditorItem> CSpawnPoint::Clone() const
{
    return std::unique_ptr<CEditorItem>(new CSpawnPoint(*this));
}

// Maps the kind's name to the pool's entity type, -1 for null or an unknown name. The comparison
// is exact, so "Door" is unknown. Activate relies on the negative answer to stop before loading
// anything.
int32_t CSpawnPoint::EntityTypeOf(const char* pName)
{
    if (!pName)
        return -1;
    if (std::strcmp(pName, "door") == 0)
        return kEntityTypeDoor;
    if (std::strcmp(pName, "movable") == 0)
        return kEntityTypeMovableObject;
    return -1;
}

void CSpawnPoint::SetName(const char* pName)
{
    StringCopyBounded(m_sName, sizeof(m_sName), pName ? pName : "");
}

void CSpawnPoint::SetFilePath(const char* pPath)
{
    StringCopyBounded(m_sFile, sizeof(m_sFile), pPath ? pPath : "");
}

// Brings the entity to the item's world place: position message first, then orientation. Does
// nothing without an entity, so it can be called at any time.
void CSpawnPoint::SendTransform()
{
    if (!m_pEntity)
        return;
    const SVec3 vAt = GetWorldPosition();
    float aPosition[3] = {vAt.x, vAt.y, vAt.z};
    m_pEntity->SendGameplayMessage(kMessageSetPosition, aPosition, sizeof(aPosition));
    SendOrientation();
}

// Needs m_pEntity set: it is not tested here, and both SendTransform and SetRotation check it
// before calling.
void CSpawnPoint::SendOrientation()
{
    // A door reads the nine rotation values first (three zero words follow); a movable object reads its
    // position first, then the rotation: given the door's layout it would stand at the rotation's first row.
    float aOrientation[12] = {};
    // The layout is chosen by the kind's name, so m_sName must still name the kind the entity was
    // taken for.
    const bool bPositionFirst = EntityTypeOf(m_sName) == kEntityTypeMovableObject;
    // For a movable object the rotation starts at index 3 and fills 3 to 11, leaving 0 to 2 for
    // the position. For a door it fills 0 to 8.
    GetWorldRotation(aOrientation + (bPositionFirst ? 3 : 0));
    if (bPositionFirst)
    {
        const SVec3 vAt = GetWorldPosition();
        aOrientation[0] = vAt.x, aOrientation[1] = vAt.y, aOrientation[2] = vAt.z;
    }
    m_pEntity->SendGameplayMessage(kMessageSetOrientation, aOrientation, sizeof(aOrientation));
}

// Works in two ways. With a live entity the element is passed on for the entity to read; without
// one, only the kind and the file are picked up here, for Activate to use later. The base reader
// runs last in both cases.
bool CSpawnPoint::ReadXml(const tinyxml2::XMLElement* pElement)
{
    if (!pElement)
        return false;
    if (m_pEntity)
    {
        SendTransform();
        // The message carries two pointers, document then element, and its size is that of the
        // pointer pair, not of the XML. Activate sends the same layout.
        const void* aRead[2] = {pElement->GetDocument(), pElement};
        m_pEntity->SendGameplayMessage(e_MsgLoadXML, const_cast<void**>(aRead), sizeof(aRead));
    }
    else
    {
        if (const char* pType = pElement->Attribute("type"))
            SetName(pType);
        // The file is named by the first child element, whatever that element is called. Without a
        // child or the attribute nothing is loaded.
        const tinyxml2::XMLElement* pFirst = pElement->FirstChildElement();
        if (const char* pFile = pFirst ? pFirst->Attribute("file") : nullptr)
            MeshInstanceManager::Load(*this, pFile, -1, 0);
    }
    CEditorItem::ReadXml(pElement);
    return true;
}

// The entity writes its own state, so a spawn point without one adds nothing and answers false.
bool CSpawnPoint::WriteXml(tinyxml2::XMLDocument* pDocument, tinyxml2::XMLElement* pParent) const
{
    if (!m_pEntity)
        return false;
    void* aWrite[2] = {pDocument, pParent};
    m_pEntity->SendGameplayMessage(e_MsgSaveXML, aWrite, sizeof(aWrite));
    return true;
}

// Takes an entity from the pool, places it and lets it read its file. The kind and the file are
// checked before the pool is touched, so a failure there leaves no entity taken. On any failure
// the base activation is skipped too.
void CSpawnPoint::Activate(int32_t nArg)
{
    if (m_nFlags != 0)
        return;
    // An entity kept from an earlier activation is only moved to the current place; taking another
    // would lose the first.
    if (m_pEntity)
    {
        SendTransform();
        CEditorItem::Activate(nArg);
        return;
    }
    const int32_t nType = EntityTypeOf(m_sName);
    if (nType < 0)
    {
        LogPrintf("Spawn point: unknown kind \"%s\", nothing spawned\n", m_sName);
        return;
    }
    tinyxml2::XMLDocument doc;
    if (LoadCipheredXML(m_sFile, doc) != e_CipheredXmlLoaded)
    {
        LogPrintf("Spawn point: %s cannot be read, nothing spawned\n", m_sFile);
        return;
    }
    CEntityPool* pPool = CEntityPool::Get();
    m_pEntity = pPool ? pPool->TakeEntity(nType) : nullptr;
    if (!m_pEntity)
    {
        LogPrintf("Spawn point: no entity of type %d to take, nothing spawned\n", nType);
        return;
    }
    // The entity is placed before it reads its XML, the same order as in ReadXml.
    SendTransform();
    // The document is a local of this method, so these pointers are good only while the message is
    // being handled.
    const void* aRead[2] = {&doc, doc.FirstChildElement()};
    m_pEntity->SendGameplayMessage(e_MsgLoadXML, const_cast<void**>(aRead), sizeof(aRead));
    CEditorItem::Activate(nArg);
}

// Hands the entity back by its network id and forgets the pointer at once. From then on the other
// methods take their paths without an entity, and the next Activate takes a new one from the pool.
void CSpawnPoint::Deactivate(int32_t nPositionInParent)
{
    if (m_pEntity)
    {
        if (CGameEntityManager* pManager = CGameEntityManager::Get())
            pManager->RequestRecycle(m_pEntity->GetNetworkId());
        m_pEntity = nullptr;
    }
    CEditorItem::Deactivate(nPositionInParent);
}

void CSpawnPoint::SetPosition(const SVec3& v)
{
    // The base must store the new position first, since the world position read below is derived
    // from the item's own state.
    CEditorItem::SetPosition(v);
    if (m_pEntity)
    {
        const SVec3 vAt = GetWorldPosition();
        float aPosition[3] = {vAt.x, vAt.y, vAt.z};
        m_pEntity->SendGameplayMessage(kMessageSetPosition, aPosition, sizeof(aPosition));
        // The message changes the local entity; the sync request is made after it so that what is
        // sent holds the new position.
        m_pEntity->RequestReliableSync();
    }
}

void CSpawnPoint::SetRotation(const float* pRows)
{
    // Same order as in SetPosition: the base stores the rotation, then SendOrientation reads it
    // back as a world rotation.
    CEditorItem::SetRotation(pRows);
    if (m_pEntity)
    {
        SendOrientation();
        m_pEntity->RequestReliableSync();
    }
}

void CSpawnPoint::SyncTransform(int32_t nFlag)
{
    // Only a machine whose local player has role 1 pushes the transform to the entity and asks for
    // a sync. The base call runs for everyone.
    if (m_pEntity && Network::CNetworkSessions::Get().LocalPlayerHasRole(1))
    {
        SendTransform();
        m_pEntity->RequestReliableSync();
    }
    CEditorItem::SyncTransform(nFlag);
}

void CSpawnPoint::Update()
{
    DrawSpawnSphere(*this, kColour);
}

void CSpawnPoint::DrawInfo(float x, float* pY) const
{
    DrawItemInfoLine(x, pY, "Type : Spawn");
    DrawItemInfoLine(x, pY, "Name : %s", m_sName);
}

// The options belong to the entity: the panel's corners go to it as four floats in the order x0,
// y0, x1, y1. ClickOptions sends the same layout, so drawing and clicking agree on the rectangle.
void CSpawnPoint::DrawOptions(float x0, float y0, float x1, float y1)
{
    if (!m_pEntity)
        return;
    float aCorners[4] = {x0, y0, x1, y1};
    m_pEntity->SendGameplayMessage(kMessageDrawOptions, aCorners, sizeof(aCorners));
}

void CSpawnPoint::ClickOptions(float x0, float y0, float x1, float y1)
{
    if (!m_pEntity)
        return;
    float aCorners[4] = {x0, y0, x1, y1};
    m_pEntity->SendGameplayMessage(kMessageClickOptions, aCorners, sizeof(aCorners));
}
