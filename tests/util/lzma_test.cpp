/*
 * Round trips, refusals, damaged input and foreign encoders are run through the LZMA calls, with
 * real files in a scratch folder. Bytes and Text convert between strings and the byte vectors that
 * the in-memory calls take, so one string can check the file path and the memory path. Headers are
 * compared with kMagic and LittleEndian64, which together make up the 13 bytes before the coded
 * data. Several tests run xz or python3 through the shell and stop at a fatal assertion if the
 * command fails. The last test covers the command functions, which turn outcomes into exit codes
 * and messages.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "engine/core/status.h"
#include "support/log_capture.h"
#include "util/lzma.h"
#include "util/lzma_command.h"
#include "util_test_support.h"

namespace {

using util::LZMA;
using namespace util_test;

// The first byte packs the coder settings as (pb * 5 + lp) * 9 + lc: with pb 2, lp 0 and lc 3 that
// is 93, or 0x5D. The other four are the dictionary size in little-endian order, 0x00400000 or 4
// MiB. The length 5 must be given, since the string would otherwise end at the first zero byte.
const std::string kMagic("\x5D\x00\x00\x40\x00", 5);

// Byte i takes bits 8*i to 8*i+7, because the cast drops what lies above the low eight. 300000 is
// 0x493E0 and becomes E0 93 04 followed by five zero bytes.
std::string LittleEndian64(std::uint64_t v) {
  std::string s(8, '\0');
  for (int i = 0; i < 8; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

// Guards against lost or altered bytes and a wrong header, for bytes and files alike.
TEST(Lzma, RoundTripsKeepEveryByteAndWriteTheHeader) {
  fs::path dir = ScratchDir();
  // The 10 MB text is larger than the 4 MiB dictionary, so the coder has to slide its window. The
  // random bytes cover data that hardly shrinks.
  const std::pair<const char*, std::string> inputs[] = {
      {"empty", ""},
      {"one byte", "x"},
      {"incompressible", RandomBytes(300000)},
      {"10 MB text", WordText(10 << 20)},
  };
  // The three paths are reused, so later rounds also prove that existing outputs are replaced.
  for (const auto& [label, data] : inputs) {
    SCOPED_TRACE(label);
    fs::path in = dir / "in", packed = dir / "packed", out = dir / "out";
    WriteFile(in, data);
    LZMA::CompressFileLZMA(in.string(), packed.string());
    std::string compressed = ReadFile(packed);
    // Five magic bytes and eight size bytes make 13. The fatal check comes first because substr
    // throws when its start lies past the end.
    ASSERT_GE(compressed.size(), 13u);
    EXPECT_EQ(compressed.substr(0, 5), kMagic);
    EXPECT_EQ(compressed.substr(5, 8), LittleEndian64(data.size()));
    EXPECT_TRUE(LZMA::isCompress(packed.string()));
    EXPECT_TRUE(LZMA::isCompress(Bytes(compressed)));

    LZMA::DecompressFileLZMA(packed.string(), out.string());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of data.
    EXPECT_TRUE(ReadFile(out) == data);
    EXPECT_TRUE(Text(LZMA::DecompressBytes(Bytes(compressed))) == data);
    EXPECT_EQ(ReadFile(in), data);  // the input is left alone
  }
  // "packed" still holds the last input of the loop, the 10 MB text, so this check depends on the
  // order of the table.
  EXPECT_EQ(LZMA::DecompressString(Bytes(ReadFile(dir / "packed"))), WordText(10 << 20));
}

// Guards against loose detection: only the exact five bytes count, with nothing shorter.
TEST(Lzma, IsCompressNeedsTheExactFiveBytes) {
  fs::path dir = ScratchDir();
  const std::pair<std::string, bool> cases[] = {
      {"", false},
      {kMagic.substr(0, 4), false},
      {kMagic, true},
      {kMagic + "anything", true},
      {std::string("\x5D\x00\x00\x80\x00", 5) + LittleEndian64(0), false},  // 8 MiB dictionary
      {std::string("\x5E\x00\x00\x40\x00", 5), false},
      {"plain text", false},
  };
  // The byte and the path overloads must agree. The bare magic counts as compressed even though no
  // size field follows it.
  for (const auto& [bytes, expected] : cases) {
    EXPECT_EQ(LZMA::isCompress(Bytes(bytes)), expected) << testing::PrintToString(bytes);
    WriteFile(dir / "f", bytes);
    EXPECT_EQ(LZMA::isCompress((dir / "f").string()), expected);
  }
  // An unreadable path is an error, not a "false" that a caller could take for plain data.
  EXPECT_THROW(LZMA::isCompress((dir / "missing").string()), engine::Error);
}

// Guards against taking a standard tool's default (8 MiB dictionary) file as ours.
TEST(Lzma, DefaultXzLzmaFileIsNotTakenAsCompressed) {
  fs::path dir = ScratchDir();
  WriteFile(dir / "text", WordText(5000));
  ASSERT_EQ(RunCommand("xz --format=lzma -k -c " + Quote(dir / "text") + " > " + Quote(dir / "text.lzma")), 0);
  std::string standard = ReadFile(dir / "text.lzma");
  // Proves the premise first: 0x00800000 is 8 MiB, so this header differs from kMagic in its
  // fourth byte alone.
  ASSERT_EQ(standard.substr(0, 5), std::string("\x5D\x00\x00\x80\x00", 5));
  EXPECT_FALSE(LZMA::isCompress(Bytes(standard)));
  // In-memory decoding hands unrecognised input back unchanged, whereas the file version refuses
  // it and logs.
  EXPECT_EQ(Text(LZMA::DecompressBytes(Bytes(standard))), standard);
  EXPECT_EQ(LZMA::DecompressString(Bytes("plain \xC3\xA9")), "plain \xC3\xA9");
}

// Guards against recompressing compressed data or decompressing plain data, and
// against touching the output when the call refuses.
TEST(Lzma, RefusalsLogAndWriteNothing) {
  fs::path dir = ScratchDir();
  WriteFile(dir / "plain", "plain data");
  LZMA::CompressFileLZMA((dir / "plain").string(), (dir / "packed").string());
  {
    testsupport::LogCapture log;
    LZMA::CompressFileLZMA((dir / "packed").string(), (dir / "again").string());
    EXPECT_THAT(log.Texts(), ::testing::Contains((dir / "packed").string() + " 文件已经压缩过了"));
    EXPECT_FALSE(fs::exists(dir / "again"));
  }
  {
    testsupport::LogCapture log;
    // The output exists beforehand, so a refusal that opened it for writing would show as lost
    // content.
    WriteFile(dir / "existing", "keep");
    LZMA::DecompressFileLZMA((dir / "plain").string(), (dir / "existing").string());
    EXPECT_THAT(log.Texts(), ::testing::Contains((dir / "plain").string() + " 不是压缩文件"));
    EXPECT_EQ(ReadFile(dir / "existing"), "keep");
  }
  EXPECT_EQ(fs::directory_iterator(dir) == fs::directory_iterator(), false);
  int files = 0;
  for (auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
  // The three are "plain", "packed" and "existing"; "again" was refused.
  EXPECT_EQ(files, 3);  // no temporary files are left behind
}

// Guards against in-place coding reading its own half-written output.
TEST(Lzma, InPlaceCompressionAndDecompression) {
  fs::path dir = ScratchDir();
  std::string data = WordText(3 << 20);
  WriteFile(dir / "f", data);
  LZMA::CompressFileLZMA((dir / "f").string(), (dir / "f").string());
  EXPECT_TRUE(LZMA::isCompress((dir / "f").string()));
  // A smaller size shows that the packed form really replaced the 3 MiB original under the same
  // name.
  EXPECT_LT(fs::file_size(dir / "f"), data.size());
  LZMA::DecompressFileLZMA((dir / "f").string(), (dir / "f").string());
  EXPECT_TRUE(ReadFile(dir / "f") == data);
}

// Guards against incompatibility with files that other standard encoders write:
// unknown size with an end marker (Python's lzma module) and known size with one.
TEST(Lzma, DecodesPythonLzmaFilesWithA4MiBDictionary) {
  fs::path dir = ScratchDir();
  std::string data = WordText(200000) + RandomBytes(5000);
  WriteFile(dir / "src", data);
  // FORMAT_ALONE writes an unknown size, eight 0xFF bytes, and ends the stream with a marker. The
  // second output puts the true length into bytes 5 to 12 and keeps the marker: 205000 becomes C8
  // 20 03 and five zeros.
  std::string script =
      "import lzma,sys\n"
      "d=open(sys.argv[1],'rb').read()\n"
      "f=[{'id':lzma.FILTER_LZMA1,'dict_size':4<<20,'lc':3,'lp':0,'pb':2}]\n"
      "c=lzma.compress(d,format=lzma.FORMAT_ALONE,filters=f)\n"
      "open(sys.argv[2],'wb').write(c)\n"
      "open(sys.argv[3],'wb').write(c[:5]+len(d).to_bytes(8,'little')+c[13:])\n";
  WriteFile(dir / "make.py", script);
  ASSERT_EQ(RunCommand("python3 " + Quote(dir / "make.py") + " " + Quote(dir / "src") + " " + Quote(dir / "unknown") +
                       " " + Quote(dir / "known")),
            0);
  for (const char* name : {"unknown", "known"}) {
    SCOPED_TRACE(name);
    std::string file = ReadFile(dir / name);
    // Without the magic, DecompressBytes would return its input as it is, and the comparison below
    // would fail for a misleading reason.
    ASSERT_EQ(file.substr(0, 5), kMagic);
    EXPECT_TRUE(Text(LZMA::DecompressBytes(Bytes(file))) == data);
    LZMA::DecompressFileLZMA((dir / name).string(), (dir / "out").string());
    EXPECT_TRUE(ReadFile(dir / "out") == data);
  }
}

// Guards against writing a stream that the standard tool cannot read.
TEST(Lzma, OurFilesDecodeWithXz) {
  fs::path dir = ScratchDir();
  std::string data = WordText(1 << 20) + RandomBytes(1000);
  WriteFile(dir / "src", data);
  LZMA::CompressFileLZMA((dir / "src").string(), (dir / "src.lzma").string());
  ASSERT_EQ(RunCommand("xz --format=lzma -d -c " + Quote(dir / "src.lzma") + " > " + Quote(dir / "xz.out")), 0);
  EXPECT_TRUE(ReadFile(dir / "xz.out") == data);
  // An empty input still has to give a complete stream that xz accepts.
  WriteFile(dir / "empty", "");
  LZMA::CompressFileLZMA((dir / "empty").string(), (dir / "empty.lzma").string());
  ASSERT_EQ(RunCommand("xz --format=lzma -d -c " + Quote(dir / "empty.lzma") + " > " + Quote(dir / "e.out")), 0);
  EXPECT_EQ(ReadFile(dir / "e.out"), "");
}

// Guards against damaged data decoding "successfully", and against a failure
// destroying a good output file or the input itself.
TEST(Lzma, DamagedDataIsAnErrorThatLosesNothing) {
  fs::path dir = ScratchDir();
  std::string data = WordText(400000);
  WriteFile(dir / "src", data);
  LZMA::CompressFileLZMA((dir / "src").string(), (dir / "good").string());
  std::string good = ReadFile(dir / "good");

  // The header now promises 401000 bytes while the stream holds 400000.
  std::string bigger = good;
  bigger.replace(5, 8, LittleEndian64(data.size() + 1000));
  // Sets just the top bit. The format's mark for an unknown size is all 64 bits set, so this value
  // must not pass for it.
  std::string negative = good;
  negative.replace(5, 8, LittleEndian64(0x8000000000000000ull));
  // Each variant keeps the five magic bytes, so it is recognised as compressed and has to fail in
  // decoding instead of passing through as plain data.
  const std::pair<const char*, std::string> damaged[] = {
      {"truncated data", good.substr(0, good.size() / 2)},
      {"one byte short", good.substr(0, good.size() - 1)},
      {"header only", good.substr(0, 13)},
      {"truncated header", good.substr(0, 9)},
      {"size field larger than the data", bigger},
      {"negative size field", negative},
  };
  for (const auto& [label, bytes] : damaged) {
    SCOPED_TRACE(label);
    EXPECT_THROW(LZMA::DecompressBytes(Bytes(bytes)), engine::Error);
    WriteFile(dir / "bad", bytes);
    WriteFile(dir / "out", "good file");
    EXPECT_THROW(LZMA::DecompressFileLZMA((dir / "bad").string(), (dir / "out").string()), engine::Error);
    EXPECT_EQ(ReadFile(dir / "out"), "good file");
    // With one path as input and output, a failed decode must leave the damaged source as it was.
    EXPECT_THROW(LZMA::DecompressFileLZMA((dir / "bad").string(), (dir / "bad").string()), engine::Error);
    EXPECT_TRUE(ReadFile(dir / "bad") == bytes);
  }
  // The loop already demands a throw for this same input; here the wording is pinned, with 'byte
  // array' standing where there is no file name.
  try {
    LZMA::DecompressBytes(Bytes(good.substr(0, good.size() / 2)));
  } catch (const engine::Error& e) {
    EXPECT_STREQ(e.what(), "failed to decompress 'byte array': the LZMA data is truncated");
  }
  int files = 0;
  for (auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 4);  // src, good, bad, out: no temporary files left
  EXPECT_THROW(LZMA::CompressFileLZMA((dir / "missing").string(), (dir / "x").string()), engine::Error);
  EXPECT_THROW(LZMA::DecompressFileLZMA((dir / "missing").string(), (dir / "x").string()), engine::Error);
  EXPECT_THROW(LZMA::CompressFileLZMA((dir / "src").string(), (dir / "no/such/dir/x").string()), engine::Error);
}

// Guards against the command line reporting success for a refusal or an error.
TEST(Lzma, CommandLineExitCodesAndMessages) {
  fs::path dir = ScratchDir();
  WriteFile(dir / "src", "command line data");
  // One stream collects the messages of the whole test, so it is emptied before a new message is
  // checked.
  std::ostringstream err;
  EXPECT_EQ(util::RunLzmaCompress((dir / "src").string(), (dir / "c").string(), err), 0);
  EXPECT_EQ(util::RunLzmaDecompress((dir / "c").string(), (dir / "d").string(), err), 0);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(ReadFile(dir / "d"), "command line data");
  EXPECT_EQ(util::RunLzmaCompress((dir / "c").string(), (dir / "e").string(), err), 1);
  EXPECT_EQ(err.str(), (dir / "c").string() + " 文件已经压缩过了\n");
  err.str("");
  EXPECT_EQ(util::RunLzmaDecompress((dir / "src").string(), (dir / "e").string(), err), 1);
  EXPECT_EQ(err.str(), (dir / "src").string() + " 不是压缩文件\n");
  err.str("");
  EXPECT_EQ(util::RunLzmaDecompress((dir / "missing").string(), (dir / "e").string(), err), 1);
  // rfind with position 0 can match at the start alone, which makes this a prefix test; the rest
  // of the message is left open.
  EXPECT_EQ(err.str().rfind("failed to decompress '", 0), 0u) << err.str();
}

}  // namespace
