#pragma once
// The raid joining buttons: CButtonJoinRaid stands for one player of the camp (its owner id, 254 none) and
// the raid level a join through it asks for, with a caption laid out over the rectangle it was made with;
// CButtonPlayerNameProfile, the player's name cell, opens the platform overlay on that player's profile when
// pressed. The raid joining screen (46), the member rights screen (47) and the quest briefing put them in
// their rows. Main thread only.
#include <cstdint>

#include "engine/foundation/text/GlyphText.h"
#include "ui/framework/buttons/GameButtons.h"

class CButtonJoinRaid : public CGameButton
{
public:
    static constexpr uint8_t kNoOwner = 254;
    static constexpr uint32_t kEnabledColour = 0xFFFF940Au;
    static constexpr uint32_t kDisabledColour = 0xFFF2CF39u;

    CButtonJoinRaid(float x, float y, float fWidth, float fHeight);

    // The base reset; the button stands for nobody again.
    void Reset() override;
    // The origin moves with the button.
    void MoveTo(float x, float y) override;

    uint8_t GetOwner() const { return m_nOwner; }
    void SetOwner(uint8_t nOwner) { m_nOwner = nOwner; }
    int32_t GetLevel() const { return m_nLevel; }
    void SetLevel(int32_t nLevel) { m_nLevel = nLevel; }
    // Negative sizes become 0.
    void SetSize(float fWidth, float fHeight);
    // One caption centred over the origin (at most its width - 10 wide): enabled, in the lit colour on the
    // normal and pressed states and 5 larger when highlighted; else in the plain colour on the default and
    // disabled states. With bApply the button goes to the normal or the disabled state.
    void SetCaption(const GlyphCode* pText, float fSize, bool bEnabled, bool bApply);

    const SRect& GetOrigin() const { return m_Origin; }

private:
    SRect m_Origin;
    uint8_t m_nOwner = kNoOwner;
    int32_t m_nLevel = 0;
};

class CButtonPlayerNameProfile final : public CButtonJoinRaid
{
public:
    using CButtonJoinRaid::CButtonJoinRaid;
    // Pressed, the platform overlay shows the player's profile.
    void SetState(int32_t eState) override;
    void SetStateFromMatrix(int32_t eState) override;

    void SetPlatformId(uint64_t nId) { m_nPlatformId = nId; }
    uint64_t GetPlatformId() const { return m_nPlatformId; }

    // What opens a profile (the platform overlay by default; tests install theirs). Returns the previous one.
    using ProfileOpener = void (*)(uint64_t nSteamId);
    static ProfileOpener SetProfileOpener(ProfileOpener pfnOpen);

private:
    void OpenProfileWhenPressed(int32_t eState) const;
    uint64_t m_nPlatformId = 0;
};
