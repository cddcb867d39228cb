/*
 * Draws the map of the level, either as a map with several zoom levels or as a screen for picking
 * a bunker to travel to. What it needs of the game comes through a table of function pointers,
 * s_Sources, which can be swapped as a whole. Opening lays out the zoom levels; updates then ease
 * the zoom, renew the window in view and place the bunker buttons. Drawing projects world
 * positions through that stored window, so the view must be updated first. Quest markers and
 * bunker positions are stored, while the other icons are collected anew at each draw.
 */
#include "ui/hud/MenuLevelMap.h"

// [SECTION] index
//   sources      what the map reads of the game (the default ones)
//   markers      the quest markers' store
//   view         zoom levels, the view window, the projections
//   bunkers      the bunker entrances and their buttons
//   screen       open, update, select, close, draw

#include "engine/foundation/core/PerfTime.h"
#include "engine/foundation/debug/Log.h"
#include "engine/scene/camera/CameraMath.h"
#include "engine/scene/camera/KelvarCamera.h"
#include "game/data/config/TuningFile.h"
#include "game/data/camp/BuildingRecords.h"
#include "game/data/database/GameDataXML.h"
#include "game/data/database/NameTables.h"
#include "game/entities/buildings/BuildingComponent.h"
#include "game/entities/buildings/BuildingLoader.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntity.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/quests/QuestTracker.h"
#include "game/entities/session/MainGameValues.h"
#include "game/entities/session/GameSession.h"
#include "game/levels/items/LevelItems.h"
#include "game/levels/level/BlockGrid.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/levels/level/GameLevel.h"
#include "game/data/quests/Conditions.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/player/actions/PersoActionRecords.h"
#include "game/player/actions/PersoPlacement.h"
#include "game/player/character/PersoStates.h"
#include "game/player/character/PadGoals.h"
#include "game/player/character/Personnage.h"
#include "online/account/LevelKinds.h"
#include "ui/framework/drawing/DrawInterface.h"
#include "ui/framework/drawing/MenuClipZones.h"
#include "ui/framework/drawing/MenuSpriteTable.h"
#include "ui/framework/input/InputStatus.h"
#include "ui/framework/menus/MenuList.h"
#include "ui/framework/menus/ListNavigation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

