// XmlNode: the class engine's XML element (a tag, a text value, child elements) and the reader and writer
// of the application's XML files (settings files, presets, the localisation table, the XML blocks of the
// document file).
//
// The dialect is a small subset of XML: elements with a tag and a text value, nested elements, and three
// escapes in values, written without a semicolon: "&lt" for '<', "&gt" for '>' and "&amp" for '&'. Files
// written before '&' was escaped hold a bare '&'; they read the same, except for a value that held the text
// "&amp" itself. No attributes, declarations, comments or entities are read or written.
//
// Written form (Write): one space of indentation per level, no declaration line. A leaf is one line:
//   <Tag>escaped value</Tag>
// An element with children opens on its own line, puts its value (if any) on the next line one space
// deeper, lists its children one space deeper, and closes on its own line at its own indentation:
//   <Options>
//    <Autosave>1</Autosave>
//    <Name>a&ltb</Name>
//    <Path></Path>
//   </Options>
//
// Reading (Parse) is not a general XML parser; it accepts what the writer produces and hand-edited files
// that keep that shape:
//   - text before the first '<' is skipped (a byte-order mark, for example); what follows the root's closing
//     tag is not looked at;
//   - the tag is everything between '<' and the first '>' (so "a/" and "a x=\"1\"" are tags, and such
//     elements then fail for want of a matching closing tag);
//   - the value is the last run of character data that is not all white space, without leading and trailing
//     white space (space, tab, CR, LF);
//   - a closing tag closes the element when it begins with the element's tag ("</ab>" closes "<a>");
//   - elements nest at most kMaxDepth levels deep.
// A failed parse shows one message box captioned "XML parsing error!" holding the first 150 characters of
// the text of the element where the failure was noticed (a mismatched closing tag, or a child that failed
// without a box of its own), and answers -1; a failure before any element was opened shows no box. The node
// keeps whatever was read up to the failure.
//
// Ownership: a node owns its children and attributes. Nodes are allocated from the string pool (operator
// new / delete of XmlNode go there), so building and clearing large trees costs no heap traffic per node;
// AllocXmlNode makes a child, and the children given to AddChild must come from new or AllocXmlNode.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ClassEngine/DString.h"
#include "ClassEngine/DynArray.h"

struct XmlAttribute {
  DString value;
  DString name;
};

class XmlNode final {
 public:
  // Deepest nesting Parse accepts: the root is level 0.
  static constexpr int kMaxDepth = 256;

  DString tag;                             // everything between '<' and the first '>' of the opening tag
  DynArray<XmlNode*, 15> children;         // in document order; owned
  DString value;                           // the element's text, unescaped
  DString text;                            // the file's text after ReadFromFile; scratch during WriteToFile
  DynArray<XmlAttribute*, 15> attributes;  // owned; neither read nor written by the text form

  XmlNode() = default;
  explicit XmlNode(const char* tagText) { SetTag(tagText); }
  ~XmlNode() { Clear(); }
  XmlNode(const XmlNode&) = delete;
  XmlNode& operator=(const XmlNode&) = delete;

  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size);

  // Reads one element from the text into this node (which should be empty: children are appended, and the
  // value is replaced only when the text holds one). Answers the number of characters consumed up to and
  // including the element's closing '>', 0 for a null or empty text, -1 on failure.
  int Parse(const char* source);
  // Appends the element's text, indented by `depth` spaces, to `out`. Answers 0.
  int Write(DString& out, int depth) const;

  // Reads and parses the whole file; the file's text stays in `text` until the node is cleared. False for a
  // missing or empty file (nothing is reported) and for a text that does not parse (logged once as
  // "XML Load Error! XML: <path>").
  bool ReadFromFile(const char* path);
  // Writes the tree as a file. The file is replaced only by a complete new one; false when that failed (the
  // old file is then unchanged).
  bool WriteToFile(const char* path);

  // The tag and the value; the empty text when there is none.
  const char* GetTag() const { return tag.buf ? tag.buf : ""; }
  const char* GetValue() const { return value.buf ? value.buf : ""; }
  void SetTag(const char* tagText);
  // The value is cleared, then the text (or the number written with "%d") appended.
  void SetValue(const char* valueText);
  void SetValue(int32_t number);
  void SetValue(const DString& valueText);
  // The value read as a decimal integer (leading white space, an optional sign, digits up to the first other
  // character; beyond the 32-bit range the nearest end of it); 0 for an empty value.
  int32_t GetValueInt() const;

  // Takes the node over (it must come from new or AllocXmlNode); answers the new number of children.
  int32_t AddChild(XmlNode* node);
  // A new child with that tag and value; answers the new number of children.
  int32_t AddSubNode(const char* tagText, const char* valueText);
  int32_t AddSubNode(const char* tagText, int32_t number);
  int32_t GetNSubNodes() const { return children.GetAmount(); }
  // The child at the index; null outside 0 .. count - 1.
  XmlNode* GetSubNode(int32_t index) const;
  // The first child whose tag equals the text exactly; null when none.
  XmlNode* FindSubNode(const char* tagText) const;
  // Releases the child at the index; the later children move down. An index outside the list does nothing.
  void DelSubNode(int32_t index);

  void AddAttribute(const char* name, const char* valueText);
  int32_t GetNAttributes() const { return attributes.GetAmount(); }
  // The value's decimal conversion (as GetValueInt); 0 for a missing attribute or an empty value.
  int32_t GetAttrInt(int32_t index) const;
  int32_t GetAttrInt(const char* name) const;
  // The value text; null for a missing attribute, the empty text for an empty value. Lookup by name takes
  // the first attribute of that name.
  const char* GetAttrStr(int32_t index) const;
  const char* GetAttrStr(const char* name) const;

  // Empties the node: tag, value and text cleared, children and attributes released, both lists freed.
  void Clear();

 private:
  int ParseAt(const char* source, int depth, bool& reported);
  const XmlAttribute* AttributeAt(int32_t index) const;
  const XmlAttribute* AttributeNamed(const char* name) const;
};

// A new empty node from the string pool, for use as a child.
XmlNode* AllocXmlNode();
