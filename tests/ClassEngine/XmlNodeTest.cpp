/*
 * Pins down the XML text that XmlNode reads and writes: its layout, escapes, nesting limit and
 * failure reports. Trees are built by hand or by Parse, turned into text by Render and compared
 * exactly, often after being parsed again. Parse answers how many characters it consumed, or -1,
 * and some failures also queue a message box. That queue is shared, so the fixture empties it
 * before each test and the tests take the boxes to count them. The file tests use a scratch
 * directory, and failed loads are checked through the log.
 */
#include "ClassEngine/XmlNode.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine_base/kLog.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Path.h"
#include "support/TestSupport.h"

namespace {

using testing_support::ScratchDir;

std::string Render(const XmlNode& node, int depth = 0) {
  DString out;
  // A result other than 0 marks the test as failed, but Render still returns what was written so
  // far.
  EXPECT_EQ(node.Write(out, depth), 0);
  return out.buf ? std::string(out.buf, size_t(out.len)) : std::string();
}

// Returns the whole log, so a caller notes its length first and looks only at what was added after
// it. A log that cannot be opened reads as empty.
std::string LogText() {
  std::ifstream f(platform::ResolvePath(Logger::GetPath()));
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class XmlNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Boxes and prepared answers left by an earlier test would distort the counts below.
    platform::TakeShownMessageBoxes();
    platform::ClearMessageBoxAnswers();
  }
  // Any assertion raised during a test fails it here, even if its own checks passed.
  void TearDown() override { EXPECT_TRUE(testing_support::TakeAssertions().empty()); }
};

// ---------------------------------------------------------------------------------------------------------
// Written form

const char kOptions[] =
    "<Options>\n"
    " <Autosave>1</Autosave>\n"
    " <Name>a&ltb</Name>\n"
    " <Path></Path>\n"
    "</Options>\n";

TEST_F(XmlNodeTest, WritesTheOptionsExampleAndReadsItBack) {
  XmlNode root("Options");
  // AddSubNode answers the number of children after the call.
  EXPECT_EQ(root.AddSubNode("Autosave", 1), 1);
  EXPECT_EQ(root.AddSubNode("Name", "a<b"), 2);
  EXPECT_EQ(root.AddSubNode("Path", ""), 3);
  EXPECT_EQ(Render(root), kOptions);

  XmlNode back;
  // The size of the array also counts the terminating zero, which is the second of the two
  // characters taken off.
  EXPECT_EQ(back.Parse(kOptions), int(sizeof(kOptions) - 2));  // up to the root's '>', not its line feed
  EXPECT_STREQ(back.GetTag(), "Options");
  // Stops the test on a wrong count, because the loop below uses the children without a null
  // check.
  ASSERT_EQ(back.GetNSubNodes(), 3);
  const char* tags[] = {"Autosave", "Name", "Path"};
  const char* values[] = {"1", "a<b", ""};
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(back.GetSubNode(i)->GetTag(), tags[i]);
    EXPECT_STREQ(back.GetSubNode(i)->GetValue(), values[i]);
    EXPECT_EQ(back.GetSubNode(i)->GetNSubNodes(), 0);
  }
  EXPECT_EQ(back.GetSubNode(0)->GetValueInt(), 1);
  EXPECT_EQ(Render(back), kOptions);
  EXPECT_TRUE(platform::TakeShownMessageBoxes().empty());
}

