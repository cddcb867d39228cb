#pragma once
// CPopUpObject: the item tooltip partnered with a row or slot of the equipment, inventory and crafting
// screens. While its button is lit it fades in beside it and lists the item's description, its level
// requirement (red when the owner has not reached it), the item's values by its kind and its weight: each
// line a label (a text id) and a value column. The lines are rebuilt every frame the tooltip is drawn, so
// they follow the owner's current state. Main thread only.
#include <cstdint>

#include "engine/foundation/text/GlyphText.h"
#include "ui/framework/buttons/GameButtons.h"

struct SInventory;
struct SObjectRecord;
struct SGameplayModifier;
struct SWeaponModifierValues;

// What a tooltip asks its character about a weapon: the stack (its handle in the inventory holding it)
// or the record, and whether the worn equipment counts.
struct STooltipQuery
{
    const SInventory* pInventory = nullptr; // the inventory holding the stack; null: the character's own
    int32_t nHandle = -1;                   // -1: the record alone
    int32_t nRecord = -1;
    bool bIncludeEquipment = false;
    bool bIncludeModules = true; // the weapon's fitted modules count
};

// A weapon's values as the character's stats give them (its modules and skills counted).
struct STooltipWeaponValues
{
    float fMeleeDamage = 0.0f;        // item value 2
    float fFireDamage = 0.0f;         // item value 3, a multiplier
    float fNoise = 0.0f;              // item value 6, a multiplier
    float fFireInterval = 0.0f;       // item value 9, seconds between shots
    float fCapacity = 0.0f;           // the magazine
    float fReloadTime = 0.0f;         // item value 12
    float fStoppingPower = 0.0f;      // item value 21, a multiplier
    float fMeleeStoppingPower = 0.0f; // item value 22
    float fMeleePenetration = 0.0f;   // item value 23
    float fPenetration = 0.0f;        // item value 24, a multiplier
    float fMeleeStamina = 0.0f;       // item value 28
    float fDisplayTime = 0.0f;        // item value 37
    float fCriticDamage = 0.0f;       // item value 41, a multiplier
    float fCriticStopping = 0.0f;     // item value 42, a multiplier
    float fCriticPenetration = 0.0f;  // item value 44, a multiplier
    float fDeployment = 0.0f;         // modifier 44, a multiplier
    float fExplosiveBoost = 1.0f;     // the character's explosive damage stat (34)
    float fMeleeEstimate = -1.0f;     // damage a second over the melee combo; negative when unknown
    float fMagazineEstimate = -1.0f;  // damage a second over a magazine and its reload; negative when unknown
};

// The character whose values a tooltip shows.
class IItemTooltipOwner
{
public:
    virtual ~IItemTooltipOwner() = default;
    // The character's level (what its entity answers to the level query); below an item's requirement the
    // requirement line turns red.
    virtual int32_t GetTooltipLevel() const = 0;
    // The weapon's values for the character; false (no weapon lines) when it has no stats to give.
    virtual bool GetTooltipWeaponValues(const STooltipQuery&, STooltipWeaponValues&) const = 0;
};

struct STooltipLine
{
    static constexpr int32_t kValueCapacity = 32; // glyphs, the terminator included
    static constexpr int32_t kPlainLabel = -2;    // the text id of a line labelled by pLabel
    int32_t nTextId = -1;                         // -1: an empty spacer line of one text height
    GlyphCode aValue[kValueCapacity] = {};
    uint32_t nColour = 0xF2CF39u; // RGB; the alpha is set at draw time
    const char* pLabel = nullptr; // plain-text label (static storage) for a text id that names no text
};

class CPopUpObject : public CEIHM_ButtonPopUp
{
public:
    static constexpr int32_t kMaxLines = 60;
    static constexpr int32_t kMaxDescriptionLines = 5;
    static constexpr int32_t kPopUpText = 0x1020075;
    static constexpr uint32_t kTextColour = 0xFF808080u;
    static constexpr float kTextSize = 20.0f;
    static constexpr float kFadeTime = 0.001f;
    static constexpr uint32_t kLineColour = 0xF2CF39u;
    static constexpr uint32_t kUnmetColour = 0xFF800000u;
    static constexpr int32_t kRequirementText = 0x1022FA5;
    static constexpr int32_t kHeaderText = 0x1020030;
    static constexpr int32_t kWeightText = 0x1020000;
    static constexpr float kMinValueWidth = 590.0f; // a tooltip with values is at least this wide
    static constexpr float kValueColumn = 537.0f;   // the values are centred this far right of the labels
    static constexpr int32_t kPanelFrame = 179;
    static constexpr uint32_t kPanelColour = 0xE5000000u;
    // Weapon kinds with lines of their own, and the explosive ammunition (kind 2, class 5).
    static constexpr int32_t kKindMelee = 0;
    static constexpr int32_t kKindGrenade = 13;
    static constexpr int32_t kKindBait = 14;
    static constexpr int32_t kKindMine = 15;
    static constexpr int32_t kKindJavelin = 16;
    static constexpr int32_t kExplosiveKind = 2;
    static constexpr int32_t kExplosiveClass = 5;

