// The scanner and the LALR(1) parser of the engine's XML subset.
//
// Scanner: two modes, normal and text; in each it takes the longest match among the rules active in that
// mode, the earlier rule winning equally long matches:
//    1 "<!--", one or more characters other than '-', "-->"                      skipped
//    2 "<?", x m l in either case, one or more characters other than '?' and '>', "?>"   skipped
//    3 "<!", DOCTYPE in either case, blanks, a name, blanks, "[", one or more characters other than ']',
//      "]>"                                                                       skipped
//    4 "="  tAssignment      5 "</" tLeftCloseBracket     6 "/>" tRightCloseBracket
//    7 "<"  tLeftBracket     8 ">"  tRightBracket
//    9 '"', characters other than '"', '"'                tQuotedString (the text between the quotes)
//   10 one or more of space, tab, CR, LF                  skipped
//   11 text mode only: one or more characters other than '<'   tInsideTag; back to normal mode
//   12 an optional '-' and one or more digits             tNumber
//   13 a letter or '_', then letters, digits and '_'      tID
//   14 any other single character                         skipped
//
// Grammar (tNumber occurs in no rule, so a number is always an error):
//   document    : (empty) | element
//   element     : openTag "/>" | openTag ">" closeTag | openTag ">" elementList closeTag
//               | openTag ">" textMark text closeTag
//   openTag     : "<" tID openMark attributes          openMark (empty): OnOpenTag
//   attributes  : (empty) | attributes attribute
//   attribute   : tID "=" tQuotedString                 OnAttribute
//   elementList : element | elementList element
//   closeTag    : "</" tID ">"                          OnCloseTag
//   text        : tInsideTag                            OnValue
//   textMark    : (empty)
// After an open tag's ">" the next token is read in normal mode; when it can start neither a child element
// nor the close tag, the default reduction of textMark switches the scanner to text mode and scans again
// from the first character after the blanks and comments that precede that token.
//
// The parser works like a table-driven LALR(1) parser with default reductions: a state that holds a
// reduction reduces on any look-ahead it cannot shift, so an error shows in the first state without one, and
// the error message names the tokens that state can shift. Its state stack starts at 200 entries and
// doubles up to 10000; a deeper stack is "parser stack overflow".
#include "engine_base/kXMLParser.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string_view>

#include "engine_base/kLog.h"
#include "engine_base/kStream.h"

