#pragma once
// The Twitch account screen (menu index 59): the account token, taken by paste (the chat's lower-case
// "oauth:" prefix dropped), copied or cut to the clipboard, and a button that opens the web service's
// login page in the browser. The token is a secret: it shows as its first four characters then
// asterisks and is never logged. Validate writes "options.xml"; cancel keeps the edited token in memory
// for this run. Closing returns to the settings screen (58). Main thread only.
#include <cstdint>
#include <memory>

#include "ui/framework/menus/GameMenu.h"
#include "game/entities/session/MenuIds.h"

class CGameButton;

class CMenuTwitchAccount final : public CGameMenu
{
public:
    static std::unique_ptr<CGameMenu> CreateScreen() { return std::make_unique<CMenuTwitchAccount>(); }
    static CMenuTwitchAccount* Get();
    static constexpr int32_t kMenuIndex = kMenuTwitchAccount;
    static constexpr float kTransitionTime = 0.1f;
    static constexpr int32_t kTokenCapacity = 1024;   // bytes, the terminator included
    static constexpr int32_t kShownCapacity = 512;    // glyphs of the shown token, the terminator included
    static constexpr int32_t kAddressCapacity = 1024;
    static constexpr const char* kChatTokenPrefix = "oauth:";

    // Codes of matrix 2: the row in the high 16 bits, the matrix in the low ones.
    static constexpr int32_t Code(int32_t nMatrix, int32_t nRow) { return (nRow << 16) | nMatrix; }
    static constexpr int32_t kCodeLogin = (0 << 16) | 2;
    static constexpr int32_t kCodeValidate = (1 << 16) | 2;
    static constexpr int32_t kCodeCancel = (2 << 16) | 2;

    CMenuTwitchAccount();
    void Open() override;
    void SelectMenu(int32_t nCode) override;
    void OnMessage(int32_t nCode, void* pData, int32_t nSize) override;
    void OnCloseStart(float fTime) override;
    void OnClosed() override;
    void DrawMain() override;

    // The token as the value button shows it.
    const GlyphCode* GetShownToken() const { return m_aShown; }

private:
    void ShowToken();

    CGameButton* m_pValue = nullptr;
    GlyphCode m_aShown[kShownCapacity] = {};
};
