/*
 * Tests a table that ties record fields to XML attribute names, so one set of bindings serves both
 * loading and saving. The fixture binds five fields of different types once; Load then writes
 * through the stored addresses and Save reads from them. Attributes that are missing, and some
 * that cannot be converted, leave the field as it was, so the tests start from known defaults.
 */
#include "engine/foundation/io/XmlFieldBinding.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

namespace
{
// The defaults are distinct, recognisable values: finding one after a load means that the field
// was not touched.
struct SRecord
{
    int32_t nCount = 5;
    uint8_t nSmall = 9;
    char szName[16] = "start";
    float fScale = 2.5f;
    uint8_t bFlag = 0;
};

class XmlFieldBindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the Add calls, because setting the element name removes the bindings
        // made so far.
        m_binding.SetElementName("options");
        m_binding.AddInt(&m_record.nCount, "count");
        m_binding.AddChar(&m_record.nSmall, "small");
        m_binding.AddString(m_record.szName, sizeof(m_record.szName), "name");
        m_binding.AddFloat(&m_record.fScale, "scale");
        m_binding.AddBool(&m_record.bFlag, "flag");
    }
    // Loads the record from a document; the element is the root's child.
    bool LoadFrom(const std::string& text)
    {
        tinyxml2::XMLDocument doc;
        if (doc.Parse(text.c_str()) != tinyxml2::XML_SUCCESS)
            return false;
        // The document dies on return, which is fine because the loaded values, the name included,
        // are stored in the record itself.
        return m_binding.Load(doc.RootElement());
    }

    // The binding holds addresses inside this object. Tests may assign a new value to it, but it
    // must not move.
    SRecord m_record;
    CXMLBinding m_binding;
};
} // namespace

TEST_F(XmlFieldBindingTest, AttributesLoadByTypeAndMissingOnesKeepTheirValues)
{
    struct SCase
    {
        const char* pAttributes;
        int32_t nCount;
        uint8_t nSmall;
        const char* pName;
        float fScale;
        uint8_t bFlag;
        // Set to 1 for the 'false' row, so that a resulting 0 proves the value was stored and not
        // just kept.
        uint8_t bFlagBefore = 0;
    };
    // A byte field keeps the low 8 bits: 300 - 256 = 44. An integer too large for 32 bits stops at
    // INT32_MAX. A string that does not fit with its terminator is refused whole, not cut, so 16
    // characters leave "start" in place.
    const SCase cases[] = {
        {"", 5, 9, "start", 2.5f, 0},
        {"count='-12' small='300' name='abc' scale='0.25' flag='1'", -12, 44, "abc", 0.25f, 1},
        {"count='x1' small='x' flag='maybe'", 0, 9, "start", 2.5f, 0},  // C conversion gives 0; others kept
        {"flag='true'", 5, 9, "start", 2.5f, 1},
        {"count='99999999999'", INT32_MAX, 9, "start", 2.5f, 0},
        {"flag='7'", 5, 9, "start", 2.5f, 1},
        {"flag='false'", 5, 9, "start", 2.5f, 0, 1},
        {"name='123456789012345'", 5, 9, "123456789012345", 2.5f, 0}, // 15 characters fit
        {"name='1234567890123456'", 5, 9, "start", 2.5f, 0},          // 16 do not
    };
    for (const SCase& c : cases)
    {
        m_record = SRecord{};
        m_record.bFlag = c.bFlagBefore;
        ASSERT_TRUE(LoadFrom(std::string("<root><options ") + c.pAttributes + "/></root>")) << c.pAttributes;
        EXPECT_EQ(m_record.nCount, c.nCount) << c.pAttributes;
        EXPECT_EQ(m_record.nSmall, c.nSmall) << c.pAttributes;
        EXPECT_STREQ(m_record.szName, c.pName) << c.pAttributes;
        EXPECT_FLOAT_EQ(m_record.fScale, c.fScale) << c.pAttributes;
        EXPECT_EQ(m_record.bFlag, c.bFlag) << c.pAttributes;
    }
}

