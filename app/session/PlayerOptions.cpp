/*
 * Holds the process-wide player options, moves them to and from XML and pushes them to the running
 * game. Both ways of loading meet in LoadElements, which fills the values through a binding,
 * brings them into range, then reads the servers and the interaction levels. The volume, scale,
 * brightness and double-controls setters store their value and call Apply, which reaches the
 * installed target and the controls. The bindings are tied to the fields of one particular object,
 * so copies transfer values and never bindings. The controls' data folder must be set before
 * LoadPlayerOptionsFile runs.
 */
#include "app/session/PlayerOptions.h"

#include "app/session/PlayerControls.h"
#include "engine/foundation/text/BoundedString.h"
#include "engine/foundation/debug/Log.h"
#include "online/account/MenuPreferences.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <type_traits>
#include <cstdlib>
#include <cstring>

namespace
{
// Null until SetTarget is called, so each use tests it first. Nothing here deletes the target:
// whoever installs it must keep it alive or set null before destroying it.
IPlayerOptionsTarget* s_pTarget = nullptr; // main thread

// Element names the file can hold: a letter, '_' or ':' first, then letters, digits, '-', '.', '_', ':'
// (bytes of multi-byte characters are allowed).
bool IsXmlName(const char* p)
{
    // The parameter is unsigned char because std::isalpha and std::isdigit are undefined for
    // negative values, which bytes from 0x80 up would be as plain char. "poll-2" passes, "2poll"
    // does not.
    auto start = [](unsigned char c) { return std::isalpha(c) || c == '_' || c == ':' || c >= 0x80; };
    auto rest = [&](unsigned char c) { return start(c) || std::isdigit(c) || c == '-' || c == '.'; };
    // An empty name fails here too, since the terminator is no start character; the loop below
    // therefore never steps past the end.
    if (!p || !start(static_cast<unsigned char>(*p)))
        return false;
    for (++p; *p; ++p)
        if (!rest(static_cast<unsigned char>(*p)))
            return false;
    return true;
}

// A host the servers' element may name: letters, digits, '-' and '.', 1 to 253 characters, then, when
// bPort, an optional ":" and a port of 1 to 65535. It goes into a URL or a connection: nothing else passes.
bool IsServerHost(const char* p, bool bPort)
{
    size_t n = 0;
    while (p[n] && (std::isalnum(static_cast<unsigned char>(p[n])) || p[n] == '-' || p[n] == '.'))
        ++n;
    // n counts the host part only, so a port does not use up any of the 253 characters.
    if (n == 0 || n > STwitchServers::kHostCapacity)
        return false;
    if (p[n] == '\0')
        return true;
    if (!bPort || p[n] != ':')
        return false;
    char* pEnd = nullptr;
    const long nPort = std::strtol(p + n + 1, &pEnd, 10);
    // strtol alone would accept leading spaces or a sign, hence the digit test on the first
    // character after the colon. "host:8080" passes; "host:", "host:+80" and "host:80a" fail, and
    // a number too big for long comes back as LONG_MAX and fails the upper limit.
    return std::isdigit(static_cast<unsigned char>(p[n + 1])) && *pEnd == '\0' && nPort >= 1 && nPort <= 65535;
}
} // namespace

STokenText& STokenText::operator=(const char* pText)
{
    StringCopyBounded(m_sz, sizeof(m_sz), pText ? pText : "");
    return *this;
}

CPlayerOptions& GetPlayerOptions()
{
    static CPlayerOptions s_options;
    return s_options;
}

bool LoadPlayerOptionsFile()
{
    char folder[2100];
    if (!CControls::GetSaveFolder(folder, sizeof(folder)))
    {
        LogPrintf("Player options: the data folder's path is too long, the defaults stay\n");
        return false;
    }
    CSaveXMLManagerPC& saves = CSaveXMLManagerPC::Get();
    // The folder has to be known before the first load below, and each owner is registered before
    // the load that fills it.
    saves.SetSaveFolder(folder);
    // The slot and character save last used, then the options.
    saves.LoadLastUsed();
    // The games list's favourites and filters (a missing or bad file keeps their defaults).
    saves.SetMenusOwner(&GetSaveMenus());
    saves.SetFavoritesOwner(&GetFavoriteCamps());
    saves.LoadMenus();
    saves.LoadFavorites();
    saves.SetOptionsOwner(&GetPlayerOptions());
    // Only the outcome of the options file is returned; the results of the earlier loads do not
    // affect it.
    return saves.LoadOptions();
}