namespace
{
// ---------------------------------------------------------------------------------------------------------
// [SECTION] sources
// ---------------------------------------------------------------------------------------------------------
constexpr const char* kBunkerEntranceName = "POS_BUNKER_IN";

// Without a session or a player it returns false and leaves both arrays untouched, so a caller has
// to bring its own defaults.
bool GameFirstPlayer(float* pPosition3, float* pForward3)
{
    const CGameSession* pSession = CGameSession::Get();
    CPersonnage* pPlayer = pSession ? pSession->GetPlayer(0) : nullptr;
    if (!pPlayer)
        return false;
    const SVec3& v = pPlayer->GetLogicalPosition();
    pPosition3[0] = v.x;
    pPosition3[1] = v.y;
    pPosition3[2] = v.z;
    pPlayer->GetDirection(pForward3);
    return true;
}

// Two kinds of absence are told apart: an index outside the session returns false and ends the
// loop in DrawPlayers, while an empty place returns true with state -1 and is stepped over.
// Otherwise the state is 1 in the down action state, 2 for others down or dead and 0 for the rest;
// the first test must come first to keep 1 apart from 2.
bool GameOtherPlayer(int32_t nIndex, float* pPosition3, int32_t* pState)
{
    const CGameSession* pSession = CGameSession::Get();
    if (!pSession || nIndex < 1 || nIndex >= pSession->GetPlayerCount())
        return false;
    const CPersonnage* pPlayer = pSession->GetPlayer(nIndex);
    if (!pPlayer)
    {
        *pState = -1;
        return true;
    }
    const SVec3& v = pPlayer->GetLogicalPosition();
    pPosition3[0] = v.x;
    pPosition3[1] = v.y;
    pPosition3[2] = v.z;
    *pState = pPlayer->GetActionState() == CMenuLevelMap::kActionStateDown ? 1 : pPlayer->IsDownOrDead() ? 2 : 0;
    return true;
}

bool GameCameraAxes(float* pRight3, float* pForward3)
{
    SCameraViewInput view;
    CKelvarCamera::GetViewInput(0, &view);
    // The right vector is the first three floats of the orientation, the forward vector the three
    // from index 6.
    std::memcpy(pRight3, view.m_aOrientation, 3 * sizeof(float));
    std::memcpy(pForward3, view.m_aOrientation + 6, 3 * sizeof(float));
    return true;
}

int32_t GameLevelKind()
{
    return MainGameGetLevelKind();
}

// Width is the extent along x and height the one along z, the reverse of their order in the
// bounds. One extent above zero is enough to count as an area.
bool GameLevelArea(float* pWidth, float* pHeight, float* pCentreX, float* pCentreZ)
{
    if (!g_pGameLevel)
        return false;
    // Extent along z, extent along x, centre x, centre z.
    const float* pBounds = g_pGameLevel->GetGameMap().GetLevelBounds();
    *pWidth = pBounds[1];
    *pHeight = pBounds[0];
    *pCentreX = pBounds[2];
    *pCentreZ = pBounds[3];
    return *pWidth > 0.0f || *pHeight > 0.0f;
}

bool GameIsRevealed(const float* pPosition3)
{
    return g_pGameLevel &&
           g_pGameLevel->GetGameMap().GetFogOfWar().IsRevealedAt(SVec3(pPosition3[0], pPosition3[1], pPosition3[2]));
}

// Walks the block grid and lets each block append its entrances to pOut3, three floats per
// position. Returns the number of positions, 0 without a level or a grid.
int32_t GameCollectBunkers(float* pOut3, int32_t nCapacity)
{
    const CBlockGrid* pGrid = g_pGameLevel ? g_pGameLevel->GetBlockGrid() : nullptr;
    if (!pGrid)
        return 0;
    int32_t nFound = 0;
    for (int32_t nRow = 0; nRow < pGrid->GetSide(); ++nRow)
        for (int32_t nColumn = 0; nColumn < pGrid->GetSide() && nFound < nCapacity; ++nColumn)
        {
            const CBlock* pBlock = pGrid->GetCell(nColumn, nRow);
            if (!pBlock)
                continue;
            int32_t nCount = 0;
            // The room is passed in floats: with a capacity of 8 and 2 found, writing starts at
            // float 6 and 18 are left.
            pBlock->CollectItemPositionsByName(kBunkerEntranceName, pOut3 + 3 * nFound, 3 * (nCapacity - nFound),
                                               &nCount, true, false);
            // The clamp holds nFound within the capacity, on which the next offset and the room
            // left depend.
            nFound += std::clamp(nCount, 0, nCapacity - nFound);
        }
    return nFound;
}

// Asks the quest tracker entity for its state by message and copies the objectives' states out of
// the block behind the answer. Returns false without a tracker or a quest, which makes DrawMarkers
// drop its markers.
bool GameObjectiveStates(int32_t* pStates, int32_t nCount)
{
    CGameEntityManager* pManager = CGameEntityManager::Get();
    CGameEntity* pTracker = pManager ? pManager->FindByType(kEntityTypeQuestTracker) : nullptr;
    if (!pTracker)
        return false;
    SQuestTrackerAnswer answer;
    pTracker->SendDrawMessage(e_MsgQuestTrackerState, &answer, int32_t(sizeof(answer)));
    if (answer.nQuestId == 0 || !answer.pState)
        return false;
    // The answer points at the block from its record id on.
    const auto* pBlock = reinterpret_cast<const SQuestTrackerState*>(reinterpret_cast<const char*>(answer.pState) -
                                                                     offsetof(SQuestTrackerState, nRecordId));
    // Entries past the tracker's own objectives are set to 0, so the caller's array is filled up
    // to nCount.
    for (int32_t n = 0; n < nCount; ++n)
        pStates[n] = n < SQuestTrackerState::kObjectives ? pBlock->aObjectives[n].nState : 0;
    return true;
}

bool GameEntityExists(int32_t nNetworkId)
{
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    return pManager && pManager->FindByNetworkId(nNetworkId);
}

void GameTravelToBunker(const float* pPosition3)
{
    const CGameSession* pSession = CGameSession::Get();
    CPersonnage* pPlayer = pSession ? pSession->GetPlayer(0) : nullptr;
    if (!pPlayer)
        return;
    // The message takes the three floats with their size; sizeof on the parameter itself would
    // give that of a pointer.
    float afPosition[3] = {pPosition3[0], pPosition3[1], pPosition3[2]};
    pPlayer->SendGameplayMessage(CMenuLevelMap::kMsgTravelToBunker, afPosition, int32_t(sizeof(afPosition)));
}

// Marks the fog's geometry as outdated and rebuilds nothing itself. It is called on opening and on
// zooming, because the overlay is placed through this map's projection.
void GameRebuildFog()
{
    if (g_pGameLevel)
        g_pGameLevel->GetGameMap().GetFogOfWar().SetGeometryDirty(true);
}

void GameDrawFog()
{
    if (g_pGameLevel)
        g_pGameLevel->GetGameMap().GetFogOfWar().Draw();
}

// A negative pad stands for none and never counts as pressed.
bool GameActionPressed(int32_t nPad, int32_t nAction)
{
    return nPad >= 0 && PadGoalJustPressed(nPad, nAction);
}

// The map icon of the building record of that hashed id; -1 for none or no such record.
int32_t BuildingMapIcon(int32_t nBuildingId)
{
    const SBuildingRecord* pRecord = FindBuildingById(uint32_t(nBuildingId));
    return pRecord ? pRecord->nMapIcon : -1;
}

// The camp's buildings that show, each at the place its draw half gives, with its record's map icon (the
// under-construction sprite while the time its info carries lies ahead); then the building the first player
// carries to place it, where its ghost stands.
int32_t GameBuildingIcons(CMenuLevelMap::SMapIcon* pOut, int32_t nCapacity)
{
    static CGameEntity* s_apBuildings[CMenuLevelMap::kMaxBuildingIcons]; // main thread
    const CBuildingLoader* pLoader = CBuildingLoader::Get();
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!pLoader || !pData)
        return 0;
    const int32_t nBuildings = pLoader->GetBuildings(s_apBuildings, CMenuLevelMap::kMaxBuildingIcons);
    int32_t n = 0;
    for (int32_t i = 0; i < nBuildings && n < nCapacity; ++i)
    {
        CGameEntity* pBuilding = s_apBuildings[i];
        if (!pBuilding || pBuilding->GetEntityType() != kEntityTypeCampBuilding)
            continue;
        SBuildingInfo info;
        // Cleared before asking: if it is still 0 afterwards, the building is passed over.
        info.bFlag = 0;
        pBuilding->SendDrawMessage(e_MsgBuildingInfo, &info, int32_t(sizeof(info)));
        const SBuildingRecord* pRecord = info.bFlag ? FindBuildingById(uint32_t(info.nBuildingId)) : nullptr;
        if (!pRecord)
            continue;
        // nValue holds the bits of a double, a time on the engine clock, so they are copied and
        // not converted.
        double fUntil = 0.0;
        std::memcpy(&fUntil, &info.nValue, sizeof(fUntil));
        const int32_t nIcon =
            double(GetEngineClockTime()) < fUntil ? CMenuLevelMap::kSpriteUnderConstruction : pRecord->nMapIcon;
        if (nIcon < 0)
            continue;
        std::copy(info.aPosition, info.aPosition + 3, pOut[n].afPosition);
        pOut[n++].nSprite = nIcon;
    }
    const CGameSession* pSession = CGameSession::Get();
    const CPersonnage* pPlayer = pSession ? pSession->GetPlayer(0) : nullptr;
    // The carried building is added last, and only if the list still has room.
    if (pPlayer && n < nCapacity && pPlayer->GetActionState() == e_PersoState_PlaceBuilding)
    {
        const SPersoPlacement& carried = pPlayer->GetPlacement();
        const int32_t nIcon = BuildingMapIcon(carried.nBuildingId);
        if (nIcon >= 0)
        {
            pOut[n].afPosition[0] = carried.vGhost.x;
            pOut[n].afPosition[1] = carried.vGhost.y;
            pOut[n].afPosition[2] = carried.vGhost.z;
            pOut[n++].nSprite = nIcon;
        }
    }
    return n;
}

// The first player may take one of the NPC's quests now: one he has not completed whose every condition
// holds (the player's and the camp's level count as met: the selection shows those quests locked).
bool OffersQuest(const SNpcDescription& npc, const CPersonnage* pPlayer)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    if (!pData || !pPlayer)
        return false;
    SQuestRange range;
    pData->GetGiverQuests(range, uint32_t(npc.nId));
    for (int32_t i = 0; i < range.nCount; ++i)
    {
        const SQuestRecord* pQuest = pData->GetQuest(range.nFirst + i);
        if (!pQuest || pPlayer->GetQuestState(pQuest->nId) == e_QuestStateCompleted)
            continue;
        bool bMet = true;
        const int32_t nConditions = std::min<int32_t>(pQuest->nConditionCount, kMaxQuestConditions);
        // Stops at the first condition that fails; a quest without conditions counts as met.
        for (int32_t c = 0; c < nConditions && bMet; ++c)
        {
            const CCondition& condition = pQuest->aConditions[c];
            bMet = condition.m_nKind == e_ConditionPlayerLevel || condition.m_nKind == e_ConditionCampLevel ||
                   condition.Evaluate(pPlayer);
        }
        if (bMet)
            return true;
    }
    return false;
}

