// The source tree's shape, read from the sources themselves (platform engine net online game ui app tools;
// not tests/):
//   - no folder holds more than 40 source files (.cpp .h .c directly in it);
//   - nothing includes upward: a library's file includes only its own library and the libraries it depends
//     on (the DEPS of project_library in the CMakeLists files, followed through), and every file keeps the
//     coarse layers platform < engine/foundation < engine/scene < engine/render, engine/media < net, online
//     < game < ui < app (tools may include anything but app/);
//   - each value of a family of named constants has one home: two definitions of the same value of a family
//     (two names, or one name in two files) fail with the second definition and the first home.
//
// The constant families (kFamilies below): a family is a set of rows, each a pattern on the defined name and
// an optional pattern on the value (in decimal). A definition is a `const`/`constexpr` line or an enum member
// line "name = integer," whose name matches a row; definitions of one family are compared by value.
//   entity types      k*EntityType*, and k*Type names of the values 2001..2099 (the pooled entity types)
//   component kinds   k*ComponentKind*, e_ComponentKind_*
//   level kinds       k*LevelKind*, e_LevelKind*
// Add a family by adding rows with its name (message and event ids, rights, menu codes, interface sounds,
// fonts...): keep each name pattern narrow enough that it names only that family's constants, and give a
// value pattern where the names alone would reach other values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// ---- the constant families ----
struct SConstantFamilyRow
{
    const char* szFamily;       // rows of one family share their values
    const char* szNamePattern;  // the whole defined name matches it (ECMAScript)
    const char* szValuePattern; // the decimal value matches it; empty: any value
};
const SConstantFamilyRow kFamilies[] = {
    {"entity types", R"(k\w*EntityType\w*)", ""},
    {"entity types", R"(k\w*Type)", R"(20\d\d)"},
    {"component kinds", R"(k\w*ComponentKind\w*|e_ComponentKind_\w+)", ""},
    {"level kinds", R"(k\w*LevelKind\w*|e_LevelKind\w*)", ""},
    {"fonts", R"(k\w*Font\w*)", R"(1697382[4-6]|67305472)"}, // 0x1030000..0x1030002, 0x4030000
    {"interface sounds", R"(k\w*Sound\w*)", R"(69[3-7])"},
    {"rights", R"(kRight(?!s)\w*)", R"(\d|1[0-2])"},
    {"message ids", R"(e_Msg(Save|Load)XML|kMessage(Save|Load)(Xml)?|kMessage(Write|Read))", R"(13[01])"},
    {"message ids", R"(e_DrawPosDisplayed|kMessagePosition)", R"(104)"},
    {"message ids", R"(e_MsgGroupIdSet|kMessage(GroupId|Team))", R"(69)"},
    {"message ids", R"(e_InteractionMsg_\w+|k(Draw)?Message(ItemId|InteractionPoints|Locked|LockQuery|ToolCheck))", ""},
    {"message ids", R"(kMessage(Request|Tutorial|PlacementTutorial))", R"(145)"},
    {"message ids", R"(kMessage(AttackOver|Loaded|StationId))", R"(127|128|98)"},
    {"message ids", R"(kMessage(Get|Gauges))", R"(148)"},
    {"message ids", R"(kMessageQueryLevel)", R"(125)"},
    {"player level message", R"(kMessagePlayerLevel)", R"(125)"}, // the player's level, not the camp's
    {"message ids", R"(e_MsgInventorySetAmmo|kMessageSetAmmo)", R"(76)"},
    {"message ids", R"(kMessage(Name|MusicThreshold|Diving|AddLoot|SegmentHit))", R"(194|60|39|46|61)"},
    {"event ids", R"(kEvent(Taken|Blast|Wave|StopWaves|Points))", R"(278|113|329|330|309)"},
    {"event ids", R"(e_InventoryEvent\w+|kEvent(Items|ItemGiven|ItemReceived|ItemUsed|ItemRemoved))", ""},
    {"event ids", R"(e_CampEvent_LargeExplosion|kBlastCampEvent)", R"(346)"},
    {"event ids", R"(kSaveRequestEvent|kEvent(SaveRequest|BuildingSave|Save|AppearanceChanged|Changed)|e_CampEvent_Changed)",
     R"(268)"},
    {"menu indices",
     "kMenu("
     "StartGame|PressStart|WarningEarlyAccess|Credits|Local|Pause|Craft|Category|"
     "BuildingInfo|Repair|Skills|CharacterSlots|PlayerInventory|ContainerInventory|"
     "PlayerFilter|ContainerFilter|CopyOldSave|HudFirst|QuestSelection|QuestSpeech|"
     "QuestSummary|QuestResults|HudQuestTracker|CampObjectives|LevelMap|Skills2|"
     "PersoCategory|UpgradeLevelPerso|ManageObject|Modules|CampCategory|CampLevelUp|"
     "Options|PlayerCustomization|ChooseControls|ControlsXOne|ControlsKeyboardConfig|"
     "ChooseController|Tutorial|GameOver|HudNotifications|JoinRaid|ManageAllMember|"
     "ManageCamp|Error|PopUpConfirmation|PopUpNotification|ConnectSession|"
     "StacksSelection|CoopChoosePlayer|ChoiceList|HudCampAttack|HudRadialChat|Twitch|"
     "TwitchAccount|ItemsLog|Combos|SpawnNpc|Building|GamesList)",
     ""},
    {"menu indices", R"(k(?!\w*(State|Mode|Whole|Presence))\w+(Menu|Screen))", R"(\d|[1-5]\d|6[0-5])"},
    {"menu codes", R"(kMenuCode\w+|kNoChoice)", ""},
};

