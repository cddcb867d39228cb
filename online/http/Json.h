#pragma once
// JSON answers of the web services: parsing a received body (by its length, no terminator needed) and
// checking it against a fixed schema. Failures are written to the debugger output and answered false.
#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>

// Expected value types of a schema entry.
enum EJsonType : int32_t
{
    e_JsonNull = 0,
    e_JsonFalse = 1,
    e_JsonBoolean = 2, // true or false
    e_JsonObject = 3,
    e_JsonArray = 4,
    e_JsonString = 5,
    e_JsonNumber = 6,
};

struct JsonSchema;

struct SJsonSchemaEntry
{
    const char* pName;          // null: the entry checks the value itself
    int32_t nType;              // EJsonType
    const JsonSchema* pChild;   // checks the member (object) or every element (array); null: none
};

struct JsonSchema
{
    const SJsonSchemaEntry* pEntries;
    uint32_t nCount;
};

enum EJsonValidation : int32_t
{
    e_JsonValid = 0,
    e_JsonKeyNotFound = 1,
    e_JsonInvalidType = 2,
};

struct SJsonValidation
{
    const SJsonSchemaEntry* pEntry; // the failing entry, null when valid
    int32_t nResult;                // EJsonValidation
};

SJsonValidation ValidateJson(const JsonSchema& schema, const rapidjson::Value& value);
const char* GetJsonValidationText(int32_t nResult);

// Parses nLength bytes; logs "JSON Error[...]" and answers false on a parse error.
bool ParseJson(rapidjson::Document& document, const char* pText, size_t nLength);
// ParseJson, then ValidateJson; logs "JSON Validation[...]" on a schema failure.
bool ParseAndValidateJson(rapidjson::Document& document, const char* pText, size_t nLength, const JsonSchema& schema);
// The parser's error code by its enumerator name ("kParseErrorValueInvalid"), and its English message.
const char* GetJsonParseErrorName(int nCode);
