/*
 * Moves values between raw record memory and the text attributes of one XML element, driven by a
 * table of type tag, field pointer, capacity and attribute name. SetElementName has to come first
 * because it empties that table; the typed adders then fill it through Add. Load and Save walk the
 * table in the order of adding and cast each pointer by its tag. Load's result tells only whether
 * the element was found, not whether its attributes could be read.
 */
#include "engine/foundation/io/XmlFieldBinding.h"

#include "engine/foundation/text/BoundedString.h"
#include "engine/foundation/debug/Log.h"

#include <tinyxml2.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

void CXMLBinding::SetElementName(const char* pName)
{
    StringCopyBounded(m_szElementName, sizeof(m_szElementName), pName ? pName : "");
    m_nBindingCount = 0;
}

bool CXMLBinding::Add(int32_t eType, void* pField, int32_t nCapacity, const char* pAttribute)
{
    if (!pField || !pAttribute)
    {
        LogPrintf("CXMLBinding \"%s\": a binding without field or attribute was refused\n", m_szElementName);
        return false;
    }
    if (m_nBindingCount >= kMaxBindings)
    {
        LogPrintf("CXMLBinding \"%s\": the %d bindings are taken, \"%s\" was refused\n", m_szElementName,
                  kMaxBindings, pAttribute);
        return false;
    }
    m_aBindings[m_nBindingCount++] = SBinding{eType, pField, nCapacity, pAttribute};
    return true;
}

bool CXMLBinding::AddInt(int32_t* pField, const char* pAttribute)
{
    return Add(e_Binding_Int, pField, 0, pAttribute);
}

bool CXMLBinding::AddChar(uint8_t* pField, const char* pAttribute)
{
    return Add(e_Binding_Char, pField, 0, pAttribute);
}

bool CXMLBinding::AddString(char* pField, int32_t nCapacity, const char* pAttribute)
{
    // At least one character is needed for the terminator. Save also relies on this: it takes one
    // off the length of an unterminated field, which must not go below zero.
    if (nCapacity < 1)
    {
        LogPrintf("CXMLBinding \"%s\": text \"%s\" without room was refused\n", m_szElementName,
                  pAttribute ? pAttribute : "");
        return false;
    }
    return Add(e_Binding_String, pField, nCapacity, pAttribute);
}

bool CXMLBinding::AddFloat(float* pField, const char* pAttribute)
{
    return Add(e_Binding_Float, pField, 0, pAttribute);
}

bool CXMLBinding::AddBool(uint8_t* pField, const char* pAttribute)
{
    return Add(e_Binding_Bool, pField, 0, pAttribute);
}

namespace
{
// A whole decimal integer (surrounding blanks allowed); false for anything else.
bool ParseDecimal(const char* pText, long& out)
{
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    char* pEnd = nullptr;
    long v = std::strtol(pText, &pEnd, 10);
    if (pEnd == pText || errno == ERANGE)
        return false;
    // strtol skips leading blanks itself; trailing ones are skipped here, so " 7 " passes while
    // "7x" fails and leaves out untouched.
    while (*pEnd == ' ' || *pEnd == '\t')
        ++pEnd;
    if (*pEnd != '\0')
        return false;
    out = v;
    return true;
}
} // namespace

