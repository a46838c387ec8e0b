#include "core/store/config_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/gbk.h"

namespace korvan {
namespace {

TEST(ConfigDocumentWriter, WritesTheStoredForm) {
    ConfigDocumentWriter doc("root");
    doc.child("a:b", "1 & <2>");
    doc.child("empty", "");
    EXPECT_EQ(doc.finish(),
              "<?xml version=\"1.0\" encoding=\"gb18030\"?>\r\n<root>\r\n"
              "\t<a:b>1 &amp; &lt;2&gt;</a:b>\r\n\t<empty/>\r\n</root>");
}

// Every child of the root as "root/name=text", and whether the text was a
// document.
std::pair<std::vector<std::string>, bool> readWhole(std::string_view text) {
    ConfigDocumentReader reader(text);
    std::vector<std::string> seen;
    XmlNode child;
    while (reader.next(child))
        seen.push_back(std::string(reader.rootName()) + "/" + child.name + "=" + child.text);
    return {seen, reader.complete()};
}

TEST(ConfigDocumentReader, ReadsTrimsAndUnescapes) {
    EXPECT_EQ(readWhole("<?xml version=\"1.0\"?>\n<!-- c --><r a=\"x>\">"
                        "<n> \t 1 &amp; 2 &foo; &lt;\r\n</n><e/><n>second</n></r>\n"),
              (std::pair<std::vector<std::string>, bool>{
                  {"r/n=1 & 2 &foo; <", "r/e=", "r/n=second"}, true}));
}

TEST(ConfigDocumentReader, ReadsWhatTheWriterWrites) {
    const std::string root = gbk("主机参数");
    ConfigDocumentWriter doc(root);
    doc.child(gbk("分辨率:宽"), "1024");
    doc.child("note", gbk("服务器 <1>"));
    // A lead byte at the end takes a blank as its second byte, which the
    // reader drops again.
    doc.child("cut", "x\x81");
    EXPECT_EQ(readWhole(doc.finish()),
              (std::pair<std::vector<std::string>, bool>{
                  {root + "/" + gbk("分辨率:宽") + "=1024", root + "/note=" + gbk("服务器 <1>"),
                   root + "/cut=x\x81"},
                  true}));
}

TEST(ConfigDocumentReader, HandsOutEachChildOfTheRootInOrder) {
    auto read = [](std::string_view text, bool complete) {
        ConfigDocumentReader reader(text);
        std::vector<std::string> seen;
        XmlNode child;
        while (reader.next(child))
            seen.push_back(std::string(reader.rootName()) + "/" + child.name + "=" + child.text +
                           "/" + std::to_string(child.children.size()));
        EXPECT_EQ(reader.complete(), complete) << text;
        EXPECT_FALSE(reader.next(child)) << text;
        return seen;
    };
    EXPECT_EQ(read("<?xml?>\r\n<r x='1'> t <a> 1 </a><!-- c --><b><c>x</c></b><![CDATA[<z/>]]><e/>"
                   "</r >\r\n<!-- after -->",
                   true),
              (std::vector<std::string>{"r/a=1/0", "r/b=/1", "r/e=/0"}));
    EXPECT_EQ(read("<r/>", true), std::vector<std::string>{});
    // A fault after some children: those before it have been handed out.
    EXPECT_EQ(read("<r><a>1</a><b>", false), std::vector<std::string>{"r/a=1/0"});
    for (const char* bad : {"", "garbage", "<r>", "<r></s>", "<r/><s/>", "<r></r>x", "<r/>x"})
        EXPECT_EQ(read(bad, false), std::vector<std::string>{});
}

// Every child with the root's name, and whether the text was a document.
std::pair<std::vector<std::string>, bool> childrenOf(ConfigDocumentReader& reader,
                                                     std::vector<std::string>& seen) {
    XmlNode child;
    while (reader.next(child))
        seen.push_back(std::string(reader.rootName()) + "/" + child.name + "=" + child.text + "/" +
                       std::to_string(child.children.size()));
    return {seen, reader.complete()};
}

TEST(ConfigDocumentReader, InPiecesReadsWhatItReadsWhole) {
    // Cut anywhere, even inside a tag, a double-byte character, a comment
    // or the root's name, the pieces read as the whole text does.
    const std::string texts[] = {
        gbk("<?xml version=\"1.0\" encoding=\"gb18030\"?>\r\n<主机参数>\r\n\t<Count>2</Count>"
            "\r\n\t<IP1>a &amp; b</IP1>\r\n\t<note>主机 &lt;1&gt;</note>\r\n\t<e/>"
            "<!-- x --><![CDATA[c]]><b><c>d</c></b>\r\n</主机参数>  <!-- end -->"),
        "<r/>",
        "<r><a>1</a><b>",        // never closed
        "<r><a>1</a></r><r/>",   // a second root
        "<r><a>1</a></s>",       // closed by another name
        "<r><a>1</a><!-- open",  // a comment that never ends
        "",
    };
    for (const auto& text : texts) {
        std::vector<std::string> whole;
        ConfigDocumentReader wholeReader(text);
        const auto expected = childrenOf(wholeReader, whole);
        for (size_t size = 1; size <= text.size() + 1; ++size) {
            ConfigDocumentReader reader;
            std::vector<std::string> seen;
            for (size_t at = 0; at < text.size(); at += size) {
                reader.feed(std::string_view(text).substr(at, size));
                childrenOf(reader, seen);
            }
            reader.end();
            EXPECT_EQ(childrenOf(reader, seen), expected) << text << " in pieces of " << size;
        }
    }
}

TEST(ConfigDocumentReader, InPiecesReadsPastTheTextItHasDropped) {
    // What has been read is dropped as a long text goes through; the root's
    // name, long gone from the text, still has to close the document.
    const std::string root = gbk("主机参数");
    ConfigDocumentReader reader;
    reader.feed("<" + root + ">");
    XmlNode child;
    int read = 0;
    bool inOrder = true;
    auto take = [&] {
        while (reader.next(child)) {
            inOrder = inOrder && child.name == "IP" + std::to_string(read + 1) &&
                      child.text == std::to_string(read);
            ++read;
        }
    };
    for (int i = 0; i < 20000; ++i) {
        const std::string n = std::to_string(i + 1);
        reader.feed("<IP" + n + ">" + std::to_string(i) + "</IP" + n + ">");
        take();
    }
    reader.feed("\r\n</" + root + ">");
    reader.end();
    take();
    EXPECT_EQ(read, 20000);
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(reader.complete());
    EXPECT_EQ(reader.rootName(), root);
}

TEST(ConfigDocumentReader, RefusesBrokenDocuments) {
    for (const char* bad : {"", "garbage", "<a>", "<a></b>", "<a><b></a>", "<a/><b/>", "<a>x</a>y"})
        EXPECT_FALSE(readWhole(bad).second) << bad;
    std::string deep;
    for (int i = 0; i < 10000; ++i) deep += "<a>";
    EXPECT_FALSE(readWhole(deep).second);  // no stack exhaustion
}

}  // namespace
}  // namespace korvan
