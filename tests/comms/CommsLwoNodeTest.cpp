// LWO2 primitives and the node-graph chunk tree.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "comms/LwoNode.h"
#include "comms/cFile.h"
#include "CommsLwoBytes.h"
#include "engine_base/kLog.h"
#include "platform/win/Path.h"

using namespace comms;
using lwo_bytes::B;
using lwo_bytes::Bytes;
using lwo_bytes::BytesOf;

namespace {

// The length comes from the string and not from a terminator, so zero bytes inside a payload
// survive. For the same reason the literals in these tests are given with explicit lengths.
cFile FileFrom(const std::string& bytes) { return cFile(cFile::CopyBlock{}, bytes.data(), int(bytes.size()), "t"); }

// Reads the complete log file from disk on every call. A search may therefore hit text written
// before the test at hand, so the dump tests look for names of their own such as "Dumped" and
// "Raw".
std::string LogText() {
  std::ifstream in(platform::ResolvePath(Logger::GetPath()), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Parses a payload that starts directly with the first child chunk, since the root has no header
// in the data. The position check makes each caller also assert that reading used up the bytes and
// did not pass them. The caller owns the returned root.
LwoNodeRoot* ReadRoot(const std::string& payload) {
  cFile f = FileFrom(payload);
  auto* root = new LwoNodeRoot;
  root->Read(f);
  EXPECT_EQ(f.position, f.data.count);
  return root;
}

// Fails the test if Write refuses. A root yields just its children, so the result can be compared
// with the payload it was read from, while other nodes are written with their id and length.
std::string Written(LwoNode& node) {
  cFile out("out");
  EXPECT_TRUE(node.Write(out));
  return BytesOf(out);
}

}  // namespace

// Values below 0xFF00 take two bytes, larger ones four bytes led by 0xFF. The limit lies there
// because 0xFF00 in two bytes would itself begin with 0xFF and be taken for the long form. Each
// case is written, compared and read back.
TEST(LwoPrimitives, VariableLengthIndexGoldenBytes) {
  const struct {
    uint32_t value;
    std::string bytes;
  } cases[] = {
      {5, std::string("\x00\x05", 2)},
      {0xFEFF, std::string("\xFE\xFF", 2)},
      {0xFF00, std::string("\xFF\x00\xFF\x00", 4)},
      {0x123456, std::string("\xFF\x12\x34\x56", 4)},
      {0xFFFFFF, std::string("\xFF\xFF\xFF\xFF", 4)},
  };
  for (const auto& c : cases) {
    cFile out("out");
    EXPECT_TRUE(LwoWriteVX(c.value, out));
    EXPECT_EQ(BytesOf(out), c.bytes) << c.value;
    cFile in = FileFrom(c.bytes);
    EXPECT_EQ(LwoReadVX(in), c.value);
    EXPECT_EQ(in.position, int(c.bytes.size()));
  }
  // The 4-byte form keeps 24 bits of what follows its 0xFF byte.
  cFile in = FileFrom(std::string("\xFF\x00\x00\x05", 4));
  // The reader accepts a small value in the long form, although the writer would store 5 in two
  // bytes.
  EXPECT_EQ(LwoReadVX(in), 5u);
  cFile out("out");
  // The value needs 25 bits and the long form has room for 24. The refusal comes before any byte
  // is written, so the output stays usable.
  EXPECT_FALSE(LwoWriteVX(0x1000000, out));
  EXPECT_EQ(out.data.count, 0);
}

// Text and terminator are padded to an even count: "ab" takes 2 + 1 + 1 = 4 bytes, "a" takes 1 + 1
// = 2 and needs no pad.
TEST(LwoPrimitives, StringsTakeAnEvenNumberOfBytes) {
  const struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"", std::string("\0\0", 2)},
      {"a", std::string("a\0", 2)},
      {"ab", std::string("ab\0\0", 4)},
      {"abc", std::string("abc\0", 4)},
  };
  for (const auto& c : cases) {
    cFile out("out");
    LwoWriteString(c.text, out);
    EXPECT_EQ(BytesOf(out), c.bytes) << c.text;
    // The trailing Z lies outside the string. The position check would catch a reader that forgets
    // the pad byte or takes one too many.
    cFile in = FileFrom(c.bytes + "Z");
    cStr text;
    EXPECT_TRUE(LwoReadString(text, in));
    EXPECT_STREQ(text.c_str(), c.text);
    EXPECT_EQ(in.position, int(c.bytes.size())) << c.text;
  }
}