bool CXMLBinding::Load(const tinyxml2::XMLNode* pNode) const
{
    if (!pNode)
        return false;
    const tinyxml2::XMLElement* pElement = pNode->ToElement();
    // A document node is no element, so ToElement gives null and the search moves to its direct
    // children; deeper descendants are not searched. The null test must stay ahead of strcmp.
    if (!pElement || std::strcmp(pElement->Name(), m_szElementName) != 0)
        pElement = pNode->FirstChildElement(m_szElementName);
    if (!pElement)
        return false;

    for (int i = 0; i < m_nBindingCount; ++i)
    {
        const SBinding& b = m_aBindings[i];
        const char* pText = pElement->Attribute(b.pAttribute);
        if (!pText)
            continue;
        switch (b.eType)
        {
        // Only the leading number counts, so "12abc" gives 12, and "3000000000" is clamped to
        // 2147483647.
        case e_Binding_Int:
        {
            // The C library's conversion: a non-numeric text gives 0; out-of-range values saturate.
            const long long v = std::strtoll(pText, nullptr, 10);
            *static_cast<int32_t*>(b.pField) =
                static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
            break;
        }
        case e_Binding_Char:
        {
            long v = 0;
            // Text without a leading number keeps the old field value, unlike the integer case.
            // Larger numbers keep their low byte: "300" gives 44 and "-1" gives 255.
            if (std::sscanf(pText, "%ld", &v) == 1)
                *static_cast<uint8_t*>(b.pField) = static_cast<uint8_t>(v & 0xFF);
            break;
        }
        case e_Binding_String:
            // Text that does not fit with its terminator is skipped whole, not cut: a capacity of
            // 4 takes "abc" but leaves the field as it was for "abcd".
            if (std::strlen(pText) < static_cast<size_t>(b.nCapacity))
                std::memcpy(b.pField, pText, std::strlen(pText) + 1);
            break;
        case e_Binding_Float:
            *static_cast<float*>(b.pField) = static_cast<float>(std::strtod(pText, nullptr));
            break;
        case e_Binding_Bool:
        {
            long v = 0;
            // The whole text must be a number here, and any nonzero one stores 1. Other words,
            // "True" included, leave the field alone.
            if (ParseDecimal(pText, v))
                *static_cast<uint8_t*>(b.pField) = v != 0 ? 1 : 0;
            else if (std::strcmp(pText, "true") == 0)
                *static_cast<uint8_t*>(b.pField) = 1;
            else if (std::strcmp(pText, "false") == 0)
                *static_cast<uint8_t*>(b.pField) = 0;
            break;
        }
        default: break;
        }
    }
    return true;
}

tinyxml2::XMLElement* CXMLBinding::Save(tinyxml2::XMLDocument& document, tinyxml2::XMLNode* pParent) const
{
    // The document owns the new element, so the caller must not delete the returned pointer;
    // pParent has to belong to the same document.
    tinyxml2::XMLElement* pElement = document.NewElement(m_szElementName);
    char text[64];
    for (int i = 0; i < m_nBindingCount; ++i)
    {
        const SBinding& b = m_aBindings[i];
        switch (b.eType)
        {
        case e_Binding_Int:
            std::snprintf(text, sizeof(text), "%d", *static_cast<const int32_t*>(b.pField));
            pElement->SetAttribute(b.pAttribute, text);
            break;
        case e_Binding_Char:
            std::snprintf(text, sizeof(text), "%d", *static_cast<const uint8_t*>(b.pField));
            pElement->SetAttribute(b.pAttribute, text);
            break;
        case e_Binding_String:
        {
            // The field is written up to its capacity even when it holds no terminator.
            const char* pField = static_cast<const char*>(b.pField);
            const size_t n = strnlen(pField, static_cast<size_t>(b.nCapacity));
            if (n < static_cast<size_t>(b.nCapacity))
            {
                pElement->SetAttribute(b.pAttribute, pField);
            }
            else
            {
                // No terminator was found, so n equals the capacity and the last character is
                // dropped: "ABCD" in 4 bytes is saved as "ABC", which Load can fit back with its
                // terminator.
                std::string copy(pField, n - 1);
                pElement->SetAttribute(b.pAttribute, copy.c_str());
            }
            break;
        }
        case e_Binding_Float:
            std::snprintf(text, sizeof(text), "%.8g", static_cast<double>(*static_cast<const float*>(b.pField)));
            pElement->SetAttribute(b.pAttribute, text);
            break;
        case e_Binding_Bool:
            pElement->SetAttribute(b.pAttribute, *static_cast<const uint8_t*>(b.pField) ? "1" : "0");
            break;
        default: break;
        }
    }
    if (pParent)
        pParent->InsertEndChild(pElement);
    else
        document.InsertEndChild(pElement);
    return pElement;
}
