#include "core/store/config_document.h"

#include <utility>

#include "core/base/ascii.h"
#include "core/base/gbk.h"

namespace korvan {
namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"gb18030\"?>";
constexpr std::string_view kLineEnd = "\r\n";

bool isBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

std::string unescape(std::string_view s) {
    if (s.find('&') == std::string_view::npos) return std::string(s);
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        // The byte after a lead byte belongs to its character, even an "&":
        // the writer copies such pairs unescaped.
        if (isGbkLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) {
            out += s.substr(i, 2);
            i += 2;
            continue;
        }
        if (s[i] == '&') {
            bool matched = false;
            for (auto [entity, ch] : kEntities) {
                if (s.compare(i, entity.size(), entity) == 0) {
                    out += ch;
                    i += entity.size();
                    matched = true;
                    break;
                }
            }
            if (matched) continue;
        }
        out += s[i++];
    }
    return out;
}

// A reader for the documents the writer makes, and for reasonable XML
// around them: declarations, processing instructions, comments, DOCTYPE and
// attributes are skipped. Text is taken raw and unescaped later, and a GBK
// double-byte character is stepped over whole, as the writer copies it.
class Reader {
public:
    explicit Reader(std::string_view text) : in(text) {}

    // The document, the root's children one at a time: openRoot(),
    // then nextChild() until it gives anything but Child.
    enum class Step { Child, End, Fault };

    // Reads the root's opening tag; Fault when the text does not start
    // with one, End when the root is empty and the text ends after it.
    Step openRoot() {
        if (!skipMisc() || !at("<")) return Step::Fault;
        ++pos;
        if (!name(rootName)) return Step::Fault;
        bool selfClosing = false;
        if (!attributes(selfClosing)) return Step::Fault;
        if (selfClosing) return atEnd() ? Step::End : Step::Fault;
        return Step::Child;
    }

    // The root's text between its children is stepped over, as is
    // everything a child would be in element().
    Step nextChild(XmlNode& child) {
        for (;;) {
            if (pos >= in.size()) return Step::Fault;
            if (in[pos] != '<') {
                pos = textEnd();
                continue;
            }
            if (at("</")) return closeTag(rootName) && atEnd() ? Step::End : Step::Fault;
            if (at("<!--") || at("<?")) {
                if (!skipPast(at("<?") ? "?>" : "-->")) return Step::Fault;
                continue;
            }
            if (at("<![CDATA[")) {
                if (!skipPast("]]>")) return Step::Fault;
                continue;
            }
            child.name.clear();
            child.text.clear();
            child.children.clear();
            return element(child, 1) ? Step::Child : Step::Fault;
        }
    }

    std::string_view root() const { return rootName; }

    // For a text that grows: where the reader is, going back to a place,
    // and the text (longer, or with a part before the place dropped).
    size_t place() const { return pos; }
    void goBack(size_t to) { pos = to; }
    void moveTo(std::string_view text, size_t newPlace) {
        in = text;
        pos = newPlace;
    }
    // The root's name from now on, kept by the caller while the text moves.
    void keepRootName(std::string_view kept) { rootName = kept; }

private:
    static constexpr int kMaxDepth = 64;

    bool at(std::string_view s) const { return in.compare(pos, s.size(), s) == 0; }

    bool skipPast(std::string_view end) {
        size_t found = in.find(end, pos);
        if (found == std::string_view::npos) return false;
        pos = found + end.size();
        return true;
    }

    // Blanks, <?...?>, <!--...-->, <!DOCTYPE ...> between elements.
    bool skipMisc() {
        for (;;) {
            while (pos < in.size() && isBlank(in[pos])) ++pos;
            if (at("<?")) {
                if (!skipPast("?>")) return false;
            } else if (at("<!--")) {
                if (!skipPast("-->")) return false;
            } else if (at("<!")) {
                if (!skipPast(">")) return false;
            } else {
                return true;
            }
        }
    }

