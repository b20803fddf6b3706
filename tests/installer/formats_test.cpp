#include <gtest/gtest.h>

#include "installer/content_signature.h"
#include "installer/display.h"
#include "installer/manifest.h"
#include "installer/version_text.h"

namespace {

using namespace installer;

// Guards against line splitting that merges CR LF or drops empty entries.
TEST(Formats, ToStringArrayCutsAtEveryBreak) {
  EXPECT_EQ(ToStringArray("a\r\nb\nc"), (std::vector<std::string>{"a", "", "b", "c"}));
  EXPECT_EQ(ToStringArray(""), (std::vector<std::string>{""}));
  EXPECT_EQ(ToStringArray("x\r"), (std::vector<std::string>{"x", ""}));
}

// Guards against version fields compared untrimmed, case-sensitively, or read past a missing "|".
TEST(Formats, VersionFields) {
  struct Case {
    std::optional<std::string> text;
    std::optional<std::string> package, asset;
  } cases[] = {
      {"1.0.3|1.0.3.27", "1.0.3", "1.0.3.27"},
      {" 1.0.3 | 1.0.3.27\r\n", "1.0.3", "1.0.3.27"},
      {"1.0.3-RC|ABC|extra", "1.0.3-rc", "abc"},
      {"1.0.3", "1.0.3", std::nullopt},
      {"", "", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
      {"|", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VersionField(c.text, 0), c.package) << c.text.value_or("<none>");
    EXPECT_EQ(VersionField(c.text, 1), c.asset) << c.text.value_or("<none>");
  }
  EXPECT_NE(VersionField(std::string("1|2.0"), 1), VersionField(std::string("1|2.0.1"), 1));
}

// Guards against a package version that could name a file outside the data directory.
TEST(Formats, PackageVersionsThatNameFiles) {
  for (const char* ok : {"1.0.3", "2", "1.0-beta"}) EXPECT_TRUE(IsSafePackageVersion(ok)) << ok;
  for (const char* bad : {"", "../x", "1/2", "1\\2", "..", "a\nb"}) EXPECT_FALSE(IsSafePackageVersion(bad)) << bad;
}

// Guards against manifest parsing that differs between line ends, keeps extra fields,
// or lets the first of two lines of one name win.
TEST(Formats, FilesTxtParses) {
  boot::FileHashMap lf, crlf;
  ManifestResult a = ParseFilesTxt(std::string("a.ab|0123|10\nb.ab|4567| 20 |x\n\na.ab|89ab|30\n"), lf);
  ManifestResult b = ParseFilesTxt(std::string("a.ab|0123|10\r\nb.ab|4567| 20 |x\r\n\r\na.ab|89ab|30\r\n"), crlf);
  ASSERT_TRUE(a.status.ok() && b.status.ok());
  ASSERT_EQ(lf.size(), 2u);
  EXPECT_EQ(lf["a.ab"]->md5, "89ab");
  EXPECT_EQ(lf["a.ab"]->size, 30);
  EXPECT_EQ(lf["b.ab"]->md5, "4567");
  EXPECT_EQ(lf["b.ab"]->size, 20);
  EXPECT_EQ(a.order, (std::vector<std::string>{"a.ab", "b.ab"}));
  ASSERT_EQ(crlf.size(), 2u);
  EXPECT_EQ(crlf["a.ab"]->md5, "89ab");
  boot::FileHashMap none;
  EXPECT_TRUE(ParseFilesTxt(std::nullopt, none).status.ok());
  EXPECT_TRUE(none.empty());
}

// Guards against a malformed manifest half-filling the table, letting a name climb
// out of the data directory, naming what can never be stored there (too long for a
// file system, a folder the shell keeps), or sizes whose sum overflows.
TEST(Formats, FilesTxtRefusesMalformedTextsWhole) {
  struct Case {
    std::string text;
    std::size_t line;
  } cases[] = {
      {std::string(256, 'n') + "|0123|10\n", 1},
      {std::string(244, 'n') + "|0123|10\n", 1},  // its partial download would need 256
      {"a.ab|0123|1\nlog|0123|10\n", 2},
      {"android|0123|10\n", 1},
      {"update_in_progress.txt|0123|10\n", 1},
      {"a.ab|0123|9223372036854775807\n", 1},  // with the table's 1 byte
      {"b.ab|0123|4611686018427387904\n\nc.ab|0123|4611686018427387904\n", 3},
      {"a.ab|0123|10\nb.ab|4567\n", 2},
      {"a.ab|0123|ten\n", 1},
      {"a.ab|0123|\n", 1},
      {"a.ab|0123|99999999999999999999\n", 1},
      {"a.ab|0123|-5\n", 1},
      {"x|1|1\n../evil|0123|10\n", 2},
      {"/etc/passwd|0123|10\n", 1},
      {"sub/a.ab|0123|10\n", 1},
      {"..|0123|10\n", 1},
      {"version.txt|0123|10\n", 1},
      {"a.ab.downloading|0123|10\n", 1},
      {"|0123|10\n", 1},
  };
  for (const Case& c : cases) {
    boot::FileHashMap table;
    table["kept.ab"] = std::make_shared<boot::FileHash>(boot::FileHash{"ffff", 1});
    ManifestResult r = ParseFilesTxt(c.text, table);
    EXPECT_FALSE(r.status.ok()) << c.text;
    EXPECT_EQ(r.badLine, c.line) << c.text;
    EXPECT_EQ(table.size(), 1u) << c.text;
    EXPECT_EQ(table["kept.ab"]->md5, "ffff");
  }
  // The limits themselves are fine.
  boot::FileHashMap table;
  std::string longest(243, 'n');
  EXPECT_TRUE(ParseFilesTxt(longest + "|0123|9223372036854775806\nlogs|0123|1\n", table).status.ok());
  EXPECT_EQ(table.size(), 2u);
}

// Guards against dlc names kept untrimmed, or a files.txt-shaped line split into fields.
TEST(Formats, DlcTxt) {
  boot::NameSet names;
  auto refused = ParseDlcTxt(std::string("  voice.ab \r\n\r\nmap.ab|0123|10\n../x\n"), names);
  EXPECT_EQ(names, (boot::NameSet{"voice.ab", "map.ab|0123|10"}));
  EXPECT_EQ(refused, (std::vector<std::string>{"../x"}));
  EXPECT_FALSE(names.count("VOICE.AB"));
}

// Guards against megabyte and percentage texts that round, lose separators or print NaN.
TEST(Formats, DisplayTexts) {
  EXPECT_EQ(Byte2MB(1 << 20), "1.00");
  EXPECT_EQ(Byte2MB(3 << 19), "1.50");
  EXPECT_EQ(Byte2MB(0), "0.00");
  EXPECT_EQ(FormatN2(1234567.5f), "1,234,567.50");
  EXPECT_EQ(FormatN2(999.994f), "999.99");
  EXPECT_EQ(FormatN2(0.0f), "0.00");
  EXPECT_EQ(PercentText(0.25f), "25%");
  EXPECT_EQ(PercentText(0.999f), "99%");
  EXPECT_EQ(PercentText(1.0f), "100%");
  EXPECT_EQ(PercentText(0.0f / 0.0f), "0%");
}

// Guards against a signature check that accepts altered content or a key of another signer.
TEST(Formats, ContentSignatures) {
  const std::string privateKey =
      "-----BEGIN PRIVATE KEY-----\nMC4CAQAwBQYDK2VwBCIEIEJq7MDdz04VRMQawPpnumqM2VpbtSK3/uV3vPwOdvuj\n-----END PRIVATE "
      "KEY-----\n";
  std::string publicKey = PublicKeyOf(privateKey);
  std::string sig = SignContent(privateKey, "1.0|2", "version.txt");
  const engine::Status good = VerifyContentSignature(publicKey, "1.0|2", sig + "\n");
  EXPECT_TRUE(good.ok()) << good.message();
  EXPECT_FALSE(VerifyContentSignature(publicKey, "1.0|3", sig).ok());
  EXPECT_FALSE(VerifyContentSignature(publicKey, "1.0|2", "").ok());
  EXPECT_FALSE(VerifyContentSignature(publicKey, "1.0|2", "not base64!").ok());
  EXPECT_FALSE(VerifyContentSignature("AAAA", "1.0|2", sig).ok());
  std::string other = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";
  EXPECT_FALSE(VerifyContentSignature(other, "1.0|2", sig).ok());
}

}  // namespace
