#pragma once
// Melee combos ("MeleeCombos.xml"): named combo sets of attack records. The player's melee code asks which
// attacks of its weapon's set may come next, by the button press, the animation or attack the new one
// follows within its time window, the stick direction relative to the view and the distance to the
// targeted NPC. Made once at start-up, read-only afterwards (main thread).
#include <cstdint>
#include <string>
#include <vector>

enum EComboPressType : int32_t
{
    e_ShortPress = 0,
    e_LongPress = 1,
    e_ShortLongPress = 2,
};

enum EComboFollowKind : int32_t
{
    e_FollowAnimation = 0,
    e_FollowAttackType = 1,
};

struct SComboFollowAnim
{
    int32_t nAnim = -1;
    float fStartTime = -1.0f;
    float fEndTime = -1.0f;
};

struct SComboQuery;

struct SComboAttack
{
    static constexpr size_t kTypeCapacity = 64; // the type texts keep 63 characters

    uint32_t nTypeId = 0xFFFFFFFFu; // HashStringId of the stored type
    std::string sType;
    int32_t nAnim = -1;
    int32_t nAnimMover = -1;
    int32_t nPressType = e_ShortPress;
    bool bResetComboTimer = false;
    bool bRunAttack = false;
    bool bRushAttack = false;
    int32_t nFollowKind = e_FollowAttackType;
    std::vector<SComboFollowAnim> followAnims;
    std::string sFollowType;
    uint32_t nFollowTypeId = 0xFFFFFFFFu; // HashStringId of the whole "follow_type" text
    float fFollowWindowMin = -1.0f;
    float fFollowWindowMax = 99999.0f;
    float fComboTime = -1.0f;
    float fAngleCorrectionTime = 0.0f;
    float fCanRunTime = 10000000.0f;
    float fDistMin = -1.0f;
    float fDistMax = -1.0f;
    float fAngleBase = 0.0f;  // degrees
    float fAngleDelta = 0.0f; // degrees
    float fHitStartTime = -1.0f;
    float fHitEndTime = -1.0f;
    float fDamageScale = 1.0f;
    float fStoppingPowerScale = 1.0f;
    float fPenetrationPowerScale = 1.0f;
    bool bRemoveHelmet = false;
    float fStaminaMultiplier = 1.0f;

    // True when the attack may answer the query: follow kind, press type, follow condition, stick
    // direction and target distance, tested in that order.
    bool Matches(const SComboQuery& query) const;
};

struct SComboSet
{
    std::string sName;
    bool bNamed = false;
    uint32_t nId = 0xFFFFFFFFu; // HashStringId of the name
    std::vector<SComboAttack> attacks;
};

// The question of the player's melee code.
struct SComboQuery
{
    int32_t nComboSet = 0;
    int32_t* pResults = nullptr;     // room for the set's attack count
    int32_t* pResultCount = nullptr;
    int32_t nCurrentAnim = -1;
    float fCurrentAnimTime = 0.0f;
    uint32_t nPreviousTypeId = 0xFFFFFFFFu;
    float fTimeSincePrevious = 0.0f;
    float afPosition[3] = {};
    float fViewAngle = 0.0f;  // radians
    float fStickAngle = 0.0f; // radians
    const float* pTargetPosition = nullptr; // the targeted NPC's world position, null without a target
    int32_t nPressType = e_ShortPress;
    int32_t nFollowKind = e_FollowAttackType;
};

class CMeleeCombosXML
{
public:
    // Becomes the process's table and reads the file at that path (none for a null path).
    explicit CMeleeCombosXML(const char* pPath = nullptr);
    ~CMeleeCombosXML();
    CMeleeCombosXML(const CMeleeCombosXML&) = delete;
    CMeleeCombosXML& operator=(const CMeleeCombosXML&) = delete;
    static CMeleeCombosXML* Get();

    // Reads the combo sets; without the file or its "MeleeCombos" root the table has none (false).
    bool Load(const char* pPath);
    // The first set whose id is the name's HashStringId; 0 for a null name, and 0 with
    // "MeleeCombos : TypeCombo non reconnu %s" for an unknown one.
    int32_t FindComboSetIndex(const char* pName) const;
    int32_t GetComboSetCount() const { return static_cast<int32_t>(m_Sets.size()); }
    // Callers pass valid indices.
    const SComboAttack& GetComboAttack(int32_t nSet, int32_t nAttack) const;
    int32_t GetComboAttackCount(int32_t nSet) const;
    const SComboSet& GetComboSet(int32_t nSet) const { return m_Sets[static_cast<size_t>(nSet)]; }
    // Writes the indices of the set's attacks that match the query, in attack order; none for a set index
    // outside the table.
    void FindMatchingAttacks(const SComboQuery& query) const;

private:
    std::vector<SComboSet> m_Sets;
};
