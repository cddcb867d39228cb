#pragma once
// CGameEntity_CampManager (entity type 2006): the network entity that carries the camp-wide state — the camp
// level, skills, attack controller, save id, inventory and crafting queue — owned by the camp manager
// (game/camp/services/CampManager.h). Its state goes out only when a component flags it as changed. Its save
// component relays the camp's save requests and level to the peers, runs the hand-over of the camp's data
// when this peer becomes the dispatcher, and plays the camp-wide explosion effects (events 346-349).
// Main thread only.
#include <cstdint>

#include "game/camp/services/CampAttack.h"
#include "game/entities/entity/GameComponent.h"
#include "game/entities/entity/GameEntity.h"


// The camp save's number: up by one at each save, back to 1 after 102346; saved as "saveId"/"id".
class CGameComponent_Camp_SaveId : public CGameComponent
{
public:
    static constexpr uint32_t kLastId = 102346;
    static constexpr int32_t kMessageQuery = 177; // int32 answer

    class CGameplayClass : public CGC_GameplayInterface
    {
    public:
        void Reset() override { m_nId = 0; }
        void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
        int32_t GetId() const { return m_nId; }

    private:
        int32_t m_nId = 0;
    };
    CGameComponent_Camp_SaveId() : CGameComponent(e_ComponentKind_Generic, new CGameplayClass, nullptr) {}
};

class CGameEntity_CampManager : public CGameEntity
{
public:
    static constexpr int32_t kInventoryCapacity = 1024;
    static constexpr int32_t kMessageStationId = 98;
    static constexpr const char* kStationName = "ID_CAMP";

    // The save component: save requests and level broadcast (gameplay), hand-over and effects (presentation).
    class CGameComponent_Save : public CGameComponent
    {
    public:
        static constexpr int32_t kMessageSkillStep = 124;
        static constexpr int32_t kMessageLevelStep = 126;
        static constexpr int32_t kMessageAttackOver = 127;
        static constexpr int32_t kMessageLoaded = 128;
        static constexpr int32_t kMessageDispatcherAtLoad = 179;
        static constexpr int32_t kMessageAllDataDownloaded = 180; // 1-byte answer
        static constexpr int32_t kRoleHost = 0;
        static constexpr int32_t kRoleDispatcher = 1;
        static constexpr uint32_t kLevelGainedTextId = 0x0102382F;
        static constexpr int32_t kDecalTexture = 0x000100E7;
        static constexpr float kDecalLife = 15.0f;          // seconds
        static constexpr float kSoundMinDistance = 600.0f;
        static constexpr float kSoundAttenuation = 1.5f;

        class CGameplayClass : public CGC_GameplayInterface
        {
        public:
            void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
            void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;

        private:
            void BroadcastLevel();
        };

        class CDrawClass : public CGC_DrawInterface
        {
        public:
            void Reset() override;
            void Update() override;
            void HandleMessage(int32_t nId, void* pPayload, int32_t nLength, bool* pContinue) override;
            void ProcessNetworkEvent(uint16_t nEventId, const void* pData, int32_t nLength) override;
            bool IsWaiting() const { return m_bWaiting; }
            bool IsAllDataDownloaded() const { return m_bAllDataDownloaded; }
            bool IsHandOverDone() const { return m_bHandOverDone; }

        private:
            void PlayEffect(uint16_t nEventId, const void* pData, int32_t nLength);
            bool m_bWaiting = true;
            bool m_bAllDataDownloaded = false;
            bool m_bHandOverDone = false;
        };

        CGameComponent_Save() : CGameComponent(e_ComponentKind_Generic, new CGameplayClass, new CDrawClass) {}
        CDrawClass* Draw() const { return static_cast<CDrawClass*>(GetDraw()); }
    };

    // The nine components in their order (the sounds first, from the base), then message 98 with the
    // hashed "ID_CAMP": the crafting queue's station.
    CGameEntity_CampManager();
    // The camp stands at the origin.
    void GetPosition(SEntityPosition* pOut) override;
    // Its state goes out only when a component flags it as changed: at the end of each update (the save
    // component's draw half calls this), a changed state is flagged in the owner table for every player, so
    // it reaches each peer reliably.
    void SendStateIfChanged();

    // Components by their place.
    static constexpr int32_t kIndexGlobalLevel = 1;
    static constexpr int32_t kIndexSkills = 2;
    static constexpr int32_t kIndexSave = 3;
    static constexpr int32_t kIndexAttack = 4;
    static constexpr int32_t kIndexSaveId = 5;
    static constexpr int32_t kIndexInventory = 6;
    static constexpr int32_t kIndexSaveBaseStatus = 7;
    static constexpr int32_t kIndexCraft = 8;
};