constexpr size_t kMaxSourcesPerFolder = 40;
const char* const kSourceRoots[] = {"platform", "engine", "net", "online", "game", "ui", "app", "tools"};

fs::path SourceRoot()
{
    if (const char* szRoot = std::getenv("ROOKFIELD_SOURCE_DIR"))
        return szRoot;
    return ROOKFIELD_SOURCE_DIR;
}

bool IsSource(const fs::path& path)
{
    const std::string sExt = path.extension().string();
    return sExt == ".cpp" || sExt == ".h" || sExt == ".c";
}

struct SSourceFile
{
    std::string sPath; // from the source root, with '/'
    std::vector<std::string> lines;
};

// Every source file under the roots, read once for all the tests.
const std::vector<SSourceFile>& Sources()
{
    static const std::vector<SSourceFile> s_files = [] {
        std::vector<SSourceFile> files;
        const fs::path root = SourceRoot();
        for (const char* szRoot : kSourceRoots)
        {
            if (!fs::is_directory(root / szRoot))
                continue;
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / szRoot))
            {
                if (!entry.is_regular_file() || !IsSource(entry.path()))
                    continue;
                SSourceFile file;
                file.sPath = fs::relative(entry.path(), root).generic_string();
                std::ifstream in(entry.path());
                for (std::string sLine; std::getline(in, sLine);)
                    file.lines.push_back(sLine);
                files.push_back(std::move(file));
            }
        }
        std::sort(files.begin(), files.end(),
                  [](const SSourceFile& a, const SSourceFile& b) { return a.sPath < b.sPath; });
        return files;
    }();
    return s_files;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool StartsWith(const std::string& s, const std::string& sPrefix)
{
    return s.compare(0, sPrefix.size(), sPrefix) == 0;
}

// ---- folders ----
TEST(SourceTree, NoFolderHoldsMoreThanFortySourceFiles)
{
    std::map<std::string, size_t> counts;
    for (const SSourceFile& file : Sources())
        ++counts[fs::path(file.sPath).parent_path().generic_string()];
    ASSERT_GT(counts.size(), 20u) << "the sources are read from " << SourceRoot();
    for (const auto& [sFolder, nCount] : counts)
        EXPECT_LE(nCount, kMaxSourcesPerFolder) << sFolder << " holds " << nCount << " source files";
}

// ---- includes ----
// The coarse layer of a path; -1 outside the layered roots.
int CoarseLayer(const std::string& sPath)
{
    static const std::pair<const char*, int> kLayers[] = {
        {"platform/", 0}, {"engine/foundation/", 1}, {"engine/scene/", 2}, {"engine/render/", 3},
        {"engine/media/", 3}, {"net/", 4}, {"online/", 4}, {"game/", 5}, {"ui/", 6}, {"tools/", 7}, {"app/", 8},
    };
    for (const auto& [szPrefix, nLayer] : kLayers)
        if (StartsWith(sPath, szPrefix))
            return nLayer;
    return -1;
}

struct SLibrary
{
    std::string sFolder; // with a trailing '/'
    std::set<std::string> deps;
};

// The project libraries (project_library in the CMakeLists files under the roots) by name.
std::map<std::string, SLibrary> Libraries()
{
    std::map<std::string, SLibrary> libraries;
    const std::regex call(R"(project_library\(\s*(\w+)([^)]*)\))");
    const fs::path root = SourceRoot();
    for (const char* szRoot : kSourceRoots)
    {
        if (!fs::is_directory(root / szRoot))
            continue;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / szRoot))
        {
            if (!entry.is_regular_file() || entry.path().filename() != "CMakeLists.txt")
                continue;
            const std::string sText = ReadFile(entry.path());
            for (std::sregex_iterator it(sText.begin(), sText.end(), call), end; it != end; ++it)
            {
                SLibrary library;
                library.sFolder = fs::relative(entry.path().parent_path(), root).generic_string() + "/";
                std::istringstream words((*it)[2].str());
                bool bDeps = false;
                for (std::string sWord; words >> sWord;)
                {
                    if (sWord == "DEPS")
                        bDeps = true;
                    else if (bDeps)
                        library.deps.insert(sWord);
                }
                libraries[(*it)[1].str()] = library;
            }
        }
    }
    return libraries;
}

