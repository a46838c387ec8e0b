#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/result.h"

namespace korvan {

// An element of another tool's XML file: names, attribute values and text
// in UTF-8, entities decoded.
struct XmlElement {
    std::string name;  // as written, prefix included ("mrng:Connections")
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;  // the element's own character data, concatenated
    std::vector<XmlElement> children;

    // The name without its namespace prefix.
    std::string_view localName() const;
    // The value of the attribute of that name (exact, case-sensitive).
    const std::string* attribute(std::string_view attributeName) const;
    // The first child whose local name is `childName`, or null.
    const XmlElement* child(std::string_view childName) const;
};

// Reads an XML document whole. Files from elsewhere may be hostile, so a
// document type declaration is refused outright rather than read: no DTD,
// no entity beyond the five predefined ones and character references, and
// so nothing outside the text is ever opened. Nesting deeper than 200
// elements is refused too, so that a crafted file cannot exhaust the
// stack. Format error with a one-line reason when the text is not a
// well-formed document in these terms. The text is UTF-8. Pure.
Result<XmlElement> readXml(std::string_view text);

}  // namespace korvan
