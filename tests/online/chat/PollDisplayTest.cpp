// The poll display's drawing through a shell that records it: the column's numbers by the display setting,
// the poll's name as title when it has no title text, and the result banners of two applied choices, the
// second 0.1 s behind the first and one banner step lower.
#include "support/TestTwitchShell.h"
#include "online/chat/IRCActionPool.h"
#include "online/chat/IRCPoll.h"
#include "online/chat/IRCPollDisplay.h"
#include "online/chat/TwitchShell.h"
#include "tests/engine/foundation/text/FontTestBank.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr float kIconSize = 64.0f, kCapWidth = 24.0f, kBannerHeight = 56.0f, kSpacingWidth = 40.0f;
constexpr int32_t kIconId = 77;

std::vector<GlyphCode> GlyphsOf(const char* pText)
{
    GlyphCode aText[128] = {};
    const int n = Utf8TextToGlyphs(aText, pText, 128);
    return std::vector<GlyphCode>(aText, aText + (n > 0 ? n : 0));
}

class CDrawingShell final : public CTestTwitchShell
{
public:
    struct SText
    {
        float x, y;
        std::vector<GlyphCode> glyphs;
        uint32_t nColour;
        int32_t nAlign = e_Left;
        float fSize = 0.0f;
    };
    struct SSprite
    {
        int32_t nSprite;
        bool bIcon;
        float x, y, w, h;
        uint32_t nColour;
    };
    int32_t FindTextId(const char* pName) const override { return std::string(pName) == "ICON" ? kIconId : -1; }
    bool MeasureText(const GlyphCode* pText, uint32_t, float fSize, float* pWidth, float* pHeight) const override
    {
        int n = 0;
        while (pText && pText[n] != kGlyphEnd)
            ++n;
        *pWidth = 10.0f * float(n);
        *pHeight = fSize;
        return true;
    }
    void DrawText(float x, float y, int32_t nAlign, const GlyphCode* pText, uint32_t, float fSize,
                  uint32_t nColour) override
    {
        std::vector<GlyphCode> glyphs;
        for (int n = 0; pText && pText[n] != kGlyphEnd; ++n)
            glyphs.push_back(pText[n]);
        texts.push_back({x, y, glyphs, nColour, nAlign, fSize});
    }
    // The rectangle a recorded text covers (left, top, right, bottom), as MeasureText sizes it.
    static void TextRect(const SText& t, float (&r)[4])
    {
        const float w = 10.0f * float(t.glyphs.size());
        const float x = t.nAlign == e_Centre ? t.x - w / 2.0f : t.nAlign == e_Right ? t.x - w : t.x;
        r[0] = x, r[1] = t.y, r[2] = x + w, r[3] = t.y + t.fSize;
    }
    void GetSpriteSize(int32_t nSprite, bool bIcon, float* pWidth, float* pHeight) const override
    {
        *pWidth = *pHeight = 0.0f;
        if (bIcon)
            *pWidth = *pHeight = nSprite == kIconId ? kIconSize : 0.0f;
        else if (nSprite == e_ColumnBackground)
            *pWidth = 300.0f, *pHeight = 48.0f;
        else if (nSprite == e_BannerSpacing)
            *pWidth = kSpacingWidth, *pHeight = kBannerHeight;
        else
            *pWidth = kCapWidth, *pHeight = kBannerHeight;
    }
    void DrawSprite(int32_t nSprite, bool bIcon, float x, float y, float w, float h, uint32_t nColour, bool) override
    {
        sprites.push_back({nSprite, bIcon, x, y, w, h, nColour});
    }
    bool Wrote(const char* pText) const
    {
        const std::vector<GlyphCode> want = GlyphsOf(pText);
        for (const SText& t : texts)
            if (t.glyphs == want)
                return true;
        return false;
    }
    std::vector<SText> texts;
    std::vector<SSprite> sprites;
};

class PollDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FontTestBank::LoadCommon()); // the code pages the texts go through
        m_pOld = SetTwitchShell(&m_Shell);
    }
    void TearDown() override
    {
        SetTwitchShell(m_pOld);
        FontTestBank::UnloadAll();
    }
    CIRCPollDisplay& Load(const std::string& xml)
    {
        m_Pool.Clear();
        const std::string text = "<Interactions>" + xml + "</Interactions>";
        EXPECT_TRUE(m_Pool.Load(text.data(), text.size()));
        EXPECT_EQ(m_Pool.Count(), 1);
        return *static_cast<CIRCPollDisplay*>(m_Pool.Get(0));
    }
    CDrawingShell m_Shell;
    ITwitchShell* m_pOld = nullptr;
    CIRCActionPool m_Pool;
};
} // namespace

TEST_F(PollDisplayTest, TheColumnShowsNumbersByTheDisplaySettingAndTheNameWithoutTitle)
{
    const struct
    {
        const char* pDisplay;
        const char* pFirst;  // what shows under the first choice's key (empty: nothing)
        const char* pSecond;
    } cases[] = {{"none", "", ""}, {"value", "2", "1"}, {"ratio", "66%", "33%"}};
    for (const auto& c : cases)
    {
        CIRCPollDisplay& poll =
            Load(std::string("<Poll name=\"POLL_NAMED\" display=\"") + c.pDisplay +
                 "\"><Choice key=\"#left\" icon=\"ICON\" factor=\"1\"/>"
                 "<Choice key=\"#right\" icon=\"ICON\" factor=\"1\"/><Choice key=\"#hidden\" factor=\"1\"/></Poll>");
        poll.Start();
        poll.OnMessage("a", "#left");
        poll.OnMessage("b", "#left");
        poll.OnMessage("c", "#right");
        poll.Update(1.0f);
        m_Shell.texts.clear();
        m_Shell.sprites.clear();
        poll.Draw(0.016f, 200.0f);
        EXPECT_TRUE(m_Shell.Wrote("POLL_NAMED")) << "the name stands for the missing title";
        EXPECT_TRUE(m_Shell.Wrote("#left") && m_Shell.Wrote("#right")) << c.pDisplay;
        EXPECT_FALSE(m_Shell.Wrote("#hidden")) << "a choice without icon is not shown";
        int32_t nIcons = 0;
        for (const auto& s : m_Shell.sprites)
            nIcons += s.bIcon ? 1 : 0;
        EXPECT_EQ(nIcons, 2) << c.pDisplay;
        // Title, key and number lines only: nothing else is written.
        const size_t nNumbers = *c.pFirst ? 2u : 0u;
        EXPECT_EQ(m_Shell.texts.size(), 1u + 1u + 2u + nNumbers) << c.pDisplay; // title, description, keys
        if (*c.pFirst)
        {
            EXPECT_TRUE(m_Shell.Wrote(c.pFirst)) << c.pDisplay;
            EXPECT_TRUE(m_Shell.Wrote(c.pSecond)) << c.pDisplay;
        }
    }
}