TEST_F(XmlNodeTest, ElementWithValueAndChildrenPutsEachOnItsOwnLine) {
  XmlNode root("a");
  root.SetValue("v");
  XmlNode* b = AllocXmlNode();
  b->SetTag("b");
  b->AddSubNode("c", 7);
  root.AddChild(b);
  root.AddChild(nullptr);  // null entries are skipped
  // Depth 1 indents the outermost element by one blank and each level adds another. An element
  // with only a value, such as c, stays on one line.
  EXPECT_EQ(Render(root, 1),
            " <a>\n"
            "  v\n"
            "  <b>\n"
            "   <c>7</c>\n"
            "  </b>\n"
            " </a>\n");

  XmlNode back;
  ASSERT_GT(back.Parse(Render(root).c_str()), 0);
  // The value was written on a line of its own, and the line feeds and blanks around it are
  // trimmed again on reading.
  EXPECT_STREQ(back.GetValue(), "v");
  ASSERT_EQ(back.GetNSubNodes(), 1);
  EXPECT_STREQ(back.GetSubNode(0)->FindSubNode("c")->GetValue(), "7");
}

// ---------------------------------------------------------------------------------------------------------
// Escapes

TEST_F(XmlNodeTest, ValuesRoundTripThroughTheirEscapedForm) {
  // Escapes are written without a semicolon, and the ampersand itself must be escaped. Left alone,
  // "&lt" would be read back as "<"; written as "&amplt" it gives "&" followed by the plain
  // letters "lt".
  struct Case {
    const char* value;
    const char* written;
  };
  const Case cases[] = {
      {"a<b>c", "a&ltb&gtc"},
      {"&lt", "&amplt"},  // a value that looks like an escape comes back as itself
      {"x & y", "x &amp y"},
      {"&amp;", "&ampamp;"},
      {" x ", " x "},  // written with its blanks, read back without them
  };
  for (const Case& c : cases) {
    XmlNode node("t");
    node.SetValue(c.value);
    EXPECT_EQ(Render(node), std::string("<t>") + c.written + "</t>\n") << c.value;
    XmlNode back;
    ASSERT_GT(back.Parse(Render(node).c_str()), 0) << c.value;
    // The padded value is the one case that does not come back unchanged.
    EXPECT_STREQ(back.GetValue(), std::string(c.value) == " x " ? "x" : c.value);
  }
}

TEST_F(XmlNodeTest, ReadsEscapesOfOlderFiles) {
  // An ampersand that starts no known escape is kept. In "&&lt&x" the first one stays, "&lt"
  // becomes "<" and "&x" stays, which gives "&<&x".
  struct Case {
    const char* text;
    const char* value;
  };
  const Case cases[] = {
      {"<t>a&ltb&gtc</t>", "a<b>c"},
      {"<t>&lt;</t>", "<;"},     // the standard form keeps its semicolon
      {"<t>a & b</t>", "a & b"},  // a bare ampersand stays
      {"<t>&&lt&x</t>", "&<&x"},
      {"<t>&g</t>", "&g"},
  };
  for (const Case& c : cases) {
    XmlNode node;
    ASSERT_GT(node.Parse(c.text), 0) << c.text;
    EXPECT_STREQ(node.GetValue(), c.value) << c.text;
  }
}

// ---------------------------------------------------------------------------------------------------------
// Reading rules

TEST_F(XmlNodeTest, ParseCases) {
  struct Case {
    const char* text;
    // Counts from the start of the text to the end of the root's closing tag. Skipped leading text
    // is included and trailing text is not: "junk<a>1</a>trailing" gives 4 + 8 = 12.
    int result;
    const char* tag;
    // Blank runs do not count as character data: in the case with line feeds, "v" survives the
    // line feed that follows the child.
    const char* value;
    int children;
  };
  const Case cases[] = {
      {"<a></a>", 7, "a", "", 0},
      {"<a>1</ab>", 9, "a", "1", 0},  // a closing tag that begins with the tag closes the element
      {"<a>1</a >", 9, "a", "1", 0},
      {"<a> x </a>", 10, "a", "x", 0},
      {"<a> \t\r\n </a>", 12, "a", "", 0},
      {"\xEF\xBB\xBF<a>1</a>", 11, "a", "1", 0},  // a byte-order mark before the first '<' is skipped
      {"junk<a>1</a>trailing", 12, "a", "1", 0},
      {"<a>v<b>1</b></a>", 16, "a", "v", 1},
      {"<a><b>1</b>w</a>", 16, "a", "w", 1},
      {"<a>v<b>1</b>w</a>", 17, "a", "w", 1},  // the last run of character data wins
      {"<a>v\n <b>1</b>\n</a>", 19, "a", "v", 1},
      {"", 0, "", "", 0},
  };
  for (const Case& c : cases) {
    XmlNode node;
    EXPECT_EQ(node.Parse(c.text), c.result) << c.text;
    EXPECT_STREQ(node.GetTag(), c.tag) << c.text;
    EXPECT_STREQ(node.GetValue(), c.value) << c.text;
    EXPECT_EQ(node.GetNSubNodes(), c.children) << c.text;
  }
  XmlNode none;
  // Null is treated like empty text: 0 and not -1.
  EXPECT_EQ(none.Parse(nullptr), 0);
  EXPECT_TRUE(platform::TakeShownMessageBoxes().empty());
}

