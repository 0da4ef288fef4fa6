/*
 * Wraps libxml2: parse_file builds an XmlDocument that owns the parsed tree through a shared
 * pointer, so copies share it and the xmlNode pointers from root and xpath stay valid while any
 * copy lives; the free helpers then read text, child elements and attributes from those nodes.
 */
#include "corvane/xml_document.hpp"

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include "io/error.hpp"
#include "corvane/text_util.hpp"
#include "io/text.hpp"

namespace elutra::corvane {

XmlDocument XmlDocument::parse_file(const std::filesystem::path& path) {
    // Clears any earlier error so the message reported below belongs to this parse; NOERROR and
    // NOWARNING keep libxml2 from printing, and NONET blocks network loads.
    xmlResetLastError();
    xmlDoc* document = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (document == nullptr) {
        const xmlError* error = xmlGetLastError();
        const std::string reason = error && error->message ? std::string(io::trim(error->message)) : "unreadable";
        const std::string line = error ? ", line " + std::to_string(error->line) : "";
        throw ParseError(path.string() + ": not a well-formed XML file (" + reason + line + ").");
    }
    return XmlDocument(document);
}

xmlNode* XmlDocument::root() const { return xmlDocGetRootElement(_document.get()); }

std::vector<xmlNode*> XmlDocument::xpath(const char* expression) const {
    // Context and result are freed on every return path; a failing expression gives a null result
    // and thus an empty list.
    std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(xmlXPathNewContext(_document.get()),
                                                                             xmlXPathFreeContext);
    std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression), context.get()), xmlXPathFreeObject);
    std::vector<xmlNode*> nodes;
    if (result && result->nodesetval) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            xmlNode* node = result->nodesetval->nodeTab[i];
            // Attribute, text and other non-element nodes in the set are skipped.
            if (node->type == XML_ELEMENT_NODE) {
                nodes.push_back(node);
            }
        }
    }
    return nodes;
}

std::string node_text(const xmlNode* node) {
    // libxml2 allocates the content and xmlFree releases it; a null result gives an empty string.
    std::unique_ptr<xmlChar, decltype(xmlFree)> content(xmlNodeGetContent(node), xmlFree);
    return content ? std::string(reinterpret_cast<const char*>(content.get())) : std::string();
}

std::vector<xmlNode*> child_elements(const xmlNode* node, std::string_view name, const xmlNs* ns, bool any_namespace) {
    std::vector<xmlNode*> children;
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || name != reinterpret_cast<const char*>(child->name)) {
            continue;
        }
        const bool same_namespace =
            any_namespace || (ns == nullptr ? child->ns == nullptr
                                            : child->ns != nullptr && xmlStrEqual(child->ns->href, ns->href));
        if (same_namespace) {
            children.push_back(child);
        }
    }
    return children;
}

std::optional<std::string> attribute(const xmlNode* node, const char* name) {
    std::unique_ptr<xmlChar, decltype(xmlFree)> value(xmlGetProp(node, reinterpret_cast<const xmlChar*>(name)),
                                                      xmlFree);
    if (!value) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(value.get()));
}

}  // namespace elutra::corvane