void CPlayerOptions::SetTarget(IPlayerOptionsTarget* pTarget)
{
    s_pTarget = pTarget;
}

CPlayerOptions::CPlayerOptions()
{
    // The bindings take the addresses of these members. SetDefaults afterwards assigns in place,
    // so the addresses stay good.
    BindFields(m_LiveBinding, *this);
    BindFields(m_SavedBinding, m_Saved);
    SetDefaults(true);
}

// The two bindings start out empty and are bound to this object's own fields; copying them would
// leave them reading and writing the other object's values.
CPlayerOptions::CPlayerOptions(const CPlayerOptions& other) : SPlayerOptions(other)
{
    std::copy(std::begin(other.m_aInteractions), std::end(other.m_aInteractions), m_aInteractions);
    m_Saved = other.m_Saved;
    m_TwitchServers = other.m_TwitchServers;
    BindFields(m_LiveBinding, *this);
    BindFields(m_SavedBinding, m_Saved);
}

CPlayerOptions& CPlayerOptions::operator=(const CPlayerOptions& other)
{
    // std::copy does not allow a destination that starts inside its source range, which
    // self-assignment would give. The bindings are left alone, as this object's fields have not
    // moved.
    if (this != &other)
    {
        SPlayerOptions::operator=(other);
        std::copy(std::begin(other.m_aInteractions), std::end(other.m_aInteractions), m_aInteractions);
        m_Saved = other.m_Saved;
        m_TwitchServers = other.m_TwitchServers;
    }
    return *this;
}

CPlayerOptions& CPlayerOptions::operator=(const SPlayerOptions& values)
{
    SPlayerOptions::operator=(values);
    return *this;
}

// Static, so that the live values and the saved block share one table. The names are the keys in
// the file for both reading and writing: changing a spelling, "Interacrions_" included, would
// leave the values of existing files unread.
void CPlayerOptions::BindFields(CXMLBinding& binding, SPlayerOptions& v)
{
    binding.SetElementName("options");
    binding.AddInt(&v.m_nMusicVolume, "volMusic");
    binding.AddInt(&v.m_nSoundVolume, "volSound");
    binding.AddInt(&v.m_nVoiceVolume, "volVoice");
    binding.AddFloat(&v.m_fInterfaceScale, "interfaceScale");
    binding.AddFloat(&v.m_fMapTransparency, "mapTransparency");
    binding.AddFloat(&v.m_fBrightness, "luminosity");
    binding.AddChar(&v.m_nShowDamage, "showDamage");
    binding.AddChar(&v.m_nDoubleControls, "doubleControls");
    binding.AddString(v.m_sTwitchToken.m_sz, STokenText::kCapacity, "Interacrions_OAuth");
    binding.AddBool(&v.m_bTwitchAutoConnect, "Interacrions_Autoconnect");
    binding.AddBool(&v.m_bPollNotification, "Interacrions_Notification");
    binding.AddBool(&v.m_bPollTestMode, "Interacrions_Fake");
    binding.AddInt(&v.m_nPollTimeInterval, "Interacrions_TimeInterval");
    binding.AddInt(&v.m_nPollTime, "Interacrions_TimePoll");
}

void CPlayerOptions::SetDefaults(bool bSaveCopy)
{
    SPlayerOptions::operator=(SPlayerOptions{});
    // Emptying the names is what frees the slots for FindOrAddInteraction.
    for (SInteraction& i : m_aInteractions)
        i = SInteraction{};
    m_TwitchServers = STwitchServers{};
    // Each block keeps its own binding: only the values are copied.
    if (bSaveCopy)
        m_Saved = static_cast<const SPlayerOptions&>(*this);
}