TEST_F(XmlNodeTest, FailuresAnswerMinusOneWithAtMostOneBox) {
  struct Case {
    const char* text;
    // A wrong closing tag shows a box, but a root that simply lacks one fails silently. The
    // element that noticed the failure shows the only box: when c is closed by d, its parents b
    // and a fail too but add none.
    int boxes;           // boxes shown for the failure
    const char* boxText;  // the text of the element that noticed it
  };
  const Case cases[] = {
      {"no element", 0, nullptr},
      {"</a>", 0, nullptr},
      {"<a", 0, nullptr},
      {"<a>text", 0, nullptr},
      {"<a/>", 0, nullptr},
      {"<r><a/></r>", 1, "<a/></r>"},  // a self-closing element keeps "a/" as its tag
      {"<a x=\"1\">v</a>", 1, "<a x=\"1\">v</a>"},
      {"<a>v</b>", 1, "<a>v</b>"},
      {"<a><b><c>1</d></b></a>", 1, "<c>1</d></b></a>"},
      {"<a><b>1", 1, "<a><b>1"},  // a child that failed silently is reported by its parent
      {"<a><b><c>1</c></b>", 0, nullptr},  // the root itself has no closing tag
      {"<?xml version=\"1.0\"?><a></a>", 0, nullptr},
  };
  for (const Case& c : cases) {
    XmlNode node;
    EXPECT_EQ(node.Parse(c.text), -1) << c.text;
    // Taken for each case, so the counts do not add up over the loop.
    auto boxes = platform::TakeShownMessageBoxes();
    ASSERT_EQ(int(boxes.size()), c.boxes) << c.text;
    if (c.boxes) {
      EXPECT_EQ(boxes[0].caption, "XML parsing error!");
      EXPECT_EQ(boxes[0].text, c.boxText);
      EXPECT_EQ(boxes[0].type, MB_OK);
    }
  }
}

TEST_F(XmlNodeTest, BoxShowsTheFirst150Characters) {
  // 3 + 200 + 4 = 207 characters, so the cut at 150 falls inside the run of x and the wrong
  // closing tag is not shown.
  std::string text = "<a>" + std::string(200, 'x') + "</b>";
  XmlNode node;
  EXPECT_EQ(node.Parse(text.c_str()), -1);
  auto boxes = platform::TakeShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, text.substr(0, 150));
}