// The frame's listed characters the map shows: NPCs of a described kind with a map icon that talk (camp) or
// answer message 74 with both flags set.
int32_t GameNpcIcons(bool bCamp, CMenuLevelMap::SNpcIcon* pOut, int32_t nCapacity)
{
    const CNpcDescriptionTable* pTable = CNpcDescriptionTable::Get();
    if (!pTable)
        return 0;
    const CGameSession* pSession = CGameSession::Get();
    const CPersonnage* pPlayer = pSession ? pSession->GetPlayer(0) : nullptr;
    const int32_t nDescriptions = bCamp ? CMenuLevelMap::kCampNpcDescriptions : CMenuLevelMap::kNpcDescriptions;
    int32_t n = 0;
    for (int32_t i = 0; i < CCharacterMessage::GetListedCount() && n < nCapacity; ++i)
    {
        CCharacterMessage* pCharacter = CCharacterMessage::GetListedCharacter(i);
        if (!pCharacter)
            continue;
        // Entity types below the first NPC give a negative number, which the range test drops. The
        // upper limit differs between the camp and other levels.
        const int32_t nDescription = pCharacter->GetEntityType() - kEntityTypeNpcFirst;
        const SNpcDescription* pNpc =
            nDescription >= 0 && nDescription < nDescriptions ? pTable->GetDescription(nDescription) : nullptr;
        if (!pNpc || pNpc->nIconTextId < 0)
            continue;
        // Zeroed first, so a character that writes no answer has both flags off.
        uint8_t aFlags[8] = {};
        pCharacter->SendDrawMessage(CMenuLevelMap::kMsgMapFlags, aFlags, int32_t(sizeof(aFlags)));
        const bool bFlags = aFlags[0] && aFlags[1];
        if (!bFlags && !(bCamp && pCharacter->IsTalkable()))
            continue;
        pCharacter->GetPosition(pOut[n].afPosition);
        pOut[n].nSprite = pNpc->nIconTextId;
        // The index moves on only with the last field, when the slot is complete. Quests are
        // searched in the camp alone, since bCamp is tested first.
        pOut[n++].bOffersQuest = bCamp && OffersQuest(*pNpc, pPlayer);
    }
    return n;
}

// The icon of the item of the game data the entity carries (draw message 175: the item's id); -1 when it
// carries none, or one the game data does not know or draws no icon for.
int32_t CarriedItemIcon(CGameEntity& entity)
{
    const CGameDataXML* pData = CGameDataXML::Get();
    // 0 stands for no item, so it is set before asking.
    int32_t nItemId = 0;
    entity.SendDrawMessage(CMenuLevelMap::kMsgCarriedItem, &nItemId, int32_t(sizeof(nItemId)));
    if (!pData || nItemId == 0)
        return -1;
    const SObjectRecord* pItem = pData->GetObjectRecord(pData->FindObjectIndexById(uint32_t(nItemId)));
    const int32_t nIcon = pItem ? pItem->GetFirstIcon() : kNoSpriteId;
    // kNoSpriteId is turned into -1, so a caller has one test for no icon whatever the cause.
    return nIcon == kNoSpriteId ? -1 : nIcon;
}

bool GameIsEntityDebugDisplay()
{
    return MainGameIsNetworkDebugDisplay();
}

// Every active entity where it stands, with the peer that owns it.
int32_t GameDebugEntities(CMenuLevelMap::SDebugEntity* pOut, int32_t nCapacity)
{
    const CGameEntityManager* pManager = CGameEntityManager::Get();
    const CGameEntity_Dispatcher* pDispatcher = CGameEntity_Dispatcher::Get();
    if (!pManager)
        return 0;
    int32_t n = 0;
    for (int32_t i = 0; i < pManager->GetCount() && n < nCapacity; ++i)
    {
        CGameEntity* pEntity = pManager->GetByIndex(i);
        if (!pEntity || !pEntity->IsActive())
            continue;
        SEntityPosition at;
        pEntity->GetPosition(&at);
        pOut[n].afPosition[0] = at.x;
        pOut[n].afPosition[1] = at.y;
        pOut[n].afPosition[2] = at.z;
        pOut[n].nItemIcon = CarriedItemIcon(*pEntity);
        // Without a dispatcher the owner is -1, which DebugOwnerColour paints in the colour for
        // other owners.
        pOut[n++].nOwner = pDispatcher ? int32_t(pDispatcher->GetOwnerPeer(pEntity->GetNetworkId())) : -1;
    }
    return n;
}

// A pointer in the table may be null: the menu's methods test it before calling and do without its
// answer.
CMenuLevelMap::SSources s_Sources = CMenuLevelMap::GameSources(); // main thread

// The level map that places the fog overlay: its projection brought into 3D by the render camera.
bool FogProjection(float fWorldX, float fWorldZ, SVec3* pOut)
{
    // Goes from the world to the map's place on the screen, then back into 3D at a fixed depth
    // through the camera, so the overlay lines up with the icons that use the same projection.
    // False without a map or when the camera gives no finite point.
    const CMenuLevelMap* pMap = CMenuLevelMap::Get();
    if (!pMap)
        return false;
    // The height is left at 0, as the projection reads x and z alone.
    const float afWorld[3] = {fWorldX, 0.0f, fWorldZ};
    float x = 0.0f, y = 0.0f;
    pMap->ProjectToScreen(afWorld, &x, &y);
    float fx = 0.0f, fy = 0.0f;
    CEIHM_DrawInterface::DesignToScreen(x, y, 0, -1.0f, &fx, &fy);
    float af[3] = {};
    constexpr float kOverlayDepth = 10.0f; // just past the near plane
    CKelvarCamera::UnprojectFromScreen(0, fx * 640.0f, fy * 480.0f, af, kOverlayDepth);
    *pOut = SVec3(af[0], af[1], af[2]);
    return std::isfinite(af[0]) && std::isfinite(af[1]) && std::isfinite(af[2]);
}

// Brings a world x or z into the map's coordinates, where kWorldSpan has length 1 and the world's
// origin lies at kWorldHalf / kWorldSpan.
float MapU(float fWorld)
{
    return (fWorld + CMenuLevelMap::kWorldHalf) / CMenuLevelMap::kWorldSpan;
}

// The window [lo, lo + 2a] kept inside [min, max]; centred on the middle when wider.
void KeepInside(float& fLo, float& fHi, float fMin, float fMax)
{
    // The window is moved and not cut, so its width stays: [0.8, 1.2] within [0, 1] becomes [0.6,
    // 1].
    const float fWidth = fHi - fLo;
    if (fHi > fMax)
    {
        fHi = fMax;
        fLo = fMax - fWidth;
    }
    else if (fLo < fMin)
    {
        fLo = fMin;
        fHi = fMin + fWidth;
    }
    else
        return;
    // A window wider than the range sticks out on at least one side, so it always gets here: one
    // of width 1.6 in [0, 1] ends at [-0.3, 1.3].
    if (fWidth > fMax - fMin)
    {
        const float fMiddle = (fMin + fMax) * 0.5f;
        fLo = fMiddle - fWidth * 0.5f;
        fHi = fMiddle + fWidth * 0.5f;
    }
}