namespace {

enum Token { tEnd, tAssignment, tLeftCloseBracket, tRightCloseBracket, tLeftBracket, tQuotedString,
             tRightBracket, tInsideTag, tNumber, tID };

// A lexeme (token, comment, declaration, blank run) holds at most kMaxLexeme characters. Matching never
// looks further ahead than that: a match still open there is too long (kTooLong).
constexpr size_t kMaxLexeme = 65535;
constexpr size_t kTooLong = kMaxLexeme + 1;
constexpr size_t kInitialStack = 200;
constexpr size_t kMaxStack = 10000;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameStart(char c) { return IsLetter(c) || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }

bool StartsWithIgnoringCase(const char* s, const char* word) {
  for (; *word; ++s, ++word)
    if (std::tolower(static_cast<unsigned char>(*s)) != *word) return false;
  return true;
}

// Advances i over characters that satisfy `keep`, stopping at the text's end and at kTooLong.
template <typename Keep>
size_t SpanFrom(const char* s, size_t i, Keep keep) {
  while (i < kTooLong && s[i] && keep(s[i])) ++i;
  return i;
}

// Lengths of the forms at s: 0 when they do not match, kTooLong when the match runs past the limit.
size_t MatchComment(const char* s) {
  if (std::strncmp(s, "<!--", 4) != 0) return 0;
  size_t i = SpanFrom(s, 4, [](char c) { return c != '-'; });
  if (i >= kTooLong) return kTooLong;
  if (i == 4 || std::strncmp(s + i, "-->", 3) != 0) return 0;
  return i + 3;
}

size_t MatchDeclaration(const char* s) {
  if (s[0] != '<' || s[1] != '?' || !StartsWithIgnoringCase(s + 2, "xml")) return 0;
  size_t i = SpanFrom(s, 5, [](char c) { return c != '?' && c != '>'; });
  if (i >= kTooLong) return kTooLong;
  if (i == 5 || s[i] != '?' || s[i + 1] != '>') return 0;
  return i + 2;
}

size_t MatchDoctype(const char* s) {
  if (s[0] != '<' || s[1] != '!' || !StartsWithIgnoringCase(s + 2, "doctype")) return 0;
  size_t i = SpanFrom(s, 9, IsBlank);
  if (i >= kTooLong) return kTooLong;
  if (i == 9 || !IsNameStart(s[i])) return 0;
  i = SpanFrom(s, i, IsNameChar);
  size_t from = i;
  i = SpanFrom(s, i, IsBlank);
  if (i >= kTooLong) return kTooLong;
  if (i == from || s[i] != '[') return 0;
  from = ++i;
  i = SpanFrom(s, i, [](char c) { return c != ']'; });
  if (i >= kTooLong) return kTooLong;
  if (i == from || s[i] != ']' || s[i + 1] != '>') return 0;
  return i + 2;
}

// A double-quoted string at s: its whole length, 0 when it is not closed.
size_t MatchQuoted(const char* s) {
  if (s[0] != '"') return 0;
  size_t i = SpanFrom(s, 1, [](char c) { return c != '"'; });
  if (i >= kTooLong) return kTooLong;
  return s[i] == '"' ? i + 1 : 0;
}

struct Lexeme {
  Token kind = tEnd;
  const char* text = "";  // what the events and the error message see
};

class Scanner {
 public:
  explicit Scanner(const char* text) : text_(text) {}

  // The next token; false when a lexeme is too long (the error is then reported by the caller).
  bool Next(Lexeme& out);
  // Text mode from the first character after the blanks and comments skipped before the last token.
  void RescanAsText() {
    Rewind(tokenTextStart_);
    textMode_ = true;
  }
  int32_t Line() const { return line_; }
  // Keeps a token text for the rest of the parse.
  const char* Keep(const char* s, size_t n) { return texts_.emplace_back(s, n).c_str(); }

 private:
  void Advance(size_t n) {
    for (size_t i = 0; i < n; ++i)
      if (text_[pos_ + i] == '\n') ++line_;
    pos_ += n;
  }
  void Rewind(size_t to) {
    for (size_t i = to; i < pos_; ++i)
      if (text_[i] == '\n') --line_;
    pos_ = to;
  }

