#pragma once
// CPopUpRights: the pop-up beside a rank that lists what the rank may do (the rights in its shown flags)
// and what it may not (the others, in red), in the order of the twelve rights. The online camp screens put
// it beside the rank cells and buttons. Main thread only.
#include <cstdint>

#include "ui/framework/buttons/Button.h"
#include "net/session/NetworkRights.h"

class CPopUpRights final : public CEIHM_ButtonPopUp
{
public:
    static constexpr int32_t kTextCaption = 0x1023224;
    static constexpr int32_t kTextTitle = 0x1023221;
    static constexpr int32_t kTextGranted = 0x1023222;
    static constexpr int32_t kTextDenied = 0x1023223;
    static constexpr float kLine = 25.0f; // design units between two lines
    // The rights' names, bit 0 (CanDeleteCamp) to bit 11 (CanCraftBuildings).
    static constexpr int32_t kRightTexts[Network::kRightCount] = {0x1023231, 0x1023230, 0x102322D, 0x102322E,
                                                                  0x102322F, 0x1023228, 0x1023229, 0x102322A,
                                                                  0x102322B, 0x1023227, 0x1023225, 0x1023226};

    CPopUpRights();
    explicit CPopUpRights(CEIHM_Button* pOwner);
    explicit CPopUpRights(int32_t nRank);

    // The rank shown (0..4; above 4 none, -1); laid out again beside its owner once it has been laid out.
    void SetRank(int32_t nRank);
    int32_t GetRank() const { return m_nRank; }
    int32_t GetGrantedCount() const { return m_nGranted; }
    // The shown flags of the rank (none for -1).
    uint32_t GetShownFlags() const;
    float GetWidth() const { return m_fWidth; }
    float GetHeight() const { return m_fHeight; }

    // Width: the widest right's name; height: 15 lines when every right is granted, else 16.
    void Layout() override;
    void Draw() override;

private:
    int32_t m_nRank = -1;
    int32_t m_nGranted = 0;
};
