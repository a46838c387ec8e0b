#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvan {

struct XmlNode {
    std::string name;
    std::string text;
    std::vector<XmlNode> children;
};

// The small XML document Remote.db holds: one root whose children carry
// plain text. Names and texts are GBK bytes. A path is names joined by "/":
// the first must be the root's name, each further one selects the first
// child of that name ("主机参数/Count"). Names may contain ":".
class ConfigDocument {
public:
    // Starts a new document with an empty root of that name.
    void reset(std::string rootName);
    // Appends a child under the element at `parentPath`; false when there is
    // no such element.
    bool appendChild(std::string_view parentPath, std::string name, std::string text);
    // The document text, byte for byte the stored form: declaration, CR LF,
    // root, each child on its own line after one TAB, no final line end.
    std::string toText() const;
    // Replaces the document by the one in `text`; false (and an empty
    // document) when it cannot be read.
    bool parse(std::string_view text);
    // Reads the same texts as parse(), a child of the root at a time.
    class ChildReader;

    // Text of the element at `path` (leading and trailing blanks removed and
    // the five entities decoded), or nullopt when there is none.
    std::optional<std::string> textAt(std::string_view path) const;

    bool empty() const { return !hasRoot; }
    const XmlNode& root() const { return top; }

private:
    const XmlNode* find(std::string_view path) const;
    XmlNode* find(std::string_view path);

    XmlNode top;
    bool hasRoot = false;
};

// Reads a text as ConfigDocument::parse() does, but hands out the children
// of the root one at a time instead of keeping a tree: a large list is read
// without holding it twice.
//
//     ConfigDocument::ChildReader reader(text);
//     XmlNode child;
//     while (reader.next(child)) { ... }
//     if (!reader.complete()) { ... not a document ... }
//
// Made without a text, it reads one that comes in pieces: feed() each
// piece, take the children next() can read so far, and end() once the
// last piece is in; the same children come out as from the whole text.
// Only the part not read yet is kept.
class ConfigDocument::ChildReader {
public:
    explicit ChildReader(std::string_view text);
    ChildReader();
    ~ChildReader();
    ChildReader(const ChildReader&) = delete;
    ChildReader& operator=(const ChildReader&) = delete;

    void feed(std::string_view piece);
    void end();

    // Reads the next child of the root into `child` (its own children
    // included); false at the end of the root, at a fault, or (in pieces,
    // before end()) when the text so far holds no further whole child.
    bool next(XmlNode& child);
    // Once next() has given false after the whole text: whether it is a
    // document.
    bool complete() const;
    // The root's name; empty until the root has been read.
    std::string_view rootName() const;

private:
    class State;
    std::unique_ptr<State> state;
};

// Writes the stored form of a document straight into one text, without
// building the tree first: what ConfigDocument::toText gives for the same
// root and children. For large lists, whose tree would cost as much again.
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
