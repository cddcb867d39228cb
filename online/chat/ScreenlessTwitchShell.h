#pragma once
// The chat polls' shell of a game without screens: the default settings, no poll file, nothing drawn. It
// answers while no shell is installed, and the tests' shells start from it.
#include "online/chat/TwitchShell.h"

#include <string>

class CScreenlessTwitchShell : public ITwitchShell
{
public:
    STwitchSettings GetSettings() const override { return {}; }
    int32_t FindInteraction(const char* /*pName*/) const override { return 4; }
    bool ReadPollFile(std::string* /*pText*/) const override { return false; }
    bool IsInGameLevel() const override { return false; }
    bool CanDrawPolls() const override { return false; }
    float GetPollColumnTop() const override { return 200.0f; }
    bool PostCountdownNotice(int32_t /*nSeconds*/) override { return false; }
    int32_t FindTextId(const char* /*pName*/) const override { return -1; }
    const GlyphCode* GetText(int32_t /*nTextId*/) const override { return nullptr; }
    bool MeasureText(const GlyphCode* /*pText*/, uint32_t /*nFont*/, float /*fSize*/, float* pWidth,
                     float* pHeight) const override
    {
        *pWidth = *pHeight = 0.0f;
        return false;
    }
    void DrawText(float /*x*/, float /*y*/, int32_t /*nAlign*/, const GlyphCode* /*pText*/, uint32_t /*nFont*/,
                  float /*fSize*/, uint32_t /*nColour*/) override
    {
    }
    void DrawQuad(float /*x*/, float /*y*/, float /*fWidth*/, float /*fHeight*/, uint32_t /*nColour*/) override {}
    void GetSpriteSize(int32_t /*nSprite*/, bool /*bIcon*/, float* pWidth, float* pHeight) const override
    {
        *pWidth = *pHeight = 0.0f;
    }
    void DrawSprite(int32_t /*nSprite*/, bool /*bIcon*/, float /*x*/, float /*y*/, float /*fWidth*/, float /*fHeight*/,
                    uint32_t /*nColour*/, bool /*bMirrored*/) override
    {
    }
};
