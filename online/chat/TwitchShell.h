#pragma once
// What the Twitch chat feature needs of the game and its screens: the player's settings, the data file,
// the HUD's notices and the 2D drawing of the polls. The application installs it; without one the feature
// keeps its defaults, reads no polls and draws nothing.
#include <cstdint>
#include <string>

#include "engine/foundation/text/GlyphText.h"

struct STwitchSettings
{
    bool bNotices = true;          // countdown notices shown
    int32_t nPollInterval = 300;   // seconds between scheduled polls
    int32_t nVoteDuration = 90;    // seconds a vote lasts (times the poll's factor)
    bool bDebugCommands = false;   // ":vote <poll>" from the channel owner starts a poll
};

class ITwitchShell
{
public:
    enum EAlign : int32_t
    {
        e_Left = 0,
        e_Centre = 1,
        e_Right = 2,
    };
    // The frame pieces of the poll display.
    enum ESprite : int32_t
    {
        e_ColumnBackground = 0,
        e_BannerLeft = 1,
        e_BannerMiddle = 2,
        e_BannerRight = 3,
        e_BannerSpacing = 4,
    };

    virtual ~ITwitchShell() = default;
    virtual STwitchSettings GetSettings() const = 0;
    // The player's frequency for the poll (0-3), 4 when the player set none.
    virtual int32_t FindInteraction(const char* pName) const = 0;
    // The deciphered text of "Interactions.xml"; false when it cannot be read.
    virtual bool ReadPollFile(std::string* pText) const = 0;
    // A level other than the menu level is running.
    virtual bool IsInGameLevel() const = 0;
    // The game plays with no menu holding the screen.
    virtual bool CanDrawPolls() const = 0;
    // Where the poll column starts (design units): under the HUD's quest tracker or the camp's objectives
    // when they show, else under the first player's HUD (the manager keeps it at 200 at least).
    virtual float GetPollColumnTop() const = 0;
    // The countdown notice with the seconds left; false when the notice feed is not on screen.
    virtual bool PostCountdownNotice(int32_t nSeconds) = 0;
    // A text-table name's id (-1 none) and an id's text (null when none).
    virtual int32_t FindTextId(const char* pName) const = 0;
    virtual const GlyphCode* GetText(int32_t nTextId) const = 0;

    // 2D drawing in the 1920 x 1080 design space; colours 0xAARRGGBB.
    virtual bool MeasureText(const GlyphCode* pText, uint32_t nFont, float fSize, float* pWidth,
                             float* pHeight) const = 0;
    virtual void DrawText(float x, float y, int32_t nAlign, const GlyphCode* pText, uint32_t nFont,
                          float fSize, uint32_t nColour) = 0;
    virtual void DrawQuad(float x, float y, float fWidth, float fHeight, uint32_t nColour) = 0;
    // A frame piece (ESprite) or a choice icon (its id); the size is 0 x 0 when it names nothing.
    virtual void GetSpriteSize(int32_t nSprite, bool bIcon, float* pWidth, float* pHeight) const = 0;
    virtual void DrawSprite(int32_t nSprite, bool bIcon, float x, float y, float fWidth,
                            float fHeight, uint32_t nColour, bool bMirrored) = 0;
};

// Installs the shell (not owned); null goes back to the default. Returns the previous one.
ITwitchShell* SetTwitchShell(ITwitchShell* pShell);
ITwitchShell& GetTwitchShell();