TEST(SourceTree, NothingIncludesUpward)
{
    const std::map<std::string, SLibrary> libraries = Libraries();
    ASSERT_GT(libraries.size(), 10u) << "the project libraries are read from the CMakeLists files";
    // The library that owns a path: the one with the longest folder that holds it.
    auto owner = [&](const std::string& sPath) -> const std::string* {
        const std::string* pOwner = nullptr;
        size_t nLength = 0;
        for (const auto& [sName, library] : libraries)
            if (StartsWith(sPath, library.sFolder) && library.sFolder.size() > nLength)
                pOwner = &sName, nLength = library.sFolder.size();
        return pOwner;
    };
    // The libraries each library may include: itself and its dependencies, followed through.
    std::map<std::string, std::set<std::string>> reach;
    for (const auto& [sName, library] : libraries)
    {
        std::set<std::string>& seen = reach[sName];
        std::vector<std::string> todo{sName};
        while (!todo.empty())
        {
            const std::string sNext = todo.back();
            todo.pop_back();
            if (!seen.insert(sNext).second)
                continue;
            if (auto it = libraries.find(sNext); it != libraries.end())
                todo.insert(todo.end(), it->second.deps.begin(), it->second.deps.end());
        }
    }
    const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    for (const SSourceFile& file : Sources())
    {
        const int nLayer = CoarseLayer(file.sPath);
        const std::string* pOwner = owner(file.sPath);
        for (size_t i = 0; i < file.lines.size(); ++i)
        {
            const std::string& sLine = file.lines[i];
            if (sLine.find("#") == std::string::npos || sLine.find("include") == std::string::npos)
                continue;
            std::smatch m;
            if (!std::regex_search(sLine, m, include))
                continue;
            const std::string sTarget = m[1].str();
            const int nTargetLayer = CoarseLayer(sTarget);
            if (nTargetLayer < 0)
                continue; // a header beside the file or of a library outside the project
            const std::string sWhere = file.sPath + ":" + std::to_string(i + 1) + " includes " + sTarget;
            if (nLayer == CoarseLayer("tools/"))
                EXPECT_FALSE(StartsWith(sTarget, "app/")) << sWhere;
            else
                EXPECT_LE(nTargetLayer, nLayer) << sWhere << " (a higher layer)";
            const std::string* pTargetOwner = owner(sTarget);
            if (pOwner && pTargetOwner)
                EXPECT_TRUE(reach[*pOwner].count(*pTargetOwner))
                    << sWhere << ": " << *pOwner << " does not depend on " << *pTargetOwner;
            else if (pOwner)
                ADD_FAILURE() << sWhere << ": " << *pOwner << " includes a folder that is no library below it";
        }
    }
}

// ---- constants ----
// Reads "integer" at the start of s (decimal or hex, an optional '-', integer suffixes); false otherwise.
bool ReadInteger(const std::string& s, size_t& nPos, long long& nValue)
{
    size_t n = nPos;
    const bool bNegative = n < s.size() && s[n] == '-';
    if (bNegative)
        ++n;
    if (n >= s.size() || !std::isdigit(static_cast<unsigned char>(s[n])))
        return false;
    int nBase = 10;
    if (s.compare(n, 2, "0x") == 0 || s.compare(n, 2, "0X") == 0)
        nBase = 16, n += 2;
    const size_t nDigits = n;
    while (n < s.size() && (nBase == 16 ? std::isxdigit(static_cast<unsigned char>(s[n]))
                                        : std::isdigit(static_cast<unsigned char>(s[n]))))
        ++n;
    if (n == nDigits)
        return false;
    nValue = std::stoll(s.substr(nDigits, n - nDigits), nullptr, nBase) * (bNegative ? -1 : 1);
    while (n < s.size() && std::strchr("uUlL", s[n]))
        ++n;
    nPos = n;
    return true;
}

bool IsIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

struct SDefinition
{
    std::string sName;
    long long nValue;
};