  const char* text_;
  size_t pos_ = 0;
  size_t tokenTextStart_ = 0;
  int32_t line_ = 1;
  bool textMode_ = false;
  std::deque<std::string> texts_;
};

bool Scanner::Next(Lexeme& out) {
  // Start of a possible text run: moved past blanks, comments and declarations, not past stray characters.
  size_t textStart = pos_;
  for (;;) {
    const char* s = text_ + pos_;
    char c = *s;
    if (c == '\0') {
      tokenTextStart_ = textStart;
      out = Lexeme{tEnd, ""};
      return true;
    }
    size_t len = 0;
    Token kind = tEnd;
    bool skip = false;
    bool rule14 = false;
    if (textMode_ && c != '<') {
      // Candidates: "=", "/>", ">", a quoted string, and the text run (which no other rule outlasts).
      len = SpanFrom(s, 0, [](char ch) { return ch != '<'; });
      kind = tInsideTag;
      size_t quoted = MatchQuoted(s);
      if (quoted >= len) {
        len = quoted;
        kind = tQuotedString;
      }
      if (c == '=' && len <= 1) kind = tAssignment, len = 1;
      if (c == '>' && len <= 1) kind = tRightBracket, len = 1;
      if (c == '/' && s[1] == '>' && len <= 2) kind = tRightCloseBracket, len = 2;
    } else if (c == '<') {
      if ((len = MatchComment(s)) || (len = MatchDeclaration(s)) || (len = MatchDoctype(s))) {
        skip = true;
      } else if (s[1] == '/') {
        kind = tLeftCloseBracket, len = 2;
      } else {
        kind = tLeftBracket, len = 1;
      }
    } else if (c == '=') {
      kind = tAssignment, len = 1;
    } else if (c == '/' && s[1] == '>') {
      kind = tRightCloseBracket, len = 2;
    } else if (c == '>') {
      kind = tRightBracket, len = 1;
    } else if (c == '"' && (len = MatchQuoted(s)) > 0) {
      kind = tQuotedString;
    } else if (IsBlank(c)) {
      len = SpanFrom(s, 0, IsBlank);
      skip = true;
    } else if (IsDigit(c) || (c == '-' && IsDigit(s[1]))) {
      len = SpanFrom(s, 1, IsDigit);
      kind = tNumber;
    } else if (IsNameStart(c)) {
      len = SpanFrom(s, 1, IsNameChar);
      kind = tID;
    } else {
      len = 1;
      skip = rule14 = true;
    }
    if (len > kMaxLexeme) return false;
    Advance(len);
    if (skip) {
      if (!rule14) textStart = pos_;
      continue;
    }
    tokenTextStart_ = textStart;
    if (kind == tInsideTag) textMode_ = false;
    out.kind = kind;
    out.text = kind == tQuotedString ? Keep(s + 1, len - 2) : Keep(s, len);
    return true;
  }
}

// The parser's states (see the grammar above).
enum State {
  S_Start,           // document: . | . element
  S_Document,        // $accept: document . $end
  S_Root,            // document: element .
  S_LeftBracket,     // openTag: "<" . tID ...
  S_OpenTag,         // element: openTag . "/>" | openTag . ">" ...
  S_TagName,         // openTag: "<" tID . openMark attributes
  S_EmptyElement,    // element: openTag "/>" .
  S_Content,         // element: openTag ">" . (closeTag | elementList closeTag | textMark text closeTag)
  S_OpenMark,        // openTag: "<" tID openMark . attributes
  S_Attributes,      // openTag: "<" tID openMark attributes . ; attributes: attributes . attribute
  S_AttributeName,   // attribute: tID . "=" tQuotedString
  S_AttributeDone,   // attributes: attributes attribute .
  S_Assignment,      // attribute: tID "=" . tQuotedString
  S_AttributeValue,  // attribute: tID "=" tQuotedString .
  S_CloseStart,      // closeTag: "</" . tID ">"
  S_EmptyContent,    // element: openTag ">" closeTag .
  S_Children,        // element: openTag ">" elementList . closeTag ; elementList: elementList . element
  S_TextMark,        // element: openTag ">" textMark . text closeTag
  S_FirstChild,      // elementList: element .
  S_CloseName,       // closeTag: "</" tID . ">"
  S_CloseDone,       // closeTag: "</" tID ">" .
  S_Text,            // text: tInsideTag .
  S_TextDone,        // element: openTag ">" textMark text . closeTag
  S_NextChild,       // elementList: elementList element .
  S_ChildrenDone,    // element: openTag ">" elementList closeTag .
  S_TextElementDone, // element: openTag ">" textMark text closeTag .
};

enum Symbol { N_Document, N_Element, N_OpenTag, N_OpenMark, N_Attributes, N_Attribute, N_ElementList,
              N_CloseTag, N_TextMark, N_Text };

// The state after a reduction to `symbol` from the state below its right-hand side.
State Goto(State below, Symbol symbol) {
  switch (symbol) {
    case N_Document: return S_Document;
    case N_Element: return below == S_Start ? S_Root : below == S_Content ? S_FirstChild : S_NextChild;
    case N_OpenTag: return S_OpenTag;
    case N_OpenMark: return S_OpenMark;
    case N_Attributes: return S_Attributes;
    case N_Attribute: return S_AttributeDone;
    case N_ElementList: return S_Children;
    case N_CloseTag: return below == S_Content ? S_EmptyContent
                          : below == S_Children ? S_ChildrenDone : S_TextElementDone;
    case N_TextMark: return S_TextMark;
    case N_Text: return S_TextDone;
  }
  return S_Start;
}

// The error message of a state that has no default reduction: the tokens it can shift, in token order.
const char* ErrorMessage(State s) {
  switch (s) {
    case S_Document: return "parse error, expecting `$'";
    case S_LeftBracket:
    case S_CloseStart: return "parse error, expecting `tID'";
    case S_OpenTag: return "parse error, expecting `tRightCloseBracket' or `tRightBracket'";
    case S_AttributeName: return "parse error, expecting `tAssignment'";
    case S_Assignment: return "parse error, expecting `tQuotedString'";
    case S_Children: return "parse error, expecting `tLeftCloseBracket' or `tLeftBracket'";
    case S_TextMark: return "parse error, expecting `tInsideTag'";
    case S_CloseName: return "parse error, expecting `tRightBracket'";
    case S_TextDone: return "parse error, expecting `tLeftCloseBracket'";
    default: return "parse error";
  }
}

class Parser {
 public:
  Parser(XMLParser& events, const char* text) : events_(events), scanner_(text) {
    states_.reserve(kInitialStack);
    values_.reserve(kInitialStack);
  }
  bool Run();

