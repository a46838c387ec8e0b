#include "core/transfer/xml_reader.h"

#include <gtest/gtest.h>

namespace korvan {
namespace {

TEST(ReadXml, ReadsAttributesTextAndEntities) {
    auto doc = readXml(
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- c -->\n<p:Root a=\"x &amp; &#x4E3B;\" "
        "b='&quot;'>"
        "t1<child n=\"1\"/><!-- skip --><![CDATA[<raw&>]]>&lt;t2<child n=\"2\">in</child>"
        "</p:Root>\n");
    ASSERT_TRUE(doc) << doc.error().detail;
    const XmlElement& root = doc.value();
    EXPECT_EQ(root.localName(), "Root");
    EXPECT_EQ(*root.attribute("a"), "x & 主");
    EXPECT_EQ(*root.attribute("b"), "\"");
    EXPECT_EQ(root.text, "t1<raw&><t2");
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(*root.child("child")->attribute("n"), "1");
    EXPECT_EQ(root.children[1].text, "in");
    EXPECT_EQ(root.attribute("missing"), nullptr);
}

TEST(ReadXml, RefusesWhatIsNotAPlainDocument) {
    std::string nested;
    for (int i = 0; i < 300; ++i) nested += "<a>";
    for (int i = 0; i < 300; ++i) nested += "</a>";
    struct Case {
        const char* what;
        std::string text;
        const char* reason;  // part of the error's text
    } cases[] = {
        {"external entity", "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>",
         "document type"},
        {"DTD inside", "<r><!DOCTYPE r></r>", "document type"},
        {"unknown entity", "<r>&x;</r>", "&x;"},
        {"entity in an attribute", "<r a=\"&ext;\"/>", "&ext;"},
        {"character reference to zero", "<r>&#0;</r>", "out of range"},
        {"surrogate reference", "<r>&#xD800;</r>", "out of range"},
        {"mismatched close", "<r><a></b></r>", "closes"},
        {"not closed", "<r><a>", "not closed"},
        {"two roots", "<r/><r/>", "after the root"},
        {"unquoted attribute", "<r a=1/>", "not quoted"},
        {"nesting too deep", nested, "too deeply"},
        {"empty", "", "no root"},
    };
    for (const auto& c : cases) {
        auto doc = readXml(c.text);
        ASSERT_FALSE(doc) << c.what;
        EXPECT_EQ(doc.error().code, ErrorCode::Format) << c.what;
        EXPECT_NE(doc.error().detail.find(c.reason), std::string::npos)
            << c.what << ": " << doc.error().detail;
    }
}

}  // namespace
}  // namespace korvan
