#pragma once
// The level the NPC benchmarks run: a description written to a temporary folder builds its NPCs into the
// pool; the first nNpcs are activated, owned and simulated here on a 20-wide grid 150 units apart, in a
// session with no other peer. A frame swaps the character lists, updates every entity and drops the queued
// packets.
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "engine/foundation/debug/Log.h"
#include "game/entities/entity/EntityPool.h"
#include "game/entities/entity/EntityTypes.h"
#include "game/entities/entity/GameEntityManager.h"
#include "game/entities/network/EntityDispatcher.h"
#include "game/entities/network/EntityOwner.h"
#include "game/entities/network/EntityReplication.h"
#include "game/entities/session/MainGameValues.h"
#include "game/levels/level/CharacterMessage.h"
#include "game/npc/character/GameEntityCharacter.h"
#include "game/npc/description/NpcDescriptionTable.h"
#include "game/npc/description/NpcDescriptionWriter.h"
#include "net/object/NetworkLayer.h"

namespace benchsupport
{
inline SNpcComponentData NpcElement(const char* pName, std::vector<std::pair<std::string, std::string>> attributes = {},
                                    std::vector<SNpcComponentData> children = {})
{
    SNpcComponentData element;
    element.sElement = pName;
    element.attributes = std::move(attributes);
    element.children = std::move(children);
    return element;
}

// The two melee attacks and their random choice both NPC benchmarks give their NPCs.
inline std::vector<SNpcComponentData> NpcMeleePair()
{
    const SNpcComponentData melee = NpcElement("Behavior_Attack_Melee", {{"distAttack", "90"}, {"anim", "3"}, {"animMover", "4"}});
    const SNpcComponentData choice = NpcElement("Behavior_Attack_Melee", {{"weight", "1"}});
    return {NpcElement("Attack_Choice_Random", {}, {choice, choice}), melee, melee};
}

class CNpcBenchLevel
{
public:
    // Writes the description and reads it back: the pool then holds its NPCs.
    CNpcBenchLevel(const char* pFolderTag, const SNpcDescriptionData& description)
    {
        SetGameFrameTime(0.2f); // every frame exceeds the periodic send time
        SetMessageBoxesEnabled(false);
        Network::CNetworkSessions::Get().SetLocalSessionNumber(1);
        CCharacterMessage::ResetCharacterLists();
        CCharacterMessage::SwapFrameLists();
        m_Folder = std::filesystem::temp_directory_path() / (std::string(pFolderTag) + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Folder);
        const std::string sPath = (m_Folder / CNpcDescriptionTable::kFileName).string();
        WriteNpcDescriptions(sPath.c_str(), {description}, {}, {});
        m_pTable = std::make_unique<CNpcDescriptionTable>(sPath.c_str());
        pool.SetLoadTimeIds(0);
    }
    ~CNpcBenchLevel()
    {
        m_pTable.reset();
        CCharacterMessage::ResetCharacterLists();
        std::error_code ec;
        std::filesystem::remove_all(m_Folder, ec);
    }
    CNpcBenchLevel(const CNpcBenchLevel&) = delete;
    CNpcBenchLevel& operator=(const CNpcBenchLevel&) = delete;

    // Activates the first nNpcs of the pool as NPCs of this peer, then runs the frames past their
    // activation events.
    void ActivateNpcs(int32_t nNpcs)
    {
        for (int32_t i = 0; i < nNpcs; ++i)
        {
            dispatcher.RegisterOwner(GetLocalPeerId(), i, kEntityTypeNpcFirst);
            if (CGameEntity* pNpc = pool.GetOrCreateForNetworkId(kEntityTypeNpcFirst, i))
            {
                const float aAt[3] = {float(i % 20) * 150.0f, 0.0f, float(i / 20) * 150.0f};
                static_cast<CGameEntity_Character*>(pNpc)->SetPosition(aAt, true);
                npcs.push_back(pNpc);
            }
        }
        for (int i = 0; i < 10; ++i)
            UpdateFrame();
    }
    void UpdateFrame()
    {
        CCharacterMessage::SwapFrameLists();
        manager.UpdateAll();
        CEntityLoopback::Get().Clear();
        CEntity_NetworkUnreliable::Get().ClearQueue();
    }

    CEntityPool pool;
    CGameEntityManager manager;
    CGameEntity_Dispatcher dispatcher;
    CGameEntity_Owner owner;
    std::vector<CGameEntity*> npcs;

private:
    std::filesystem::path m_Folder;
    std::unique_ptr<CNpcDescriptionTable> m_pTable;
};
} // namespace benchsupport