// Scales the pair to length 1 in place. Too short a vector is left unchanged and returns false;
// the negated test turns away a NaN as well.
bool Normalise2(float& x, float& z)
{
    const float fLength = std::sqrt(x * x + z * z);
    if (!(fLength > 1e-6f))
        return false;
    x /= fLength;
    z /= fLength;
    return true;
}
} // namespace

// The table that reads the running game, in use until SetSources puts another in its place.
CMenuLevelMap::SSources CMenuLevelMap::GameSources()
{
    SSources s;
    s.pfnGetFirstPlayer = &GameFirstPlayer;
    s.pfnGetOtherPlayer = &GameOtherPlayer;
    s.pfnGetCameraAxes = &GameCameraAxes;
    s.pfnGetLevelKind = &GameLevelKind;
    s.pfnGetLevelArea = &GameLevelArea;
    s.pfnIsRevealed = &GameIsRevealed;
    s.pfnCollectBunkers = &GameCollectBunkers;
    s.pfnGetObjectiveStates = &GameObjectiveStates;
    s.pfnEntityExists = &GameEntityExists;
    s.pfnTravelToBunker = &GameTravelToBunker;
    s.pfnRebuildFog = &GameRebuildFog;
    s.pfnDrawFog = &GameDrawFog;
    s.pfnActionPressed = &GameActionPressed;
    s.pfnCollectBuildingIcons = &GameBuildingIcons;
    s.pfnCollectNpcIcons = &GameNpcIcons;
    s.pfnIsEntityDebugDisplay = &GameIsEntityDebugDisplay;
    s.pfnCollectDebugEntities = &GameDebugEntities;
    return s;
}

// Returns the table that was in use, so a caller can put it back later.
CMenuLevelMap::SSources CMenuLevelMap::SetSources(const SSources& sources)
{
    return std::exchange(s_Sources, sources);
}

CMenuLevelMap::CMenuLevelMap()
{
    m_fCloseTime = 0.01f;
    m_fZoom = CFileVar::GetValue(kTuningZoomNear);
    // The minimap's clip zone is added here, and LayOutZoomLevels gives its index to the last zoom
    // level.
    SClipZoneRect zone;
    SClipZoneRect::Set(&zone, kMinimapX0, kMinimapY0, kMinimapX1, kMinimapY1, 4.0f, 4.0f, e_ClipAlignCentre);
    m_nMinimapZone = CEIHM_ClipZone::AddZone(zone);
    // The callback finds the map through Get(), so it is handed no pointer to this object.
    SetFogOverlayProjection(&FogProjection);
}

CMenuLevelMap* CMenuLevelMap::Get()
{
    return FindMenu<CMenuLevelMap>(kMenuIndex);
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] markers
// ---------------------------------------------------------------------------------------------------------
bool CMenuLevelMap::AddMarker(const SMapMarker& marker)
{
    // A full store turns the marker away and keeps those it has. Markers are not compared, so one
    // added twice is held twice.
    if (m_nMarkerCount >= kMaxMarkers)
        return false;
    m_aMarkers[m_nMarkerCount++] = marker;
    return true;
}

// Reaches the map through Get() for callers without one at hand; false when there is no map or no
// room.
bool CMenuLevelMap::AddLevelMarker(const SMapMarker& marker)
{
    CMenuLevelMap* pMap = Get();
    return pMap && pMap->AddMarker(marker);
}

void CMenuLevelMap::ClearLevelMarkers()
{
    if (CMenuLevelMap* pMap = Get())
        pMap->ClearMarkers();
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] view
// ---------------------------------------------------------------------------------------------------------
void CMenuLevelMap::LayOutZoomLevels()
{
    float fWidth = 0.0f, fHeight = 0.0f, fCentreX = 0.0f, fCentreZ = 0.0f;
    // Without an area the levels are laid out for one of size 0 around the origin, so the values
    // are defined all the same.
    if (!s_Sources.pfnGetLevelArea || !s_Sources.pfnGetLevelArea(&fWidth, &fHeight, &fCentreX, &fCentreZ))
        fWidth = fHeight = fCentreX = fCentreZ = 0.0f;
    const float fNear = CFileVar::GetValue(kTuningZoomNear);
    // A zoom value is half the window's side in hundreds of world units, as UpdateView multiplies
    // it by 100. A level of 40000 by 30000 gives 200, a window that just holds its longer side.
    const float fHalf = std::max(fWidth, fHeight) / 2.0f / 100.0f;
    const float fMinimap = CFileVar::GetValue(kTuningZoomMinimap);
    // From the closest view over a middle one to the whole level, then the minimap. The
    // whole-level view alone does not follow the player, and the minimap alone has a clip zone.
    m_aZoomLevels[0] = {fNear, 0.5f, 0.5f, true, -1};
    m_aZoomLevels[1] = {(fNear + fHalf) * 0.5f, 0.5f, 0.5f, true, -1};
    m_aZoomLevels[2] = {fHalf, 0.5f, 0.5f, false, -1};
    // A minimap zoom of 0 or less in the tuning falls back to that of the whole level.
    m_aZoomLevels[3] = {fMinimap > 0.0f ? fMinimap : fHalf, CFileVar::GetValue(kTuningMinimapX),
                        CFileVar::GetValue(kTuningMinimapY), true, m_nMinimapZone};
    // The level's edges in the coordinates MapU gives; UpdateView keeps the view that does not
    // follow the player inside them.
    m_fLevelU0 = (fCentreX + kWorldHalf - fWidth / 2.0f) / kWorldSpan;
    m_fLevelU1 = (fCentreX + kWorldHalf + fWidth / 2.0f) / kWorldSpan;
    m_fLevelV0 = (fCentreZ + kWorldHalf - fHeight / 2.0f) / kWorldSpan;
    m_fLevelV1 = (fCentreZ + kWorldHalf + fHeight / 2.0f) / kWorldSpan;
}

