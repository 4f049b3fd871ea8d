// The engine's XML reader: scene-node scripts and effect files are read with it into a tree of XMLElements.
// It is not the class engine's XmlNode (a different dialect).
//
// Accepted language: one root element; elements with attributes in double quotes; an element holds child
// elements or one run of text, never both; comments, an XML declaration and a document-type declaration
// with an internal subset are skipped; no entity or character references (texts are taken literally), no
// CDATA, no single-quoted attributes.
//
// Text content starts at its first character after the whitespace and comments that follow the start tag
// and ends before the next '<': trailing blanks, line breaks, '>' and quotes are part of it.
//
// Errors are logged as "Error in file , line N: <message>." with the line of the offending token counted
// from 1 for each document; the message names the tokens that were expected, e.g.
//   "parse error, expecting `tQuotedString'. Stopped at token (1)".
// A parse stops at the first error; the events delivered until then stay delivered (a tree keeps what was
// built). A token (or skipped comment, declaration or blank run) of more than 65535 characters is an error.
//
// Parsing keeps no process-wide state: each Parse scans its own text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class InStream;

// One element of the tree. Attributes are elements too (name and value, no children). An element owns its
// children and attributes; both lists keep document order.
class XMLElement {
 public:
  XMLElement() = default;
  // Parses the text into this element (the root).
  explicit XMLElement(const char* text);
  // Reads GetTotalSize() bytes from the stream's current position (counted as read) and parses them; the
  // first zero byte ends the text.
  explicit XMLElement(InStream& s);
  ~XMLElement();
  XMLElement(const XMLElement&) = delete;
  XMLElement& operator=(const XMLElement&) = delete;

  // Names compare ignoring ASCII letter case.
  bool NameEquals(const char* name) const;
  XMLElement* FindChild(const char* name) const;
  XMLElement* FindAttribute(const char* name) const;
  // Appends a new child with that name.
  XMLElement* AddChild(const char* name);
  // Appends a new attribute; the number form writes the value as upper-case hexadecimal without prefix.
  XMLElement* AddAttribute(const char* name, const char* value);
  XMLElement* AddAttribute(const char* name, uint32_t value);
  // Appends e at the end of the list whose first pointer is *head.
  static void AppendToList(XMLElement** head, XMLElement* e);
  int32_t GetNumChildren() const;

  XMLElement* firstChild = nullptr;
  XMLElement* firstAttribute = nullptr;
  XMLElement* parent = nullptr;
  std::string name;
  // Text content of an element, value of an attribute; "" when none.
  std::string value;
  XMLElement* next = nullptr;
};

// Receives what the parser reads, in document order. The base class does nothing for every event. Texts
// handed to the events stay valid until Parse returns.
class XMLParser {
 public:
  XMLParser() = default;
  virtual ~XMLParser() = default;
  XMLParser(const XMLParser&) = delete;
  XMLParser& operator=(const XMLParser&) = delete;

  // OnOpenTag after "<name"; OnCloseTag at "/>" (with that element's name) and at each close tag (with the
  // close tag's own name, not compared with the open one).
  virtual void OnOpenTag(const char* /*name*/) {}
  virtual void OnCloseTag(const char* /*name*/) {}
  virtual void OnValue(const char* /*text*/) {}
  virtual void OnAttribute(const char* /*name*/, const char* /*value*/) {}
  // Before the first parse of this object.
  virtual void OnStart() {}

  // Scans the text up to its terminating zero and delivers the events. False after a logged error.
  bool Parse(const char* text);
  // Logs "Error in file %s, line %d: %s." with the (empty) file name.
  void ReportError(const char* message, int32_t line);

 private:
  bool started_ = false;
  char fileName_[260] = {};
};

// Builds the tree under a given root: the first open tag names the root; later ones add children to the
// innermost open element. A close tag whose name differs from the open element's is a warning and closes
// nothing.
class XMLTreeParser : public XMLParser {
 public:
  explicit XMLTreeParser(XMLElement* root) : root_(root) {}

  void OnOpenTag(const char* name) override;
  void OnCloseTag(const char* name) override;
  void OnValue(const char* text) override;
  void OnAttribute(const char* name, const char* value) override;

 private:
  XMLElement* root_;
  XMLElement* current_ = nullptr;
  std::vector<XMLElement*> open_;
};
