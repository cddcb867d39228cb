#include "game/levels/instances/GameObjectFactory.h"

#include "engine/foundation/debug/Log.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/WorldEvent.h"
#include "game/levels/instances/GameObject.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/levels/objects/defences/Barricade.h"
#include "game/levels/objects/hazards/Brambles.h"
#include "game/levels/objects/markers/CollisionPathfinding.h"
#include "game/levels/objects/hazards/FireWaterGenerator.h"
#include "game/levels/objects/markers/NpcPath.h"
#include "game/levels/objects/markers/NpcSpawners.h"
#include "game/levels/objects/props/Obstacle.h"
#include "game/levels/objects/props/PhysicInstance.h"
#include "game/levels/objects/markers/SmallLevelObjects.h"
#include "game/levels/objects/props/SwitchDestructible.h"
#include "game/levels/objects/hazards/TaintedMeal.h"
#include "game/levels/objects/hazards/ToxicCloud.h"
#include "game/levels/objects/hazards/WrongPlace.h"

#include <new>

namespace
{

template <class T> CInstance_Game* NewLevelObject(int64_t)
{
    return new (std::nothrow) T();
}
CInstance_Game* MakeObstacle(int64_t nType)
{
    return new (std::nothrow) CObstacle(nType);
}
template <int32_t nKind> CInstance_Game* MakeSource(int64_t)
{
    return new (std::nothrow) CFireWaterGenerator(nKind);
}
CInstance_Game* MakeBarricade(int64_t)
{
    return new (std::nothrow) CTowerDefense_Obstacle(1);
}

struct SGameObjectType
{
    int64_t nType;
    FNewGameObject pfnNew;
};
// The level objects' classes by type number.
constexpr SGameObjectType kLevelTypes[] = {
    {e_GameType_Plain, &NewLevelObject<CInstance_Game>},
    {e_GameType_NpcPath, &NewLevelObject<CNpcPath>},
    {e_GameType_GasContainer, &NewLevelObject<CGazContainer>},
    {e_GameType_SpawnerPolyline, &NewLevelObject<CSpawnerPolyline>},
    {e_GameType_CameraCollision, &NewLevelObject<CCameraCollision>},
    {e_GameType_VirtualNpcSpawner, &NewLevelObject<CVirtualNpcSpawner>},
    {e_GameType_PhysicInstance, &NewLevelObject<CPhysicInstance>},
    {e_GameType_Brambles, &NewLevelObject<CRonces>},
    {e_GameType_Obstacle, &MakeObstacle},
    {e_GameType_ObstacleLarge, &MakeObstacle},
    {e_GameType_CollisionPathfinding, &NewLevelObject<CCollision_Pathfinding>},
    {e_GameType_CameraInstance, &NewLevelObject<CMorvaCameraInstance>},
    {e_GameType_WrongPlace, &NewLevelObject<CWrongPlace>},
    {e_GameType_Follower, &NewLevelObject<CFollowerInstance>},
    {e_GameType_TaintedMeal, &NewLevelObject<CTaintedMeal>},
    {e_GameType_Fire, &MakeSource<CFireWaterGenerator::e_Fire>},
    {e_GameType_Well, &NewLevelObject<CWaterDynamicGenerator>},
    {e_GameType_Fuel, &MakeSource<CFireWaterGenerator::e_Fuel>},
    {e_GameType_Quest, &NewLevelObject<CInstance_GameQuest>},
    {e_GameType_Herb, &NewLevelObject<CHerb>},
    {e_GameType_ToxicCloud, &NewLevelObject<CToxicCloud>},
    {e_GameType_Barricade, &MakeBarricade},
    {e_GameType_FishZone, &NewLevelObject<CFishZone>},
    {e_GameType_SoundEnvironment, &NewLevelObject<CSoundEnvironment>},
};
constexpr int64_t kTypesNamingNoClass[] = {
    e_GameType_Untyped10,   e_GameType_Untyped1052, e_GameType_Untyped1230, e_GameType_Untyped1250,
    e_GameType_Untyped1620, e_GameType_Untyped1621, e_GameType_Untyped1623, e_GameType_Untyped1650,
    e_GameType_Untyped1658, e_GameType_Untyped1664, e_GameType_Untyped1680,
};

// The types registered from above the levels (main thread).
constexpr int32_t kMaxRegisteredTypes = 32;
SGameObjectType s_aRegisteredTypes[kMaxRegisteredTypes] = {};
int32_t s_nRegisteredTypes = 0;
} // namespace

bool RegisterGameObjectType(int64_t nType, FNewGameObject pfnNew)
{
    if (!GameTypeNamesClass(nType))
    {
        LogPrintf("RegisterGameObjectType: game type %lld names no class, not registered\n",
                  static_cast<long long>(nType));
        return false;
    }
    for (int32_t i = 0; i < s_nRegisteredTypes; ++i)
        if (s_aRegisteredTypes[i].nType == nType)
        {
            if (pfnNew)
                s_aRegisteredTypes[i].pfnNew = pfnNew;
            else
                s_aRegisteredTypes[i] = s_aRegisteredTypes[--s_nRegisteredTypes];
            return true;
        }
    if (!pfnNew)
        return true;
    if (s_nRegisteredTypes >= kMaxRegisteredTypes)
    {
        LogPrintf("RegisterGameObjectType: %d types registered already, game type %lld not registered\n",
                  kMaxRegisteredTypes, static_cast<long long>(nType));
        return false;
    }
    s_aRegisteredTypes[s_nRegisteredTypes++] = {nType, pfnNew};
    return true;
}

