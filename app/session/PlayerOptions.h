#pragma once
// The player's options: sound volumes, interface scale, map transparency, brightness, two display
// choices and the chat-poll (Twitch) settings with the level of each poll interaction. One process-wide
// instance; the options screens change it through the setters, which apply each change at once, and the
// save system reads and writes it in XML (element "options" and an "Interactions" element).
//
// The Twitch account token is a secret: it goes to the Twitch connection and to the options file only,
// never to a log, the screen or a message. The file that holds it is written readable by its owner only
// (HoldsSecret tells the save system's writer).
#include "engine/foundation/io/XmlFieldBinding.h"
#include "online/http/NewsApi.h"
#include "online/account/SaveXMLManager.h"
#include "online/chat/TwitchApi.h"
#include "online/chat/TwitchManager.h"

#include <cstdint>
#include <string>

namespace tinyxml2
{
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

// The account token: fixed room, no printing helpers on purpose.
struct STokenText
{
    static constexpr int kCapacity = 1024;
    char m_sz[kCapacity] = {};

    bool empty() const { return m_sz[0] == '\0'; }
    const char* c_str() const { return m_sz; }
    // Copies the text, cut to 1,023 characters; null clears it.
    STokenText& operator=(const char* pText);
    void clear() { m_sz[0] = '\0'; }
};

// The option values, with their defaults.
struct SPlayerOptions
{
    int32_t m_nMusicVolume = 30;      // 0..100 "volMusic"
    int32_t m_nSoundVolume = 60;      // 0..100 "volSound"
    int32_t m_nVoiceVolume = 75;      // 0..100 "volVoice"
    float m_fInterfaceScale = 1.0f;   // 0..1 "interfaceScale"
    float m_fMapTransparency = 0.6f;  // "mapTransparency"
    float m_fBrightness = 0.0f;       // "luminosity"
    uint8_t m_nShowDamage = 0;        // "showDamage"
    uint8_t m_nDoubleControls = 1;    // "doubleControls"
    STokenText m_sTwitchToken;        // "Interacrions_OAuth" (secret)
    uint8_t m_bTwitchAutoConnect = 0; // "Interacrions_Autoconnect"
    uint8_t m_bPollNotification = 1;  // "Interacrions_Notification"
    uint8_t m_bPollTestMode = 0;      // "Interacrions_Fake"
    int32_t m_nPollTimeInterval = 300; // seconds "Interacrions_TimeInterval"
    int32_t m_nPollTime = 90;          // seconds "Interacrions_TimePoll"
};

// The servers of the Twitch chat feature: element "TwitchServers" of the options file, beside "options", for
// whoever runs their own chat or API server. A host is a plain name or address (letters, digits, '-', '.';
// 1 to 253 characters), the API and news hosts with an optional ":port"; the chat port is 1 to 65535. A value
// outside that keeps its default, with a log line. The certificate names the CA file the API's HTTPS is
// checked with (empty: the system's).
struct STwitchServers
{
    static constexpr size_t kHostCapacity = 253;
    static constexpr size_t kPathCapacity = 1023;
    std::string sChatHost = CTwitchManager::kDefaultChatHost; // "ChatHost"
    int32_t nChatPort = CTwitchManager::kDefaultChatPort;     // "ChatPort"
    std::string sApiHost = CTwitchApi::kDefaultHost;          // "ApiHost"
    std::string sNewsHost = CNewsApi::kDefaultHost;           // "NewsHost"
    std::string sApiCertificate;                              // "ApiCertificate"
};

// Where Apply sends the options. The shell installs one that reaches the user-interface manager, the
// display and the sound manager; without one Apply only applies the controls.
class IPlayerOptionsTarget
{
public:
    virtual ~IPlayerOptionsTarget() = default;
    virtual void SetUserInterfaceScale(float fScale) = 0; // 0.7 + 0.3 x the option
    // The display's brightness setting; ignored when there is no display.
    virtual void SetBrightness(float fBrightness) = 0;
    // The sound manager's volumes (the voice volume goes to both voice channels); ignored without one.
    virtual void SetVolumes(int nMusic, int nSound, int nVoice) = 0;
};

class CPlayerOptions : public SPlayerOptions, public ISaveXmlOwner
{
public:
    static constexpr int kMaxInteractions = 100;
    static constexpr int kInteractionNameCapacity = 128;
    struct SInteraction
    {
        char m_szName[kInteractionNameCapacity] = {}; // empty: free
        int32_t m_nLevel = 0;                         // 0..3
    };

