#include "app/frame/GameInstanceFactory.h"

#include "engine/foundation/debug/Log.h"
#include "engine/scene/world/KelvarWorld.h"
#include "engine/scene/instance/MorvaInstance.h"
#include "engine/scene/world/WorldEvent.h"
#include "game/fx/FxInstances.h"
#include "game/levels/instances/GameObject.h"
#include "game/levels/instances/MorvaInstanceTable.h"
#include "game/levels/objects/Barricade.h"
#include "game/levels/objects/Brambles.h"
#include "game/levels/objects/CollisionPathfinding.h"
#include "game/levels/objects/FireWaterGenerator.h"
#include "game/levels/objects/NpcPath.h"
#include "game/levels/objects/NpcSpawners.h"
#include "game/levels/objects/Obstacle.h"
#include "game/levels/objects/PhysicInstance.h"
#include "game/levels/objects/SmallLevelObjects.h"
#include "game/levels/objects/SwitchDestructible.h"
#include "game/levels/objects/TaintedMeal.h"
#include "game/levels/objects/ToxicCloud.h"
#include "game/levels/objects/WrongPlace.h"

#include <new>

bool GameTypeNamesClass(int64_t nType)
{
    switch (nType)
    {
    case 10:
    case 1052:
    case 1230:
    case 1250:
    case 1620:
    case 1621:
    case 1623:
    case 1650:
    case 1658:
    case 1664:
    case 1680: return false;
    default: return !(nType >= 1850 && nType <= 1856);
    }
}

CInstance_Game* NewGameObjectOfType(int64_t nType)
{
    if (!GameTypeNamesClass(nType))
        return nullptr;
    switch (nType)
    {
    case 0: return new (std::nothrow) CInstance_Game();
    case 11: return new (std::nothrow) CNpcPath();
    case 456: return new (std::nothrow) CGazContainer();
    case 1000: return new (std::nothrow) CSpawnerPolyline();
    case 1050: return new (std::nothrow) CCameraCollision();
    case 1051: return new (std::nothrow) CVirtualNpcSpawner();
    case 1200: return new (std::nothrow) CPhysicInstance();
    case 1220: return new (std::nothrow) CRonces();
    case 1221:
    case 1223: return new (std::nothrow) CObstacle(nType);
    case 1300: return new (std::nothrow) CCollision_Pathfinding();
    case 1450: return new (std::nothrow) CMorvaCameraInstance();
    case 1500: return new (std::nothrow) CWrongPlace();
    case 1510: return new (std::nothrow) CFX_WaterLevelInstance();
    case 1600: return new (std::nothrow) CFollowerInstance();
    case 1622: return new (std::nothrow) CTaintedMeal();
    case 1651: return new (std::nothrow) CFireWaterGenerator(0);
    case 1652: return new (std::nothrow) CWaterDynamicGenerator();
    case 1653: return new (std::nothrow) CFireWaterGenerator(2);
    case 1657: return new (std::nothrow) CInstance_GameQuest();
    case 1661: return new (std::nothrow) CHerb();
    case 1663: return new (std::nothrow) CToxicCloud();
    case 1665: return new (std::nothrow) CTowerDefense_Obstacle(1);
    case 1701: return new (std::nothrow) CFX_Instance_WaterSplash();
    case 1702: return new (std::nothrow) CFX_PartGenerator();
    case 1800: return new (std::nothrow) CFishZone();
    case 1900: return new (std::nothrow) CSoundEnvironment();
    default: return new (std::nothrow) CInstance_Game();
    }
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

    // The engine-instance table shares the world table's slots: an object that came without an engine
    // handle of its own takes its instance id, so its reset finds (or loads) its engine instance there.
    if (pNew->GetEngineHandle() == kInvalidInstanceHandle)
        pNew->SetEngineHandle(static_cast<uint32_t>(pNew->m_nId));
    pNew->Reset();
    pNew->StopAnimation();
    pNew->LinkToCell();
}
