#pragma once
// Small placed objects that stand for something in a level and do little by themselves: herbs players
// pick, followers glued to a helper of another instance, quest objects shown by the level's events,
// invisible camera collisions, placed cameras the script looks through, and sound environment volumes.
// Herbs, camera collisions and sound environments keep level-wide lists (newest first). Main thread,
// except CCameraCollision::HideAll, which the rain simulation may run on its worker (the flag word is
// atomic).
#include <cstdint>
#include <vector>

#include "game/entities/network/EventRecord.h"
#include "game/entities/network/NetworkInstance.h"
#include "game/levels/instances/GameObject.h"

// The NPC subtype a character code of an animation key stands for; -1 for any other code.
int32_t MapCharacterCodeToSubtype(int32_t nCode);

class CHerb : public CInstance_Game, public CNetworkInstance
{
public:
    static constexpr uint32_t kGameKind = 9;
    static constexpr uint32_t kSubtype = 50;
    static constexpr int32_t kEventPick = 169;
    static constexpr int32_t kEventPicked = 170;
    // Event 169, 2 bytes: the requester's world instance id (int16).
    struct SPickEvent
    {
        static constexpr uint16_t kId = kEventPick;
        static constexpr int32_t kBytes = 2;
        static constexpr const char* kName = "CHerb";
        int16_t nRequester = 0;
        void Read(LittleEndian::CReader& in) { NetworkRecord::Get(in, nRequester); }
        void Write(std::vector<uint8_t>& out) const { NetworkRecord::Put(out, nRequester); }
    };

    ~CHerb() override;
    const char* GetClassName() const override { return "CHerb"; }
    // Base reset, joins the list, kind 9 subtype 50.
    void Reset() override;
    // 169 (requester instance id, int16), on the host or offline: 170 with the herb type goes to the
    // requester's network instance. Short payloads and unknown requesters are dropped (logged).
    void ProcessNetworkEvent(int32_t nEventId, const void* pData, int32_t nLength) override;

    uint8_t m_nHerbType = 0;
    static int32_t GetCount();
    // The herb in play nearest to the point within the horizontal radius (units) whose height lies from
    // fBelow under the point to fAbove over it; null when none. A player's use action picks it.
    static CHerb* FindNearest(const float* pPoint3, float fRadius, float fBelow, float fAbove);
    // Sends this herb the pick request (169) of the world instance nRequester; false when it cannot go.
    bool RequestPick(int32_t nRequester) const;

private:
    CHerb* m_pNext = nullptr;
    bool m_bListed = false;
};

class CFollowerInstance : public CInstance_Game
{
public:
    static constexpr uint32_t kMsgFollow = 432;
    static constexpr uint32_t kScriptReportFlag = 0x200;
    static constexpr uint8_t kNoScriptReportOption = 0x08; // in the main game's option byte

    const char* GetClassName() const override { return "CFollowerInstance"; }
    // Base reset, out of the world's cells, no leader.
    void Reset() override;
    // Base, then Follow.
    void DrawOverlays() override;
    // 432 (leader instance id, helper name, volume flag): follows the leader's helper from now on. A leader
    // that is no game instance is reported. Answers false.
    bool HandleMessage(const SWorldEvent* pEvent) override;
    // Takes the leader's helper placement (posing the leader first); with volume tests, tests the world's
    // script volumes at its new position.
    void Follow();

    int32_t GetLeader() const { return m_nLeader; }
    int32_t GetHelper() const { return m_nHelper; }

private:
    CInstance_Game* LeaderGamePart() const;

    int32_t m_nLeader = -1;
    int32_t m_nHelper = 0;
    bool m_bTestVolumes = false;
};

class CInstance_GameQuest : public CInstance_Game
{
public:
    static constexpr uint32_t kGameKind = 9;
    static constexpr uint32_t kSubtype = 47;

    const char* GetClassName() const override { return "CInstance_GameQuest"; }
    void Reset() override;
    // Only while the level's events show it.
    void UpdateSkeleton(uint32_t nFlags) override;
    // Base, then its visibility follows the level's events.
    void Update() override;
};

class CCameraCollision : public CInstance_Game
{
public:
    ~CCameraCollision() override;
    const char* GetClassName() const override { return "CCameraCollision"; }
    // Base reset, hidden, joins the list.
    void Reset() override;
    // Every camera collision of the list hidden (safe from the rain worker).
    static void HideAll();
    static int32_t GetCount();

private:
    CCameraCollision* m_pNext = nullptr;
    bool m_bListed = false;
};

class CMorvaCameraInstance : public CInstance_Game
{
public:
    static constexpr uint32_t kMsgLookThrough = 425;
    static constexpr float kTargetDistance = 1000.0f;

    const char* GetClassName() const override { return "CMorvaCameraInstance"; }
    // Base reset, helper -1.
    void Reset() override;
    // In-view flag 0x80 from the view mask; no fade.
    void Update() override;
    // 425 (helper name): camera 0 looks from the helper's eye toward its target. Answers false.
    bool HandleMessage(const SWorldEvent* pEvent) override;
    // Eye = the helper's translation, up its second row, target 1000 along minus its third row.
    void UpdatePoints();

    const float* GetEye() const { return m_vEye; }
    const float* GetTarget() const { return m_vTarget; }
    const float* GetUp() const { return m_vUp; }
    int32_t GetHelper() const { return m_nHelper; }

private:
    float m_vEye[3] = {0, 0, 0};
    float m_vTarget[3] = {0, 0, 0};
    float m_vUp[3] = {0, 1, 0};
    int32_t m_nHelper = -1;
};

class CSoundEnvironment : public CInstance_Game
{
public:
    static constexpr uint32_t kMsgEnvironment = 435;

    ~CSoundEnvironment() override;
    const char* GetClassName() const override { return "CSoundEnvironment"; }
    // Base reset, joins the list, environment 1, extents = scale x 200 and a scale too small to draw; a
    // tilted volume is written to the screen log.
    void Reset() override;
    // Out of the world's cells every frame.
    void Update() override;
    // 435: the environment id (3 stands for 7). Answers false.
    bool HandleMessage(const SWorldEvent* pEvent) override;

    int32_t GetEnvironment() const { return m_nEnvironment; }
    const float* GetExtents() const { return m_vExtents; }
    static int32_t GetCount();

private:
    int32_t m_nEnvironment = 1;
    float m_vExtents[3] = {0, 0, 0};
    CSoundEnvironment* m_pNext = nullptr;
    bool m_bListed = false;
};