// Works out the window in view, the rotation and the screen scale that ProjectToMap reads. It
// depends on the zoom table and the level's edges, so LayOutZoomLevels must have run first.
void CMenuLevelMap::UpdateView()
{
    const SZoomLevel& z = m_aZoomLevels[std::clamp(m_nZoomLevel, 0, kZoomLevels - 1)];
    // Half the window's side in map coordinates: a zoom of 200 covers 20000 world units to each
    // side of the centre.
    const float a = m_fZoom * 100.0f / kWorldSpan;
    float afPlayer[3] = {}, afForward[3] = {0.0f, 0.0f, 1.0f};
    if (!s_Sources.pfnGetFirstPlayer || !s_Sources.pfnGetFirstPlayer(afPlayer, afForward))
        afPlayer[0] = afPlayer[2] = 0.0f;
    const float pu = MapU(afPlayer[0]), pv = MapU(afPlayer[2]);
    // The window is centred on the player, from pu - a to pu + a. A view that follows him may
    // reach past the level's edge.
    m_fViewU1 = pu + a;
    m_fViewU0 = m_fViewU1 - 2.0f * a;
    m_fViewV1 = pv + a;
    m_fViewV0 = m_fViewV1 - 2.0f * a;
    if (!z.bFollowPlayer)
    {
        KeepInside(m_fViewU0, m_fViewU1, m_fLevelU0, m_fLevelU1);
        KeepInside(m_fViewV0, m_fViewV1, m_fLevelV0, m_fLevelV1);
    }
    // The map turns with the camera: its right and forward vectors on the ground.
    float afRight[3] = {1.0f, 0.0f, 0.0f}, afCamForward[3] = {0.0f, 0.0f, 1.0f};
    if (s_Sources.pfnGetCameraAxes && s_Sources.pfnGetCameraAxes(afRight, afCamForward))
    {
        float rx = afRight[0], rz = afRight[2], fx = afCamForward[0], fz = afCamForward[2];
        // Both vectors need a length on the ground; when the camera looks straight down, for one,
        // the last rotation stays.
        if (Normalise2(rx, rz) && Normalise2(fx, fz))
        {
            m_aRotation[0] = rx;
            m_aRotation[1] = rz;
            m_aRotation[2] = fx;
            m_aRotation[3] = fz;
            // acos gives 0 to pi and cannot tell left from right, so the sign comes from x: a
            // forward vector of (1, 0) gives -90 degrees, (-1, 0) gives +90.
            m_fRotation = std::acos(std::clamp(fz, -1.0f, 1.0f));
            if (fx > 0.0f)
                m_fRotation = -m_fRotation;
        }
    }
    const float fDisplayHeight = CEIHM_DrawInterface::GetDisplayDesignHeight();
    // Half the longer side of the display: for 1280 the scale is 640, and the window's edge lands
    // 320 from the map's centre.
    m_fViewScale = std::max(kDesignWidth, fDisplayHeight) * 0.5f;
    m_fCentreX = z.fCentreX * kDesignWidth;
    m_fCentreY = z.fCentreY * fDisplayHeight;
}

// Measures the point from the origin as a share of the window, scales it, turns it by the camera's
// axes and adds the map's centre. With a scale of 640 and the axes (1, 0) and (0, 1), a point a
// quarter of the window along u lands at the centre's x plus 160.
void CMenuLevelMap::ProjectToMap(const float* pWorld3, float fOriginU, float fOriginV, float* pX, float* pY) const
{
    const float fSpanU = m_fViewU1 - m_fViewU0, fSpanV = m_fViewV1 - m_fViewV0;
    // A window of no width gives the centre instead of a division by zero.
    const float du = fSpanU != 0.0f ? (MapU(pWorld3[0]) - fOriginU) / fSpanU * m_fViewScale : 0.0f;
    const float dv = fSpanV != 0.0f ? (MapU(pWorld3[2]) - fOriginV) / fSpanV * m_fViewScale : 0.0f;
    *pX = du * m_aRotation[0] + m_fCentreX + dv * m_aRotation[1];
    *pY = du * m_aRotation[2] + m_fCentreY + dv * m_aRotation[3];
}

// The origin is the middle of the window, so what stands there falls on the map's centre whatever
// the rotation.
void CMenuLevelMap::ProjectToScreen(const float* pWorld3, float* pX, float* pY) const
{
    ProjectToMap(pWorld3, (m_fViewU0 + m_fViewU1) * 0.5f, (m_fViewV0 + m_fViewV1) * 0.5f, pX, pY);
}

// The order is both lower edges, then both upper ones: u0, v0, u1, v1.
void CMenuLevelMap::GetView(float* pOut4) const
{
    pOut4[0] = m_fViewU0;
    pOut4[1] = m_fViewV0;
    pOut4[2] = m_fViewU1;
    pOut4[3] = m_fViewV1;
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] bunkers
// ---------------------------------------------------------------------------------------------------------
void CMenuLevelMap::CollectBunkerPositions()
{
    // Emptied first: a list only appended to would keep the entrances of the levels before.
    m_nBunkerCount = 0;
    for (bool& bShown : m_abBunkerShown)
        bShown = false;
    // Entrances are collected in the camp alone; for other levels the list stays empty, and with
    // it the buttons.
    if (!s_Sources.pfnGetLevelKind || s_Sources.pfnGetLevelKind() != e_LevelKind_Camp || !s_Sources.pfnCollectBunkers)
        return;
    // The source can be swapped, so its count is clamped before the loops use it to index the
    // fixed arrays.
    m_nBunkerCount = std::clamp(s_Sources.pfnCollectBunkers(&m_aBunkers[0][0], kMaxBunkers), 0, kMaxBunkers);
}

void CMenuLevelMap::CollectLevelBunkers()
{
    if (CMenuLevelMap* pMap = Get())
        pMap->CollectBunkerPositions();
}

// Asks the source for each entrance at the time of the call and keeps no result, so the count
// follows the fog.
int32_t CMenuLevelMap::CountRevealedBunkers() const
{
    if (!s_Sources.pfnIsRevealed)
        return 0;
    int32_t nRevealed = 0;
    for (int32_t n = 0; n < m_nBunkerCount; ++n)
        nRevealed += s_Sources.pfnIsRevealed(m_aBunkers[n]) ? 1 : 0;
    return nRevealed;
}

// An index out of range is moved to the nearest valid one. The centre is the one last projected by
// UpdateBunkerButtons and does not tell whether the button is shown.
void CMenuLevelMap::GetBunkerButtonCentre(int32_t n, float* pX, float* pY) const
{
    const int32_t i = std::clamp(n, 0, kMaxBunkers - 1);
    *pX = m_aBunkerButtons[i][0];
    *pY = m_aBunkerButtons[i][1];
}