bool GameTypeNamesClass(int64_t nType)
{
    for (int64_t n : kTypesNamingNoClass)
        if (n == nType)
            return false;
    return !(nType >= e_GameType_UntypedFirst && nType <= e_GameType_UntypedLast);
}

CInstance_Game* NewGameObjectOfType(int64_t nType)
{
    if (!GameTypeNamesClass(nType))
        return nullptr;
    for (int32_t i = 0; i < s_nRegisteredTypes; ++i)
        if (s_aRegisteredTypes[i].nType == nType)
            return s_aRegisteredTypes[i].pfnNew(nType);
    for (const SGameObjectType& type : kLevelTypes)
        if (type.nType == nType)
            return type.pfnNew(nType);
    return new (std::nothrow) CInstance_Game();
}

namespace
{
// Engine data of an instance that is not skinned: its place and identity.
void MovePlainInstanceData(CKelvarInstance* pOld, CInstance_Game* pNew)
{
    pNew->m_nId = pOld->m_nId;
    pNew->m_vPosition = pOld->m_vPosition;
    pNew->m_nReserved = pOld->m_nReserved;
    pNew->m_pPolyline = pOld->m_pPolyline;
    pNew->m_nFlags = (pNew->m_nFlags & e_InstanceKind_Mask) | (pOld->m_nFlags & ~uint32_t(e_InstanceKind_Mask));
}

} // namespace

void CreateGameObjectForInstance(const SWorldEvent* pEvent)
{
    if (!pEvent || pEvent->m_nId != kWorldEventSetGameType)
        return;
    if (pEvent->m_nArgCount < 2)
    {
        LogPrintf("CreateGameObjectForInstance: event 1200 with %u arguments dropped\n", pEvent->m_nArgCount);
        return;
    }
    const int32_t nInstanceId = static_cast<int32_t>(static_cast<uint32_t>(pEvent->m_aArgs[0]));
    const int64_t nType = static_cast<int64_t>(pEvent->m_aArgs[1]);
    CKelvarWorld* pWorld = g_pKelvarWorld;
    if (!pWorld)
    {
        LogPrintf("CreateGameObjectForInstance: no world, instance %x not typed\n", static_cast<unsigned>(nInstanceId));
        return;
    }
    const int32_t nSlot = static_cast<int32_t>(static_cast<uint32_t>(nInstanceId) & INSTANCE_SLOT_MASK);
    CKelvarInstance* pOld = pWorld->GetInstance(nSlot);
    if (!pOld)
    {
        LogPrintf("CreateGameObjectForInstance: no instance in slot %d (id %x), event dropped\n", nSlot,
                  static_cast<unsigned>(nInstanceId));
        return;
    }
    if (!GameTypeNamesClass(nType))
    {
        LogPrintf("CreateGameObjectForInstance: game type %lld names no class, instance %x left as it is\n",
                  static_cast<long long>(nType), static_cast<unsigned>(nInstanceId));
        return;
    }
    CInstance_Game* pNew = NewGameObjectOfType(nType);
    if (!pNew)
    {
        LogPrintf("CreateGameObjectForInstance: no memory for game type %lld, instance %x left as it is\n",
                  static_cast<long long>(nType), static_cast<unsigned>(nInstanceId));
        return;
    }
    if (GetGamePartOf(pOld))
        LogPrintf("Instance %x a 2 setTypeInstance, INTERDIT\n", static_cast<unsigned>(pOld->m_nId));

    pOld->UnlinkFromCell();
    if (CMorvaInstance* pMobile = dynamic_cast<CMorvaInstance*>(pOld))
        pWorld->RemoveMobileInstance(pMobile);
    if (CInstance_Polygonal* pSkinned = dynamic_cast<CInstance_Polygonal*>(pOld))
        pSkinned->TransferTo(pNew);
    else
        MovePlainInstanceData(pOld, pNew);

    // A static light belongs to the light system, which keeps lighting with it (the world never frees
    // lights either); every other replaced instance goes with the event.
    CKelvarInstance* pReplaced = pWorld->ReplaceInstance(nSlot, pNew);
    if (pReplaced && pReplaced->GetKind() != e_InstanceKind_Light)
        delete pReplaced;
    // The frame update walks the world's active list: the object takes the replaced instance's place there,
    // and one typed on a slot that was not on it (a static light's) joins it, else it would never be updated
    // (a fire lit there would never burn).
    pWorld->AddActiveInstance(pNew);

    // The engine-instance table shares the world table's slots: an object that came without an engine
    // handle of its own takes its instance id, so its reset finds (or loads) its engine instance there.
    if (pNew->GetEngineHandle() == kInvalidInstanceHandle)
        pNew->SetEngineHandle(static_cast<uint32_t>(pNew->m_nId));
    pNew->Reset();
    pNew->StopAnimation();
    // Its sector and floor are looked up a little above its place: on the floor itself no floor lies under
    // it, and an object left without a floor would be skipped by the collision of the moving instances.
    const SVec3 vLookup(pNew->m_vPosition.x, pNew->m_vPosition.y + CInstance_Game::kFloorLookupLift, pNew->m_vPosition.z);
    pNew->Relink(&vLookup);
    // A barricade stands in the characters' way: its engine instance, whose hull the world's collision
    // meets, is linked where it stands too.
    if (nType == e_GameType_Barricade)
        if (CMorvaInstance* pEngine = pNew->GetEngineInstance())
            pWorld->LinkPlacedInstance(pEngine, &vLookup);
}