// A named integer constant defined on the line: "[static] [inline] const[expr] type name = integer;" or an
// enum member "name = integer," (the line alone, an optional comment after it).
bool ReadDefinition(const std::string& sLine, SDefinition& out)
{
    const size_t nEqual = sLine.find('=');
    if (nEqual == std::string::npos || nEqual == 0 || sLine.compare(nEqual, 2, "==") == 0 ||
        std::strchr("=!<>+-*/|&^%", sLine[nEqual - 1]))
        return false;
    size_t nEnd = nEqual;
    while (nEnd > 0 && sLine[nEnd - 1] == ' ')
        --nEnd;
    size_t nStart = nEnd;
    while (nStart > 0 && IsIdentifierChar(sLine[nStart - 1]))
        --nStart;
    if (nStart == nEnd || std::isdigit(static_cast<unsigned char>(sLine[nStart])))
        return false;
    const std::string sBefore = sLine.substr(0, nStart);
    const bool bEnumMember = sBefore.find_first_not_of(" \t") == std::string::npos;
    static const std::regex s_constant(R"(^\s*(?:(?:static|inline)\s+)*const(?:expr)?\s)");
    const bool bConstant = std::regex_search(sBefore, s_constant);
    if (!bEnumMember && !bConstant)
        return false;
    size_t nPos = sLine.find_first_not_of(' ', nEqual + 1);
    long long nValue = 0;
    if (nPos == std::string::npos || !ReadInteger(sLine, nPos, nValue))
        return false;
    nPos = std::min(sLine.size(), sLine.find_first_not_of(' ', nPos));
    const std::string sRest = sLine.substr(nPos);
    const bool bEnds = bConstant ? StartsWith(sRest, ";")
                                 : (sRest.empty() || StartsWith(sRest, ",") || StartsWith(sRest, "//"));
    if (!bEnds)
        return false;
    out.sName = sLine.substr(nStart, nEnd - nStart);
    out.nValue = nValue;
    return true;
}

TEST(SourceTree, ReadDefinitionReadsConstantsAndEnumMembersOnly)
{
    struct SCase
    {
        const char* szLine;
        bool bDefinition;
        const char* szName;
        long long nValue;
    };
    const SCase kCases[] = {
        {"constexpr int32_t kEntityTypeDoor = 2003;", true, "kEntityTypeDoor", 2003},
        {"    static constexpr int32_t kComponentKind = 26; // the door", true, "kComponentKind", 26},
        {"inline constexpr uint32_t kMask = 0x1F;", true, "kMask", 31},
        {"const int kLow = -1;", true, "kLow", -1},
        {"    e_LevelKind_Camp = 1,   // the camp", true, "e_LevelKind_Camp", 1},
        {"    e_LevelKindCount = 4", true, "e_LevelKindCount", 4},
        {"    if (nType == 2010)", false, "", 0},
        {"    nKind = 3;", false, "", 0},
        {"    kFoo = 3;", false, "", 0},
        {"constexpr float kRange = 2.5f;", false, "", 0},
        {"constexpr int32_t kNext = kFirst + 1;", false, "", 0},
        {"    x <= 4,", false, "", 0},
    };
    for (const SCase& c : kCases)
    {
        SDefinition definition;
        EXPECT_EQ(ReadDefinition(c.szLine, definition), c.bDefinition) << c.szLine;
        if (c.bDefinition)
        {
            EXPECT_EQ(definition.sName, c.szName);
            EXPECT_EQ(definition.nValue, c.nValue);
        }
    }
}

TEST(SourceTree, EachValueOfAConstantFamilyIsDefinedOnce)
{
    struct SRow
    {
        std::string sFamily;
        std::regex name;
        std::regex value;
        bool bAnyValue;
    };
    std::vector<SRow> rows;
    for (const SConstantFamilyRow& row : kFamilies)
        rows.push_back({row.szFamily, std::regex(row.szNamePattern), std::regex(row.szValuePattern),
                        *row.szValuePattern == '\0'});
    // (family, value) -> the first home: "name at path:line".
    std::map<std::pair<std::string, long long>, std::string> homes;
    size_t nDefinitions = 0;
    for (const SSourceFile& file : Sources())
        for (size_t i = 0; i < file.lines.size(); ++i)
        {
            const std::string& sLine = file.lines[i];
            if (sLine.find('=') == std::string::npos)
                continue;
            SDefinition definition;
            if (!ReadDefinition(sLine, definition))
                continue;
            const std::string sValue = std::to_string(definition.nValue);
            for (const SRow& row : rows)
            {
                if (!std::regex_match(definition.sName, row.name) ||
                    (!row.bAnyValue && !std::regex_match(sValue, row.value)))
                    continue;
                ++nDefinitions;
                const std::string sHere = definition.sName + " at " + file.sPath + ":" + std::to_string(i + 1);
                const auto [it, bFirst] = homes.emplace(std::make_pair(row.sFamily, definition.nValue), sHere);
                if (!bFirst)
                    ADD_FAILURE() << row.sFamily << ": " << sHere << " defines " << definition.nValue
                                  << " again; its first home is " << it->second;
                break; // one family per definition
            }
        }
    EXPECT_GT(nDefinitions, 0u) << "no constant of the families found";
}
} // namespace