// Places the button of each revealed entrance, then handles the choice among the shown ones. It
// projects through the current view, so Update calls it after UpdateView.
void CMenuLevelMap::UpdateBunkerButtons()
{
    for (int32_t n = 0; n < m_nBunkerCount; ++n)
    {
        // The flag of an entrance still in the fog is not touched here; Open has cleared it, so
        // the button stays hidden.
        if (!s_Sources.pfnIsRevealed || !s_Sources.pfnIsRevealed(m_aBunkers[n]))
            continue;
        ProjectToScreen(m_aBunkers[n], &m_aBunkerButtons[n][0], &m_aBunkerButtons[n][1]);
        m_abBunkerShown[n] = m_nMode == e_Mode_BunkerTravel;
    }
    // While the menu opens or closes, or lies under another, the buttons still follow the view but
    // take no input.
    if (m_nMode != e_Mode_BunkerTravel || GetState() != e_MenuState_Open || !IsInTopLayer())
        return;
    // One lit button: the pad steps through the shown ones, the mouse lights the one under it.
    const auto Step = [this](int32_t nFrom, int32_t nStep) {
        return ListNavigation::NextChoosable(nFrom, nStep, m_nBunkerCount,
                                             [this](int32_t n) { return m_abBunkerShown[n]; }, -1);
    };
    // Covers the first update after Open, which sets -1, and a lit button that is no longer shown:
    // the search starts again from before the first entry.
    if (m_nBunkerCount > 0 && !IsBunkerButtonShown(m_nBunkerHighlight))
        m_nBunkerHighlight = Step(-1, 1);
    if (m_nBunkerCount > 0)
        ListNavigation::StepByPad(m_nBunkerHighlight, Step, true);
    SMouseRead mouse;
    int32_t nUnder = -1;
    // The square reaches half a button's size to each side of its centre; where two overlap, the
    // lower index wins.
    if (ReadMenuMouse(mouse))
        for (int32_t n = 0; n < m_nBunkerCount && nUnder < 0; ++n)
            if (m_abBunkerShown[n] && std::fabs(mouse.fX - m_aBunkerButtons[n][0]) <= kBunkerButtonSize / 2 &&
                std::fabs(mouse.fY - m_aBunkerButtons[n][1]) <= kBunkerButtonSize / 2)
                nUnder = n;
    // The mouse takes the light only when it moves, so one lying still on a button does not undo
    // the pad's steps.
    if (mouse.bMoved && nUnder >= 0)
        m_nBunkerHighlight = nUnder;
    // One chain, so a click, a confirm and a back press in the same update lead to a single
    // selection, in that order of rank. A click picks what is under the mouse, a confirm what is
    // lit.
    if (mouse.bClick && nUnder >= 0)
        SelectMenu(nUnder);
    else if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Confirm) && IsBunkerButtonShown(m_nBunkerHighlight))
        SelectMenu(m_nBunkerHighlight);
    else if (IsMenuButtonPressed(CEIHM_InputStatus::e_MenuButton_Back))
        SelectMenu(kCodeClose);
}

// ---------------------------------------------------------------------------------------------------------
// [SECTION] screen
// ---------------------------------------------------------------------------------------------------------
void CMenuLevelMap::SetOpening(int32_t nMode, int32_t nPad)
{
    // A value other than bunker travel counts as the plain map. Open reads the mode, so it has to
    // be set before; with a negative pad, Update does no more than the base class's part.
    m_nMode = nMode == e_Mode_BunkerTravel ? e_Mode_BunkerTravel : e_Mode_Map;
    m_nPad = nPad;
}

// Puts the map on the HUD's layer while the HUD is in the stack; otherwise the layer stays as it
// was. DrawMain calls it again, so a later change of the HUD's layer is followed.
void CMenuLevelMap::TakeHudLayer()
{
    if (m_pMenuList && m_pMenuList->IsMenuInStack(kMenuHudFirst))
        if (const CEIHM_Menu* pHud = m_pMenuList->GetMenu(kMenuHudFirst))
            m_nLayer = pHud->GetLayer();
}

// The order matters: the zoom levels are laid out and the travel mode picks its level before
// UpdateView reads them, and the fog is marked for rebuilding once the view it is projected
// through is new.
void CMenuLevelMap::Open()
{
    CGameMenu::Open();
    LogOpen("CMenuLevelMap");
    TakeHudLayer();
    LayOutZoomLevels();
    // Keeps the press that opened the map from closing it again in the first update.
    m_bJustOpened = true;
    if (m_nMode == e_Mode_BunkerTravel)
    {
        CentreCursor();
        // Travel shows the whole level, which is zoom level 2; the one in use is kept for
        // SelectMenu to put back when the map is closed without travelling.
        m_nSavedZoomLevel = m_nZoomLevel;
        m_nZoomLevel = 2;
        // -1 lights nothing until UpdateBunkerButtons finds the first shown entrance.
        m_nBunkerHighlight = -1;
        if (s_Sources.pfnSetMainGameState)
            s_Sources.pfnSetMainGameState(kMainStateMenu);
    }
    for (bool& bShown : m_abBunkerShown)
        bShown = false;
    UpdateView();
    if (s_Sources.pfnRebuildFog)
        s_Sources.pfnRebuildFog();
    PlayMenuSound(kSoundOpen);
}

// Takes the pad's actions, eases the zoom, renews the view and then places the buttons in it. A
// choice to close returns before the view is touched.
void CMenuLevelMap::Update(float dt)
{
    CGameMenu::Update(dt);
    if (m_nPad < 0 || GetState() == e_MenuState_Closed)
        return;
    const auto Pressed = [this](int32_t nAction) {
        return s_Sources.pfnActionPressed && s_Sources.pfnActionPressed(m_nPad, nAction);
    };
    // The press changes only the target, which m_fZoom approaches below; after the last level it
    // starts over at 0. In travel mode the zoom action is ignored.
    if (m_nMode == e_Mode_Map && Pressed(kActionZoom))
    {
        m_nZoomLevel = (m_nZoomLevel + 1) % kZoomLevels;
        if (s_Sources.pfnRebuildFog)
            s_Sources.pfnRebuildFog();
    }
    else if (!m_bJustOpened && Pressed(kActionMap))
    {
        SelectMenu(kCodeClose);
        return;
    }
    const float fTarget = m_aZoomLevels[m_nZoomLevel].fZoom;
    // Covers a share of the way left: at a share of 0.25, going from 100 towards 200 gives 125.
    // The cap at 1 makes a long frame land on the target instead of going past it.
    m_fZoom += (fTarget - m_fZoom) * std::min(dt * kZoomEasing, 1.0f);
    // While the zoom still moves the fog has to follow it; once within 0.01 no more rebuilds are
    // asked for.
    if (std::fabs(fTarget - m_fZoom) > 0.01f && s_Sources.pfnRebuildFog)
        s_Sources.pfnRebuildFog();
    m_bJustOpened = false;
    UpdateView();
    if (s_Sources.pfnGetLevelKind && s_Sources.pfnGetLevelKind() == e_LevelKind_Camp)
        UpdateBunkerButtons();
}