TEST(LwoPrimitives, ReadsPastTheEndGiveSentinelsAndStay) {
  cFile in = FileFrom("A");
  // One byte is left where two are needed, so the read gives its sentinel and consumes nothing;
  // the byte can still be read afterwards. 0xFFFF is also a legal stored value, so a caller that
  // must tell the two apart has to look at the position.
  EXPECT_EQ(cFileReadShort(in), 0xFFFF);
  EXPECT_EQ(cFileReadInt(in), 0xFFFFFFFFu);
  EXPECT_EQ(in.position, 0);
  EXPECT_EQ(cFileReadByte(in), 'A');
  EXPECT_EQ(cFileReadByte(in), -1);
  EXPECT_EQ(in.position, 1);

  // A string the data ends inside takes the rest and stops at the end.
  cFile open = FileFrom("abc");
  cStr text;
  // False means no terminator was found, yet the text read so far is still handed over. The second
  // call starts at the end and fails without moving.
  EXPECT_FALSE(LwoReadString(text, open));
  EXPECT_STREQ(text.c_str(), "abc");
  EXPECT_EQ(open.position, 3);
  EXPECT_FALSE(LwoReadString(text, open));
}

TEST(LwoPrimitives, FloatsAndChunkHeadersAreBigEndian) {
  cFile out("out");
  LwoWriteFloat(1.0f, out);
  EXPECT_EQ(BytesOf(out), std::string("\x3F\x80\x00\x00", 4));
  cFile in = FileFrom(BytesOf(out));
  EXPECT_EQ(LwoReadFloat(in), 1.0f);

  cFile data("d");
  data.Write("xyz", 3);
  cFile c32("c"), c16("c");
  // The chunk writers store the length as given and add no pad byte for the three data bytes. A
  // caller whose format wants even chunks must add it itself.
  LwoWriteChunk32(c32, LwoId("ABCD"), data);
  EXPECT_TRUE(LwoWriteChunk16(c16, LwoId("ABCD"), data));
  EXPECT_EQ(BytesOf(c32), std::string("ABCD\x00\x00\x00\x03xyz", 11));  // no pad byte
  EXPECT_EQ(BytesOf(c16), std::string("ABCD\x00\x03xyz", 9));
  EXPECT_STREQ(LwoIdText(LwoId("FORM")), "FORM");
  // An id holds its first character in the highest byte. Bytes that cannot be shown, here 0x00 and
  // 0x01, come out as question marks so that an id can be logged.
  EXPECT_STREQ(LwoIdText(0x41000142), "A??B");

  // A u16 length holds at most 65535 bytes.
  cFile big("big");
  // One byte more than a 16-bit length can express. A cut-off length would make the reader lose
  // its place, so the writer refuses and leaves the output empty.
  const std::string many(65536, 'x');
  big.Write(many.data(), int(many.size()));
  cFile refused("r");
  EXPECT_FALSE(LwoWriteChunk16(refused, LwoId("STIL"), big));
  EXPECT_EQ(refused.data.count, 0);
}

// The id alone decides the node's kind: NROT and NNDS become trees, NSRV a string, and ids without
// a known kind such as WHAT stay raw data. Keeping unknown chunks as bytes is what lets a graph be
// read and written back unchanged.
TEST(LwoNodeTree, PayloadKeepsItsKindsAndBytes) {
  Bytes payload;
  payload.node("NROT", B().node("NLOC", B().raw(std::string(8, '\0'))).node("NZOM", B().f32(1.0f)))
      .node("NVER", B().u32(1))
      .node("NNDS", B().node("NSRV", B().str("Surface"))
                        .node("NTAG", B().node("NRNM", B().str("Surface"))
                                          .node("NNME", B().str("Mat"))
                                          .node("NDTA", B().node("ODD3", B().raw("abc")))))
      .node("WHAT", B().raw("12345"));
  std::unique_ptr<LwoNodeRoot> root(ReadRoot(payload.s));
  // The payload does not contain this id; the root sets it itself.
  EXPECT_EQ(root->Id, LwoId("NODS"));
  ASSERT_EQ(root->Children.NValues, 4);
  EXPECT_NE(dynamic_cast<LwoNodeTree*>(root->Children.Values[0]), nullptr);
  EXPECT_NE(dynamic_cast<LwoNodeData*>(root->Children.Values[1]), nullptr);
  auto* nodes = dynamic_cast<LwoNodeTree*>(root->Children.Values[2]);
  ASSERT_NE(nodes, nullptr);
  auto* server = dynamic_cast<LwoNodeString*>(nodes->Children.Values[0]);
  ASSERT_NE(server, nullptr);
  EXPECT_STREQ(server->Text.c_str(), "Surface");
  auto* unknown = dynamic_cast<LwoNodeData*>(root->Children.Values[3]);
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->Bytes.NValues, 5);
  EXPECT_STREQ(root->Children.GetClassName(), "ClassArray.BaseClass");
  // The parent of a node is the child array that holds it, not the tree node that owns the array.
  // Code walking upwards has to expect that extra step.
  EXPECT_EQ(root->Children.Values[0]->GetParent(), &root->Children);

  // Written back byte for byte, the odd data nodes without pad bytes.
  EXPECT_EQ(Written(*root), payload.s);
}

