// A main game object started headless: single-threaded drawing, no resource files, frames of 0.02 s on a
// stepped clock, with a recorder for the start-up trace. The game runs in a folder of its own ("<tmp>/Bin"),
// so its "../Data/" is missing whatever other programs keep beside the test binary's folder.
#pragma once

#include "app/AppTestSupport.h"
#include "engine/foundation/settings/GeneralConfig.h"
#include "app/MainGame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace apptest
{
class CStartedGameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetGeneralSettings().SetStartValues();
        std::filesystem::create_directories(m_folder.Path() / "Bin");
        std::filesystem::current_path(m_folder.Path() / "Bin");
        m_recorder = std::make_unique<CRecorder>();
        m_pGame = std::make_unique<CMainGame>();
        m_pGame->SetSingleThreadedRendering(true);
        m_pGame->SetRequireDefaultFont(false); // no resource files here
        ASSERT_TRUE(m_pGame->Init());
        m_pGame->SetFrameTimeSource(&m_clock);
    }
    void TearDown() override
    {
        m_pGame.reset();
        m_recorder.reset();
    }
    CTempRunFolder m_folder; // restores the working folder when it goes, after the game
    CSteppedTimeSource m_clock{0.02};
    std::unique_ptr<CRecorder> m_recorder;
    std::unique_ptr<CMainGame> m_pGame;
};
} // namespace apptest