    explicit CPopUpObject(CEIHM_Button* pOwner);

    // How a character stat shows in the bonus lines: its label (a text id, or its key when the id names no
    // text), its default and its display kind (0 factor, 1 ability, 2 distance, 3 count, 4 amount). The
    // source is the character stats' table, installed by the game; without it no stat line shows.
    struct SStatInfo
    {
        int32_t nTextId = STooltipLine::kPlainLabel;
        const char* pName = nullptr;
        float fDefault = 0.0f;
        int32_t nDisplay = 0;
    };
    using StatInfoSource = bool (*)(int32_t nStat, SStatInfo& info);
    static StatInfoSource SetStatInfoSource(StatInfoSource pfnSource);

    // The item of that handle in the inventory, for the owner; a stale handle or a missing owner or
    // inventory shows nothing.
    void SetItem(const IItemTooltipOwner* pOwner, const SInventory* pInventory, int32_t nHandle);
    // An item definition (recipes, ingredients, modules); nothing without an owner.
    void SetRecord(const IItemTooltipOwner* pOwner, int32_t nRecord);
    void Clear();

    // Builds the lines of the current item and lays them out.
    void Rebuild();
    void Draw() override;
    // Laid out from its lines (the base lays out text runs).
    void Layout() override { Rebuild(); }

    // The line builders: a value equal to the comparison adds nothing, nor does a line past the 60th.
    // Percent form: "+" when the value is at least 1, then int(value x 100 - 100) and "%".
    void AddStatLine(int32_t nTextId, float fValue, float fCompare, const char* pFormat, bool bPercent);
    void AddIntLine(int32_t nTextId, int32_t nValue, int32_t nCompare);
    void AddLabelLine(int32_t nTextId, bool bFlag);
    void AddWeightLine(float fWeight);
    void ClearTooltipLines();
    void LayoutLines();
    // A bonus block's lines: its consumable values, its stat bonuses by their display kind, then its
    // modifier block.
    void AddBonusBlockLines(const SGameplayModifier& block);
    // The lines' size, without placing the pop-up.
    void MeasureLines();
    // The panel and the lines with their top-left corner at (x, y), faded by the alpha (0..1).
    void DrawLinesAt(float x, float y, float fAlpha) const;

    int32_t GetLineCount() const { return m_nLineCount; }
    const STooltipLine& GetLine(int32_t n) const { return m_aLines[n >= 0 && n < kMaxLines ? n : 0]; }
    int32_t GetRecordIndex() const { return m_nRecordIndex; }
    float GetWidth() const { return m_fWidth; }
    float GetHeight() const { return m_fHeight; }

private:
    void AddAmmunitionLines(const SObjectRecord& record);
    // The weapon's lines by its kind, from the owner's values and the weapon's ammunition.
    void AddWeaponLines(const SObjectRecord& record);
    void AddMeleeLines(const STooltipWeaponValues& v, bool bKind16, const SObjectRecord& record, const SObjectRecord* pAmmo,
                       float fExplosive);
    void AddRangedLines(const STooltipWeaponValues& v, bool bBow, const SObjectRecord* pAmmo, float fExplosive);
    // The ammunition the weapon shows: the stack's loaded one, else the first of its list; null none.
    const SObjectRecord* TooltipAmmunition(const SObjectRecord& record) const;
    void AddStatBonusLines(const SGameplayModifier& block);
    void AddModifierBlockLines(const SWeaponModifierValues& block);
    void AddSpacer();

    const IItemTooltipOwner* m_pOwnerCharacter = nullptr;
    const SInventory* m_pInventory = nullptr;
    int32_t m_nSlot = -1;
    int32_t m_nRecordIndex = -1;
    STooltipLine m_aLines[kMaxLines];
    int32_t m_nLineCount = 0;
};