    bool name(std::string_view& out) {
        size_t start = pos;
        while (pos < in.size()) {
            unsigned char ch = static_cast<unsigned char>(in[pos]);
            if (isGbkLeadByte(ch)) {
                pos = pos + 2 <= in.size() ? pos + 2 : in.size();
                continue;
            }
            if (isBlank(in[pos]) || ch == '/' || ch == '>' || ch == '<' || ch == '=') break;
            ++pos;
        }
        out = in.substr(start, pos - start);
        return !out.empty();
    }

    // Skips attributes up to ">" or "/>"; quoted values may hold anything.
    bool attributes(bool& selfClosing) {
        while (pos < in.size()) {
            char ch = in[pos];
            if (ch == '>') {
                ++pos;
                selfClosing = false;
                return true;
            }
            if (ch == '/' && pos + 1 < in.size() && in[pos + 1] == '>') {
                pos += 2;
                selfClosing = true;
                return true;
            }
            if (ch == '"' || ch == '\'') {
                size_t end = in.find(ch, pos + 1);
                if (end == std::string_view::npos) return false;
                pos = end + 1;
                continue;
            }
            if (ch == '<') return false;
            ++pos;
        }
        return false;
    }

    // The text of an element as it is read: usually one run of the input,
    // copied only when comments or CDATA split it into pieces.
    class RawText {
    public:
        void append(std::string_view piece) {
            if (piece.empty()) return;
            if (!joined && first.empty()) {
                first = piece;
                return;
            }
            if (!joined) {
                buffer.assign(first);
                joined = true;
            }
            buffer.append(piece);
        }
        std::string_view view() const { return joined ? std::string_view(buffer) : first; }

    private:
        std::string_view first;
        std::string buffer;
        bool joined = false;
    };

    // Up to the next "<" that is not the second byte of a GBK character.
    size_t textEnd() const {
        size_t p = pos;
        const size_t size = in.size();
        while (p < size) {
            unsigned char ch = static_cast<unsigned char>(in[p]);
            if (ch == '<') break;
            p += isGbkLeadByte(ch) ? 2 : 1;
        }
        return p < size ? p : size;
    }

    bool element(XmlNode& node, int depth) {
        if (depth > kMaxDepth || !at("<")) return false;
        ++pos;
        std::string_view elementName;
        if (!name(elementName)) return false;
        node.name.assign(elementName);
        bool selfClosing = false;
        if (!attributes(selfClosing)) return false;
        if (selfClosing) return true;

        RawText raw;
        for (;;) {
            if (pos >= in.size()) return false;
            if (in[pos] != '<') {
                size_t end = textEnd();
                raw.append(in.substr(pos, end - pos));
                pos = end;
                continue;
            }
            if (at("</")) {
                if (!closeTag(elementName)) return false;
                node.text = unescape(trimBlanks(raw.view()));
                return true;
            }
            if (at("<!--")) {
                if (!skipPast("-->")) return false;
                continue;
            }
            if (at("<![CDATA[")) {
                size_t end = in.find("]]>", pos);
                if (end == std::string_view::npos) return false;
                raw.append(in.substr(pos + 9, end - pos - 9));
                pos = end + 3;
                continue;
            }
            if (at("<?")) {
                if (!skipPast("?>")) return false;
                continue;
            }
            node.children.emplace_back();
            if (!element(node.children.back(), depth + 1)) return false;
        }
    }

    // Past the end of the root, only what skipMisc() takes may follow.
    bool atEnd() { return skipMisc() && pos == in.size(); }

    // "</name>" with blanks before the ">", at pos.
    bool closeTag(std::string_view expected) {
        pos += 2;
        std::string_view closing;
        if (!name(closing) || closing != expected) return false;
        while (pos < in.size() && isBlank(in[pos])) ++pos;
        if (pos >= in.size() || in[pos] != '>') return false;
        ++pos;
        return true;
    }

    std::string_view in;
    size_t pos = 0;
    std::string_view rootName;
};

}  // namespace

namespace {

// Most names and texts hold nothing to escape: ASCII without the five
// characters. They are copied as they are; anything else goes through
// xmlEscapeGbk, which also decides what a GBK byte pair becomes.
bool plainText(std::string_view text) {
    for (char c : text) {
        unsigned char ch = static_cast<unsigned char>(c);
        if (isGbkLeadByte(ch) || ch == '&' || ch == '<' || ch == '>' || ch == '"' || ch == '\'')
            return false;
    }
    return true;
}

void appendEscaped(std::string& out, std::string_view text) {
    if (plainText(text)) {
        out.append(text);
    } else {
        out += xmlEscapeGbk(text);
    }
}

}  // namespace

