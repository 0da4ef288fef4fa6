#pragma once
// A parsed XML file (libxml2) with the few queries the side-file readers need.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <libxml/tree.h>

namespace elutra::corvane {

class XmlDocument {
public:
    // ParseError with the parser's message when the file is not well-formed.
    static XmlDocument parse_file(const std::filesystem::path& path);

    [[nodiscard]] xmlNode* root() const;
    // Element nodes matched by an XPath expression, in document order.
    [[nodiscard]] std::vector<xmlNode*> xpath(const char* expression) const;

private:
    explicit XmlDocument(xmlDoc* document) : _document(document, xmlFreeDoc) {}
    std::shared_ptr<xmlDoc> _document;
};

// The concatenated text of a node and its descendants.
[[nodiscard]] std::string node_text(const xmlNode* node);
// Direct child elements with this local name; with a namespace given, only those in it.
[[nodiscard]] std::vector<xmlNode*> child_elements(const xmlNode* node, std::string_view name,
                                                   const xmlNs* ns = nullptr, bool any_namespace = true);
[[nodiscard]] std::optional<std::string> attribute(const xmlNode* node, const char* name);

}  // namespace elutra::corvane