TEST(LwoNodeTree, StringLengthCountsThePadAndReadingGoesByTheTerminator) {
  LwoNodeString s;
  s.Id = LwoId("NNME");
  s.Text = "abcd";
  // The length field is 6: four letters, the terminator and the pad byte.
  EXPECT_EQ(Written(s), std::string("NNME\x00\x06"
                                    "abcd\0\0",
                                    12));
  // A length field that disagrees is ignored.
  std::unique_ptr<LwoNodeRoot> root(
      ReadRoot(std::string("NNME\x00\x63"
                           "abcd\0\0NVER\x00\x00",
                           18)));
  // The stored length says 99 where 6 bytes follow. The string ends at its terminator and pad, so
  // the NVER chunk behind it is still found; trusting the length would have skipped it.
  ASSERT_EQ(root->Children.NValues, 2);
  EXPECT_STREQ(static_cast<LwoNodeString*>(root->Children.Values[0])->Text.c_str(), "abcd");
}

TEST(LwoNodeTree, FindStartsAtTheGivenChild) {
  Bytes payload;
  payload.node("NSRV", B().str("A")).node("NTAG", B()).node("NSRV", B().str("A")).node("NTAG", B());
  std::unique_ptr<LwoNodeRoot> root(ReadRoot(payload.s));
  LwoNode** c = root->Children.Values;
  EXPECT_EQ(root->FindChild(LwoId("NSRV")), c[0]);
  // The search includes the starting child itself. To continue after a match a caller must start
  // from the child behind it, as the next line does with c[1] to reach c[2].
  EXPECT_EQ(root->FindChild(LwoId("NSRV"), c[0]), c[0]);
  EXPECT_EQ(root->FindChild(LwoId("NSRV"), c[1]), c[2]);
  EXPECT_EQ(root->FindString(LwoId("NSRV"), "A", c[2]), c[2]);
  // Text is compared with case, and null text matches nothing.
  EXPECT_EQ(root->FindString(LwoId("NSRV"), "a"), nullptr);
  EXPECT_EQ(root->FindString(LwoId("NSRV"), nullptr), nullptr);
  // A starting node that is not among the children gives no result and does not fall back to
  // searching from the front.
  LwoNodeTree stranger;
  EXPECT_EQ(root->FindChild(LwoId("NSRV"), &stranger), nullptr);
}

TEST(LwoNodeRoot, BuildersMakeTheSurfaceGraph) {
  LwoNodeRoot root;
  // Has to come first: it creates NNDS, the list that FindOrAddNode adds to.
  root.AddDefaultNodes();
  LwoNodeTree* surface = root.FindOrAddNode("Surface", "Skin");
  ASSERT_NE(surface, nullptr);
  // Asking again for the same server and name returns the existing tree, so repeated calls do not
  // duplicate nodes. The expected bytes below hold a single NSRV and NTAG pair.
  EXPECT_EQ(root.FindOrAddNode("Surface", "Skin"), surface);
  // The written order differs from the argument order: the third argument goes to INME, ahead of
  // the first one in IINN.
  root.AddConnection("NormalMap (MRV)", "Normal", "Skin", "Normal");
  Bytes expected;
  expected
      .node("NROT", B().node("NLOC", B().raw(std::string(8, '\0')))
                        .node("NZOM", B().raw(std::string("\x3F\x80\x00\x00", 4)))
                        .node("NSTA", B().raw(std::string("\x00\x01", 2))))
      .node("NVER", B().raw(std::string("\x00\x00\x00\x01", 4)))
      .node("NNDS", B().node("NSRV", B().str("Surface"))
                        .node("NTAG", B().node("NRNM", B().str("Surface")).node("NNME", B().str("Skin"))))
      .node("NCON", B().node("INME", B().str("Skin"))
                        .node("IINM", B().str("Normal"))
                        .node("IINN", B().str("NormalMap (MRV)"))
                        .node("IONM", B().str("Normal")));
  EXPECT_EQ(Written(root), expected.s);

  // A second connection joins the same tree.
  root.AddConnection("A", "B", "C", "D");
  auto* connections = static_cast<LwoNodeTree*>(root.FindChild(LwoId("NCON")));
  // A connection is four strings laid flat in the one NCON tree, so two connections make eight
  // children. Their order is what keeps them apart.
  EXPECT_EQ(connections->Children.NValues, 8);
  EXPECT_TRUE(root.HasConnection("A", "B", "C", "D"));
  // Four matching strings are needed; a difference in the last one alone is enough to miss.
  EXPECT_FALSE(root.HasConnection("A", "B", "C", "E"));
}