ConfigDocumentWriter::ConfigDocumentWriter(std::string_view rootName, size_t expectedSize) {
    out.reserve(expectedSize);
    out += kDeclaration;
    appendEscaped(root, rootName);
    out += kLineEnd;
    out += '<';
    out += root;
    out += '>';
}

void ConfigDocumentWriter::child(std::string_view name, std::string_view text) {
    escapedName.clear();
    appendEscaped(escapedName, name);
    out += kLineEnd;
    out += '\t';
    out += '<';
    out += escapedName;
    if (text.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    appendEscaped(out, text);
    out += "</";
    out += escapedName;
    out += '>';
}

void ConfigDocumentWriter::end() {
    out += kLineEnd;
    out += "</";
    out += root;
    out += '>';
}

std::string ConfigDocumentWriter::finish() {
    end();
    return std::move(out);
}

class ConfigDocumentReader::State {
public:
    explicit State(std::string_view text) : reader(text), ended(true) {}
    State() : reader(std::string_view()), growing(true) {}

    Reader reader;
    Reader::Step step = Reader::Step::Child;
    bool opened = false;
    bool growing = false;
    bool ended = false;
    // A growing text, less what has been read and dropped.
    std::string buffer;
    std::string root;
    // A child (or the root's tags) that could not be read yet is tried
    // again once the text after its start has doubled, or has ended: a
    // fault that only the end shows costs a few readings, not one for
    // every piece.
    size_t retryAt = 0;

    // What a step that met the end of the text so far means: a fault only
    // when nothing more can come; otherwise the reader goes back and waits.
    bool waitAfter(Reader::Step result, size_t start) {
        if (result == Reader::Step::Child || ended) return false;
        reader.goBack(start);
        retryAt = start + 2 * (buffer.size() - start) + 1;
        return true;
    }
};

ConfigDocumentReader::ConfigDocumentReader(std::string_view text)
    : state(std::make_unique<State>(text)) {}

ConfigDocumentReader::ConfigDocumentReader() : state(std::make_unique<State>()) {}

ConfigDocumentReader::~ConfigDocumentReader() = default;

void ConfigDocumentReader::feed(std::string_view piece) {
    State& s = *state;
    if (!s.growing || s.ended) return;
    // What has been read is dropped now and then, once the root's name is
    // kept apart, so that the text is never held whole.
    size_t place = s.reader.place();
    if (s.opened && place >= 64 * 1024 && place >= s.buffer.size() / 2) {
        s.buffer.erase(0, place);
        s.retryAt = s.retryAt > place ? s.retryAt - place : 0;
        place = 0;
    }
    s.buffer.append(piece);
    s.reader.moveTo(s.buffer, place);
}

void ConfigDocumentReader::end() {
    state->ended = true;
    state->retryAt = 0;
}

bool ConfigDocumentReader::next(XmlNode& child) {
    State& s = *state;
    if (s.growing && !s.ended && s.buffer.size() < s.retryAt) return false;
    if (!s.opened) {
        const size_t start = s.reader.place();
        const Reader::Step opened = s.reader.openRoot();
        if (s.growing && s.waitAfter(opened, start)) return false;
        s.opened = true;
        s.step = opened;
        if (s.growing) {
            s.root.assign(s.reader.root());
            s.reader.keepRootName(s.root);
        }
    }
    if (s.step != Reader::Step::Child) return false;
    const size_t start = s.reader.place();
    const Reader::Step read = s.reader.nextChild(child);
    if (s.growing && s.waitAfter(read, start)) return false;
    s.step = read;
    return s.step == Reader::Step::Child;
}

bool ConfigDocumentReader::complete() const { return state->step == Reader::Step::End; }

std::string_view ConfigDocumentReader::rootName() const { return state->reader.root(); }

}  // namespace korvan