TEST_F(PollDisplayTest, TwoAppliedChoicesGiveStaggeredBannersOneStepApart)
{
    CIRCPollDisplay& poll = Load(R"(<Poll name="p"><Time count="2" action="best"/>
        <Choice key="#one" icon="ICON" factor="1"/><Choice key="#two" icon="ICON" factor="1"/>
        <Choice key="#three" icon="ICON" factor="1"/></Poll>)");
    poll.Start();
    poll.OnMessage("a", "#one");
    poll.OnMessage("b", "#two");
    poll.OnMessage("c", "#two");
    ASSERT_TRUE(poll.Update(1000.0f)) << "the vote's time is up";
    ASSERT_FALSE(poll.IsRunning());
    m_Shell.sprites.clear();
    m_Shell.texts.clear();
    poll.Draw(0.15f, 200.0f); // 0.15 s into the banners
    // The left caps of the two banners, in choice order: #one (n = 0) then #two (n = 1).
    std::vector<CDrawingShell::SSprite> caps;
    for (const auto& s : m_Shell.sprites)
        if (!s.bIcon && s.nSprite == ITwitchShell::e_BannerLeft)
            caps.push_back(s);
    ASSERT_EQ(caps.size(), 2u);
    EXPECT_FLOAT_EQ(caps[0].y, 540.0f + 2.0f * kBannerHeight);
    EXPECT_FLOAT_EQ(caps[1].y, 540.0f + 4.0f * kBannerHeight);
    // Centred on the key's width (without its '#'): "one" and "two" are 30 wide.
    EXPECT_FLOAT_EQ(caps[0].x, (1920.0f - 30.0f) / 2.0f);
    // 0.15 s and 0.05 s into their fade-ins (0.2 s): three quarters and a quarter of the fade's alpha.
    const float fFade = 1.0f - std::exp(-10.0f * (3.0f - 0.15f) / 3.0f);
    EXPECT_NEAR(float(caps[0].nColour >> 24), 0.75f * fFade * 255.0f, 1.5f);
    EXPECT_NEAR(float(caps[1].nColour >> 24), 0.25f * 255.0f, 1.5f);
    EXPECT_EQ(caps[0].nColour & 0xFFFFFFu, 0x808080u);
    EXPECT_TRUE(m_Shell.Wrote("one") && m_Shell.Wrote("two")) << "the keys without '#'";
    EXPECT_FALSE(m_Shell.Wrote("three")) << "no banner for a choice not applied";
    // The banners go 3.2 s after the end, with the column.
    poll.Draw(3.1f, 200.0f);
    m_Shell.sprites.clear();
    EXPECT_FLOAT_EQ(poll.Draw(0.016f, 200.0f), 200.0f) << "nothing drawn past 3.2 s";
    EXPECT_TRUE(m_Shell.sprites.empty());
}

// Keys wider than their icons: each column is as wide as its key and a margin of 10, so no key, number or
// icon runs into another; keys narrower than the icon keep the columns an icon and 5 apart.
TEST_F(PollDisplayTest, LongKeysWidenTheirColumnsSoNoTwoTextsOverlap)
{
    const struct
    {
        const char* pFirst;
        const char* pSecond;
        float fIconStep; // from the first icon's left edge to the second's
    } cases[] = {{"#walkers", "#calmness", 5.0f + 100.0f / 2.0f + 90.0f / 2.0f}, {"#l", "#r", kIconSize + 5.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pFirst);
        CIRCPollDisplay& poll = Load(std::string("<Poll name=\"POLL_KEYS\" display=\"ratio\"><Choice key=\"") +
                                     c.pFirst + "\" icon=\"ICON\" factor=\"1\"/><Choice key=\"" + c.pSecond +
                                     "\" icon=\"ICON\" factor=\"1\"/></Poll>");
        poll.Start();
        poll.OnMessage("a", c.pFirst);
        poll.Update(1.0f);
        m_Shell.texts.clear();
        m_Shell.sprites.clear();
        poll.Draw(0.016f, 200.0f);
        ASSERT_TRUE(m_Shell.Wrote(c.pFirst) && m_Shell.Wrote(c.pSecond) && m_Shell.Wrote("100%"));
        std::vector<CDrawingShell::SSprite> icons;
        for (const auto& s : m_Shell.sprites)
            if (s.bIcon)
                icons.push_back(s);
        ASSERT_EQ(icons.size(), 2u);
        EXPECT_FLOAT_EQ(icons[0].x - icons[1].x, c.fIconStep);
        std::vector<std::array<float, 4>> rects;
        for (const auto& t : m_Shell.texts)
        {
            float r[4];
            CDrawingShell::TextRect(t, r);
            rects.push_back({r[0], r[1], r[2], r[3]});
        }
        for (const auto& s : icons)
            rects.push_back({s.x, s.y, s.x + s.w, s.y + s.h});
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = i + 1; j < rects.size(); ++j)
            {
                const auto& a = rects[i];
                const auto& b = rects[j];
                const bool bApart = a[2] <= b[0] || b[2] <= a[0] || a[3] <= b[1] || b[3] <= a[1];
                EXPECT_TRUE(bApart) << "drawn items " << i << " and " << j << " overlap: (" << a[0] << ", " << a[1]
                                    << ", " << a[2] << ", " << a[3] << ") and (" << b[0] << ", " << b[1] << ", " << b[2]
                                    << ", " << b[3] << ")";
            }
    }
}
