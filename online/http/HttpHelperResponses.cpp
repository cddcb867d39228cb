/*
 * Turns finished HTTP responses into plain structs and watches them for timing markers and
 * maintenance announcements. Each JSON reader hands the body to ParseBody together with a constant
 * schema, and only after that check do the field readers index members directly and copy values
 * out of the temporary document. Save contents take another path: their version comes from a
 * response header and the body is copied as raw bytes. OnRequestDone works apart from the readers,
 * on the response itself, and passes what it finds to the two sinks, which are the only mutable
 * state held here.
 */
#include "online/http/HttpHelper.h"

#include "engine/foundation/debug/Log.h"
#include "online/http/Json.h"
#include "online/http/Maintenance.h"
#include "net/session/NetworkRights.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace HTTPHelper
{
namespace
{
// While this tests false, ReportMaintenance sends the window through CMaintenance instead. Setting
// an empty sink therefore restores the default route.
MaintenanceSink s_MaintenanceSink; // main thread
TimingSink s_TimingSink;           // main thread

// [SECTION] schemas
constexpr SJsonSchemaEntry kTokenEntries[] = {
    {"Id", e_JsonNumber, nullptr}, {"Token", e_JsonString, nullptr}, {"Expires", e_JsonNumber, nullptr}};
// The number beside each entry array is its length, written by hand. It has to change together
// with the array, or entries go unchecked or are read past the end.
constexpr JsonSchema kTokenSchema = {kTokenEntries, 3};
constexpr SJsonSchemaEntry kLockEntries[] = {{"PlatformId", e_JsonString, nullptr},
                                             {"LockExpiration", e_JsonNumber, nullptr}};
constexpr JsonSchema kLockSchema = {kLockEntries, 2};
constexpr SJsonSchemaEntry kCreatedEntries[] = {{"saveId", e_JsonNumber, nullptr},
                                                {"lockExpiration", e_JsonNumber, nullptr}};
constexpr JsonSchema kCreatedSchema = {kCreatedEntries, 2};
// ClientVersion is left out on purpose of the required fields: ReadSaveMetaJson looks it up itself
// and accepts its absence, while it indexes all the names listed here without a further check.
constexpr SJsonSchemaEntry kMetaFields[] = {
    {"Name", e_JsonString, nullptr},         {"CampLVL", e_JsonNumber, nullptr},
    {"NbPlayers", e_JsonNumber, nullptr},    {"NbMaxPlayers", e_JsonNumber, nullptr},
    {"Public", e_JsonBoolean, nullptr},      {"TimeSinceUpdate", e_JsonNumber, nullptr},
    {"FriendlyFire", e_JsonNumber, nullptr}};
constexpr JsonSchema kMetaFieldsSchema = {kMetaFields, 7};
constexpr SJsonSchemaEntry kMetaEntries[] = {{"Meta", e_JsonObject, &kMetaFieldsSchema}};
constexpr JsonSchema kMetaSchema = {kMetaEntries, 1};

// The twelve flag entries are shared so that public and player rights demand the same names.
// Adding one here changes both counts below: 14 is Read and Write plus 12, and 15 is Author, Read
// and Write plus 12.
#define ROOKFIELD_RIGHTS_FLAG_ENTRIES                                                                                  \
    {"CanDeleteCamp", e_JsonBoolean, nullptr}, {"CanAccessParamsScreen", e_JsonBoolean, nullptr},                      \
        {"CanAccessCommunityManagementScreen", e_JsonBoolean, nullptr},                                                \
        {"CanBanishSubHierarchy", e_JsonBoolean, nullptr}, {"CanDestroyBuildings", e_JsonBoolean, nullptr},            \
        {"CanLevelUpCamp", e_JsonBoolean, nullptr}, {"CanLayDownBuildings", e_JsonBoolean, nullptr},                   \
        {"CanTakeItemsFromChest", e_JsonBoolean, nullptr}, {"CanTriggerBarskChallenges", e_JsonBoolean, nullptr},      \
        {"CanLevelUpBuildings", e_JsonBoolean, nullptr}, {"CanCraftFromBuildings", e_JsonBoolean, nullptr},            \
        {"CanCraftBuildings", e_JsonBoolean, nullptr}
constexpr SJsonSchemaEntry kPublicRightsFields[] = {
    {"Read", e_JsonBoolean, nullptr}, {"Write", e_JsonBoolean, nullptr}, ROOKFIELD_RIGHTS_FLAG_ENTRIES};
constexpr JsonSchema kPublicRightsFieldsSchema = {kPublicRightsFields, 14};
constexpr SJsonSchemaEntry kPlayerRightsFields[] = {{"Author", e_JsonBoolean, nullptr},
                                                    {"Read", e_JsonBoolean, nullptr},
                                                    {"Write", e_JsonBoolean, nullptr},
                                                    ROOKFIELD_RIGHTS_FLAG_ENTRIES};
#undef ROOKFIELD_RIGHTS_FLAG_ENTRIES
constexpr JsonSchema kPlayerRightsFieldsSchema = {kPlayerRightsFields, 15};
constexpr SJsonSchemaEntry kPublicRightEntries[] = {{"Id", e_JsonNumber, nullptr},
                                                    {"Rights", e_JsonObject, &kPublicRightsFieldsSchema}};
constexpr JsonSchema kPublicRightSchema = {kPublicRightEntries, 2};
constexpr SJsonSchemaEntry kPlayerRightEntries[] = {{"Id", e_JsonNumber, nullptr},
                                                    {"PlatformId", e_JsonString, nullptr},
                                                    {"Rights", e_JsonObject, &kPlayerRightsFieldsSchema}};
constexpr JsonSchema kPlayerRightSchema = {kPlayerRightEntries, 3};
// An entry without a name describes the document root itself: ReadRights takes the validated
// document as an array and each element as an object of the nested schema.
constexpr SJsonSchemaEntry kRightsListEntries[] = {{nullptr, e_JsonArray, &kPlayerRightSchema}};
constexpr JsonSchema kRightsListSchema = {kRightsListEntries, 1};
constexpr SJsonSchemaEntry kSaveEntryEntries[] = {{"Id", e_JsonNumber, nullptr},
                                                  {"PlatformId", e_JsonString, nullptr},
                                                  {"Meta", e_JsonObject, &kMetaFieldsSchema},
                                                  {"Rights", e_JsonObject, &kPlayerRightsFieldsSchema}};
constexpr JsonSchema kSaveEntrySchema = {kSaveEntryEntries, 4};
constexpr SJsonSchemaEntry kSaveListEntries[] = {{nullptr, e_JsonArray, &kSaveEntrySchema}};
constexpr JsonSchema kSaveListSchema = {kSaveListEntries, 1};
constexpr SJsonSchemaEntry kSaveVersionEntries[] = {{"Version", e_JsonNumber, nullptr}};
constexpr JsonSchema kSaveVersionSchema = {kSaveVersionEntries, 1};
constexpr SJsonSchemaEntry kErrorEntries[] = {{"Error", e_JsonString, nullptr},
                                              {"Detail", e_JsonString, nullptr},
                                              {"CustomErrorCode", e_JsonNumber, nullptr}};
constexpr JsonSchema kErrorSchema = {kErrorEntries, 3};
constexpr SJsonSchemaEntry kWindowEntries[] = {{"startTime", e_JsonNumber, nullptr},
                                               {"endTime", e_JsonNumber, nullptr}};
constexpr JsonSchema kWindowSchema = {kWindowEntries, 2};
constexpr SJsonSchemaEntry kMaintenanceEntries[] = {{"Maintenance", e_JsonObject, &kWindowSchema}};
constexpr JsonSchema kMaintenanceSchema = {kMaintenanceEntries, 1};
constexpr SJsonSchemaEntry kTimingEntryEntries[] = {{"Name", e_JsonString, nullptr},
                                                    {"Time", e_JsonNumber, nullptr}};
constexpr JsonSchema kTimingEntrySchema = {kTimingEntryEntries, 2};
constexpr SJsonSchemaEntry kTimingEntries[] = {{nullptr, e_JsonArray, &kTimingEntrySchema}};
constexpr JsonSchema kTimingSchema = {kTimingEntries, 1};

// [SECTION] field readers

// A 32-bit field: the value's 32-bit integer form.
uint32_t ReadU32(const rapidjson::Value& v)
{
    // The order of the tests picks the narrowest exact form first. Negative numbers wrap, so -1
    // becomes 4294967295, and callers that want a signed field cast it back to int32_t to get -1
    // again. Wider integers keep their low 32 bits, so 4294967301 reads as 5.
    if (v.IsUint())
        return v.GetUint();
    if (v.IsInt())
        return static_cast<uint32_t>(v.GetInt());
    if (v.IsUint64())
        return static_cast<uint32_t>(v.GetUint64());
    if (v.IsInt64())
        return static_cast<uint32_t>(v.GetInt64());
    // Only numbers with a fraction or exponent, or integers too big for 64 bits, get here. The
    // value must be a number, which the callers have checked. The range test comes before the cast
    // because converting an out-of-range double to an integer is undefined; going through int64_t
    // lets negatives wrap as above, so -1.9 gives -1 and then 4294967295.
    const double d = v.GetDouble();
    return std::isfinite(d) && std::fabs(d) < 4.0e9 ? static_cast<uint32_t>(static_cast<int64_t>(d)) : 0u;
}

// Any kind of JSON number as a double.
double ReadDouble(const rapidjson::Value& v)
{
    return v.GetDouble(); // rapidjson converts every number kind
}

// A missing member and one that is not a JSON true both read as false, so a right is granted only
// when it is stated outright.
bool ReadBool(const rapidjson::Value& object, const char* pName)
{
    auto member = object.FindMember(pName);
    return member != object.MemberEnd() && member->value.IsTrue();
}

// A platform id is a decimal string of at most 20 digits that fits 64 bits; anything else reads as 0
// (no holder), never as a wrapped or partly read id.
uint64_t ReadPlatformId(const rapidjson::Value& v)
{
    const char* p = v.GetString();
    const rapidjson::SizeType n = v.GetStringLength();
    uint64_t id = 0;
    // Twenty digits is the length of the largest 64-bit value, 18446744073709551615. The length
    // test alone is not enough, since other 20-digit numbers exceed it; the loop catches those.
    bool bValid = n > 0 && n <= 20;
    for (rapidjson::SizeType i = 0; bValid && i < n; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // The overflow test runs before the multiplication. With id 1844674407370955161, a last
        // digit of 5 passes because (UINT64_MAX - 5) / 10 equals id, while a 6 lowers the limit to
        // 1844674407370955160 and fails. For a character that is not a digit, the digit value is
        // meaningless, but isdigit has already made the result invalid.
        bValid = std::isdigit(c) && id <= (UINT64_MAX - digit) / 10;
        id = id * 10 + digit;
    }
    if (bValid)
        return id;
    DebugPrintf("[HTTPHelper] Platform id of %u characters is not a number\n", static_cast<unsigned>(n));
    return 0;
}

// Copies a string into a fixed field, cut to the field at a UTF-8 character boundary.
void CopyString(char* pDest, size_t nCapacity, const rapidjson::Value& v)
{
    // One byte is kept for the terminator, so nCapacity must be at least 1.
    size_t n = std::min<size_t>(v.GetStringLength(), nCapacity - 1);
    if (n < v.GetStringLength())
        while (n > 0 && (static_cast<unsigned char>(v.GetString()[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(pDest, v.GetString(), n);
    pDest[n] = '\0';
}

// A camp name must fit its field whole: a cut name would show and be saved as another camp's name.
bool NameFits(const rapidjson::Value& meta)
{
    const rapidjson::SizeType n = meta["Name"].GetStringLength();
    // The strict comparison leaves room for the terminator, so CopyString never shortens a name
    // that passed here.
    if (n < sizeof(SCloudSaveMeta::Name))
        return true;
    DebugPrintf("[HTTPHelper] Camp name of %u bytes refused\n", static_cast<unsigned>(n));
    return false;
}

// Category is optional and not part of the schemas, so its presence and type are tested here. -1
// stands for absent or not a number.
int32_t ReadCategory(const rapidjson::Value& object)
{
    auto member = object.FindMember("Category");
    return member != object.MemberEnd() && member->value.IsNumber() ? static_cast<int32_t>(ReadU32(member->value))
                                                                     : -1;
}

// Bit order follows kRightsFlagNames: the flag at index i is set from the member with the name at
// index i, so reordering that table changes the meaning of the packed value.
uint32_t ReadFlags(const rapidjson::Value& object)
{
    uint32_t flags = 0;
    for (int i = 0; i < Network::kRightCount; ++i)
        RightsSetFlag(flags, i, ReadBool(object, kRightsFlagNames[i]));
    return flags;
}

// Expects an object that has passed kMetaFieldsSchema, because rapidjson's operator[] asserts on a
// missing member. Callers run NameFits first, as the copy of the name would otherwise cut it
// silently. A missing ClientVersion becomes 0.
void ReadSaveMetaJson(const rapidjson::Value& meta, SCloudSaveMeta& out)
{
    CopyString(out.Name, sizeof(out.Name), meta["Name"]);
    out.CampLVL = ReadU32(meta["CampLVL"]);
    out.NbPlayers = ReadU32(meta["NbPlayers"]);
    out.NbMaxPlayers = ReadU32(meta["NbMaxPlayers"]);
    out.Public = meta["Public"].IsTrue();
    out.TimeSinceUpdate = ReadU32(meta["TimeSinceUpdate"]);
    auto version = meta.FindMember("ClientVersion");
    out.ClientVersion = version != meta.MemberEnd() && version->value.IsNumber() ? ReadU32(version->value) : 0;
    out.FriendlyFire = ReadU32(meta["FriendlyFire"]);
}

void ReadPublicRightJson(const rapidjson::Value& rights, SRights& out)
{
    out.Read = ReadBool(rights, "Read");
    out.Write = ReadBool(rights, "Write");
    out.Category = ReadCategory(rights);
    out.flags = ReadFlags(rights);
}

// Fills the permission fields only. Id and PlatformId lie outside the Rights object and are left
// to the caller.
void ReadPlayerRightJson(const rapidjson::Value& rights, SPlayerRights& out)
{
    out.Author = ReadBool(rights, "Author");
    out.Read = ReadBool(rights, "Read");
    out.Write = ReadBool(rights, "Write");
    out.Category = ReadCategory(rights);
    out.flags = ReadFlags(rights);
}

// A true result is what allows the readers to index the required members without looking for them
// first. Strings read from the document belong to it, so they must be copied before it goes out of
// scope.
bool ParseBody(const IHttpClient::IHandle* pHandle, rapidjson::Document& document, const JsonSchema& schema)
{
    if (!pHandle)
        return false;
    return ParseAndValidateJson(document, pHandle->GetResponseData(), static_cast<size_t>(pHandle->GetResponseSize()),
                                schema);
}

// Only the text is folded to lower case, so pWord must already be lower case. The test of p[i]
// stops a match from running past the end of the text: "Application/JSON; charset=utf-8" matches
// "application/json", while "application/js" does not.
bool ContainsIgnoringCase(const char* pText, const char* pWord)
{
    const size_t n = std::strlen(pWord);
    for (const char* p = pText; *p; ++p)
    {
        size_t i = 0;
        while (i < n && p[i] && std::tolower(static_cast<unsigned char>(p[i])) == pWord[i])
            ++i;
        if (i == n)
            return true;
    }
    return false;
}

void ReportMaintenance(float fStart, float fEnd)
{
    // The maintenance notices hear the window and pass it to every peer (owner event 342); an installed
    // sink takes it in their place.
    DebugPrintf("[HTTPHelper] Maintenance announced from %.0f to %.0f\n", static_cast<double>(fStart),
                static_cast<double>(fEnd));
    if (s_MaintenanceSink)
        s_MaintenanceSink(fStart, fEnd);
    else if (!CMaintenance::Get().SendTimes(fStart, fEnd))
        LogPrintf("[HTTPHelper] The maintenance window could not be passed to the peers\n");
}

// Needs a non-null handle, which OnRequestDone has made sure of. Responses that carry no
// announcement leave quietly, since most of the early exits are ordinary cases.
void CheckMaintenance(const IHttpClient::IHandle* pHandle)
{
    const float fFake = GetDebugSettings().fFakeMaintenanceTime;
    // A positive debug value replaces the server's answer on each finished request, whatever its
    // body holds. A setting of 60 reports a window from 60 to 360.
    if (fFake > 0.0f)
    {
        ReportMaintenance(fFake, fFake + 300.0f);
        return;
    }
    const char* pType = pHandle->GetHeader("Content-Type");
    if (!pType || !ContainsIgnoringCase(pType, "application/json"))
        return;
    rapidjson::Document document;
    // The iterative parser keeps its state on the heap, so a deeply nested body cannot exhaust the
    // call stack.
    document.Parse<rapidjson::kParseIterativeFlag>(pHandle->GetResponseData(),
                                                   static_cast<size_t>(pHandle->GetResponseSize()));
    // The member is looked for before validating so that ordinary JSON replies are not logged as
    // broken announcements.
    if (document.HasParseError() || !document.IsObject() || !document.HasMember("Maintenance"))
        return;
    if (ValidateJson(kMaintenanceSchema, document).nResult != e_JsonValid)
    {
        DebugPrintf("[HTTPHelper] Maintenance object without its times\n");
        return;
    }
    const double start = ReadDouble(document["Maintenance"]["startTime"]);
    const double end = ReadDouble(document["Maintenance"]["endTime"]);
    // The limit lies a little below the largest float, about 3.4e38, so the narrowing casts below
    // stay in range.
    if (!std::isfinite(start) || !std::isfinite(end) || std::fabs(start) > 3.0e38 || std::fabs(end) > 3.0e38)
    {
        DebugPrintf("[HTTPHelper] Maintenance times out of range ignored\n");
        return;
    }
    ReportMaintenance(static_cast<float>(start), static_cast<float>(end));
}
} // namespace

void SetMaintenanceSink(const MaintenanceSink& sink)
{
    s_MaintenanceSink = sink;
}

void SetTimingSink(const TimingSink& sink)
{
    s_TimingSink = sink;
}

// [SECTION] readers

bool ReadToken(const IHttpClient::IHandle* pHandle, SCloudToken& token)
{
    rapidjson::Document document;
    if (!ParseBody(pHandle, document, kTokenSchema))
        return false;
    token.Id = ReadU32(document["Id"]);
    // The step through int32_t keeps the sign: -1 is read as 4294967295 and becomes -1.0f here
    // instead of about 4.29e9.
    token.Expires = static_cast<float>(static_cast<int32_t>(ReadU32(document["Expires"])));
    const rapidjson::Value& text = document["Token"];
    CopyString(token.Token, sizeof(token.Token), text);
    // Comparing the JSON length with the copied C string catches both a token too long for its
    // field and one with a zero byte inside. Id, Expires and the partial text have been written by
    // then, so the caller must not use the struct after a false result.
    if (text.GetStringLength() != std::strlen(token.Token))
    {
        DebugPrintf("Incomplete token.\n");
        return false;
    }
    return true;
}

bool ReadLock(const IHttpClient::IHandle* pHandle, SCloudLock& lock)
{
    rapidjson::Document document;
    if (!ParseBody(pHandle, document, kLockSchema))
        return false;
    // A malformed id does not fail the read. It yields 0, and the lock is returned as one without
    // a holder.
    lock.PlatformId = ReadPlatformId(document["PlatformId"]);
    lock.LockExpiration = static_cast<float>(static_cast<int32_t>(ReadU32(document["LockExpiration"])));
    return true;
}

bool ReadCreatedSave(const IHttpClient::IHandle* pHandle, int32_t& nSaveId, float& fLockExpiration)
{
    rapidjson::Document document;
    if (!ParseBody(pHandle, document, kCreatedSchema))
        return false;
    nSaveId = static_cast<int32_t>(ReadU32(document["saveId"]));
    fLockExpiration = static_cast<float>(static_cast<int32_t>(ReadU32(document["lockExpiration"])));
    return true;
}

bool ReadMetaData(const IHttpClient::IHandle* pHandle, SCloudSaveMeta& meta)
{
    rapidjson::Document document;
    // The short circuit matters: Meta may be indexed only once ParseBody has succeeded. On failure
    // meta is left unchanged.
    if (!ParseBody(pHandle, document, kMetaSchema) || !NameFits(document["Meta"]))
        return false;
    ReadSaveMetaJson(document["Meta"], meta);
    return true;
}

bool ReadSaves(const IHttpClient::IHandle* pHandle, SCloudSaveList& list)
{
    rapidjson::Document document;
    if (!ParseBody(pHandle, document, kSaveListSchema))
        return false;
    // Replies with more than 100 elements are not an error; the rest is ignored and the call still
    // succeeds.
    const rapidjson::SizeType n = std::min<rapidjson::SizeType>(document.Size(), 100);
    // Names are checked in a pass of their own before anything is written. One name that is too
    // long refuses the whole list, and list then stays as it was instead of being half filled.
    for (rapidjson::SizeType i = 0; i < n; ++i)
        if (!NameFits(document[i]["Meta"]))
            return false;
    for (rapidjson::SizeType i = 0; i < n; ++i)
    {
        const rapidjson::Value& entry = document[i];
        // entries and rights are parallel: index i describes the same save in both, and the Id is
        // stored in each. Slots from count onwards keep their earlier contents.
        list.entries[i].Id = ReadU32(entry["Id"]);
        ReadSaveMetaJson(entry["Meta"], list.entries[i]);
        list.rights[i].Id = static_cast<int32_t>(ReadU32(entry["Id"]));
        list.rights[i].PlatformId = ReadPlatformId(entry["PlatformId"]);
        ReadPlayerRightJson(entry["Rights"], list.rights[i]);
    }
    list.count = static_cast<int32_t>(n);
    return true;
}

// The schema demands an Id, but it is not passed on; only the Rights object reaches the caller.
bool ReadPublicRight(const IHttpClient::IHandle* pHandle, SRights& rights)
{
    rapidjson::Document document;
    if (!ParseBody(pHandle, document, kPublicRightSchema))
        return false;
    ReadPublicRightJson(document["Rights"], rights);
    return true;
}

// Unlike ReadRights, this does not copy the Id, so rights.Id keeps the value the caller gave it.
bool ReadPlayerRight(const IHttpClient::IHandle* pHandle, SPlayerRights& rights)
{
    rapidjson::Document document;
    if (!ParseBody(pHandle, document, kPlayerRightSchema))
        return false;
    rights.PlatformId = ReadPlatformId(document["PlatformId"]);
    ReadPlayerRightJson(document["Rights"], rights);
    return true;
}

bool ReadRights(const IHttpClient::IHandle* pHandle, SPlayerRightsList& list)
{
    rapidjson::Document document;
    if (!ParseBody(pHandle, document, kRightsListSchema))
        return false;
    const rapidjson::SizeType n = std::min<rapidjson::SizeType>(document.Size(), 100);
    for (rapidjson::SizeType i = 0; i < n; ++i)
    {
        list.entries[i].Id = static_cast<int32_t>(ReadU32(document[i]["Id"]));
        list.entries[i].PlatformId = ReadPlatformId(document[i]["PlatformId"]);
        ReadPlayerRightJson(document[i]["Rights"], list.entries[i]);
    }
    list.count = static_cast<int32_t>(n);
    return true;
}

bool ReadSave(const IHttpClient::IHandle* pHandle, SCloudSaveData& save)
{
    if (!pHandle)
        return false;
    uint32_t nVersion = 0;
    // The header is optional, and without it the save counts as version 0. If it is present it
    // must pass the schema, otherwise the save is refused before its body is touched.
    if (const char* pMeta = pHandle->GetHeader("save-meta"))
    {
        rapidjson::Document document;
        if (!ParseAndValidateJson(document, pMeta, std::strlen(pMeta), kSaveVersionSchema))
            return false;
        const uint32_t n = ReadU32(document["Version"]);
        // 0 and 1 are accepted as they are, and higher values collapse to 2. A negative such as -1
        // arrives as 4294967295 and so is refused as well.
        nVersion = n <= 1 ? n : 2;
        if (nVersion == 2)
        {
            DebugPrintf("[HTTPHelper] save version %u refused\n", n);
            // Set even though the read fails, so that a caller can tell an unsupported version
            // from the other failures, which leave save unchanged.
            save.version = 2;
            return false;
        }
    }
    // Must stay ahead of the memcpy, which trusts the length. A body of exactly kCloudSaveBytes is
    // still accepted.
    if (pHandle->GetResponseSize() > kCloudSaveBytes)
    {
        DebugPrintf("[HTTPHelper] save of %llu bytes is larger than %zu\n",
                    static_cast<unsigned long long>(pHandle->GetResponseSize()), kCloudSaveBytes);
        return false;
    }
    save.version = nVersion;
    save.length = pHandle->GetResponseSize();
    std::memcpy(save.data, pHandle->GetResponseData(), static_cast<size_t>(save.length));
    return true;
}

bool ReadError(const IHttpClient::IHandle* pHandle, SCloudError& error)
{
    rapidjson::Document document;
    if (!ParseBody(pHandle, document, kErrorSchema))
        return false;
    CopyString(error.Error, sizeof(error.Error), document["Error"]);
    CopyString(error.Detail, sizeof(error.Detail), document["Detail"]);
    // Shortened text is only logged, not refused as in ReadToken, because the error code is still
    // usable without the full wording.
    if (document["Error"].GetStringLength() >= sizeof(error.Error) ||
        document["Detail"].GetStringLength() >= sizeof(error.Detail))
        DebugPrintf("[HTTPHelper] Error text cut to %zu bytes\n", sizeof(error.Error) - 1);
    error.CustomErrorCode = static_cast<int32_t>(ReadU32(document["CustomErrorCode"]));
    if (error.CustomErrorCode == CustomErrorCodes::Server::eUnauthorizedLockGet)
        DebugPrintf("[HTTPHelper] CustomErrorCodes::Server::eUnauthorizedLockGet\n");
    return true;
}

// The two checks are independent: missing or invalid time markers do not keep the response from
// being searched for a maintenance announcement.
void OnRequestDone(IHttpClient::IHandle* pHandle)
{
    if (!pHandle)
        return;
    if (const char* pMarkers = pHandle->GetHeader("time-markers"))
    {
        rapidjson::Document document;
        if (ParseAndValidateJson(document, pMarkers, std::strlen(pMarkers), kTimingSchema))
        {
            // Capped at the size of the local arrays below; later markers are dropped.
            const int nCount = static_cast<int>(std::min<rapidjson::SizeType>(document.Size(), 10));
            char names[10][64] = {};
            const char* apNames[10] = {};
            float afTimes[10] = {};
            DebugPrintf("--- TimedRequest: [%s]: %0.03f ms ---\n", pHandle->GetName(),
                        static_cast<double>(pHandle->GetElapsed()));
            for (int i = 0; i < nCount; ++i)
            {
                CopyString(names[i], sizeof(names[i]), document[i]["Name"]);
                // The pointers refer to the local name buffers, so they are valid only during the
                // sink call. A sink that keeps a name has to copy it. Names longer than 63 bytes
                // arrive cut.
                apNames[i] = names[i];
                const double t = ReadDouble(document[i]["Time"]);
                afTimes[i] = std::isfinite(t) ? static_cast<float>(t) : 0.0f;
                DebugPrintf("[%s -> %0.03f ms]\n", names[i], static_cast<double>(afTimes[i]));
            }
            DebugPrintf("---    ---\n");
            if (s_TimingSink)
                s_TimingSink(pHandle->GetName(), pHandle->GetElapsed(), apNames, afTimes, nCount);
        }
    }
    CheckMaintenance(pHandle);
}
} // namespace HTTPHelper
