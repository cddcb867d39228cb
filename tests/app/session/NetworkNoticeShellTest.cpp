// The socket-error notices through the shell's renderer: each live notice is drawn by the interface's text
// drawing with the notices' font, from x 650 with the oldest on the line at y 540 and each newer one 25
// lower, and nothing is drawn once their time is up.
#include "app/AppTestSupport.h"
#include "app/session/NetworkNoticeShell.h"
#include "engine/foundation/text/FontDrawTarget.h"
#include "net/connection/NetworkNotices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>

namespace
{
// Each drawn line: its top and its leftmost x, in tenths of a design unit (1920 x 1080).
std::map<long, long> Lines(const CFontDrawRecorder& rec)
{
    std::map<long, long> lines;
    for (const SFontDrawCommand& cmd : rec.Commands())
    {
        float fLeft = 2.0f, fTop = 2.0f;
        for (int32_t i = 0; i < cmd.m_nVertexCount; ++i)
        {
            fLeft = std::min(fLeft, rec.Vertices(cmd)[i].m_fX);
            fTop = std::min(fTop, rec.Vertices(cmd)[i].m_fY);
        }
        const long nTop = std::lround(fTop * 10800.0f), nLeft = std::lround(fLeft * 19200.0f);
        const auto it = lines.find(nTop);
        lines[nTop] = it == lines.end() ? nLeft : std::min(it->second, nLeft);
    }
    return lines;
}

class NetworkNoticeShell : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Network::ResetNetworkNotices();
        InstallNetworkNoticeShell();
    }
    void TearDown() override
    {
        Network::SetNetworkNoticeRenderer(nullptr, nullptr);
        Network::ResetNetworkNotices();
    }
};

TEST_F(NetworkNoticeShell, SocketErrorsAreDrawnOnTheirLinesUntilTheirTimeIsUp)
{
    apptest::CTextCapture capture;
    ASSERT_TRUE(capture.IsReady());
    CFontDrawRecorder& rec = capture.m_Recorder;

    rec.Clear();
    Network::UpdateNetworkNoticesWithError(0.0f, ECONNREFUSED);
    EXPECT_EQ(Lines(rec), (std::map<long, long>{{5400, 6500}}));
    // Measured with the loaded font: a short system message fits without shrinking or scrolling.
    const Network::SNetworkNotice& first = Network::GetNetworkNotice(Network::GetNewestNetworkNotice());
    EXPECT_GT(first.fWidth, 0.0f);
    EXPECT_EQ(first.fFontSize, Network::kNetworkNoticeFontSize);
    EXPECT_FALSE(first.bScrolling);

    rec.Clear();
    Network::UpdateNetworkNoticesWithError(1.0f, ECONNRESET);
    EXPECT_EQ(Lines(rec), (std::map<long, long>{{5400, 6500}, {5650, 6500}}));

    // Twenty seconds on, nothing is left to draw.
    Network::UpdateNetworkNoticesWithError(Network::kNetworkNoticeSeconds, 0);
    rec.Clear();
    Network::UpdateNetworkNoticesWithError(0.1f, 0);
    EXPECT_TRUE(rec.Commands().empty());
}
} // namespace
