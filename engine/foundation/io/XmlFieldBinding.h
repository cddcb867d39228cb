#pragma once
// Binds fields of a plain record to the attributes of one XML element, so the record loads from and saves
// to a document in one call each. The attribute names and field pointers are kept, not copied: they must
// outlive the binding (string literals and fields of long-lived records).
#include <cstdint>

namespace tinyxml2
{
class XMLDocument;
class XMLElement;
class XMLNode;
} // namespace tinyxml2

class CXMLBinding
{
public:
    static constexpr int kMaxBindings = 200;
    static constexpr int kElementNameCapacity = 16;

    enum EBindingType : int32_t
    {
        e_Binding_Int = 0,    // int32_t, "%d"
        e_Binding_Char = 1,   // a byte used as a small integer, "%d"
        e_Binding_String = 2, // text of a given capacity
        e_Binding_Float = 3,  // float, "%.8g"
        e_Binding_Bool = 4,   // flag in a byte, written 1 or 0; read as an integer or "true"/"false"
    };

    // Names the element (cut to 15 characters) and empties the binding list.
    void SetElementName(const char* pName);
    const char* GetElementName() const { return m_szElementName; }
    int GetBindingCount() const { return m_nBindingCount; }

    // Each appends a binding; false, with a log line, when the 200 places are taken or an argument is null.
    bool AddInt(int32_t* pField, const char* pAttribute);
    bool AddChar(uint8_t* pField, const char* pAttribute);
    bool AddString(char* pField, int32_t nCapacity, const char* pAttribute);
    bool AddFloat(float* pField, const char* pAttribute);
    bool AddBool(uint8_t* pField, const char* pAttribute);

    // The node itself when it is the element, else its first child element of that name; false when there
    // is none. Missing or unreadable attributes leave their fields unchanged (see the types above).
    bool Load(const tinyxml2::XMLNode* pNode) const;
    // A new element with one attribute per binding, appended to the parent (or to the document).
    tinyxml2::XMLElement* Save(tinyxml2::XMLDocument& document, tinyxml2::XMLNode* pParent) const;

private:
    struct SBinding
    {
        int32_t eType;
        void* pField;
        int32_t nCapacity; // characters, for text
        const char* pAttribute;
    };
    bool Add(int32_t eType, void* pField, int32_t nCapacity, const char* pAttribute);

    SBinding m_aBindings[kMaxBindings] = {};
    int16_t m_nBindingCount = 0;
    char m_szElementName[kElementNameCapacity] = {};
};