TEST_F(XmlFieldBindingTest, LoadUsesTheElementItselfOrItsFirstChildOfThatName)
{
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse("<root><other count='1'/><options count='2'/><options count='3'/></root>"),
              tinyxml2::XML_SUCCESS);
    // The root is not called "options", so its first child of that name is used, giving 2. The
    // next call passes such an element directly, and its own attributes are read.
    ASSERT_TRUE(m_binding.Load(doc.RootElement()));
    EXPECT_EQ(m_record.nCount, 2);
    const tinyxml2::XMLElement* pThird = doc.RootElement()->LastChildElement("options");
    ASSERT_TRUE(m_binding.Load(pThird));
    EXPECT_EQ(m_record.nCount, 3);
    EXPECT_FALSE(m_binding.Load(doc.RootElement()->FirstChildElement("other")));
    EXPECT_FALSE(m_binding.Load(nullptr));
    // Neither failed load changed the record.
    EXPECT_EQ(m_record.nCount, 3);
}

TEST_F(XmlFieldBindingTest, SaveWritesEveryBindingInOrderAndLoadsBack)
{
    m_record.fScale = 0.1f;
    m_record.bFlag = 1;
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* pRoot = doc.NewElement("root");
    doc.InsertEndChild(pRoot);
    // The new element is appended to the given parent. Its attributes follow the order of the Add
    // calls, which the exact text below depends on.
    tinyxml2::XMLElement* pSaved = m_binding.Save(doc, pRoot);
    ASSERT_EQ(pSaved, pRoot->LastChildElement());
    tinyxml2::XMLPrinter printer(nullptr, true);
    pSaved->Accept(&printer);
    EXPECT_STREQ(printer.CStr(), "<options count=\"5\" small=\"9\" name=\"start\" scale=\"0.1\" flag=\"1\"/>");

    m_record.fScale = 1.0f / 3.0f;
    // Without a parent the element goes directly under the document.
    tinyxml2::XMLElement* pTop = m_binding.Save(doc, nullptr);
    EXPECT_EQ(pTop, doc.LastChildElement());
    // Eight digits are written; six would give 0.333333 and lose part of the value on the way
    // back.
    EXPECT_STREQ(pTop->Attribute("scale"), "0.33333334");

    SRecord saved = m_record;
    // Cleared first, so that the values checked below can only come from the saved element.
    m_record = SRecord{};
    ASSERT_TRUE(m_binding.Load(pTop));
    EXPECT_EQ(m_record.bFlag, 1);
    EXPECT_FLOAT_EQ(m_record.fScale, saved.fScale);
}

TEST(XmlFieldBinding, TwoHundredAndFirstBindingIsRefused)
{
    static int32_t values[CXMLBinding::kMaxBindings + 1];
    CXMLBinding binding;
    binding.SetElementName("a-very-long-element-name");
    // The element name is cut to 15 characters, whereas a bound string that is too long is
    // rejected.
    EXPECT_STREQ(binding.GetElementName(), "a-very-long-ele");
    // Repeated attribute names are accepted and each takes its own slot, so "v" alone can fill the
    // table.
    for (int i = 0; i < CXMLBinding::kMaxBindings; ++i)
        ASSERT_TRUE(binding.AddInt(&values[i], "v"));
    EXPECT_FALSE(binding.AddInt(&values[CXMLBinding::kMaxBindings], "v"));
    EXPECT_EQ(binding.GetBindingCount(), CXMLBinding::kMaxBindings);
    EXPECT_FALSE(binding.AddFloat(nullptr, "f"));
    // A new element name starts an empty table, which makes a full binding usable again.
    binding.SetElementName("x");
    EXPECT_EQ(binding.GetBindingCount(), 0);
}