TEST(LwoNodeRoot, ANodeOfTheSameServerButAnotherNameIsAdded) {
  // The server "Surface" is shared, so a lookup by server alone would wrongly return the first
  // node for the second name.
  LwoNodeRoot root;
  root.AddDefaultNodes();
  LwoNodeTree* first = root.FindOrAddNode("Surface", "One");
  LwoNodeTree* second = root.FindOrAddNode("Surface", "Two");
  EXPECT_NE(first, second);
  auto* nodes = static_cast<LwoNodeTree*>(root.FindChild(LwoId("NNDS")));
  EXPECT_EQ(nodes->Children.NValues, 4);  // two NSRV and NTAG pairs

  LwoNodeRoot bare;
  // Without AddDefaultNodes there is no NNDS to hold the node, and the answer is null. Callers
  // have to check for it.
  EXPECT_EQ(bare.FindOrAddNode("Surface", "One"), nullptr);
}

TEST(LwoNodeRoot, AStoredGraphKeepsItsOwnDefaults) {
  Bytes payload;
  payload.node("NVER", B().u32(7)).node("NNDS", B());
  std::unique_ptr<LwoNodeRoot> root(ReadRoot(payload.s));
  // The graph already has its version and node list, so nothing is added: NVER stays 7 where a new
  // graph gets 1, and the absent NROT is not supplied. The bytes written are those that were read.
  root->AddDefaultNodes();
  EXPECT_EQ(root->Children.NValues, 2);
  EXPECT_EQ(Written(*root), payload.s);
}

TEST(LwoNodeTree, DumpShowsKindsAndAPreviewUpToTheFirstControlByte) {
  Bytes payload;
  // The preview ends at the first control byte. QQQQ starts with a zero byte and shows empty
  // brackets, and PPPP shows "Hi!" and drops the "zz" behind the 0x01.
  payload.node("NTAG", B().node("NNME", B().str("Dumped")).node("QQQQ", B().raw(std::string("\x00\x00\x00\x01", 4))))
      .node("PPPP", B().raw(std::string("Hi!\x01zz", 6)));
  std::unique_ptr<LwoNodeRoot> root(ReadRoot(payload.s));
  // The argument is the indentation of the root in spaces. Each level adds four, which is why the
  // expected lines start with 2, 6 and 10 spaces.
  root->Dump(2);
  const std::string log = LogText();
  EXPECT_NE(log.find("  NODS [tree]"), std::string::npos);
  EXPECT_NE(log.find("      NTAG [tree]"), std::string::npos);
  EXPECT_NE(log.find("          NNME [str] : Dumped"), std::string::npos);
  EXPECT_NE(log.find("          QQQQ [data, size=4] []"), std::string::npos);
  EXPECT_NE(log.find("      PPPP [data, size=6] [Hi!]"), std::string::npos);
}

