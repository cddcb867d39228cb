#pragma once
// Weapon animation sets ("WeaponAnimSets.xml"): per weapon, the animations that move the player's body.
// Item definitions name a set and keep its index; the player's weapon code reads the set by index. Made
// once at start-up, read-only afterwards (main thread).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SWeaponAnimSet
{
    std::string sName;          // empty: no name read
    bool bNamed = false;
    uint32_t nId = 0xFFFFFFFFu; // HashName of the name
    int32_t nStatic = 0;
    int32_t nCustomize = 0;
    int32_t nWalk = 0;
    int32_t nRun = 0;
    int32_t nRush = 0;
    int32_t nAimFrontUpDown = 0;
    int32_t nAimMove = 0;
    int32_t nShootMiddle = 0;
    int32_t nShootUp = 0;
    int32_t nShootDown = 0;
    int32_t nReload = 0;
    int32_t nAimTurnRightLeft = 0;
    int32_t nBowShootStart = 0;
    int32_t nBowShootLoop = 0;
    int32_t nJavelinAimStart = 0;
    int32_t nDraw = 0;
};

class CWeaponAnimSetsXML
{
public:
    // Becomes the process's table and reads the file at that path (none for a null path).
    explicit CWeaponAnimSetsXML(const char* pPath = nullptr);
    ~CWeaponAnimSetsXML();
    CWeaponAnimSetsXML(const CWeaponAnimSetsXML&) = delete;
    CWeaponAnimSetsXML& operator=(const CWeaponAnimSetsXML&) = delete;
    static CWeaponAnimSetsXML* Get();

    // Reads the sets: true when every set was read; false when the file is missing ("cant find file : %s")
    // or a required attribute stopped the reading (the sets after it stay default but are counted).
    bool Load(const char* pPath);
    // The first set whose id is the name's HashName; 0 with "Weapon : AnimSet non reconnu %s" otherwise.
    int32_t FindAnimSetIndex(const char* pName) const;
    // The set, null for an index outside the table.
    const SWeaponAnimSet* GetAnimSet(int32_t nIndex) const;
    int32_t GetCount() const { return static_cast<int32_t>(m_Sets.size()); }

private:
    std::vector<SWeaponAnimSet> m_Sets;
};