void CPlayerOptions::Apply(bool bControls)
{
    if (s_pTarget)
    {
        // Maps the option's 0..1 onto 0.7..1.0: 0 gives 0.7, 0.5 gives 0.85 and 1 gives full size.
        s_pTarget->SetUserInterfaceScale(0.7f + 0.3f * m_fInterfaceScale);
        s_pTarget->SetBrightness(m_fBrightness);
        s_pTarget->SetVolumes(m_nMusicVolume, m_nSoundVolume, m_nVoiceVolume);
    }
    // Runs even without a target, because the controls depend on the double-controls option.
    GetControls().Apply(bControls);
}

void CPlayerOptions::SetMusicVolume(int nVolume)
{
    // Out-of-range requests land on the nearest limit: 150 becomes 100 and -5 becomes 0.
    m_nMusicVolume = std::clamp(nVolume, 0, 100);
    Apply(false);
}

void CPlayerOptions::SetSoundVolume(int nVolume)
{
    m_nSoundVolume = std::clamp(nVolume, 0, 100);
    Apply(false);
}

void CPlayerOptions::SetVoiceVolume(int nVolume)
{
    m_nVoiceVolume = std::clamp(nVolume, 0, 100);
    Apply(false);
}

void CPlayerOptions::SetInterfaceScale(float fScale)
{
    m_fInterfaceScale = fScale < 0.0f ? 0.0f : fScale > 1.0f ? 1.0f : fScale;
    Apply(false);
}

void CPlayerOptions::SetBrightness(float fBrightness)
{
    m_fBrightness = fBrightness;
    Apply(false);
}

void CPlayerOptions::SetDoubleControls(bool bOn)
{
    m_nDoubleControls = bOn ? 1 : 0;
    // True here, unlike the other setters, so that the session's characters are told again who
    // plays with keyboard and mouse.
    Apply(true);
}

CPlayerOptions::SInteraction* CPlayerOptions::FindOrAddInteraction(const char* pName)
{
    if (!pName || !*pName)
        return nullptr;
    // Names are compared as stored (cut to 127 characters).
    char name[kInteractionNameCapacity];
    // Without the same cut, a name of 130 characters would never equal its stored form and would
    // take a new slot on every call.
    StringCopyBounded(name, sizeof(name), pName);
    SInteraction* pFree = nullptr;
    for (SInteraction& i : m_aInteractions)
    {
        if (i.m_szName[0] == '\0')
        {
            // The first free slot is only remembered: a matching entry may still follow it, and
            // returning early would create a duplicate.
            if (!pFree)
                pFree = &i;
        }
        else if (std::strcmp(i.m_szName, name) == 0)
        {
            return &i;
        }
    }
    if (pFree)
        std::memcpy(pFree->m_szName, name, sizeof(name));
    return pFree;
}

// A level outside 0..3 is clamped, so 7 is stored as 3. An empty name or a full table drops the
// request silently.
void CPlayerOptions::SetInteraction(const char* pName, int nLevel)
{
    if (SInteraction* p = FindOrAddInteraction(pName))
        p->m_nLevel = std::clamp(nLevel, 0, 3);
}

int CPlayerOptions::GetInteractionLevel(const char* pName) const
{
    if (!pName || !*pName)
        return 4;
    char name[kInteractionNameCapacity]; // compared as stored
    StringCopyBounded(name, sizeof(name), pName);
    // Clamped again on reading because FindOrAddInteraction hands out a writable entry, whose
    // level can be changed without going through SetInteraction.
    for (const SInteraction& i : m_aInteractions)
        if (i.m_szName[0] != '\0' && std::strcmp(i.m_szName, name) == 0)
            return std::clamp(i.m_nLevel, 0, 3);
    return 4;
}

bool CPlayerOptions::Load(const tinyxml2::XMLElement* pElement)
{
    // Here the list and the servers are children of the given element, whereas LoadXml finds them
    // beside "options". A null element is passed on and refused by LoadElements.
    return LoadElements(pElement, pElement ? pElement->FirstChildElement("Interactions") : nullptr,
                        pElement ? pElement->FirstChildElement("TwitchServers") : nullptr);
}

