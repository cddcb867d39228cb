#pragma once
// The NPC components the NPC character is built with and the component families it asks directly (its
// mesh, kind 17, and its aggro, kind 16). Their behaviour comes with the NPC behaviour; here they carry
// their kinds and the few values the character reads, and answer no message, so every query of the
// character keeps its default. Main thread.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/entities/entity/CommonComponents.h"

class CAnimPlayer;

enum ENpcComponentKind : int32_t
{
    e_ComponentKind_AlienTransform = 4,
    e_ComponentKind_GotoActivity = 6,
    e_ComponentKind_Aggro = 16,
    e_ComponentKind_Mesh = 17,
    e_ComponentKind_Armor = 41,
};

// The NPC's mesh: its body capsule and animation bank.
class CGameComponent_MeshBase : public CGameComponent
{
public:
    CGameComponent_MeshBase(float fRadius, float fHeight)
        : CGameComponent(e_ComponentKind_Mesh, nullptr, nullptr), m_fRadius(fRadius), m_fHeight(fHeight)
    {
    }
    float GetRadius() const { return m_fRadius; }
    float GetHeight() const { return m_fHeight; }
    CAnimPlayer* GetAnimationBank() const { return m_pAnimationBank; }
    void SetAnimationBank(CAnimPlayer* pBank) { m_pAnimationBank = pBank; }

private:
    float m_fRadius;
    float m_fHeight;
    CAnimPlayer* m_pAnimationBank = nullptr; // the mesh's, not owned
};

// The NPC's aggro: the entity network id of its target, -1 none.
class CGameComponent_AggroBase : public CGameComponent
{
public:
    CGameComponent_AggroBase() : CGameComponent(e_ComponentKind_Aggro, nullptr, nullptr) {}
    int32_t GetTargetId() const { return m_nTargetId; }
    void SetTargetId(int32_t nId) { m_nTargetId = nId; }

private:
    int32_t m_nTargetId = -1;
};

// The NPC brain: the index of its active behaviour component (-1 none) and its despawn check.
class CGameComponent_IA_Manager : public CGameComponent
{
public:
    CGameComponent_IA_Manager() : CGameComponent(e_ComponentKind_IAManager, nullptr, nullptr) {}
    int32_t GetActiveBehaviour() const { return m_nActiveBehaviour; }
    void SetActiveBehaviour(int32_t nIndex) { m_nActiveBehaviour = nIndex; }
    // Frees the NPC when it should leave the level; nothing decides that yet.
    void CheckDespawn() {}

private:
    int32_t m_nActiveBehaviour = -1;
};

#define ROOKFIELD_NPC_COMPONENT(Name, Kind)                                     \
    class Name : public CGameComponent                                         \
    {                                                                          \
    public:                                                                    \
        Name() : CGameComponent(Kind, nullptr, nullptr) {}                     \
    }

ROOKFIELD_NPC_COMPONENT(CGameComponent_GotoActivity, e_ComponentKind_GotoActivity);
ROOKFIELD_NPC_COMPONENT(CGameComponent_GroupId, e_ComponentKind_Generic);
ROOKFIELD_NPC_COMPONENT(CGameComponent_Multiplayer_LifeScaler, e_ComponentKind_Generic);
ROOKFIELD_NPC_COMPONENT(CGameComponent_FxWater, e_ComponentKind_Generic);

// The overlay's text height (220 units above the NPC).
class CGameComponent_DrawInfos : public CGameComponent
{
public:
    explicit CGameComponent_DrawInfos(float fHeight)
        : CGameComponent(e_ComponentKind_Generic, nullptr, nullptr), m_fHeight(fHeight)
    {
    }
    float GetHeight() const { return m_fHeight; }

private:
    float m_fHeight;
};

// Gameplay messages the description reader sends to every instance of a description.
enum ENpcDescriptionMessage : int32_t
{
    e_MsgSetLootList = 45,        // payload: the 4-byte index of the NPC's loot list
    e_MsgImmuneAlienTransform = 63, // no payload
};

// The NPC's loot: the loot list its description names (message 45), -1 none.
class CGameComponent_NpcLoot : public CGameComponent
{
public:
    CGameComponent_NpcLoot();
    int32_t GetLootList() const { return m_nLootList; }

private:
    class CGameplay;
    int32_t m_nLootList = -1;
};

// The alien transformation of a hit of kind 44; an NPC immune to it (message 63) never transforms.
class CNpcComponent_AlienTransform : public CGameComponent
{
public:
    CNpcComponent_AlienTransform();
    bool IsImmune() const { return m_bImmune; }

private:
    class CGameplay;
    bool m_bImmune = false;
};