 private:
  // Pushes a state with its token text; false on overflow.
  bool Push(State s, const char* value);
  bool Shift(State s) {
    haveToken_ = false;
    return Push(s, token_.text);
  }
  // Pops `length` entries and goes to the state for `symbol`.
  bool Reduce(size_t length, Symbol symbol);
  const char* Value(size_t fromTop) const { return values_[values_.size() - 1 - fromTop]; }
  bool Fetch();
  bool Fail(const char* message);

  XMLParser& events_;
  Scanner scanner_;
  std::vector<State> states_;
  std::vector<const char*> values_;
  size_t capacity_ = kInitialStack;
  Lexeme token_;
  bool haveToken_ = false;
  const char* lastOpened_ = "";
};

bool Parser::Push(State s, const char* value) {
  states_.push_back(s);
  values_.push_back(value);
  if (states_.size() >= capacity_) {
    if (capacity_ >= kMaxStack) return Fail("parser stack overflow");
    capacity_ = std::min(capacity_ * 2, kMaxStack);
    states_.reserve(capacity_);
    values_.reserve(capacity_);
  }
  return true;
}

bool Parser::Reduce(size_t length, Symbol symbol) {
  states_.resize(states_.size() - length);
  values_.resize(values_.size() - length);
  return Push(Goto(states_.back(), symbol), "");
}

bool Parser::Fetch() {
  if (haveToken_) return true;
  if (!scanner_.Next(token_)) {
    events_.ReportError("token longer than 65535 characters", scanner_.Line());
    return false;
  }
  haveToken_ = true;
  return true;
}

bool Parser::Fail(const char* message) {
  char text[1024];
  std::snprintf(text, sizeof text, "%s. Stopped at token (%s)", message, haveToken_ ? token_.text : "");
  events_.ReportError(text, scanner_.Line());
  return false;
}

bool Parser::Run() {
  if (!Push(S_Start, "")) return false;
  for (;;) {
    State s = states_.back();
    bool ok = true;
    switch (s) {
      // States that reduce without looking ahead.
      case S_Root: ok = Reduce(1, N_Document); break;
      case S_TagName: {
        lastOpened_ = Value(0);
        events_.OnOpenTag(lastOpened_);
        ok = Reduce(0, N_OpenMark);
        break;
      }
      case S_OpenMark: ok = Reduce(0, N_Attributes); break;
      case S_AttributeValue: {
        events_.OnAttribute(Value(2), Value(0));
        ok = Reduce(3, N_Attribute);
        break;
      }
      case S_AttributeDone: ok = Reduce(2, N_Attributes); break;
      case S_EmptyElement: {
        events_.OnCloseTag(lastOpened_);
        ok = Reduce(2, N_Element);
        break;
      }
      case S_CloseDone: {
        events_.OnCloseTag(Value(1));
        ok = Reduce(3, N_CloseTag);
        break;
      }
      case S_EmptyContent: ok = Reduce(3, N_Element); break;
      case S_ChildrenDone: ok = Reduce(4, N_Element); break;
      case S_TextElementDone: ok = Reduce(5, N_Element); break;
      case S_FirstChild: ok = Reduce(1, N_ElementList); break;
      case S_NextChild: ok = Reduce(2, N_ElementList); break;
      case S_Text: {
        events_.OnValue(Value(0));
        ok = Reduce(1, N_Text);
        break;
      }
      default: {
        // States that look at the next token.
        if (!Fetch()) return false;
        Token t = token_.kind;
        switch (s) {
          case S_Start:
            ok = t == tLeftBracket ? Shift(S_LeftBracket) : Reduce(0, N_Document);
            break;
          case S_Document:
            if (t == tEnd) return true;
            return Fail(ErrorMessage(s));
          case S_LeftBracket:
          case S_CloseStart:
            if (t != tID) return Fail(ErrorMessage(s));
            ok = Shift(s == S_LeftBracket ? S_TagName : S_CloseName);
            break;
          case S_OpenTag:
            if (t == tRightCloseBracket) ok = Shift(S_EmptyElement);
            else if (t == tRightBracket) ok = Shift(S_Content);
            else return Fail(ErrorMessage(s));
            break;
          case S_Attributes:
            ok = t == tID ? Shift(S_AttributeName) : Reduce(4, N_OpenTag);
            break;
          case S_AttributeName:
            if (t != tAssignment) return Fail(ErrorMessage(s));
            ok = Shift(S_Assignment);
            break;
          case S_Assignment:
            if (t != tQuotedString) return Fail(ErrorMessage(s));
            ok = Shift(S_AttributeValue);
            break;
          case S_Content:
            if (t == tLeftCloseBracket) {
              ok = Shift(S_CloseStart);
            } else if (t == tLeftBracket) {
              ok = Shift(S_LeftBracket);
            } else {
              // Neither a child nor the close tag: the content is text.
              haveToken_ = false;
              scanner_.RescanAsText();
              ok = Reduce(0, N_TextMark);
            }
            break;
          case S_Children:
            if (t == tLeftCloseBracket) ok = Shift(S_CloseStart);
            else if (t == tLeftBracket) ok = Shift(S_LeftBracket);
            else return Fail(ErrorMessage(s));
            break;
          case S_TextMark:
            if (t != tInsideTag) return Fail(ErrorMessage(s));
            ok = Shift(S_Text);
            break;
          case S_CloseName:
            if (t != tRightBracket) return Fail(ErrorMessage(s));
            ok = Shift(S_CloseDone);
            break;
          case S_TextDone:
            if (t != tLeftCloseBracket) return Fail(ErrorMessage(s));
            ok = Shift(S_CloseStart);
            break;
          default:
            return Fail("parse error");
        }
      }
    }
    if (!ok) return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// XMLParser

bool XMLParser::Parse(const char* text) {
  if (!started_) {
    started_ = true;
    OnStart();
  }
  Parser parser(*this, text ? text : "");
  return parser.Run();
}

void XMLParser::ReportError(const char* message, int32_t line) {
  Logger::Error("Error in file %s, line %d: %s.", fileName_, line, message);
}

// ---------------------------------------------------------------------------------------------------------
// XMLTreeParser

void XMLTreeParser::OnOpenTag(const char* name) {
  XMLElement* e;
  if (open_.empty()) {
    root_->name = name;
    e = root_;
  } else {
    e = open_.back()->AddChild(name);
  }
  open_.push_back(e);
  current_ = e;
}

void XMLTreeParser::OnCloseTag(const char* name) {
  if (current_ && current_->NameEquals(name)) {
    open_.pop_back();
    current_ = open_.empty() ? nullptr : open_.back();
    return;
  }
  Logger::Warning("Unexpected closing tag </%s> in .xml root node %s", name, root_->name.c_str());
}

void XMLTreeParser::OnValue(const char* text) {
  if (!current_) {
    Logger::Error("Unexpected value %s in .xml root node %s", text, root_->name.c_str());
    return;
  }
  current_->value = text;
}

void XMLTreeParser::OnAttribute(const char* name, const char* value) {
  if (!current_) {
    Logger::Error("Unexpected attribute %s in .xml root node %s", name, root_->name.c_str());
    return;
  }
  current_->AddAttribute(name, value);
}

// ---------------------------------------------------------------------------------------------------------
// XMLElement

XMLElement::XMLElement(const char* text) {
  XMLTreeParser parser(this);
  parser.Parse(text);
}

XMLElement::XMLElement(InStream& s) {
  int32_t size = s.GetTotalSize();
  if (size <= 0) return;
  std::vector<char> bytes(size_t(size) + 1, '\0');
  uint32_t got = s.Read(bytes.data(), uint32_t(size));
  if (got == 0) return;
  bytes[got] = '\0';
  XMLTreeParser parser(this);
  parser.Parse(bytes.data());
}

XMLElement::~XMLElement() {
  // Deep trees are freed without deep recursion: each child's lists are taken over before it is deleted.
  std::vector<XMLElement*> pending;
  auto take = [&pending](XMLElement*& head) {
    for (XMLElement* e = head; e; e = e->next) pending.push_back(e);
    head = nullptr;
  };
  take(firstChild);
  take(firstAttribute);
  while (!pending.empty()) {
    XMLElement* e = pending.back();
    pending.pop_back();
    take(e->firstChild);
    take(e->firstAttribute);
    delete e;
  }
}

bool XMLElement::NameEquals(const char* other) const {
  if (!other) return false;
  size_t n = std::strlen(other);
  if (n != name.size()) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(other[i])))
      return false;
  return true;
}

XMLElement* XMLElement::FindChild(const char* n) const {
  for (XMLElement* e = firstChild; e; e = e->next)
    if (e->NameEquals(n)) return e;
  return nullptr;
}

XMLElement* XMLElement::FindAttribute(const char* n) const {
  for (XMLElement* e = firstAttribute; e; e = e->next)
    if (e->NameEquals(n)) return e;
  return nullptr;
}

XMLElement* XMLElement::AddChild(const char* n) {
  XMLElement* e = new XMLElement;
  e->name = n ? n : "";
  e->parent = this;
  AppendToList(&firstChild, e);
  return e;
}

XMLElement* XMLElement::AddAttribute(const char* n, const char* v) {
  XMLElement* e = new XMLElement;
  e->name = n ? n : "";
  e->value = v ? v : "";
  e->parent = this;
  AppendToList(&firstAttribute, e);
  return e;
}

XMLElement* XMLElement::AddAttribute(const char* n, uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", v);
  return AddAttribute(n, text);
}

void XMLElement::AppendToList(XMLElement** head, XMLElement* e) {
  if (!head || !e) return;
  e->next = nullptr;
  XMLElement** link = head;
  while (*link) link = &(*link)->next;
  *link = e;
}

int32_t XMLElement::GetNumChildren() const {
  int32_t n = 0;
  for (XMLElement* e = firstChild; e; e = e->next) ++n;
  return n;
}