// Takes a bunker's index in travel mode, or kCodeClose in either mode; other codes do nothing.
void CMenuLevelMap::SelectMenu(int32_t nCode)
{
    // A choice made while the menu is already closing is dropped, so a second press cannot start
    // the travel again.
    if (GetState() == e_MenuState_Closing || GetState() == e_MenuState_Closed)
        return;
    if (m_nMode == e_Mode_BunkerTravel && nCode >= 0 && nCode < m_nBunkerCount)
    {
        PlayMenuSound(kSoundTravel);
        LogPrintf("Level map: travel to bunker %d (%.0f, %.0f, %.0f)\n", nCode, double(m_aBunkers[nCode][0]),
                  double(m_aBunkers[nCode][1]), double(m_aBunkers[nCode][2]));
        if (s_Sources.pfnTravelToBunker)
            s_Sources.pfnTravelToBunker(m_aBunkers[nCode]);
        // The zoom level (and the mode) stay until the next opening.
        CGameMenu::SelectMenu(kCodeClose);
        return;
    }
    if (nCode != kCodeClose)
        return;
    // Undoes the level Open chose for travel. It must come before the mode is reset, as the test
    // reads it.
    if (m_nMode == e_Mode_BunkerTravel)
        m_nZoomLevel = m_nSavedZoomLevel;
    m_nMode = e_Mode_Map;
    PlayMenuSound(kSoundClose);
    CGameMenu::SelectMenu(kCodeClose);
}

void CMenuLevelMap::OnClosed()
{
    if (s_Sources.pfnSetMainGameState)
        s_Sources.pfnSetMainGameState(kMainStatePlay);
    // Cleared on closing as well as on opening, so no button stays marked as shown while the map
    // is closed.
    for (bool& bShown : m_abBunkerShown)
        bShown = false;
    CGameMenu::OnClosed();
}

// Draws the quest markers and weeds out the finished ones in the same pass. An objective's state
// of 1 shows its marker, 2 and 3 remove it for good, and 0 keeps it hidden for later.
void CMenuLevelMap::DrawMarkers()
{
    if (m_nMarkerCount == 0)
        return;
    int32_t aStates[SQuestTrackerState::kObjectives] = {};
    if (!s_Sources.pfnGetObjectiveStates || !s_Sources.pfnGetObjectiveStates(aStates, SQuestTrackerState::kObjectives))
    {
        // Without a quest to ask about, the store is emptied and not just left undrawn.
        m_nMarkerCount = 0;
        return;
    }
    CEIHM_DrawInterface& draw = GetDrawInterface();
    // The loop's head has no step: after a removal, n holds a marker that has not been looked at
    // yet.
    for (int32_t n = 0; n < m_nMarkerCount;)
    {
        const SMapMarker& marker = m_aMarkers[n];
        // A marker with kNoEntity is not tied to an entity and skips this test; one that is tied
        // goes when its entity is not found.
        const bool bEntityGone = marker.nNetworkId != kNoEntity &&
                                 (!s_Sources.pfnEntityExists || !s_Sources.pfnEntityExists(marker.nNetworkId));
        // An objective past the tracker's range reads as -1, and its marker stays in the store
        // undrawn; a negative objective removes it below.
        const int32_t nState = marker.nObjective >= 0 && marker.nObjective < SQuestTrackerState::kObjectives
                                   ? aStates[marker.nObjective]
                                   : -1;
        if (bEntityGone || marker.nObjective < 0 || nState == 2 || nState == 3)
        {
            // The last marker fills the gap, so the order is not kept: A, B, C without A is C, B.
            // The reference taken above now names the moved marker, hence the continue before
            // anything else reads it.
            m_aMarkers[n] = m_aMarkers[--m_nMarkerCount];
            continue;
        }
        if (nState == 1)
        {
            float x = 0.0f, y = 0.0f;
            ProjectToScreen(marker.afPosition, &x, &y);
            draw.DrawMenuSprite(marker.nSpriteId, false, x, y, marker.fScale, marker.fScale,
                                FadeColour(kUntintedColour, 1.0f), true);
        }
        ++n;
    }
}

// Draws the other players first and the first player last, so that his arrow lies on top.
void CMenuLevelMap::DrawPlayers()
{
    CEIHM_DrawInterface& draw = GetDrawInterface();
    float afPosition[3] = {};
    int32_t nState = 0;
    for (int32_t i = 1; s_Sources.pfnGetOtherPlayer && s_Sources.pfnGetOtherPlayer(i, afPosition, &nState); ++i)
    {
        // An empty place in the session; the loop goes on, as other players may follow it.
        if (nState < 0)
            continue;
        const int32_t nSprite = nState == 1 ? kSpritePlayerDown : nState == 2 ? kSpritePlayerDownOrDead : kSpritePlayer;
        float x = 0.0f, y = 0.0f;
        ProjectToScreen(afPosition, &x, &y);
        draw.DrawMenuSprite(nSprite, true, x, y, 1.0f, 1.0f, FadeColour(kUntintedColour, 1.0f), true);
    }
    float afForward[3] = {0.0f, 0.0f, 1.0f};
    if (!s_Sources.pfnGetFirstPlayer || !s_Sources.pfnGetFirstPlayer(afPosition, afForward))
        return;
    float x = 0.0f, y = 0.0f;
    ProjectToScreen(afPosition, &x, &y);
    // The arrow turns with the player's heading and the map.
    const SSpriteRecord& arrow = GetMenuSprite(kSpriteFirstPlayer);
    float w = 0.0f, h = 0.0f;
    CEIHM_DrawInterface::GetSpriteSize(arrow, &w, &h);
    const float aUv[4] = {arrow.m_fLeft, arrow.m_fTop, arrow.m_fRight, arrow.m_fBottom};
    // The quad is given by its corner, so it is shifted back by half its size to sit on the
    // projected point. Without a size no arrow is drawn.
    if (w > 0.0f && h > 0.0f)
        draw.DrawQuadTurned(x - w * 0.5f, y - h * 0.5f, w, h, aUv, uint32_t(arrow.m_nResourceId),
                            FadeColour(kUntintedColour, 1.0f), 0, ArrowAngle(afForward, m_fRotation));
}

// Adds the heading's angle on the ground to the map's. A heading of (0, -1) in x and z gives 0,
// (1, 0) gives -90 degrees and (-1, 0) gives +90; one without a length on the ground leaves the
// map's rotation alone.
float CMenuLevelMap::ArrowAngle(const float* pForward3, float fMapRotation)
{
    float fx = pForward3[0], fz = pForward3[2];
    if (!Normalise2(fx, fz))
        return fMapRotation;
    float fHeading = std::acos(std::clamp(-fz, -1.0f, 1.0f));
    if (fx > 0.0f)
        fHeading = -fHeading;
    return fHeading + fMapRotation;
}

