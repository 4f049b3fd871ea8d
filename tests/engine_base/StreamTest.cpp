/*
 * Pins down the byte format of the streams and how they behave at the edges: short reads, full
 * buffers, absent files and read-only targets. Values go in through operator<< and are compared as
 * raw bytes or read back through operator>> in the same order. The memory stream tests lean on
 * shared state, since s_BufSize and s_BufPos are statics of MemOutStream and a MemInStream built
 * without arguments takes what was last written there. Tests of growth therefore read the current
 * size first and ask for more than it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/EngineLogCapture.h"
#include "engine_base/kResourceManager.h"
#include "engine_base/kStream.h"
#include "platform/win/File.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<unsigned char>;
using testing_support::ChangeDir;
using testing_support::ScratchDir;

// Keeps every byte written to it.
class ByteSink : public OutStream {
 public:
  uint32_t OnWrite(const void* data, uint32_t bytes) override {
    const auto* p = static_cast<const unsigned char*>(data);
    out.insert(out.end(), p, p + bytes);
    return bytes;
  }
  Bytes out;
};

// Text is stored as a 4-byte length and then its characters without a terminator, so null and
// empty text both become four zero bytes and can't be told apart on reading. Wider types put the
// low byte first: 1.0f is 0x3F800000 and gives 00 00 80 3F.
TEST(OutStream, ValuesAreWrittenLittleEndianWithoutPadding) {
  struct Case {
    const char* what;
    std::function<void(OutStream&)> write;
    Bytes bytes;
  } cases[] = {
      {"text", [](OutStream& s) { s << "abc"; }, {0x03, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63}},
      {"null text", [](OutStream& s) { s << static_cast<const char*>(nullptr); }, {0x00, 0x00, 0x00, 0x00}},
      {"empty text", [](OutStream& s) { s << ""; }, {0x00, 0x00, 0x00, 0x00}},
      {"true", [](OutStream& s) { s << true; }, {0x01}},
      {"false", [](OutStream& s) { s << false; }, {0x00}},
      {"byte", [](OutStream& s) { s << static_cast<unsigned char>(0xAB); }, {0xAB}},
      {"u16", [](OutStream& s) { s << static_cast<uint16_t>(0x1234); }, {0x34, 0x12}},
      {"int", [](OutStream& s) { s << int32_t(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"u32", [](OutStream& s) { s << uint32_t(0xA1B2C3D4); }, {0xD4, 0xC3, 0xB2, 0xA1}},
      {"float", [](OutStream& s) { s << 1.0f; }, {0x00, 0x00, 0x80, 0x3F}},
      {"double", [](OutStream& s) { s << -2.0; }, {0, 0, 0, 0, 0, 0, 0x00, 0xC0}},
      {"sequence", [](OutStream& s) { s << uint16_t(1) << true << "x"; }, {0x01, 0x00, 0x01, 0x01, 0, 0, 0, 0x78}},
  };
  for (const Case& c : cases) {
    ByteSink sink;
    c.write(sink);
    EXPECT_EQ(sink.out, c.bytes) << c.what;
    EXPECT_EQ(sink.GetTotalBytesWritten(), int32_t(c.bytes.size())) << c.what;
  }
}

TEST(InStream, ReadsTheWrittenValuesBack) {
  ByteSink sink;
  // The stream holds no type tags, so the reads below must use the same types in the same order.
  // The 24 bytes are 1 + 1 + 2 + 4 + 4 + 4 + 8.
  sink << true << static_cast<unsigned char>(200) << uint16_t(0xBEEF) << int32_t(-123456) << uint32_t(0xDEADBEEF)
       << 3.25f << 1e300;
  MemInStream in(sink.out.data(), int32_t(sink.out.size()));
  bool b = false;
  unsigned char c = 0;
  uint16_t w = 0;
  int32_t i = 0;
  uint32_t u = 0;
  float f = 0;
  double d = 0;
  in >> b >> c >> w >> i >> u >> f >> d;
  EXPECT_TRUE(b);
  EXPECT_EQ(c, 200);
  EXPECT_EQ(w, 0xBEEF);
  EXPECT_EQ(i, -123456);
  EXPECT_EQ(u, 0xDEADBEEFu);
  EXPECT_EQ(f, 3.25f);
  EXPECT_EQ(d, 1e300);
  EXPECT_TRUE(in.IsEndOfStream());
  // The stream turns false once its last byte is consumed, although no read failed, so this is no
  // test of whether the last read worked.
  EXPECT_FALSE(in);
}

TEST(InStream, AnyNonZeroByteReadsAsTrue) {
  const unsigned char bytes[] = {0x07, 0x00, 0xFF};
  MemInStream in(bytes, 3);
  bool a = false, b = true, c = false;
  in >> a >> b >> c;
  EXPECT_TRUE(a);
  EXPECT_FALSE(b);
  EXPECT_TRUE(c);
}

TEST(InStream, ShortReadFillsOnlyTheBytesThatArrived) {
  const unsigned char bytes[] = {0xAA, 0xBB};
  MemInStream in(bytes, 2);
  uint32_t v = 0x11111111;
  in >> v;
  // AA and BB replace the two lowest bytes, and the upper two keep their 11 11.
  EXPECT_EQ(v, 0x1111BBAAu);
  bool flag = true;
  in >> flag;  // nothing left: the variable keeps its value
  EXPECT_TRUE(flag);
  EXPECT_TRUE(in.IsEndOfStream());
}

TEST(MemInStream, SkipPastTheEndReadsNothing) {
  const unsigned char bytes[] = {1, 2, 3, 4};
  MemInStream in(bytes, 4);
  in.Skip(2);
  unsigned char c = 0;
  in >> c;
  EXPECT_EQ(c, 3);
  // Only one byte is left here, so a skip of 10 stops at the end, from where Reset can still go
  // back to the first byte.
  in.Skip(10);
  EXPECT_TRUE(in.IsEndOfStream());
  EXPECT_EQ(in.Read(&c, 1), 0u);
  EXPECT_TRUE(in.Reset());
  EXPECT_FALSE(in.IsEndOfStream());
  in >> c;
  EXPECT_EQ(c, 1);
}

TEST(MemOutStream, DropsWhatDoesNotFitAndSharesOneGrowingBuffer) {
  const unsigned char twenty[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  {
    MemOutStream big(1 << 16);  // make sure earlier users left no larger buffer than asked below
  }
  int32_t before = MemOutStream::s_BufSize;
  {
    MemOutStream m(before + 16);
    m.Write(twenty, 20);  // fits
  }
  int32_t capacity = MemOutStream::s_BufSize;
  EXPECT_EQ(capacity, before + 16);
  {
    MemOutStream m(capacity);
    std::vector<unsigned char> fill(size_t(capacity) - 4, 0);
    m.Write(fill.data(), uint32_t(fill.size()));
    EXPECT_EQ(m.Write(twenty, 20), 4u);  // only 4 bytes of room were left
    // The total counts the bytes kept, (capacity - 4) + 4, and not the 20 that were offered.
    EXPECT_EQ(m.GetTotalBytesWritten(), capacity);
    EXPECT_EQ(MemOutStream::s_BufPos, capacity);
  }
  {
    MemOutStream smaller(8);
    EXPECT_EQ(MemOutStream::s_BufSize, capacity);  // the buffer never shrinks
    EXPECT_EQ(MemOutStream::s_BufPos, 0);          // and every new stream starts at its start
  }
}

TEST(MemOutStream, TruncatesAtTheCapacityOfAFreshBuffer) {
  // A size no earlier test asked for, so this stream grows the buffer to exactly that size.
  int32_t size = MemOutStream::s_BufSize + 16;
  MemOutStream m(size);
  std::vector<unsigned char> data(size_t(size) + 4, 0x5A);
  EXPECT_EQ(m.OnWrite(data.data(), uint32_t(data.size())), uint32_t(size));
  EXPECT_EQ(MemOutStream::s_BufPos, size);
}

TEST(MemInStream, ReadsWhatTheLastMemOutStreamWrote) {
  MemOutStream out(64);
  const unsigned char ten[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  out.Write(ten, 10);
  // The reader covers the 10 bytes written so far, not the 64 asked for, so a request for 16
  // yields 10.
  MemInStream in;
  EXPECT_EQ(in.GetTotalSize(), 10);
  unsigned char got[16] = {};
  EXPECT_EQ(in.Read(got, 16), 10u);
  EXPECT_EQ(std::memcmp(got, ten, 10), 0);
  EXPECT_TRUE(in.IsEndOfStream());
}

TEST(MemOutStream, NestedUseLeavesTheOuterStreamsBytes) {
  MemOutStream outer(32);
  outer << uint32_t(0x01020304);
  {
    MemOutStream inner(4096);  // grows the shared buffer
    inner << "inner";
    MemInStream innerCopy;
    // The inner stream starts empty in spite of the outer one's 4 bytes: a 4-byte length plus 5
    // characters make 9.
    EXPECT_EQ(innerCopy.GetTotalSize(), 9);
  }
  outer << uint16_t(0x0506);
  MemInStream in;
  ASSERT_EQ(in.GetTotalSize(), 6);
  uint32_t a = 0;
  uint16_t b = 0;
  in >> a >> b;
  // Had the inner stream's bytes stayed at the front of the buffer, this would read 5, the length
  // stored before "inner".
  EXPECT_EQ(a, 0x01020304u);
  EXPECT_EQ(b, 0x0506);
}

TEST(MemInStream, KeepsItsBytesWhenALaterMemOutStreamRewindsTheBuffer) {
  // Held by pointer so that the reader can be built while its source stream is alive and be read
  // after that stream is gone.
  std::unique_ptr<MemInStream> in;
  {
    MemOutStream out(16);
    out << uint32_t(77);
    in = std::make_unique<MemInStream>();
  }
  {
    MemOutStream other(16);
    other << uint32_t(99);
  }
  uint32_t v = 0;
  *in >> v;
  EXPECT_EQ(v, 77u);
}

TEST(CountStream, CountsWithoutKeeping) {
  CountStream c;
  const char data[8] = {};
  c.Write(data, 4);
  c.Write(data, 2);
  c.Write(data, 8);
  EXPECT_EQ(c.GetNBytes(), 14);
  EXPECT_EQ(c.GetTotalBytesWritten(), 14);
  EXPECT_TRUE(c.Reset());
  EXPECT_EQ(c.GetNBytes(), 0);
}

TEST(FInStream, MissingFileReadsNothing) {
  ScratchDir dir;
  FInStream in((dir / "missing.bin").c_str());
  EXPECT_TRUE(in.NoFile());
  EXPECT_EQ(in.GetTotalSize(), 0);
  unsigned char c = 0;
  EXPECT_EQ(in.Read(&c, 1), 0u);
  EXPECT_TRUE(in.IsEndOfStream());
  EXPECT_FALSE(in);
  EXPECT_FALSE(in.Close());
  EXPECT_FALSE(in.Reset());
  EXPECT_FALSE(in.OpenFile((dir / "missing.bin").c_str()));
}

TEST(FInStream, ResetStartsReadingAgainFromTheStart) {
  ScratchDir dir;
  // The length is given because the text holds zero bytes, where a plain C string would end.
  dir.Write("data.bin", std::string("\x05\x00\x00\x00hello", 9));
  FInStream in((dir / "data.bin").c_str());
  ASSERT_FALSE(in.NoFile());
  EXPECT_EQ(in.GetFileSize(), 9u);
  char buf[9];
  EXPECT_EQ(in.Read(buf, 9), 9u);
  EXPECT_TRUE(in.IsEndOfStream());
  EXPECT_TRUE(in.Reset());
  EXPECT_FALSE(in.IsEndOfStream());
  int32_t length = 0;
  in >> length;
  EXPECT_EQ(length, 5);
  // Four length bytes and two skipped ones put the position at index 6, the first l of hello.
  in.Skip(2);
  unsigned char c = 0;
  in >> c;
  EXPECT_EQ(c, 'l');
  EXPECT_TRUE(in.Close());
  EXPECT_TRUE(in.NoFile());
}

TEST(FOutStream, WritesAFileThatReadsBack) {
  ScratchDir dir;
  std::string path = dir / "out.bin";
  {
    FOutStream out(path.c_str());
    ASSERT_FALSE(out.NoFile());
    out << "abc" << int32_t(7);
  }
  // The stream was destroyed with its block before the file is read. The literal is split before
  // abc because a, b and c are hex digits and would join the \x00 escape.
  EXPECT_EQ(dir.Read("out.bin"), std::string("\x03\x00\x00\x00" "abc" "\x07\x00\x00\x00", 11));
  {
    FOutStream again(path.c_str());  // replaces the file
    again << true;
    EXPECT_TRUE(again.CloseFile());
    EXPECT_FALSE(again.CloseFile());
    EXPECT_EQ(again.Write("x", 1), 0u);  // closed: nothing is written
  }
  // The 11 old bytes are gone, and the x written after closing did not get in.
  EXPECT_EQ(dir.Read("out.bin"), std::string("\x01", 1));
}

// A read-only target is checked out first; when that leaves it read-only, nothing is written over it.
TEST(FOutStream, ReadOnlyTargetIsCheckedOutOrLeftAlone) {
  ScratchDir dir;
  // The file is named without a directory from here on, so the scratch directory has to be the
  // current one.
  ChangeDir cwd(dir.path());
  engine_test::LogCapture log;
  dir.Write("locked.bin", "old");
  ASSERT_TRUE(platform::SetFileReadOnly("locked.bin", true));

  std::vector<std::vector<std::string>> runs;
  // The swap hands back the earlier runner, which is kept for the end of the test, because this
  // lambda refers to the local runs.
  auto previous = ResourceManager::SetProcessRunner([&](const std::vector<std::string>& argv, uint32_t) {
    runs.push_back(argv);
    return 1;  // the client fails: the file stays read-only
  });
  {
    FOutStream out("locked.bin");
    EXPECT_TRUE(out.NoFile());
    out << int32_t(1);
  }
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(dir.Read("locked.bin"), "old");
  ASSERT_FALSE(log.Lines().empty());
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // rest of the line open.
  EXPECT_EQ(log.Lines().back().rfind("Error    | Can't check out: edit \"", 0), 0u) << log.Lines().back();

  ResourceManager::SetProcessRunner([&](const std::vector<std::string>& argv, uint32_t) {
    runs.push_back(argv);
    platform::SetFileReadOnly("locked.bin", false);  // what a successful check-out does
    return 0;
  });
  {
    FOutStream out("locked.bin");
    EXPECT_FALSE(out.NoFile());
    out << true;
  }
  // The list was not cleared, so 2 means one check-out for each of the two opens.
  EXPECT_EQ(runs.size(), 2u);
  EXPECT_EQ(dir.Read("locked.bin"), std::string("\x01", 1));
  ResourceManager::SetProcessRunner(previous);
}

}  // namespace
