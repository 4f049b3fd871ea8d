/*
 * Checks the XML parser by its callbacks, by the element tree built from them and by the lines it
 * logs. EventLog turns callbacks into short texts, XMLTreeParser fills a root that the test
 * supplies, and XMLElement's text constructor gives the tree in one step. A LogCapture is set up
 * before the parse, and where the input is valid it has to stay empty. Some tests parse two
 * documents in a row, because line count and scanner mode must start afresh for the second.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/EngineLogCapture.h"
#include "engine_base/kStream.h"
#include "engine_base/kXMLParser.h"

namespace {

using engine_test::LogCapture;

// Records the events in order as short texts.
class EventLog : public XMLParser {
 public:
  void OnStart() override { events.push_back("start"); }
  void OnOpenTag(const char* name) override { events.push_back(std::string("open ") + name); }
  void OnCloseTag(const char* name) override { events.push_back(std::string("close ") + name); }
  // The brackets make empty text and blanks at either end visible when a comparison fails.
  void OnValue(const char* text) override { events.push_back(std::string("value [") + text + "]"); }
  void OnAttribute(const char* name, const char* value) override {
    events.push_back(std::string("attr ") + name + "=[" + value + "]");
  }
  std::vector<std::string> events;
};

// The element's children's names in order.
std::vector<std::string> ChildNames(const XMLElement& e) {
  std::vector<std::string> names;
  for (XMLElement* c = e.firstChild; c; c = c->next) names.push_back(c->name);
  return names;
}

TEST(XMLElement, ParsesAnElementTree) {
  LogCapture log;
  XMLElement root(
      "<root a=\"1\" b=\"x y\">\n"
      "  <c/>\n"
      "  <d>two words </d>\n"
      "  <e></e>\n"
      "</root>\n");
  EXPECT_EQ(root.name, "root");
  EXPECT_EQ(root.parent, nullptr);
  ASSERT_NE(root.firstAttribute, nullptr);
  EXPECT_EQ(root.firstAttribute->name, "a");
  EXPECT_EQ(root.firstAttribute->value, "1");
  ASSERT_NE(root.firstAttribute->next, nullptr);
  EXPECT_EQ(root.firstAttribute->next->name, "b");
  EXPECT_EQ(root.firstAttribute->next->value, "x y");
  EXPECT_EQ(root.firstAttribute->next->next, nullptr);
  EXPECT_EQ(root.firstAttribute->parent, &root);

  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"c", "d", "e"}));
  EXPECT_EQ(root.GetNumChildren(), 3);
  EXPECT_EQ(root.FindChild("c")->value, "");
  EXPECT_EQ(root.FindChild("d")->value, "two words ");
  EXPECT_EQ(root.FindChild("e")->value, "");
  for (XMLElement* c = root.firstChild; c; c = c->next) {
    EXPECT_EQ(c->parent, &root);
    EXPECT_EQ(c->firstChild, nullptr);
  }
  EXPECT_TRUE(log.Lines().empty());
}

TEST(XMLParser, DeliversEventsInDocumentOrder) {
  EventLog p;
  // Attributes arrive after their element's open event and before its children, and a self-closing
  // tag still gives both an open and a close.
  EXPECT_TRUE(p.Parse("<a x=\"1\" y=\"\"><b/><c>t</c></a>"));
  EXPECT_EQ(p.events, (std::vector<std::string>{"start", "open a", "attr x=[1]", "attr y=[]", "open b", "close b",
                                                "open c", "value [t]", "close c", "close a"}));
  p.events.clear();
  EXPECT_TRUE(p.Parse("<z/>"));  // OnStart only before the first parse of the object
  EXPECT_EQ(p.events, (std::vector<std::string>{"open z", "close z"}));
}

TEST(XMLParser, SkipsDeclarationCommentsAndDocumentType) {
  LogCapture log;
  EventLog p;
  // The first '>' inside the square brackets does not end the document type. The sample comments
  // keep clear of single hyphens, which the parser rejects, as the a-b case among the syntax
  // errors shows.
  EXPECT_TRUE(p.Parse(
      "<?xml version=\"1.0\"?>\n"
      "<!-- a comment, no hyphen in it -->\n"
      "<!DOCTYPE r [ <!ELEMENT r ANY> ]>\n"
      "<r><!-- inside --><s/></r>"));
  EXPECT_EQ(p.events, (std::vector<std::string>{"start", "open r", "open s", "close s", "close r"}));
  EXPECT_TRUE(log.Lines().empty());
}

// An equals sign, a "/>" or a quoted string counts as text once more text follows it, as in "=x".
// Standing alone between the tags it is a syntax error, which the error table below covers.
TEST(XMLParser, TextContentRules) {
  struct Case {
    const char* xml;
    const char* value;
  } cases[] = {
      {"<a>  hello world \n</a>", "hello world \n"},     // leading blanks dropped, trailing kept
      {"<a>\n<!-- c -->\n text</a>", "text"},            // comments before the text are skipped
      {"<a>12</a>", "12"},                                // a number is text here
      {"<a>-.5</a>", "-.5"},                              // stray characters start the text too
      {"<a>&lt;b&gt;</a>", "&lt;b&gt;"},                  // no entity references
      {"<a>x > \"y\" 'z'</a>", "x > \"y\" 'z'"},          // '>' and quotes belong to the text
      {"<a>\"q\" and more</a>", "\"q\" and more"},         // a quoted string that is not all of it
      {"<a>=x</a>", "=x"},
      {"<a>/>x</a>", "/>x"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    XMLElement root(c.xml);
    EXPECT_EQ(root.value, c.value) << c.xml;
    EXPECT_TRUE(log.Lines().empty()) << c.xml;
  }
}

TEST(XMLParser, AttributeValuesAndTagsAreTakenLiterally) {
  LogCapture log;
  // Blanks after the opening bracket, the comma and the exclamation mark are all passed over
  // between the tokens of a tag. The line break inside the quotes is kept, and the lookup of "W"
  // finds w because case is ignored.
  XMLElement root("< a  v=\"&lt;\" , w = \"multi\nline\" ! />");
  EXPECT_EQ(root.name, "a");
  EXPECT_EQ(root.FindAttribute("v")->value, "&lt;");
  EXPECT_EQ(root.FindAttribute("W")->value, "multi\nline");
  EXPECT_EQ(root.FindAttribute("x"), nullptr);
  EXPECT_TRUE(log.Lines().empty());
}

// In the messages `$' stands for the end of the text, so a second root element fails with it.
// Empty parentheses mean that the text ran out, and a quoted string is shown without its quotes.
TEST(XMLParser, SyntaxErrorsNameTheExpectedTokens) {
  const std::string e = "Error    | Error in file , line ";
  // Text and child elements don't mix: after text only the closing tag may follow, and after a
  // child only another child or the closing tag.
  struct Case {
    const char* xml;
    const char* line;
  } cases[] = {
      {"<a b=1/>", "1: parse error, expecting `tQuotedString'. Stopped at token (1)."},
      {"<a/><b/>", "1: parse error, expecting `$'. Stopped at token (<)."},
      {"<a>x<b/></a>", "1: parse error, expecting `tLeftCloseBracket'. Stopped at token (<)."},
      {"<a>\"q\"</a>", "1: parse error, expecting `tInsideTag'. Stopped at token (q)."},
      {"<a b>", "1: parse error, expecting `tAssignment'. Stopped at token (>)."},
      {"<1/>", "1: parse error, expecting `tID'. Stopped at token (1)."},
      {"<a \"x\"/>", "1: parse error, expecting `tRightCloseBracket' or `tRightBracket'. Stopped at token (x)."},
      {"<a><b/>x</a>", "1: parse error, expecting `tLeftCloseBracket' or `tLeftBracket'. Stopped at token (x)."},
      {"<a>\n<b>\n</b 7>", "3: parse error, expecting `tRightBracket'. Stopped at token (7)."},
      {"text", "1: parse error, expecting `$'. Stopped at token (text)."},
      {"</a>", "1: parse error, expecting `$'. Stopped at token (</)."},
      {"<a>", "1: parse error, expecting `tInsideTag'. Stopped at token ()."},
      {"<a>x", "1: parse error, expecting `tLeftCloseBracket'. Stopped at token ()."},
      {"<a>=</a>", "1: parse error, expecting `tInsideTag'. Stopped at token (=)."},
      {"<a>/></a>", "1: parse error, expecting `tInsideTag'. Stopped at token (/>)."},
      {"<a>\"q<\"</a>", "1: parse error, expecting `tInsideTag'. Stopped at token (q<)."},
      {"<!-- a-b --><r/>", "1: parse error, expecting `tAssignment'. Stopped at token (>)."},
      {"<a v=\"1\"\n\n\n/>\n\"s\"", "5: parse error, expecting `$'. Stopped at token (s)."},
  };
  for (const Case& c : cases) {
    LogCapture log;
    XMLElement root;
    // The tree parser is used directly because the constructor of XMLElement can't return whether
    // the parse succeeded.
    XMLTreeParser tree(&root);
    EXPECT_FALSE(tree.Parse(c.xml)) << c.xml;
    // Exactly one line is expected, since parsing ends at the first error.
    EXPECT_EQ(log.Lines(), std::vector<std::string>{e + c.line}) << c.xml;
  }
}

TEST(XMLParser, AnErrorKeepsWhatWasBuilt) {
  LogCapture log;
  XMLElement root("<a><b k=\"v\"/><c>text</c><d 5/></a>");
  EXPECT_EQ(root.name, "a");
  // The element d is present although its tag is broken: it joins the tree at its name, before the
  // 5 is reached.
  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"b", "c", "d"}));
  EXPECT_EQ(root.FindChild("b")->FindAttribute("k")->value, "v");
  EXPECT_EQ(root.FindChild("c")->value, "text");
  EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(XMLParser, LinesAreCountedFromOneForEachDocument) {
  LogCapture log;
  XMLElement first("<a>\n\n</a>\n<b/>");
  XMLElement second("\n<a b=2/>");
  std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("line 4:"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("line 2:"), std::string::npos) << lines[1];
}

TEST(XMLParser, ScannerStartsInNormalModeAfterAnErrorInText) {
  LogCapture log;
  XMLElement broken("<a>\"q\"</a>");
  // The first parse stops inside element content. If the scanner stayed in that mode, this opening
  // tag would not be recognised.
  XMLElement next("<root>\n <c/></root>");
  EXPECT_EQ(next.name, "root");
  EXPECT_EQ(ChildNames(next), std::vector<std::string>{"c"});
  EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(XMLTreeParser, CloseTagsCompareWithoutCaseAndMismatchesWarn) {
  {
    LogCapture log;
    XMLElement root("<Alpha><beta></BETA></alpha>");
    EXPECT_EQ(ChildNames(root), std::vector<std::string>{"beta"});
    EXPECT_TRUE(log.Lines().empty());
  }
  {
    LogCapture log;
    XMLElement root;
    XMLTreeParser p(&root);
    // The result is still true because names are not part of the grammar: the tree builder
    // compares them, warns and lets the parse go on.
    EXPECT_TRUE(p.Parse("<a><c></b></a>"));
    // </b> closes nothing, so c stays open and </a> mismatches too.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Warning  | Unexpected closing tag </b> in .xml root node a",
                                                     "Warning  | Unexpected closing tag </a> in .xml root node a"}));
    EXPECT_EQ(ChildNames(root), std::vector<std::string>{"c"});
  }
}

TEST(XMLTreeParser, EventsWithoutAnOpenElementAreReported) {
  LogCapture log;
  XMLElement root;
  root.name = "top";
  // The handlers are called without a parse, so no tag has been opened. The root alone doesn't
  // count as an open element and lends only its name to the messages.
  XMLTreeParser p(&root);
  p.OnValue("v");
  p.OnAttribute("k", "1");
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Error    | Unexpected value v in .xml root node top",
                                                   "Error    | Unexpected attribute k in .xml root node top"}));
  EXPECT_EQ(root.firstAttribute, nullptr);
  EXPECT_EQ(root.value, "");
}

TEST(XMLParser, EmptyTextGivesAnUnnamedRootWithoutError) {
  LogCapture log;
  XMLElement root("");
  EXPECT_EQ(root.name, "");
  XMLElement blank(" \n<!-- nothing -->\n");
  EXPECT_EQ(blank.name, "");
  EXPECT_TRUE(log.Lines().empty());
}

TEST(XMLParser, OverlongTokensAreErrorsNotFatal) {
  std::string fits = "<a>" + std::string(65535, 'x') + "</a>";
  std::string tooLong = "<a>" + std::string(65536, 'x') + "</a>";
  // The limit holds for a comment too, even though its content would be dropped.
  std::string longComment = "<!--" + std::string(70000, 'c') + "--><a/>";
  {
    LogCapture log;
    XMLElement root(fits.c_str());
    EXPECT_EQ(root.value.size(), 65535u);
    EXPECT_TRUE(log.Lines().empty());
  }
  for (const std::string& text : {tooLong, longComment}) {
    LogCapture log;
    XMLElement root;
    XMLTreeParser p(&root);
    EXPECT_FALSE(p.Parse(text.c_str()));
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{"Error    | Error in file , line 1: token longer than 65535 characters."});
  }
}

TEST(XMLParser, DeepNestingEndsInStackOverflow) {
  std::string deep;
  // The tags are left unclosed, so the stack has to run out before the end of the text does, or a
  // different error would be logged.
  for (int i = 0; i < 6000; ++i) deep += "<n>";
  LogCapture log;
  XMLElement root;
  XMLTreeParser p(&root);
  EXPECT_FALSE(p.Parse(deep.c_str()));
  std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Error    | Error in file , line 1: parser stack overflow. Stopped at token (", 0), 0u)
      << lines[0];
  // What was built stays, and the tree is released without trouble.
  int depth = 0;
  // Each level has a single child, so following firstChild measures the depth. The bound is loose
  // to avoid fixing the exact stack limit.
  for (XMLElement* e = &root; e->firstChild; e = e->firstChild) ++depth;
  EXPECT_GT(depth, 4000);
}

TEST(XMLParser, DeepButAllowedNestingParses) {
  std::string open, close;
  for (int i = 0; i < 2000; ++i) {
    open += "<n>";
    close += "</n>";
  }
  LogCapture log;
  XMLElement root;
  XMLTreeParser p(&root);
  EXPECT_TRUE(p.Parse((open + "x" + close).c_str()));
  EXPECT_TRUE(log.Lines().empty());
}

TEST(XMLElement, ReadsItsTextFromAStream) {
  const char text[] = "<s k=\"v\"><t/></s>\0<ignored/>";
  // Subtracting 1 leaves out the literal's own terminator but keeps the zero byte in the middle.
  // The parser stops at that byte, otherwise the second element would be a syntax error, yet the
  // stream is read to its end.
  MemInStream in(reinterpret_cast<const unsigned char*>(text), int32_t(sizeof text - 1));
  XMLElement root(in);
  EXPECT_EQ(root.name, "s");
  EXPECT_EQ(root.FindAttribute("k")->value, "v");
  EXPECT_EQ(ChildNames(root), std::vector<std::string>{"t"});
  EXPECT_TRUE(in.IsEndOfStream());

  MemInStream empty(nullptr, 0);
  XMLElement none(empty);
  EXPECT_EQ(none.name, "");
}

TEST(XMLElement, BuildsTreesDirectly) {
  XMLElement root;
  root.name = "Node";
  XMLElement* child = root.AddChild("Child");
  root.AddChild("child");
  // Numbers become uppercase hex without prefix or padding, so 0xABCDEF is stored as "ABCDEF" and
  // 0 as "0".
  child->AddAttribute("Flags", uint32_t(0xABCDEF));
  child->AddAttribute("Zero", uint32_t(0));
  child->AddAttribute("Name", "x");
  EXPECT_EQ(root.GetNumChildren(), 2);
  EXPECT_EQ(root.FindChild("CHILD"), child);  // the first of that name
  EXPECT_EQ(child->parent, &root);
  EXPECT_EQ(child->FindAttribute("flags")->value, "ABCDEF");
  EXPECT_EQ(child->FindAttribute("zero")->value, "0");
  EXPECT_EQ(child->firstAttribute->next->next->name, "Name");
  EXPECT_EQ(child->FindAttribute("Name")->parent, child);

  XMLElement* list = nullptr;
  XMLElement* a = new XMLElement;
  XMLElement* b = new XMLElement;
  // The address of the head is passed because the first append has to change it from null to the
  // new element.
  XMLElement::AppendToList(&list, a);
  XMLElement::AppendToList(&list, b);
  EXPECT_EQ(list, a);
  EXPECT_EQ(a->next, b);
  // The second child has no children yet, so setting its firstChild loses nothing.
  root.firstChild->next->firstChild = list;  // the tree owns them from here
}

}  // namespace