void CMenuLevelMap::DrawBuildingIcons()
{
    static SMapIcon s_aIcons[kMaxBuildingIcons]; // main thread
    if (!s_Sources.pfnCollectBuildingIcons)
        return;
    // The collector's count is clamped to the array's size before the loop relies on it.
    const int32_t n = std::clamp(s_Sources.pfnCollectBuildingIcons(s_aIcons, kMaxBuildingIcons), 0, kMaxBuildingIcons);
    CEIHM_DrawInterface& draw = GetDrawInterface();
    for (int32_t i = 0; i < n; ++i)
    {
        float x = 0.0f, y = 0.0f;
        ProjectToScreen(s_aIcons[i].afPosition, &x, &y);
        draw.DrawMenuSprite(s_aIcons[i].nSprite, false, x, y, 1.0f, 1.0f, FadeColour(kUntintedColour, 1.0f), true);
    }
}

// Outside the camp the collected NPCs are drawn as they come. In the camp the fog decides, except
// for quest givers, who also get a second sprite over their icon.
void CMenuLevelMap::DrawNpcIcons(bool bCamp)
{
    static SNpcIcon s_aIcons[kMaxNpcIcons]; // main thread
    if (!s_Sources.pfnCollectNpcIcons)
        return;
    const int32_t n = std::clamp(s_Sources.pfnCollectNpcIcons(bCamp, s_aIcons, kMaxNpcIcons), 0, kMaxNpcIcons);
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const uint32_t nColour = FadeColour(kUntintedColour, 1.0f);
    for (int32_t i = 0; i < n; ++i)
    {
        const SNpcIcon& icon = s_aIcons[i];
        // In the camp a quest giver shows wherever he stands; the others where the players have been.
        if (bCamp && !icon.bOffersQuest && (!s_Sources.pfnIsRevealed || !s_Sources.pfnIsRevealed(icon.afPosition)))
            continue;
        float x = 0.0f, y = 0.0f;
        ProjectToScreen(icon.afPosition, &x, &y);
        draw.DrawMenuSprite(icon.nSprite, false, x, y, 1.0f, 1.0f, nColour, true);
        if (bCamp && icon.bOffersQuest)
            draw.DrawMenuSprite(kSpriteQuestAvailable, true, x, y, 1.0f, 1.0f, nColour, true);
    }
}

// Owners 0 to 6 take their colour from the table, other numbers share one. The alpha comes from
// kDebugSquareAlpha, whatever the table holds in that byte.
uint32_t CMenuLevelMap::DebugOwnerColour(int32_t nOwner)
{
    const uint32_t nColour = nOwner >= 0 && nOwner < 7 ? kDebugOwnerColours[nOwner] : kDebugOtherOwnerColour;
    return (nColour & 0xFFFFFFu) | kDebugSquareAlpha;
}

void CMenuLevelMap::DrawDebugEntities()
{
    static SDebugEntity s_aEntities[kMaxDebugEntities]; // main thread
    // The display switch is asked before collecting, so the entities are not walked while it is
    // off.
    if (!s_Sources.pfnIsEntityDebugDisplay || !s_Sources.pfnIsEntityDebugDisplay() || !s_Sources.pfnCollectDebugEntities)
        return;
    const int32_t n =
        std::clamp(s_Sources.pfnCollectDebugEntities(s_aEntities, kMaxDebugEntities), 0, kMaxDebugEntities);
    CEIHM_DrawInterface& draw = GetDrawInterface();
    const SSpriteRecord& blank = GetMenuSprite(MenuSprites::kBlank);
    for (int32_t i = 0; i < n; ++i)
    {
        float x = 0.0f, y = 0.0f;
        ProjectToScreen(s_aEntities[i].afPosition, &x, &y);
        const int32_t nIcon = s_aEntities[i].nItemIcon;
        float w = 0.0f, h = 0.0f;
        if (nIcon >= 0)
            CEIHM_DrawInterface::GetMenuSpriteSize(nIcon, false, &w, &h);
        if (w > 0.0f && h > 0.0f)
        {
            // Brings the longer side to kDebugItemIconSize and keeps the proportions: an icon of
            // 64 by 32 is divided by 64 on both axes.
            const float fScale = kDebugItemIconSize / std::max(w, h);
            draw.DrawMenuSprite(nIcon, false, x, y, fScale, fScale, kDebugSquareAlpha | kUntinted, true);
            continue;
        }
        // Reached without an item icon or with one that has no size: a plain square in the owner's
        // colour stands for the entity.
        draw.DrawSpriteCentred(x, y, blank, kDebugSquareSize, kDebugSquareSize,
                               DebugOwnerColour(s_aEntities[i].nOwner));
    }
}

// Draws from back to front: the darkening in travel mode, the fog, the base menu, the bunker
// buttons, the icons and markers, the players and at last the debug display.
void CMenuLevelMap::DrawMain()
{
    TakeHudLayer();
    CEIHM_DrawInterface& draw = GetDrawInterface();
    // The clip zone in force is kept and put back at the end; otherwise what is drawn after the
    // map would be cut to the map's zone.
    const int32_t nPreviousZone = draw.GetClipZone();
    draw.SetClipZone(m_aZoomLevels[m_nZoomLevel].nClipZone);
    if (m_nMode == e_Mode_BunkerTravel)
        DrawSprite(0.0f, 0.0f, kBlankTexture, kDesignWidth, kDesignHeight, -1, 0.0f, GetTransitionRatio(), 255, false,
                   0x80000000u);
    if (s_Sources.pfnDrawFog)
        s_Sources.pfnDrawFog();
    CGameMenu::DrawMain();
    if (m_nMode == e_Mode_BunkerTravel)
    {
        for (int32_t n = 0; n < m_nBunkerCount; ++n)
            if (m_abBunkerShown[n])
            {
                draw.DrawMenuSprite(kSpriteBunker, false, m_aBunkerButtons[n][0], m_aBunkerButtons[n][1], 1.0f, 1.0f,
                                    FadeColour(kUntintedColour, 1.0f), true);
                if (n == m_nBunkerHighlight)
                    draw.DrawMenuSprite(kSpriteBunkerLit, true, m_aBunkerButtons[n][0], m_aBunkerButtons[n][1], 1.0f,
                                        1.0f, FadeColour(kUntintedColour, 1.0f), true);
            }
        DrawButtonPrompt(0.15f * kDesignWidth, 0.15f * kDesignHeight, kPromptTextId, true, -1);
    }
    const int32_t nKind = s_Sources.pfnGetLevelKind ? s_Sources.pfnGetLevelKind() : 0;
    // DrawMarkers also removes finished markers, so in the camp the store is neither drawn nor
    // weeded.
    if (nKind != e_LevelKind_Camp)
    {
        DrawNpcIcons(false);
        DrawMarkers();
    }
    else
    {
        DrawBuildingIcons();
        DrawNpcIcons(true);
    }
    DrawPlayers();
    DrawDebugEntities();
    draw.SetClipZone(nPreviousZone);
}
