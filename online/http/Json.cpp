/*
 * Turns the text of an answer into a rapidjson document and compares it with a schema table.
 * ParseAndValidateJson runs both stages in order, so ValidateJson sees a document that parsed
 * without error. ValidateJson walks the schema recursively, stops at the first mismatch and hands
 * back the entry that failed. The name and text functions put the result codes into words for the
 * debug log.
 */
#include "online/http/Json.h"

#include "engine/foundation/debug/Log.h"

#include <rapidjson/error/en.h>

namespace
{
// The parser's error codes in the parser's own order.
const char* const kParseErrorNames[] = {
    "kParseErrorNone",
    "kParseErrorDocumentEmpty",
    "kParseErrorDocumentRootNotSingular",
    "kParseErrorValueInvalid",
    "kParseErrorObjectMissName",
    "kParseErrorObjectMissColon",
    "kParseErrorObjectMissCommaOrCurlyBracket",
    "kParseErrorArrayMissCommaOrSquareBracket",
    "kParseErrorStringUnicodeEscapeInvalidHex",
    "kParseErrorStringUnicodeSurrogateInvalid",
    "kParseErrorStringEscapeInvalid",
    "kParseErrorStringMissQuotationMark",
    "kParseErrorStringInvalidEncoding",
    "kParseErrorNumberTooBig",
    "kParseErrorNumberMissFraction",
    "kParseErrorNumberMissExponent",
    "kParseErrorTermination",
    "kParseErrorUnspecificSyntaxError",
};

// Both boolean schema types accept true as well as false, so e_JsonFalse does not demand the value
// false. rapidjson has separate types for true and false, so booleans are settled before the
// switch.
bool TypeMatches(const rapidjson::Value& value, int32_t nType)
{
    if (value.IsBool())
        return nType == e_JsonFalse || nType == e_JsonBoolean;
    switch (value.GetType())
    {
    case rapidjson::kNullType: return nType == e_JsonNull;
    case rapidjson::kObjectType: return nType == e_JsonObject;
    case rapidjson::kArrayType: return nType == e_JsonArray;
    case rapidjson::kStringType: return nType == e_JsonString;
    case rapidjson::kNumberType: return nType == e_JsonNumber;
    default: return false;
    }
}
} // namespace

const char* GetJsonParseErrorName(int nCode)
{
    // The count comes from the 18-name table, so code 18 or -1 reads as unknown instead of
    // indexing outside it.
    constexpr int kCount = static_cast<int>(sizeof(kParseErrorNames) / sizeof(kParseErrorNames[0]));
    return nCode >= 0 && nCode < kCount ? kParseErrorNames[nCode] : "kParseErrorUnknown";
}

const char* GetJsonValidationText(int32_t nResult)
{
    switch (nResult)
    {
    case e_JsonValid: return "No error.";
    case e_JsonKeyNotFound: return "Key not found.";
    case e_JsonInvalidType: return "Value of invalid type.";
    default: return "Unknown error.";
    }
}

// Checks the entries in table order. Members that the schema does not name are ignored, and a
// schema without entries accepts the value as it is. The returned pEntry points into the schema
// tables, possibly a nested one, so those must outlive the result.
SJsonValidation ValidateJson(const JsonSchema& schema, const rapidjson::Value& root)
{
    for (uint32_t i = 0; i < schema.nCount; ++i)
    {
        const SJsonSchemaEntry& entry = schema.pEntries[i];
        const rapidjson::Value* pValue = &root;
        if (entry.pName)
        {
            // FindMember needs an object; a named entry checked against a number, for example, is
            // answered as a missing key.
            if (!root.IsObject())
                return {&entry, e_JsonKeyNotFound};
            auto member = root.FindMember(entry.pName);
            if (member == root.MemberEnd())
                return {&entry, e_JsonKeyNotFound};
            pValue = &member->value;
        }
        if (!TypeMatches(*pValue, entry.nType))
            return {&entry, e_JsonInvalidType};
        if (entry.pChild && entry.nType == e_JsonObject)
        {
            SJsonValidation child = ValidateJson(*entry.pChild, *pValue);
            if (child.nResult != e_JsonValid)
                return child;
        }
        // An empty array passes, since there is no element to reject. A child entry without a name
        // checks the element itself, which is how an array of strings is described.
        if (entry.pChild && entry.nType == e_JsonArray)
            for (const rapidjson::Value& element : pValue->GetArray())
            {
                SJsonValidation child = ValidateJson(*entry.pChild, element);
                if (child.nResult != e_JsonValid)
                    return child;
            }
    }
    return {nullptr, e_JsonValid};
}

bool ParseJson(rapidjson::Document& document, const char* pText, size_t nLength)
{
    // Iterative parsing: a deeply nested answer cannot exhaust the stack. Strings must be UTF-8: a name in
    // another encoding would reach the glyph conversion as broken sequences.
    document.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(pText ? pText : "", pText ? nLength : 0);
    // A null text was parsed as zero bytes, which rapidjson reports as an empty document, so it
    // fails here too.
    if (!document.HasParseError())
        return true;
    DebugPrintf("JSON Error[%s(%d)] : %s\n", GetJsonParseErrorName(document.GetParseError()),
                static_cast<int>(document.GetErrorOffset()), rapidjson::GetParseError_En(document.GetParseError()));
    return false;
}

bool ParseAndValidateJson(rapidjson::Document& document, const char* pText, size_t nLength, const JsonSchema& schema)
{
    if (!ParseJson(document, pText, nLength))
        return false;
    const SJsonValidation result = ValidateJson(schema, document);
    if (result.nResult == e_JsonValid)
        return true;
    DebugPrintf("JSON Validation[%s] : %s\n", result.pEntry && result.pEntry->pName ? result.pEntry->pName : "Null",
                GetJsonValidationText(result.nResult));
    return false;
}