TEST_F(XmlNodeTest, NestingIsBounded) {
  auto nested = [](int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += "<n>";
    for (int i = 0; i < levels; ++i) s += "</n>";
    return s;
  };
  std::string deepest = nested(XmlNode::kMaxDepth + 1);  // the root and kMaxDepth levels below it
  XmlNode ok;
  // The text ends with the root's closing tag, so the whole of it is consumed.
  EXPECT_EQ(ok.Parse(deepest.c_str()), int(deepest.size()));
  EXPECT_TRUE(platform::TakeShownMessageBoxes().empty());

  // One level more is refused. The failure passes up through all the open elements and still shows
  // a single box.
  std::string tooDeep = nested(XmlNode::kMaxDepth + 2);
  XmlNode bad;
  EXPECT_EQ(bad.Parse(tooDeep.c_str()), -1);
  EXPECT_EQ(platform::TakeShownMessageBoxes().size(), 1u);

  std::string hostile(100000, '<');
  XmlNode worse;
  EXPECT_EQ(worse.Parse(hostile.c_str()), -1);
  EXPECT_EQ(platform::TakeShownMessageBoxes().size(), 0u);  // no '>' at all: nothing was opened
  std::string opened;
  // Parsing must stop at the depth limit and not follow all 20000 levels. Unlike the text without
  // '>', this one opens elements, so a box appears.
  for (int i = 0; i < 20000; ++i) opened += "<n>";
  EXPECT_EQ(worse.Parse(opened.c_str()), -1);
  EXPECT_EQ(platform::TakeShownMessageBoxes().size(), 1u);
}

// ---------------------------------------------------------------------------------------------------------
// Children, values, attributes

TEST_F(XmlNodeTest, ChildLookup) {
  XmlNode root("r");
  root.AddSubNode("x", "first");
  root.AddSubNode("y", "middle");
  root.AddSubNode("x", "second");
  // With duplicate tags the first child wins, and the lookup is case-sensitive.
  EXPECT_STREQ(root.FindSubNode("x")->GetValue(), "first");
  EXPECT_EQ(root.FindSubNode("X"), nullptr);
  EXPECT_EQ(root.FindSubNode(nullptr), nullptr);
  EXPECT_EQ(root.GetSubNode(3), nullptr);
  EXPECT_EQ(root.GetSubNode(-1), nullptr);

  root.DelSubNode(0);
  ASSERT_EQ(root.GetNSubNodes(), 2);
  // Later children move down by one, so an index taken before a deletion no longer fits. The
  // lookup of "x" now reaches the second one.
  EXPECT_STREQ(root.GetSubNode(0)->GetValue(), "middle");
  EXPECT_STREQ(root.FindSubNode("x")->GetValue(), "second");
  // An index out of range is ignored.
  root.DelSubNode(5);
  EXPECT_EQ(root.GetNSubNodes(), 2);

  root.Clear();
  EXPECT_EQ(root.GetNSubNodes(), 0);
  EXPECT_STREQ(root.GetTag(), "");
  root.SetTag("again");  // a cleared node is reused
  root.AddSubNode("z", 3);
  EXPECT_EQ(Render(root), "<again>\n <z>3</z>\n</again>\n");
}

TEST_F(XmlNodeTest, ValueAsInteger) {
  struct Case {
    const char* value;
    int32_t number;
  };
  // Reading stops at the first character that is not a decimal digit, so "0x10" gives 0 and
  // "+12abc" gives 12. Numbers too large for 32 bits are held at the limits and do not wrap.
  const Case cases[] = {{"42", 42},  {"  -7", -7},   {"+12abc", 12},           {"abc", 0},
                        {"", 0},     {"0x10", 0},    {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}};
  for (const Case& c : cases) {
    XmlNode node("n");
    node.SetValue(c.value);
    EXPECT_EQ(node.GetValueInt(), c.number) << c.value;
  }
  XmlNode node("n");
  node.SetValue(-12);
  EXPECT_STREQ(node.GetValue(), "-12");
  DString text("from a string");
  node.SetValue(text);
  EXPECT_STREQ(node.GetValue(), "from a string");
  // Null is accepted as an empty text and replaces the old value.
  node.SetValue(static_cast<const char*>(nullptr));
  EXPECT_STREQ(node.GetValue(), "");
}