void CPlayerOptions::LoadTwitchServers(const tinyxml2::XMLElement* pServers)
{
    const STwitchServers d;
    // Starting from the defaults means that a missing element or attribute gives the default, not
    // the value held before the load.
    m_TwitchServers = d;
    if (!pServers)
        return;
    // A refused value leaves *pValue untouched, so the log line shows the default that stays in
    // use.
    const auto Host = [&](const char* pName, bool bPort, std::string* pValue) {
        const char* pText = pServers->Attribute(pName);
        if (!pText)
            return;
        if (IsServerHost(pText, bPort))
            *pValue = pText;
        else
            LogPrintf("Player options: the Twitch setting %s is not a host name, the default %s stays\n", pName,
                      pValue->c_str());
    };
    // No ":port" is allowed here, as the chat port has its own attribute.
    Host("ChatHost", false, &m_TwitchServers.sChatHost);
    Host("ApiHost", true, &m_TwitchServers.sApiHost);
    Host("NewsHost", true, &m_TwitchServers.sNewsHost);
    if (pServers->Attribute("ChatPort"))
    {
        int nPort = 0;
        // Text that is no number fails the query; 0 and 70000 are read but fail the range.
        if (pServers->QueryIntAttribute("ChatPort", &nPort) == tinyxml2::XML_SUCCESS && nPort >= 1 && nPort <= 65535)
            m_TwitchServers.nChatPort = nPort;
        else
            LogPrintf("Player options: the Twitch setting ChatPort is not a port, the default %d stays\n",
                      int(d.nChatPort));
    }
    if (const char* pPath = pServers->Attribute("ApiCertificate"))
    {
        if (std::strlen(pPath) <= STwitchServers::kPathCapacity)
            m_TwitchServers.sApiCertificate = pPath;
        else
            LogPrintf("Player options: the Twitch setting ApiCertificate is too long, the system's CAs stay\n");
    }
}

bool CPlayerOptions::LoadElements(const tinyxml2::XMLElement* pOptions, const tinyxml2::XMLElement* pList,
                                  const tinyxml2::XMLElement* pServers)
{
    // A null element is caught before the binding sees it, and on failure neither the servers nor
    // the interactions are touched.
    if (!pOptions || !m_LiveBinding.Load(pOptions))
    {
        LogPrintf("Player options: no \"options\" element, the options are kept\n");
        return false;
    }
    // Must come before the brightness is sent below, so the target receives the corrected value.
    KeepValuesInRange();
    LoadTwitchServers(pServers);
    if (pList)
    {
        // The list is merged into the table: entries it does not name keep their level, a name
        // given twice ends with the later level, and an element without a whole number is skipped.
        for (const tinyxml2::XMLElement* p = pList->FirstChildElement(); p; p = p->NextSiblingElement())
        {
            int level = 0;
            if (p->QueryIntText(&level) != tinyxml2::XML_SUCCESS)
                continue;
            SetInteraction(p->Name(), level);
        }
    }
    // Brightness is the only option sent on while loading; the others reach the target at the next
    // Apply.
    if (s_pTarget)
        s_pTarget->SetBrightness(m_fBrightness);
    return true;
}

namespace
{
constexpr float kOptionsLuminosityLimit = 60.0f; // the options screen's range, -60..+60

template <typename T> bool KeepOptionInRange(T& value, T lo, T hi, T fallback)
{
    T kept = value;
    // NaN would pass through std::clamp unchanged, so non-finite numbers take the fallback first.
    // For brightness, infinity becomes the default 0, while 75 is clamped to 60.
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(kept))
            kept = fallback;
    kept = std::clamp(kept, lo, hi);
    // NaN equals nothing, itself included, so replacing one also counts as a change.
    const bool bChanged = !(kept == value);
    value = kept;
    return bChanged;
}
} // namespace

