#pragma once
// The customisation screen (menu index 38): the look of one player character, its eleven parts (body,
// head, hair and beard with their colours, skin, shirt, shorts, accessory, boots) each with a previous
// arrow, its choice out of the number of choices and a next arrow, and the character turning beside them.
// Every change goes to the character at once (message 167, the record clamped to the chosen body's
// counts); validate keeps it, tells the other peers (event 268) and awards the customisation achievement;
// cancel puts back the look of the moment of opening; back with changes asks first. The character is the
// opener's (the first local player unless told); what the screen asks of the game goes through the hooks
// the shell installs. Main thread only.
#include <cstdint>
#include <memory>

#include "game/player/presentation/PersoApparenceComponent.h"
#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CGameButton;
class CGameEntity;

class CMenuPlayerCustomization final : public CGameMenu
{
public:
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuPlayerCustomization>(); }
    static CMenuPlayerCustomization* Get();
    static constexpr int32_t kMenuIndex = kMenuPlayerCustomization;
    static constexpr int32_t kRowCount = 11;
    static constexpr int32_t kColumns = 4;
    static constexpr int32_t kCodeRandom = 6000;
    static constexpr int32_t kCodeValidate = 6001;
    static constexpr int32_t kCodeCancel = 6002;
    static constexpr int32_t kTrophyCustomised = 31;
    static constexpr int32_t kTextConfirmLeave = 0x1023199;
    static constexpr float kTransitionTime = 0.1f;
    static constexpr float kTurnSpeed = 6.0f;     // radians a second at full pad pressure
    static constexpr float kPadDeadZone = 0.3f;
    static constexpr int32_t kGoalTurnLeft = 6;
    static constexpr int32_t kGoalTurnRight = 7;
    static constexpr int32_t kValueCapacity = 32;

    // A row: the appearance byte it edits and its choices.
    struct SRow
    {
        int32_t nChoice = 0;
        int32_t nCount = 0;
        GlyphCode aValue[kValueCapacity] = {};
    };

    struct SShellHooks
    {
        // The confirmation pop-up with the text; the answer (CMenuPopUpConfirmation's) comes back through
        // the function.
        void (*pfnAskConfirmation)(int32_t nTextId, void (*pfnAnswer)(int32_t nAnswer)) = nullptr;
        void (*pfnTriggerTrophy)(int32_t nTrophy) = nullptr;
        // The main game back to play once the screen has closed.
        void (*pfnReturnToPlay)() = nullptr;
        // The character's preview turned by the angle (radians) in the screen's left half.
        void (*pfnDrawPreview)(CGameEntity* pCharacter, float fRotation) = nullptr;
        // The menus' active player uses the pad (its hint shows).
        bool (*pfnIsPadPlayer)() = nullptr;
        // The pad pressure of a goal on the edited character's own controller, 0..1 (0 when it has none).
        float (*pfnGetPressure)(CGameEntity* pCharacter, int32_t nGoal) = nullptr;
    };
    static SShellHooks SetShellHooks(const SShellHooks& hooks);

    CMenuPlayerCustomization();
    // The character edited by the next opening (null: the first local player); forgotten on closing.
    void SetCharacter(CGameEntity* pCharacter) { m_pCharacter = pCharacter; }
    void Open() override;
    void Update(float dt) override;
    void SelectMenu(int32_t nCode) override;
    void OnCloseStart(float fTime) override;
    void OnClosed() override;
    void DrawMain() override;

    // The answer of the leave confirmation.
    void AnswerConfirmation(int32_t nAnswer);
    // Turns the preview as the pad's d (left minus right pressure) asks for dt seconds.
    void TurnByPad(float fLeftMinusRight, float dt);
    // Turns the preview by a mouse drag of dx (1920-wide units), when it started over the model's half.
    void DragBy(float fStartX, float dx);

    const SRow& GetRow(int32_t nRow) const { return m_aRows[nRow]; }
    const SApparenceRecord& GetAppearance() const { return m_Appearance; }
    float GetRotation() const { return m_fRotation; }
    bool IsChanged() const { return m_bChanged; }
    // The appearance byte a row edits.
    static int32_t RowByte(int32_t nRow);

private:
    CGameEntity* Character() const;
    void ReadAppearance();
    void ApplyChange();
    void SetRotation(float fRotation);

    CGameButton* m_apRowButtons[kRowCount][kColumns] = {};
    SRow m_aRows[kRowCount];
    SApparenceRecord m_Appearance;
    SApparenceRecord m_Backup;
    CGameEntity* m_pCharacter = nullptr;
    void UpdateMouseTurn();

    float m_fRotation = 0.0f; // radians, 0..2 pi
    float m_fDragX = 0.0f;    // the pointer's x (design units) in the previous frame of a drag
    bool m_bMouseWasUp = true;
    bool m_bDragging = false;
    bool m_bChanged = false;
    bool m_bAsking = false;
};
