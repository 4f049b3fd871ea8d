/*
 * Turns XML text into a tree of nodes and writes such a tree back as indented text. Reading goes
 * from Parse into ParseAt, which calls itself for child elements on the same buffer and answers
 * the characters used, so the parent knows where to go on. Writing walks the tree in the same
 * order, appending to one output string. Values stand unescaped in the tree: Unescape runs when an
 * element closes, AddEscaped when it is written. A node owns its children, so clearing it releases
 * the whole subtree.
 */
#include "ClassEngine/XmlNode.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "ClassEngine/pool.h"
#include "engine_base/kLog.h"
#include "platform/win/MessageBox.h"

namespace {

// Appends n bytes to the string (keeping its terminator).
void AddBytes(DString& s, const char* bytes, int32_t n) {
  if (n <= 0) return;
  s.Reserve(s.len + n + 1);
  std::memcpy(s.buf + s.len, bytes, size_t(n));
  s.len += n;
  s.buf[s.len] = 0;
}

void AddSpaces(DString& s, int n) {
  if (n <= 0) return;
  s.Reserve(s.len + n + 1);
  std::memset(s.buf + s.len, ' ', size_t(n));
  s.len += n;
  s.buf[s.len] = 0;
}

// The string becomes the characters of [begin, end).
void AssignRange(DString& s, const char* begin, const char* end) {
  s.Clear();
  AddBytes(s, begin, int32_t(end - begin));
}

// Appends the value with '&', '<' and '>' escaped.
void AddEscaped(DString& out, const DString& value) {
  const char* run = value.buf;
  const char* p = value.buf;
  for (; p && *p; ++p) {
    const char* escape = *p == '&' ? "&amp" : *p == '<' ? "&lt" : *p == '>' ? "&gt" : nullptr;
    if (!escape) continue;
    AddBytes(out, run, int32_t(p - run));
    out.Add(escape);
    run = p + 1;
  }
  // Flushes what follows the last escape: for "a<b" the loop wrote "a" and "&lt", and "b" is left
  // for here. p is null only when the value has no buffer.
  if (p) AddBytes(out, run, int32_t(p - run));
}

// Resolves "&lt", "&gt" and "&amp" in one pass from left to right (so the written form of the text "&lt",
// "&amplt", comes back as "&lt"); any other '&' stays as it is.
void Unescape(DString& value) {
  // Works in place because an escape shrinks to one character, so the write position never passes
  // the read position: "a&ltb" goes from 5 characters to 3. strncmp stops at the terminator, so a
  // '&' at the very end is just copied.
  if (!value.buf) return;
  char* out = value.buf;
  for (const char* p = value.buf; *p;) {
    if (*p == '&') {
      if (std::strncmp(p + 1, "lt", 2) == 0) {
        *out++ = '<';
        p += 3;
        continue;
      }
      if (std::strncmp(p + 1, "gt", 2) == 0) {
        *out++ = '>';
        p += 3;
        continue;
      }
      if (std::strncmp(p + 1, "amp", 3) == 0) {
        *out++ = '&';
        p += 4;
        continue;
      }
    }
    *out++ = *p++;
  }
  *out = 0;
  value.len = int32_t(out - value.buf);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int32_t ToInt(const char* text) {
  if (!text || !*text) return 0;
  // Converted in 64 bits so that a number beyond 32 bits can still be recognised and clamped:
  // "3000000000" gives 2147483647.
  long long v = std::strtoll(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return int32_t(v);
}

void ShowParseError(const char* source) {
  std::string shown(source, strnlen(source, 150));
  platform::MessageBox(shown.c_str(), "XML parsing error!", MB_OK);
}

}  // namespace

void* XmlNode::operator new(std::size_t size) {
  void* block = GetStringPool()->Alloc(int32_t(size));
  // An operator new that may throw must not answer null, or the constructor would run on a null
  // address.
  if (!block) throw std::bad_alloc();
  return block;
}

void XmlNode::operator delete(void* block, std::size_t size) { GetStringPool()->Free(block, int32_t(size)); }

XmlNode* AllocXmlNode() { return new XmlNode(); }

// ---------------------------------------------------------------------------------------------------------
// Reading

int XmlNode::Parse(const char* source) {
  // One flag serves the whole recursion: the level that shows the box sets it, and the enclosing
  // levels, which fail in turn, stay silent.
  bool reported = false;
  return ParseAt(source, 0, reported);
}

int XmlNode::ParseAt(const char* source, int depth, bool& reported) {
  if (!source || !*source) {
    Unescape(value);
    return 0;
  }
  if (depth > kMaxDepth) return -1;  // the enclosing element reports it
  tag.Clear();
  const char* open = std::strchr(source, '<');
  // A closing tag where an element should begin is a failure.
  if (!open || open[1] == '/') return -1;
  const char* openEnd = std::strchr(open + 1, '>');
  if (!openEnd) return -1;
  AssignRange(tag, open + 1, openEnd);

  const char* pos = openEnd + 1;  // the open end plus the consumed offset
  const char* next;
  for (;;) {
    next = std::strchr(pos, '<');
    if (!next) return -1;
    const char* first = pos;
    while (first < next && IsBlank(*first)) ++first;
    if (first < next) {
      // Needs no lower bound: the character at first is not blank, so the backward walk stops
      // there at the latest.
      const char* last = next;
      while (IsBlank(last[-1])) --last;
      AssignRange(value, first, last);
    }
    if (next[1] == '/') break;
    XmlNode* child = AllocXmlNode();
    // Added before it is parsed, so a child that fails halfway is already owned and is released
    // with this node.
    children.Add(child);
    int used = child->ParseAt(pos, depth + 1, reported);
    if (used < 0) {
      if (!reported) {
        ShowParseError(source);
        reported = true;
      }
      return -1;
    }
    // The child was given pos, not the '<', so its count includes the blanks or text before its
    // tag and leads exactly past its closing '>'.
    pos += used;
  }

  const char* closeTag = next + 2;
  // Compares only as many characters as the tag has; an empty tag ("<>") accepts any closing tag.
  if (tag.len > 0 && std::strncmp(closeTag, tag.buf, size_t(tag.len)) != 0) {
    if (!reported) {
      ShowParseError(source);
      reported = true;
    }
    return -1;
  }
  const char* closeEnd = std::strchr(closeTag, '>');
  if (!closeEnd) return -1;
  // Done once, after the last run of text is known; unescaping a value twice would turn "&amplt"
  // into '<' instead of "&lt".
  Unescape(value);
  // Counted from source, including skipped leading text: "<a>1</a>" has its last '>' at offset 7
  // and answers 8.
  return int(closeEnd - source) + 1;
}

bool XmlNode::ReadFromFile(const char* path) {
  text.ReadFromFile(path);
  if (text.len == 0) return false;
  // The node is not emptied first, so children from an earlier read would stay in front of the new
  // ones.
  if (Parse(text.buf) < 0) {
    Logger::Error("XML Load Error! XML: %s", path);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Writing

int XmlNode::Write(DString& out, int depth) const {
  int32_t n = children.GetAmount();
  AddSpaces(out, depth);
  out.Add("<");
  // The tag goes out unescaped, unlike the value, so it must not contain '>', where Parse would
  // end it.
  out.Add(tag);
  out.Add(">");
  if (n > 0) out.Add("\n");
  if (value.len > 0) {
    if (n > 0) AddSpaces(out, depth + 1);
    AddEscaped(out, value);
    if (n > 0) out.Add("\n");
  }
  for (int32_t i = 0; i < n; ++i)
    if (XmlNode* child = children.Values[i]) child->Write(out, depth + 1);
  if (n > 0) AddSpaces(out, depth);
  out.Add("</");
  out.Add(tag);
  out.Add(">\n");
  return 0;
}

bool XmlNode::WriteToFile(const char* path) {
  // Write only appends, so text kept from an earlier ReadFromFile has to go first.
  text.Clear();
  Write(text, 0);
  bool ok = text.WriteToFile(path);
  text.Clear();
  return ok;
}

// ---------------------------------------------------------------------------------------------------------
// Tag, value, children, attributes

void XmlNode::SetTag(const char* tagText) {
  // Cleared before the argument is read, so tagText must not point into this node's own tag; the
  // SetValue forms that take text have the same rule for the value.
  tag.Clear();
  tag.Add(tagText);
}

void XmlNode::SetValue(const char* valueText) {
  value.Clear();
  value.Add(valueText);
}

void XmlNode::SetValue(int32_t number) {
  value.Clear();
  value.Add(number);
}

void XmlNode::SetValue(const DString& valueText) {
  value.Clear();
  value.Add(valueText);
}

int32_t XmlNode::GetValueInt() const { return ToInt(value.buf); }

int32_t XmlNode::AddChild(XmlNode* node) {
  children.Add(node);
  // The child just added is at this number minus one.
  return children.GetAmount();
}

int32_t XmlNode::AddSubNode(const char* tagText, const char* valueText) {
  XmlNode* child = AllocXmlNode();
  child->SetTag(tagText);
  child->SetValue(valueText);
  return AddChild(child);
}

int32_t XmlNode::AddSubNode(const char* tagText, int32_t number) {
  XmlNode* child = AllocXmlNode();
  child->SetTag(tagText);
  child->SetValue(number);
  return AddChild(child);
}

XmlNode* XmlNode::GetSubNode(int32_t index) const {
  if (index < 0 || index >= children.GetAmount()) return nullptr;
  return children.Values[index];
}

XmlNode* XmlNode::FindSubNode(const char* tagText) const {
  if (!tagText) return nullptr;
  for (int32_t i = 0; i < children.GetAmount(); ++i) {
    XmlNode* child = children.Values[i];
    if (child && std::strcmp(child->GetTag(), tagText) == 0) return child;
  }
  return nullptr;
}

void XmlNode::DelSubNode(int32_t index) {
  if (index < 0 || index >= children.GetAmount()) return;
  // Deleting the child releases its subtree too. Since later indices shift, a loop that removes
  // several children should run from the last to the first.
  delete children.Values[index];
  children.Del(index, 1);
}

void XmlNode::AddAttribute(const char* name, const char* valueText) {
  XmlAttribute* a = new XmlAttribute;
  a->name.Add(name);
  a->value.Add(valueText);
  // Names are not checked for duplicates; a second attribute of the same name can be reached only
  // by index.
  attributes.Add(a);
}

const XmlAttribute* XmlNode::AttributeAt(int32_t index) const {
  if (index < 0 || index >= attributes.GetAmount()) return nullptr;
  return attributes.Values[index];
}

const XmlAttribute* XmlNode::AttributeNamed(const char* name) const {
  if (!name) return nullptr;
  for (int32_t i = 0; i < attributes.GetAmount(); ++i) {
    const XmlAttribute* a = attributes.Values[i];
    if (a && std::strcmp(a->name.buf ? a->name.buf : "", name) == 0) return a;
  }
  return nullptr;
}

int32_t XmlNode::GetAttrInt(int32_t index) const {
  const XmlAttribute* a = AttributeAt(index);
  return a ? ToInt(a->value.buf) : 0;
}

int32_t XmlNode::GetAttrInt(const char* name) const {
  const XmlAttribute* a = AttributeNamed(name);
  return a ? ToInt(a->value.buf) : 0;
}

const char* XmlNode::GetAttrStr(int32_t index) const {
  const XmlAttribute* a = AttributeAt(index);
  // Points into the attribute's own buffer, so it must not be used after Clear.
  return a ? (a->value.buf ? a->value.buf : "") : nullptr;
}

const char* XmlNode::GetAttrStr(const char* name) const {
  const XmlAttribute* a = AttributeNamed(name);
  return a ? (a->value.buf ? a->value.buf : "") : nullptr;
}

void XmlNode::Clear() {
  tag.Clear();
  value.Clear();
  text.Clear();
  for (int32_t i = 0; i < children.GetAmount(); ++i) {
    // The child's destructor calls Clear in turn, so the recursion goes as deep as the tree.
    delete children.Values[i];
    children.Values[i] = nullptr;
  }
  children.Free();
  for (int32_t i = 0; i < attributes.GetAmount(); ++i) delete attributes.Values[i];
  attributes.Free();
}
