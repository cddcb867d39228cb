#pragma once
// CObjectList: the process-wide list of up to 512 object definitions by index (the items shown on the
// ground and the thrown weapons use it). A definition is known by its code name's hash; HashObjectCodeName
// gives that hash. Main thread.
#include <cstdint>
#include <string>
#include <vector>

class CGameDataXML;
class CMorvaInstance;

struct SObjectDefinition
{
    uint32_t m_nCodeNameHash = 0;
    std::string m_sName;
    int32_t m_nKind = 0;
    uint8_t m_nKeep = 0; // never sacrificed for another ground object
    uint8_t m_nJunk = 0; // may take the place of another ground object
    // How it is drawn on the ground: its engine instance (not owned; null: not drawn) and its sub-mesh
    // mask, six decimal digits for material ids 1 to 6, units first (-1: none).
    CMorvaInstance* m_pInstance = nullptr;
    int32_t m_nSubMeshMask = -1;
    // What a thrown weapon (the boomerang) reads of its definition: its damage, hit and effect flags, the
    // sub-mesh it shows (-1 the whole model) and its flight speed (units per second). The effect flag also
    // lets a smouldering object lying on the ground smoke (the item's ground effect).
    float m_fDamage = 0.0f;
    uint8_t m_nHitFlag = 0;
    uint8_t m_nEffectFlag = 0;
    int32_t m_nSubMesh = -1;
    float m_fFlightSpeed = 1200.0f;
};

class CObjectList
{
public:
    static constexpr int32_t kCapacity = 512;

    // Appends a definition; -1 (logged) when the list is full, else its index.
    int32_t Add(const char* pCodeName, int32_t nKind, uint8_t nKeep = 0, uint8_t nJunk = 0);
    void Clear() { m_aDefinitions.clear(); }
    // The list becomes the game database's items in the database's order, so that an object's index here
    // is its index there: each definition takes the item's code name ("ID" text), its kind and the engine
    // instance of its first mesh (the start-up's mesh pass made it; null before that pass or without a
    // mesh) and its weapon's melee damage. Items past the capacity are left out with one log line. The number
    // listed.
    int32_t FillFromGameData(const CGameDataXML& data);
    int32_t GetCount() const { return static_cast<int32_t>(m_aDefinitions.size()); }

    // Null outside 0..count-1.
    const SObjectDefinition* GetAt(int32_t nIndex) const;
    SObjectDefinition* GetAt(int32_t nIndex);
    // The first index with that hash, -1 when none.
    int32_t FindByHash(uint32_t nHash) const;
    int32_t FindByCodeName(const char* pName) const;

    static CObjectList& Get();

private:
    std::vector<SObjectDefinition> m_aDefinitions;
};

// HashName of the name; a name of fewer than 4 characters is reported through the message box and still
// hashed (it then gives the hash's initial value).
uint32_t HashObjectCodeName(const char* pName);

// Kind tests on a definition's kind.
inline bool IsKindInRange20To23(int32_t nKind) { return nKind >= 20 && nKind <= 23; }
inline bool IsKindInRange3To13(int32_t nKind) { return nKind >= 3 && nKind <= 13; }
inline bool IsKind3To6Or8(int32_t nKind) { return (nKind >= 3 && nKind <= 6) || nKind == 8; }
