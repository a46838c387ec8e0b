#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

struct XmlNode {
    std::string name;
    std::string text;
    std::vector<XmlNode> children;
};

// Reads the small XML document Remote.db holds, one root whose children
// carry plain text, and hands out the children of the root one at a time
// instead of keeping a tree: a large list is read without holding it twice.
// Names and texts are GBK bytes; a text comes out with the blanks at its
// ends (space, TAB, CR, LF) removed and the five entities decoded. Names may
// contain ":". Declarations, processing instructions, comments, DOCTYPE and
// attributes are skipped, CDATA is taken as text, and a GBK double-byte
// character is stepped over whole, as ConfigDocumentWriter copies it.
//
//     ConfigDocumentReader reader(text);
//     XmlNode child;
//     while (reader.next(child)) { ... }
//     if (!reader.complete()) { ... not a document ... }
//
// Made without a text, it reads one that comes in pieces: feed() each
// piece, take the children next() can read so far, and end() once the
// last piece is in; the same children come out as from the whole text.
// Only the part not read yet is kept.
class ConfigDocumentReader {
public:
    explicit ConfigDocumentReader(std::string_view text);
    ConfigDocumentReader();
    ~ConfigDocumentReader();
    ConfigDocumentReader(const ConfigDocumentReader&) = delete;
    ConfigDocumentReader& operator=(const ConfigDocumentReader&) = delete;

    void feed(std::string_view piece);
    void end();

    // Reads the next child of the root into `child` (its own children
    // included); false at the end of the root, at a fault, or (in pieces,
    // before end()) when the text so far holds no further whole child.
    bool next(XmlNode& child);
    // Once next() has given false after the whole text: whether it is a
    // document (one root, closed, with nothing but what is skipped after
    // it, and no element nested deeper than 64).
    bool complete() const;
    // The root's name; empty until the root has been read.
    std::string_view rootName() const;

private:
    class State;
    std::unique_ptr<State> state;
};

// Writes the stored form of a document: the declaration, CR LF, the root,
// each child on its own line after one TAB (an empty one as "<name/>"), no
// final line end. Names and texts are escaped with xmlEscapeGbk() (core/base/ascii.h).
class ConfigDocumentWriter {
public:
    // Starts with the declaration and the root's opening tag. `expectedSize`
    // is a hint for the room to reserve.
    ConfigDocumentWriter(std::string_view rootName, size_t expectedSize = 0);
    void child(std::string_view name, std::string_view text);
    // Writes the root's closing tag; nothing may follow.
    void end();
    // The finished text (end() included); the writer is spent.
    std::string finish();

    // For writing in pieces: what has been written since the last
    // dropWritten(), and dropping it (the room is kept).
    std::string_view written() const { return out; }
    void dropWritten() { out.clear(); }
    // The root's name as the tags have it.
    std::string_view rootTagName() const { return root; }

private:
    std::string out;
    std::string root;
    std::string escapedName;
};

}  // namespace korvan
