#include "sdk/ym_custom_message.h"

#include <gtest/gtest.h>

#include "sdk/base64_text.h"
#include "sdk_test_support.h"

namespace {

using sdk::YmCustomMessage;

YmCustomMessage Make(int channel, std::string account, std::string name, int vip, std::string guild, std::string team) {
  YmCustomMessage m;
  m.chatChannel = static_cast<std::uint8_t>(channel);
  m.accountId = std::move(account);
  m.sendName = std::move(name);
  m.vipLv = static_cast<std::uint8_t>(vip);
  m.guildName = std::move(guild);
  m.teamId = std::move(team);
  return m;
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Guards against a byte form that differs from the published one (field order,
// length prefixes, UTF-8 byte counts) or a text form that is not standard Base64.
TEST(CustomMessage, WritesTheKnownByteForms) {
  struct Case {
    YmCustomMessage m;
    std::string hex, base64;
  } cases[] = {
      {Make(2, "a1", "", 5, "g", ""), "02 02 61 31 00 05 01 67 00", "AgJhMQAFAWcA"},
      {Make(1, "10001", "钱多多", 3, "", "7"), "01 05 31 30 30 30 31 09 E9 92 B1 E5 A4 9A E5 A4 9A 03 00 01 37",
       "AQUxMDAwMQnpkrHlpJrlpJoDAAE3"},
      {Make(0, "", "", 0, "", ""), "00 00 00 00 00 00", "AAAAAAAA"},
      {Make(255, "", "", 255, "", ""), "FF 00 00 FF 00 00", "/wAA/wAA"},
  };
  for (Case& c : cases) {
    EXPECT_EQ(c.m.Write(), c.base64);
    EXPECT_EQ(Hex(c.m.getBytes()), c.hex);
    EXPECT_EQ(Hex(c.m.getBytes()), c.hex);  // repeated calls give the same bytes
  }
  // Length prefixes of 200 and 300 bytes, and of a text needing three groups.
  auto prefix = [](YmCustomMessage m, std::size_t at, std::size_t n) {
    m.Write();
    return Hex(m.getBytes().substr(at, n));
  };
  EXPECT_EQ(prefix(Make(0, std::string(200, 'x'), "", 0, "", ""), 1, 2), "C8 01");
  EXPECT_EQ(prefix(Make(0, "", "", 0, std::string(300, 'g'), ""), 4, 2), "AC 02");
  EXPECT_EQ(prefix(Make(0, "", "", 0, "", std::string(20000, 't')), 5, 3), "A0 9C 01");
}

// Guards against texts that do not survive Write then Read: long, multi-byte
// and 4-byte UTF-8, and the one-byte fields at their limits.
TEST(CustomMessage, RoundTripsLongAndNonAsciiTexts) {
  const std::string texts[] = {"",
                               "a",
                               std::string(127, 'a'),
                               std::string(128, 'b'),
                               std::string(300, 'g'),
                               std::string(100000, 'z'),
                               "钱多多",
                               "😀 emoji",
                               "\t\n\"\\",
                               std::string("nul\0in", 6)};
  for (const std::string& t : texts) {
    YmCustomMessage out = Make(200, t, t + "n", 17, "g" + t, t);
    std::string text = out.Write();
    YmCustomMessage in;
    in.Read(text);
    EXPECT_FALSE(in.errorState);
    EXPECT_EQ(in.chatChannel, 200);
    EXPECT_EQ(in.accountId, t);
    EXPECT_EQ(in.sendName, t + "n");
    EXPECT_EQ(in.vipLv, 17);
    EXPECT_EQ(in.guildName, "g" + t);
    EXPECT_EQ(in.teamId, t);
  }
}

// Guards against a truncated or bad byte form reading past its end, losing the
// fields read before the failure, or changing the fields after it.
TEST(CustomMessage, ReadStopsWhereTheBytesFail) {
  std::string full = Make(1, "acct", "name", 9, "guild", "team").Write();
  std::string bytes = *sdk::DecodeBase64(full);
  // Cut after n bytes: the number of fields that are complete by then.
  struct Cut {
    std::size_t n;
    int fields;
  } cuts[] = {{0, 0}, {1, 1}, {2, 1}, {5, 1}, {6, 2}, {10, 2}, {11, 3}, {12, 4}, {17, 4}, {18, 5}, {22, 5}};
  for (const Cut& c : cuts) {
    YmCustomMessage m = Make(7, "old-a", "old-n", 7, "old-g", "old-t");
    m.ReadBytes(bytes.substr(0, c.n));
    EXPECT_TRUE(m.errorState) << c.n;
    EXPECT_EQ(m.chatChannel, c.fields >= 1 ? 1 : 7) << c.n;
    EXPECT_EQ(m.accountId, c.fields >= 2 ? "acct" : "old-a") << c.n;
    EXPECT_EQ(m.sendName, c.fields >= 3 ? "name" : "old-n") << c.n;
    EXPECT_EQ(m.vipLv, c.fields >= 4 ? 9 : 7) << c.n;
    EXPECT_EQ(m.guildName, c.fields >= 5 ? "guild" : "old-g") << c.n;
    EXPECT_EQ(m.teamId, "old-t") << c.n;
  }
  // Bad length prefixes: six groups, a negative length, a length past the end.
  for (const std::string& bad : {std::string("\x01\x80\x80\x80\x80\x80\x01", 7),
                                 std::string("\x01\xFF\xFF\xFF\xFF\x0F", 6), std::string("\x01\xFF\xFF\xFF\xFF\x07", 6),
                                 std::string("\x01\x05"
                                             "abc",
                                             5)}) {
    YmCustomMessage m;
    m.ReadBytes(bad);
    EXPECT_TRUE(m.errorState) << Hex(bad);
    EXPECT_EQ(m.chatChannel, 1);
    EXPECT_FALSE(m.accountId.has_value());
  }
  // Bits beyond 32 in the fifth group fall away: 0x10 there adds nothing.
  YmCustomMessage wrapped;
  wrapped.ReadBytes(
      std::string("\x01\x82\x80\x80\x80\x10"
                  "ab\x00\x00\x00\x00",
                  12));
  EXPECT_FALSE(wrapped.errorState);
  EXPECT_EQ(wrapped.accountId, "ab");
}

// Guards against Read mishandling what is no failure: trailing bytes, ill-formed
// UTF-8 (becomes U+FFFD), and an earlier errorState (kept).
TEST(CustomMessage, ReadAcceptsWhatIsNoFailure) {
  YmCustomMessage m;
  m.ReadBytes(
      std::string("\x02\x03"
                  "a\xFFz"
                  "\x02\xE4\xB8"
                  "\x04\x00\x00"
                  "trailing",
                  19));
  EXPECT_FALSE(m.errorState);
  EXPECT_EQ(m.accountId, "a\xEF\xBF\xBDz");
  EXPECT_EQ(m.sendName, "\xEF\xBF\xBD");
  EXPECT_EQ(m.vipLv, 4);
  m.errorState = true;
  m.Read("AAAAAAAA");
  EXPECT_TRUE(m.errorState);
  EXPECT_EQ(m.accountId, "");
  EXPECT_EQ(m.chatChannel, 0);
}

// Guards against text that is not Base64 being read as bytes or changing the
// record.
TEST(CustomMessage, ReadRefusesInvalidBase64) {
  for (const char* bad : {"A", "AAAAA", "AA=A", "A===", "@@@@", "AAAA=", "AgJhMQAFAWcA!", "=AAA"}) {
    YmCustomMessage m = Make(3, "keep", "", 0, "", "");
    EXPECT_THROW(m.Read(bad), std::invalid_argument) << bad;
    EXPECT_EQ(m.accountId, "keep") << bad;
    EXPECT_EQ(m.chatChannel, 3) << bad;
    EXPECT_FALSE(m.errorState) << bad;
  }
  YmCustomMessage spaced;
  spaced.Read(" AgJh\r\nMQAF AWcA\t");
  EXPECT_EQ(spaced.accountId, "a1");
  EXPECT_EQ(spaced.guildName, "g");
  YmCustomMessage empty;
  empty.Read("");
  EXPECT_TRUE(empty.errorState);
}

// Guards against Write producing a partial byte form for an absent text, and
// getBytes answering before any Write.
TEST(CustomMessage, WriteAndGetBytesRefuseMisuse) {
  YmCustomMessage m;
  EXPECT_THROW(m.getBytes(), std::logic_error);
  EXPECT_THROW(m.Write(), std::invalid_argument);
  EXPECT_EQ(m.bw, nullptr);
  m = Make(1, "a", "b", 2, "c", "d");
  std::string first = m.Write();
  auto writer = m.bw;
  m.teamId.reset();
  EXPECT_THROW(m.Write(), std::invalid_argument);
  EXPECT_EQ(m.bw, writer);  // the last good writer stays
  EXPECT_EQ(sdk::EncodeBase64(m.getBytes()), first);
  m.teamId = "e";
  m.Write();
  EXPECT_NE(m.bw, writer);  // each Write replaces the writer
}

class CustomMessageScript : public sdk_test::SdkWorld {};

// Guards against the script surface of YmCustomMessage wrapping out-of-range
// bytes, losing nil texts, or raising the wrong errors.
TEST_F(CustomMessageScript, ScriptsWriteAndReadTheRecord) {
  ASSERT_EQ(Run(R"(
    m = YmCustomMessage.New()
    m.chatChannel = 2; m.accountId = 'a1'; m.sendName = ''; m.vipLv = 5; m.guildName = 'g'; m.teamId = ''
    text = m:Write()
    bytes = m:getBytes()
    r = YmCustomMessage.New()
    r:Read(text)
  )"),
            "");
  EXPECT_EQ(Eval("text"), "AgJhMQAFAWcA");
  EXPECT_EQ(Eval("bytes.Length .. ':' .. bytes[0] .. ',' .. bytes[1] .. ',' .. bytes[8]"), "9:2,2,0");
  EXPECT_EQ(Eval("r.accountId .. r.guildName .. r.vipLv .. tostring(r.errorState)"), "a1g5false");
  EXPECT_EQ(Eval("m.bw.Length"), "9");
  EXPECT_EQ(Eval("YmCustomMessage.New().accountId"), "nil");
  for (const char* bad : {"m.chatChannel = 256", "m.chatChannel = -1", "m.vipLv = 1.5", "m.vipLv = '3'"})
    EXPECT_NE(Run(bad), "") << bad;
  EXPECT_EQ(Eval("m.chatChannel .. ',' .. m.vipLv"), "2,5");
  EXPECT_NE(Run("YmCustomMessage.New():Write()").find("'accountId' is nil"), std::string::npos);
  EXPECT_NE(Run("YmCustomMessage.New():getBytes()").find("nothing was written"), std::string::npos);
  EXPECT_NE(Run("r:Read('***')").find("not valid Base64"), std::string::npos);
  ASSERT_EQ(Run("r:Read('AQ=='); m.bw = nil"), "");
  EXPECT_EQ(Eval("r.errorState"), "true");
  EXPECT_EQ(Eval("r.chatChannel"), "1");
  EXPECT_NE(Run("m:getBytes()"), "");
}

}  // namespace
