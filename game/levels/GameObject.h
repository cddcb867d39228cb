#pragma once
// CInstance_Game: the base of every game object placed in a level. It is a skinned instance whose reset
// and stop also reset the game side; its game-part query tells game objects from plain engine
// instances. Each class of placed level object derives from it; their behaviour comes with the levels,
// here they carry their class name and the arguments they were built with.
#include <cstdint>

#include "engine/scene/instance/InstancePolygonal.h"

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
ROOKFIELD_GAME_OBJECT_CLASS(CPhysicInstance);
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

// A virtual NPC spawner. The spawners of the level form a list (newest first); the level load makes their
// two shared timed id lists once the level's instances exist.
class CVirtualNpcSpawner : public CInstance_Game
{
public:
    CVirtualNpcSpawner();
    ~CVirtualNpcSpawner() override;
    const char* GetClassName() const override { return "CVirtualNpcSpawner"; }

    // With at least one spawner in the level: the two shared timed id lists (capacity 100, lifetimes 10
    // and 5 seconds). They go with the level's last spawner.
    static void CreateSharedLists();
    static bool HasSharedLists();
    static int32_t GetCount();

    static constexpr int32_t kSharedListCapacity = 100;
    static constexpr float kSharedListLifetimes[2] = {10.0f, 5.0f}; // seconds

private:
    CVirtualNpcSpawner* m_pNext = nullptr; // the level's list
};

// A bramble patch. Its reset joins the level's list; it is hidden once stopped until the level load shows
// every patch of the list.
class CRonces : public CInstance_Game
{
public:
    ~CRonces() override;
    const char* GetClassName() const override { return "CRonces"; }
    // Base reset, then joins the list.
    void Reset() override;
    // Base stop, then hidden.
    void StopAnimation() override;
    bool IsHidden() const { return m_bHidden; }

    // Every patch of the list becomes visible.
    static void ShowAll();
    static int32_t GetCount();

private:
    CRonces* m_pNext = nullptr; // the level's list
    bool m_bListed = false;
    bool m_bHidden = false;
};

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