TEST_F(XmlNodeTest, AttributesAreKeptButNeverWritten) {
  XmlNode node("n");
  node.AddAttribute("w", "640");
  node.AddAttribute("name", "");
  // A repeated name is added and does not overwrite: the count becomes 3, the name still finds
  // 640, and the new value is reached by index 2.
  node.AddAttribute("w", "1");
  EXPECT_EQ(node.GetNAttributes(), 3);
  EXPECT_EQ(node.GetAttrInt("w"), 640);
  EXPECT_EQ(node.GetAttrInt(2), 1);
  EXPECT_STREQ(node.GetAttrStr("name"), "");
  // GetAttrInt gives 0 for an empty value and for an index out of range alike. GetAttrStr can tell
  // them apart: empty text for the first, null for the second.
  EXPECT_EQ(node.GetAttrInt("name"), 0);
  EXPECT_EQ(node.GetAttrStr("h"), nullptr);
  EXPECT_EQ(node.GetAttrStr(3), nullptr);
  EXPECT_EQ(node.GetAttrInt(-1), 0);
  EXPECT_EQ(Render(node), "<n></n>\n");
  node.Clear();
  EXPECT_EQ(node.GetNAttributes(), 0);
}

// ---------------------------------------------------------------------------------------------------------
// Files

TEST_F(XmlNodeTest, FileRoundTrip) {
  ScratchDir dir;
  std::string path = dir / "Options.xml";
  // An existing file at the target shows that writing replaces its contents completely.
  dir.Write("Options.xml", "previous");
  XmlNode root("Options");
  root.AddSubNode("Autosave", 1);
  root.AddSubNode("Name", "a<b");
  root.AddSubNode("Path", "");
  ASSERT_TRUE(root.WriteToFile(path.c_str()));
  EXPECT_EQ(dir.Read("Options.xml"), kOptions);
  // Writing leaves the text member empty; reading a file is what fills it, as checked below.
  EXPECT_STREQ(root.text.buf ? root.text.buf : "", "");

  XmlNode back;
  ASSERT_TRUE(back.ReadFromFile(path.c_str()));
  EXPECT_STREQ(back.text.buf, kOptions);  // the file's text stays until the node is cleared
  EXPECT_STREQ(back.FindSubNode("Name")->GetValue(), "a<b");
}

TEST_F(XmlNodeTest, FailedWriteKeepsTheOldFile) {
  ScratchDir dir;
  XmlNode root("r");
  // The folder "missing" does not exist, and writing does not create it.
  EXPECT_FALSE(root.WriteToFile((dir / "missing/r.xml").c_str()));
  dir.Write("taken/inside.txt", "kept");
  // Here the target path is itself a folder with a file in it, so the write has to fail without
  // disturbing that content.
  EXPECT_FALSE(root.WriteToFile((dir / "taken").c_str()));
  EXPECT_EQ(dir.Read("taken/inside.txt"), "kept");
}

TEST_F(XmlNodeTest, ReadFailuresOfFiles) {
  ScratchDir dir;
  XmlNode node;
  size_t logBefore = LogText().size();
  EXPECT_FALSE(node.ReadFromFile((dir / "absent.xml").c_str()));
  dir.Write("empty.xml", "");
  EXPECT_FALSE(node.ReadFromFile((dir / "empty.xml").c_str()));
  EXPECT_EQ(LogText().size(), logBefore);  // neither is reported

  // A root without a closing tag fails with no box, so the log entry with the path is the only
  // report of this failure.
  dir.Write("open.xml", "<Options>");
  std::string path = dir / "open.xml";
  EXPECT_FALSE(node.ReadFromFile(path.c_str()));
  std::string log = LogText().substr(logBefore);
  EXPECT_NE(log.find("XML Load Error! XML: " + path), std::string::npos) << log;
  // Searches again from one character after the first hit; finding nothing means that the entry
  // was logged once.
  EXPECT_EQ(log.find("XML Load Error!", log.find("XML Load Error!") + 1), std::string::npos);  // once
  EXPECT_TRUE(platform::TakeShownMessageBoxes().empty());
}

}  // namespace
