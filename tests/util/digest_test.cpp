#include <gtest/gtest.h>

#include "engine/core/status.h"
#include "util/digest.h"
#include "util/file_utils.h"
#include "util/helper_manager.h"
#include "util_test_support.h"

namespace {

using util::FileUtils;
using util::HelperManager;
using namespace util_test;

struct Vector {
  std::string input, md5, sha1;
};

// RFC 1321 appendix A.5 and FIPS 180 examples (SHA-1 where the example exists).
const Vector kVectors[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"a", "0cc175b9c0f1b6a831c399e269772661", "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b", "32d10c7b8cf96570ca04ce37f2a19d84240d3a89"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f",
     "761c457bf73b14d27e9e9265c46f4b4dda11f940"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
};

// Guards against a wrong algorithm, upper-case hex or truncated digests on any path.
TEST(Digest, StandardVectorsThroughEveryEntryPoint) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.input);
    EXPECT_EQ(HelperManager::md5hexdigest(v.input), v.md5);
    EXPECT_EQ(FileUtils::Md5Sum(v.input), v.md5);
    EXPECT_EQ(HelperManager::sha1hexdigest(v.input), v.sha1);
  }
}

// Guards against the caches being bypassed: a planted entry must be what comes back.
TEST(Digest, SecondCallIsServedFromTheCache) {
  const std::string key = "cache-probe-bundle";
  const std::string& first = HelperManager::md5hexdigest(key);
  EXPECT_EQ(first, util::HexDigest(util::DigestKind::Md5, key));
  EXPECT_EQ(&HelperManager::md5hexdigest(key), &first);
  HelperManager::md5Dict[key] = "planted";
  EXPECT_EQ(HelperManager::md5hexdigest(key), "planted");
  HelperManager::sha1hexdigest(key);
  HelperManager::sha1Dict[key] = "planted-sha1";
  EXPECT_EQ(HelperManager::sha1hexdigest(key), "planted-sha1");
}

// Guards against hashing UTF-8 bytes instead of one '?' per non-ASCII UTF-16 unit.
TEST(Digest, NonAsciiCharactersHashAsQuestionMarks) {
  EXPECT_EQ(FileUtils::Md5Sum("caf\xC3\xA9 ab"), FileUtils::Md5Sum("caf? ab"));
  EXPECT_EQ(HelperManager::md5hexdigest("\xE4\xBD\xA0\xE5\xA5\xBD"), FileUtils::Md5Sum("??"));
  // A character beyond the Basic Multilingual Plane is two UTF-16 units.
  EXPECT_EQ(HelperManager::sha1hexdigest("x\xF0\x9F\x98\x80"), HelperManager::sha1hexdigest("x??"));
  // An invalid byte counts as one replacement character.
  EXPECT_EQ(FileUtils::Md5Sum("a\xFFz"), FileUtils::Md5Sum("a?z"));
}

// Guards against a file digest that drops or repeats data across read blocks.
TEST(Digest, FileLargerThanTheReadBlockMatchesMd5sum) {
  fs::path dir = ScratchDir();
  fs::path file = dir / "big.bin";
  std::string data = RandomBytes((3 << 20) + 17);
  WriteFile(file, data);
  std::string md5sum;
  ASSERT_EQ(RunCommand("md5sum " + Quote(file), &md5sum), 0);
  EXPECT_EQ(FileUtils::md5file(file.string()), md5sum.substr(0, 32));
  EXPECT_EQ(util::HexDigestOfFile(util::DigestKind::Sha1, file.string()),
            util::HexDigest(util::DigestKind::Sha1, data));
  WriteFile(dir / "empty", "");
  EXPECT_EQ(FileUtils::md5file((dir / "empty").string()), "d41d8cd98f00b204e9800998ecf8427e");
}

// Guards against a missing file or a directory hashing as empty instead of failing.
TEST(Digest, MissingFileOrDirectoryIsAnError) {
  fs::path dir = ScratchDir();
  EXPECT_THROW(FileUtils::md5file((dir / "missing").string()), engine::Error);
  EXPECT_THROW(FileUtils::md5file(dir.string()), engine::Error);
  try {
    FileUtils::md5file((dir / "missing").string());
  } catch (const engine::Error& e) {
    EXPECT_NE(std::string(e.what()).find("failed to digest '"), std::string::npos) << e.what();
  }
}

// Guards against rounding or precision faults in the mebibyte text.
TEST(Digest, Byte2MBFormatsTwoDecimals) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0.00"},     {1048576, "1.00"},       {1572864, "1.50"},   {5242880, "5.00"},     {131072, "0.13"},
      {10485, "0.01"}, {1073741824, "1024.00"}, {-1048576, "-1.00"}, {123456789, "117.74"}, {1, "0.00"},
  };
  for (auto [bytes, text] : cases) EXPECT_EQ(HelperManager::Byte2MB(bytes), text) << bytes;
}

}  // namespace