TEST(LwoNodeTree, DumpingStraightFromBytesStopsAtTheChunkEnd) {
  Bytes payload;
  payload.node("NNDS", B().node("NSRV", B().str("Surface")).node("NTAG", B().node("NNME", B().str("Raw"))))
      .node("NVER", B().u32(1));
  cFile f = FileFrom(payload.s);
  // Dumps one chunk with its contents and leaves the position behind it. What remains is the NVER
  // chunk: 4 bytes of id, 2 of length and 4 of data, hence the 10.
  LwoDumpSubChunk(f, 0);
  EXPECT_EQ(f.position, int(payload.s.size()) - 10);
  const std::string log = LogText();
  // The length shown is that of the contents: the payload less the 10 bytes of NVER and the 6
  // bytes of the NNDS header.
  EXPECT_NE(log.find("NNDS : " + std::to_string(payload.s.size() - 16)), std::string::npos);
  EXPECT_NE(log.find("            Raw"), std::string::npos);
}

// Lengths that lie and data that breaks off must not lead a read past the end. A chunk whose
// header is complete still yields a node from the bytes present, while a header cut short yields
// none. ReadRoot also checks that the position ends exactly at the end of the data.
TEST(LwoNodeTree, HostilePayloadsEndWithinTheData) {
  const struct {
    const char* what;
    std::string bytes;
    int children;
  } cases[] = {
      {"tree longer than the data",
       std::string("NTAG\x7F\xFF"
                   "NNME\x00\x02"
                   "a\0",
                   14),
       1},
      {"unterminated string",
       std::string("NNME\x00\x04"
                   "abcd",
                   10),
       1},
      {"data count past the end",
       std::string("ODDS\x00\x10"
                   "abc",
                   9),
       1},
      {"header cut short",
       std::string("NVER\x00\x01"
                   "xNV",
                   9),
       1},
      {"lone bytes", std::string("NV", 2), 0},
      {"tree length cut", std::string("NTAG\x00", 5), 0},
  };
  for (const auto& c : cases) {
    std::unique_ptr<LwoNodeRoot> root(ReadRoot(c.bytes));
    EXPECT_EQ(root->Children.NValues, c.children) << c.what;
  }
  // A data node reaching past the end keeps what was there and zeros after it.
  std::unique_ptr<LwoNodeRoot> root(
      ReadRoot(std::string("ODDS\x00\x05"
                           "abc",
                           9)));
  auto* data = static_cast<LwoNodeData*>(root->Children.Values[0]);
  // The header promises five bytes and three exist. The node keeps the promised size, and the two
  // missing bytes must be zero and not leftover memory.
  EXPECT_EQ(std::string(data->Bytes.Values, 5), std::string("abc\0\0", 5));
}

TEST(LwoNodeTree, DeepNestingIsKeptAsBytes) {
  // 200 nested "NTAG" trees around one string: deeper levels become data nodes and the bytes survive.
  std::string inner = std::string(
      "NNME\x00\x02"
      "x\0",
      8);
  // Each wrap adds a 6-byte header, so the total is 8 + 200 * 6 = 1208 bytes and the 16-bit
  // lengths hold.
  for (int i = 0; i < 200; ++i) inner = B().node("NTAG", B().raw(inner)).s;
  std::unique_ptr<LwoNodeRoot> root(ReadRoot(inner));
  int depth = 0;
  LwoNode* n = root->Children.Values[0];
  // Follows the first child down and counts trees until a node of another kind appears. At the
  // limit the next NTAG is stored as a data node with its id, which bounds the recursion and still
  // writes back the same bytes.
  while (auto* t = dynamic_cast<LwoNodeTree*>(n)) {
    ++depth;
    n = t->Children.Values[0];
  }
  EXPECT_EQ(depth, kLwoMaxTreeDepth);
  EXPECT_NE(dynamic_cast<LwoNodeData*>(n), nullptr);
  EXPECT_EQ(Written(*root), inner);
}

TEST(LwoNodeTree, AChunkAbove65535BytesIsNotWritten) {
  LwoNodeRoot root;
  // AppendNew picks the class from the id, and the casts here rely on that: NTAG gives a tree, the
  // two unknown ids give data nodes.
  auto* tag = static_cast<LwoNodeTree*>(root.AppendNew(LwoId("NTAG")));
  const std::string big(40000, 'x');
  static_cast<LwoNodeData*>(tag->AppendNew(LwoId("BIG1")))->Assign(big.data(), int(big.size()));
  static_cast<LwoNodeData*>(tag->AppendNew(LwoId("BIG2")))->Assign(big.data(), int(big.size()));
  cFile out("out");
  // Each data node of 40000 bytes fits a 16-bit length, but together with their headers they make
  // 80012 bytes inside NTAG. The failure of that inner chunk must come up through the root's
  // Write.
  EXPECT_FALSE(root.Write(out));
}
