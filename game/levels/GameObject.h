#pragma once
// CInstance_Game: the base of every game object placed in a level. It is a skinned instance whose reset
// and stop also reset the game side; its game-part query tells game objects from plain engine
// instances. Each class of placed level object derives from it; their behaviour comes with the levels,
// here they carry their class name and the arguments they were built with.
#include <cstdint>

#include "engine/scene/InstancePolygonal.h"

class CInstance_Game : public CInstance_Polygonal
{
public:
    CInstance_Game();
    ~CInstance_Game() override;

    // Polygonal reset, then the game side's.
    void Reset() override;
    // Polygonal stop, then playback speed 0.
    void StopAnimation() override;
    // The object's game part; null for plain engine instances, which are no CInstance_Game.
    virtual CInstance_Game* GetGamePart() { return this; }
    virtual const char* GetClassName() const { return "CInstance_Game"; }
    // The frame update's steps of slots 3 to 7 (others ignored); the object's behaviour comes with its
    // class, the base counts them.
    void UpdateSlot(int32_t nSlot, int32_t nPhase) override;
    // True when either of the object's two dynamic light values is set: the frame gathers it into the
    // dynamic light list (with the dynamic flag).
    bool HasDynamicLight() const { return m_anLightValues[0] != 0 || m_anLightValues[1] != 0; }

    static constexpr int32_t kSlots = 8;
    int32_t m_nResetCalls = 0; // main thread
    int32_t m_nStopCalls = 0;
    int32_t m_anSlotUpdates[kSlots] = {};
    int32_t m_nLastSlot3Phase = 0;
    uint32_t m_anLightValues[2] = {0, 0}; // 0: unset

    // Game objects alive (constructed, not yet destroyed); main thread.
    static int32_t GetLiveCount();
};

// The game part of any world instance: null for plain engine instances.
CInstance_Game* GetGamePartOf(CKelvarInstance* pInstance);

#define ROOKFIELD_GAME_OBJECT_CLASS(Name)                              \
    class Name : public CInstance_Game                                 \
    {                                                                  \
    public:                                                            \
        const char* GetClassName() const override { return #Name; }   \
    }

ROOKFIELD_GAME_OBJECT_CLASS(CNpcPath);
ROOKFIELD_GAME_OBJECT_CLASS(CGazContainer);
ROOKFIELD_GAME_OBJECT_CLASS(CSpawnerPolyline);
ROOKFIELD_GAME_OBJECT_CLASS(CCameraCollision);
ROOKFIELD_GAME_OBJECT_CLASS(CVirtualNpcSpawner);
ROOKFIELD_GAME_OBJECT_CLASS(CPhysicInstance);
ROOKFIELD_GAME_OBJECT_CLASS(CRonces);
ROOKFIELD_GAME_OBJECT_CLASS(CCollision_Pathfinding);
ROOKFIELD_GAME_OBJECT_CLASS(CMorvaCameraInstance);
ROOKFIELD_GAME_OBJECT_CLASS(CWrongPlace);
ROOKFIELD_GAME_OBJECT_CLASS(CFollowerInstance);
ROOKFIELD_GAME_OBJECT_CLASS(CTaintedMeal);
ROOKFIELD_GAME_OBJECT_CLASS(CWaterDynamicGenerator);
ROOKFIELD_GAME_OBJECT_CLASS(CInstance_GameQuest);
ROOKFIELD_GAME_OBJECT_CLASS(CHerb);
ROOKFIELD_GAME_OBJECT_CLASS(CToxicCloud);
ROOKFIELD_GAME_OBJECT_CLASS(CFishZone);
ROOKFIELD_GAME_OBJECT_CLASS(CSoundEnvironment);

// An obstacle of the type number it was created for (1221 or 1223).
class CObstacle : public CInstance_Game
{
public:
    explicit CObstacle(int64_t nType) : m_nType(nType) {}
    const char* GetClassName() const override { return "CObstacle"; }
    int64_t m_nType;
};

// A fire (kind 0) or water (kind 2) generator.
class CFireWaterGenerator : public CInstance_Game
{
public:
    explicit CFireWaterGenerator(int32_t nKind) : m_nKind(nKind) {}
    const char* GetClassName() const override { return "CFireWaterGenerator"; }
    int32_t m_nKind;
};

class CTowerDefense_Obstacle : public CInstance_Game
{
public:
    explicit CTowerDefense_Obstacle(int32_t nValue) : m_nValue(nValue) {}
    const char* GetClassName() const override { return "CTowerDefense_Obstacle"; }
    int32_t m_nValue;
};
