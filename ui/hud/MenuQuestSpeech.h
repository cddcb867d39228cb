#pragma once
// The dialogue box of an NPC (menu index 24): a run of texts shown three lines a page under the NPC's name
// and beside its portrait, one recorded voice line per page ("Voices/<key>.ogg" in music slot 0). The NPC's
// talk component pushes it, fills it with SetSpeech and waits until it has left the stack. Next (code 0,
// pad goal 12) shows the following page once the current one is shown; passing the last page, or skip
// (code 1, goal 13), closes it with 1; back closes it with -2. Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CButtonFilterNext;

class CMenuQuestSpeech final : public CGameMenu
{
public:
    static constexpr int32_t kMenuIndex = kMenuQuestSpeech;
    static constexpr int32_t kMaxPages = 20;
    static constexpr int32_t kLinesPerPage = 3;
    static constexpr int32_t kMaxLines = kMaxPages * kLinesPerPage;
    static constexpr int32_t kVoiceKeyCapacity = 128;
    static constexpr int32_t kMaxTextNameLength = 132;
    static constexpr int32_t kCodeNext = 0;
    static constexpr int32_t kCodeSkip = 1;
    static constexpr int32_t kGoalNext = 12;
    static constexpr int32_t kGoalSkip = 13;
    static constexpr int32_t kTextNext = 0x1020043;
    static constexpr int32_t kTextSkip = 0x1020044;

    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuQuestSpeech>(); }
    static CMenuQuestSpeech* Get();
    CMenuQuestSpeech();

    struct SPage
    {
        int32_t anLines[kLinesPerPage] = {-1, -1, -1}; // text ids, -1 no line
        char szVoiceKey[kVoiceKeyCapacity] = {};
    };

    // The run from nFirstTextId (at most 60 lines, up to the first missing text or "---") in pages of
    // three; the NPC description's name and portrait. No line at all closes the screen with 1.
    void SetSpeech(int32_t nFirstTextId, int32_t nNpcIndex);
    // The voice keys from the first text's name: its prefix (the name less its last 5 characters) and the
    // page number from the two digits that start them, page p taking "<prefix><v + p>_01". A name shorter
    // than 5 characters or without the two digits gives no key.
    static bool MakeVoiceKey(const char* pFirstName, int32_t nPage, char* pOut, int32_t nCapacity);

    int32_t GetPageCount() const { return m_nPageCount; }
    int32_t GetCurrentPage() const { return m_nCurrentPage; }
    const SPage& GetPage(int32_t n) const { return m_aPages[n]; }
    bool IsWaiting() const { return m_bWaiting; }

    void Open() override;
    void Update(float dt) override;
    void SelectMenu(int32_t nCode) override;
    void OnClosed() override;
    void ClearData() override;
    void DrawMain() override;

private:
    int32_t m_nNameTextId = -1;
    int32_t m_nPortrait = -1;
    int32_t m_nFirstTextId = -1;
    SPage m_aPages[kMaxPages];
    int16_t m_nPageCount = 0;
    int16_t m_nCurrentPage = -1;
    bool m_bWaiting = false;
    bool m_bAdvance = false;
    CButtonFilterNext* m_pNext = nullptr;
    CButtonFilterNext* m_pSkip = nullptr;
    GlyphCode m_aNextCaption[32] = {};
    GlyphCode m_aSkipCaption[32] = {};
};