    CPlayerOptions();
    // Copies hold their own bindings, bound to their own values.
    CPlayerOptions(const CPlayerOptions& other);
    CPlayerOptions& operator=(const CPlayerOptions& other);
    // Takes the values; the interactions and the saved block stay.
    CPlayerOptions& operator=(const SPlayerOptions& values);

    // Names the binding's element "options" and binds the fourteen values in table order.
    static void BindFields(CXMLBinding& binding, SPlayerOptions& values);
    // The defaults, an empty token and no interactions; with bSaveCopy the live values also become the
    // saved block.
    void SetDefaults(bool bSaveCopy);
    void Apply(bool bControls);

    void SetMusicVolume(int nVolume);
    void SetSoundVolume(int nVolume);
    void SetVoiceVolume(int nVolume);
    void SetInterfaceScale(float fScale);
    float GetInterfaceScale() const { return m_fInterfaceScale; }
    void SetBrightness(float fBrightness);
    void SetDoubleControls(bool bOn);
    void SetShowDamage(bool bOn) { m_nShowDamage = bOn ? 1 : 0; }
    void SetMapTransparency(float f) { m_fMapTransparency = f; }
    void SetPollAutoConnect(bool bOn) { m_bTwitchAutoConnect = bOn ? 1 : 0; }
    void SetPollNotification(bool bOn) { m_bPollNotification = bOn ? 1 : 0; }
    void SetPollTimeInterval(int nSeconds) { m_nPollTimeInterval = nSeconds; }
    // Stores the text as it is (it is never used as a format).
    void SetPollToken(const char* pText) { m_sTwitchToken = pText; }

    // The entry of that name, else the first free one, which takes it (cut to 127 characters); null when
    // all 100 are used or the name is empty.
    SInteraction* FindOrAddInteraction(const char* pName);
    void SetInteraction(const char* pName, int nLevel);
    // 0..3; 4 when no entry has the name.
    int GetInteractionLevel(const char* pName) const;

    const STwitchServers& GetTwitchServers() const { return m_TwitchServers; }
    void SetTwitchServers(const STwitchServers& servers) { m_TwitchServers = servers; }
    const SInteraction& GetInteraction(int n) const { return m_aInteractions[n]; }

    // Reads the "options" element (the element itself or its child) and the "Interactions" and
    // "TwitchServers" children of the element; false when there is no "options" element.
    bool Load(const tinyxml2::XMLElement* pElement);
    // Appends an "options", an "Interactions" and a "TwitchServers" element to the element.
    void Save(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* pElement) const;
    // Parses a whole document and loads from its root; malformed text changes nothing and returns false.
    bool LoadFromText(const char* pText);
    // The options file's document: "options", "Interactions" and "TwitchServers" at its top. Values the file holds out of
    // their ranges (or not numbers) are brought back into them, with a log line.
    void SaveXml(tinyxml2::XMLDocument& document) const override;
    bool LoadXml(const tinyxml2::XMLDocument& document) override;

    // True while a token is stored: the file holding these options must be readable by its owner only.
    bool HoldsSecret() const override { return !m_sTwitchToken.empty(); }
    const SPlayerOptions& GetSavedBlock() const { return m_Saved; }
    // The options screens' backup: the live values copied into the saved block, and back.
    void CopyToSavedBlock() { m_Saved = static_cast<const SPlayerOptions&>(*this); }
    void RestoreSavedBlock() { SPlayerOptions::operator=(m_Saved); }

    static void SetTarget(IPlayerOptionsTarget* pTarget);

private:
    bool LoadElements(const tinyxml2::XMLElement* pOptions, const tinyxml2::XMLElement* pInteractions,
                      const tinyxml2::XMLElement* pServers);
    void LoadTwitchServers(const tinyxml2::XMLElement* pServers);
    void KeepValuesInRange();

    SInteraction m_aInteractions[kMaxInteractions];
    STwitchServers m_TwitchServers;
    CXMLBinding m_LiveBinding;
    CXMLBinding m_SavedBinding;
    SPlayerOptions m_Saved;
};

// The process-wide options. Main thread.
CPlayerOptions& GetPlayerOptions();

// Start-up, once the controls know the data folder: the save manager keeps the process-wide options in
// "options.xml" of the save folder and reads them from it; a missing or bad file leaves the defaults (false,
// logged).
bool LoadPlayerOptionsFile();
