#pragma once
// The first player's pad driven by keyboard keys: each goal linked to a key of the fake input, the
// manager stepped once per press or release.
#include "engine/foundation/input/Keyboard.h"
#include "engine/foundation/input/KeyboardFakeInput.h"
#include "engine/foundation/input/PaddleManager.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace playertest
{
class CPadKeys
{
public:
    static constexpr float kStep = 1.0f / 60.0f;
    // Pairs of goal and scan code.
    explicit CPadKeys(std::initializer_list<std::pair<int, int>> links)
    {
        for (const auto& [nGoal, nScan] : links)
            EXPECT_TRUE(m_Manager.SetLinkKeyboard(0, nGoal, KeyOfScanCode(nScan)));
        m_Manager.SetPlayerPaddle(0, 0, 0);
        for (int i = 0; i < 6; ++i)
            m_Manager.Update(kStep); // a freshly linked button is inhibited for 0.1 s
    }
    void Down(int nScan)
    {
        m_Input.m_backend.Key(nScan, true);
        m_Manager.Update(kStep);
    }
    void Up(int nScan)
    {
        m_Input.m_backend.Key(nScan, false);
        m_Manager.Update(kStep);
    }
    // One more step with the keys as they are (a just-pressed key becomes held).
    void Hold() { m_Manager.Update(kStep); }

private:
    inputtest::CFakeInputScope m_Input;
    CPaddleManager m_Manager;
};
} // namespace playertest