void CPlayerOptions::KeepValuesInRange()
{
    const SPlayerOptions d;
    bool bChanged = false;
    // The |= form calls the function every time; a short-circuiting || would leave the remaining
    // values unchecked after the first change.
    bChanged |= KeepOptionInRange(m_nMusicVolume, 0, 100, d.m_nMusicVolume);
    bChanged |= KeepOptionInRange(m_nSoundVolume, 0, 100, d.m_nSoundVolume);
    bChanged |= KeepOptionInRange(m_nVoiceVolume, 0, 100, d.m_nVoiceVolume);
    bChanged |= KeepOptionInRange(m_fInterfaceScale, 0.0f, 1.0f, d.m_fInterfaceScale);
    bChanged |= KeepOptionInRange(m_fMapTransparency, 0.0f, 1.0f, d.m_fMapTransparency);
    bChanged |= KeepOptionInRange(m_fBrightness, -kOptionsLuminosityLimit, kOptionsLuminosityLimit, d.m_fBrightness);
    // The type is spelled out because the literals are int and would conflict with uint8_t in
    // template deduction.
    bChanged |= KeepOptionInRange<uint8_t>(m_nShowDamage, 0, 1, d.m_nShowDamage);
    bChanged |= KeepOptionInRange<uint8_t>(m_nDoubleControls, 0, 1, d.m_nDoubleControls);
    if (bChanged)
        LogPrintf("Player options: values out of their ranges were brought back into them\n");
}

void CPlayerOptions::SaveXml(tinyxml2::XMLDocument& document) const
{
    // A null parent puts the elements at the top of the document, the layout LoadXml reads.
    Save(document, nullptr);
}

bool CPlayerOptions::LoadXml(const tinyxml2::XMLDocument& document)
{
    return LoadElements(document.FirstChildElement("options"), document.FirstChildElement("Interactions"),
                        document.FirstChildElement("TwitchServers"));
}

void CPlayerOptions::Save(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* pElement) const
{
    m_LiveBinding.Save(document, pElement);
    // NewElement only creates a node owned by the document; it becomes part of the output once it
    // is inserted below.
    tinyxml2::XMLElement* pList = document.NewElement("Interactions");
    for (const SInteraction& i : m_aInteractions)
    {
        if (i.m_szName[0] == '\0')
            continue;
        // The name is the element's name: one the file cannot hold would make the whole file unreadable.
        if (!IsXmlName(i.m_szName))
        {
            LogPrintf("Player options: the interaction \"%s\" is not kept (not a valid element name)\n", i.m_szName);
            continue;
        }
        tinyxml2::XMLElement* pEntry = document.NewElement(i.m_szName);
        pEntry->SetText(i.m_nLevel);
        pList->InsertEndChild(pEntry);
    }
    tinyxml2::XMLElement* pServers = document.NewElement("TwitchServers");
    pServers->SetAttribute("ChatHost", m_TwitchServers.sChatHost.c_str());
    pServers->SetAttribute("ChatPort", m_TwitchServers.nChatPort);
    pServers->SetAttribute("ApiHost", m_TwitchServers.sApiHost.c_str());
    pServers->SetAttribute("NewsHost", m_TwitchServers.sNewsHost.c_str());
    pServers->SetAttribute("ApiCertificate", m_TwitchServers.sApiCertificate.c_str());
    if (pElement)
    {
        pElement->InsertEndChild(pList);
        pElement->InsertEndChild(pServers);
    }
    else
    {
        document.InsertEndChild(pList);
        document.InsertEndChild(pServers);
    }
}

bool CPlayerOptions::LoadFromText(const char* pText)
{
    tinyxml2::XMLDocument doc;
    // Parsing goes into a local document, so malformed text is rejected before any option is
    // touched. Null text is caught before Parse.
    if (!pText || doc.Parse(pText) != tinyxml2::XML_SUCCESS)
    {
        // The error's name and line only: the text may hold the account token.
        LogPrintf("Player options: the options text is not readable XML (%s, line %d), the options are kept\n",
                  pText ? doc.ErrorName() : "no text", doc.ErrorLineNum());
        return false;
    }
    return Load(doc.RootElement());
}
