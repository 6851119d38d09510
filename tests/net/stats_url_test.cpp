/*
 * Checks how an event becomes a URL: its raw values are signed with MD5, the members are written
 * as one JSON object with escapes, and the object is percent-encoded into a single query value. An
 * event whose URL grows too long gives no URL at all. SampleEvent supplies the base that the tests
 * alter, and OpenSslMd5Hex supplies the expected signatures. The order of the steps matters, since
 * signing after escaping would give another digest.
 */
#include "net/stats_url.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>

#include "net/text_escaping.h"

namespace {

constexpr const char* kKey = "Vt7q2LmX9pRw4sKc8";

// MD5 through OpenSSL's EVP interface, independent of the code under test.
std::string OpenSslMd5Hex(const std::string& bytes) {
  // Room for the largest digest OpenSSL knows; length then tells how much MD5 used, 16 bytes or 32
  // hex digits.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  std::string hex;
  // Two hex digits and the terminating NUL. The format keeps a leading zero, so byte 10 becomes
  // "0a".
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof(pair), "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

// Returns a fresh event on each call, so changes made in one test or loop pass do not reach the
// next.
net::StatsEvent SampleEvent() {
  net::StatsEvent event;
  event.appid = "qmvt";
  event.machineId = "0123456789abcdef0123456789abcdef";
  event.appVersion = "1.25.6.91";
  event.fathernode = "install";
  event.node = "succeed";
  event.time = 1700000000;
  event.pos = "baidu";
  event.bdvid = "77";
  return event;
}

TEST(StatsUrlTest, CarriesTheMembersInOrderAsOnePercentEncodedObject) {
  const net::StatsEvent event = SampleEvent();
  // The signed text is appid, machine id, node, time in decimal and key, joined without
  // separators.
  const std::string sign = OpenSslMd5Hex(std::string("qmvt") + "0123456789abcdef0123456789abcdef" + "succeed" +
                                         "1700000000" + kKey);
  // The order of members is part of what is checked. The time is written as a string, and sign
  // stands before bdvid.
  const std::string object = R"({"appid":"qmvt","mac":"0123456789abcdef0123456789abcdef","appver":"1.25.6.91",)"
                             R"("fathernode":"install","node":"succeed","time":"1700000000","pos":"baidu",)"
                             R"("sign":")" + sign + R"(","bdvid":"77"})";
  const std::optional<std::string> url = net::BuildStatsUrl("stat.example.com", kKey, event);
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(*url, "https://stat.example.com/api/count/flow?data=" + net::PercentEncode(object));
  const std::string query = url->substr(url->find('?') + 1);
  // None of the object's own punctuation may stay raw, so the query remains one value.
  EXPECT_EQ(query.find_first_of("{}\":, "), std::string::npos) << query;
  EXPECT_EQ(net::StatsSignature(event, kKey), sign);
}

TEST(StatsUrlTest, SignsAppidMachineNodeTimeAndKeyOnly) {
  net::StatsEvent a = SampleEvent();
  net::StatsEvent b = SampleEvent();
  // These four fields are left out of the signature, so changing them all must not alter it.
  b.fathernode = "inst";
  b.pos = "other";
  b.bdvid = "";
  b.appVersion = "9.9.9.9";
  EXPECT_EQ(net::StatsSignature(a, kKey), net::StatsSignature(b, kKey));

  // Each signed value changes the signature.
  for (auto change : {+[](net::StatsEvent& e) { e.appid = "qmvu"; }, +[](net::StatsEvent& e) { e.node = "error"; },
                      +[](net::StatsEvent& e) { e.machineId = "ffffffffffffffffffffffffffffffff"; },
                      +[](net::StatsEvent& e) { e.time += 1; }}) {
    // Starts from the sample again, so each change is tested alone. The unary plus above turns the
    // lambdas into plain function pointers, giving the list one element type.
    net::StatsEvent changed = SampleEvent();
    change(changed);
    EXPECT_NE(net::StatsSignature(changed, kKey), net::StatsSignature(a, kKey));
  }
  EXPECT_NE(net::StatsSignature(a, "another key 12345"), net::StatsSignature(a, kKey));
}

TEST(StatsUrlTest, SignsTheRawValuesNotTheirEscapedForms) {
  net::StatsEvent event = SampleEvent();
  // In JSON the quote and the backslash would each gain a backslash, so signing the escaped text
  // would give a different digest.
  event.appid = "q\"m v\\t";
  event.node = "no de";
  EXPECT_EQ(net::StatsSignature(event, kKey),
            OpenSslMd5Hex(std::string("q\"m v\\t") + std::string(event.machineId) + "no de" + "1700000000" + kKey));
}

TEST(StatsUrlTest, SendsEmptyForAnEmptyBdvidAndNegativeOrLargeTimesInDecimal) {
  net::StatsEvent event = SampleEvent();
  event.bdvid = "";
  event.time = 0;
  std::optional<std::string> url = net::BuildStatsUrl("h", kKey, event);
  ASSERT_TRUE(url.has_value());
  // The closing brace in the searched text also shows that bdvid is the last member.
  EXPECT_NE(url->find(net::PercentEncode(R"("bdvid":"empty"})")), std::string::npos);
  // Zero is a time like any other and is written out, not left empty.
  EXPECT_NE(url->find(net::PercentEncode(R"("time":"0")")), std::string::npos);
  event.time = 32503680000;  // year 3000: needs 64 bits
  url = net::BuildStatsUrl("h", kKey, event);
  ASSERT_TRUE(url.has_value());
  EXPECT_NE(url->find(net::PercentEncode(R"("time":"32503680000")")), std::string::npos);
}

// The field json holds the expected output in both tables below, so in the second one it is
// percent-encoded text.
struct EscapeCase {
  std::string raw;
  std::string json;
};

TEST(JsonEscapeTest, EscapesQuotesBackslashesAndControlCharacters) {
  // The length of 5 keeps the NUL inside the string; without it the text would end at "nul". Byte
  // 0x7F is not escaped, and the hex digits are upper case.
  const EscapeCase cases[] = {
      {"plain", "plain"},
      {"a b&c\"d", "a b&c\\\"d"},
      {"back\\slash", "back\\\\slash"},
      {"\",\"node\":\"x", "\\\",\\\"node\\\":\\\"x"},
      {"tab\tnl\ncr\r", "tab\\tnl\\ncr\\r"},
      {std::string("nul\0x", 5), "nul\\u0000x"},
      {"\x01\x1f\x7f", "\\u0001\\u001F\x7f"},
      {"\xd6\xd0\xce\xc4", "\xd6\xd0\xce\xc4"},  // code page 936 bytes stay as they are
  };
  for (const EscapeCase& c : cases) EXPECT_EQ(net::JsonEscape(c.raw), c.json) << c.raw;
}

TEST(PercentEncodeTest, KeepsOnlyUnreservedBytes) {
  // A space becomes %20 and not a plus sign, and a plus sign is encoded itself.
  const EscapeCase cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {" ", "%20"},
      {"{\"a\":\"b\",}", "%7B%22a%22%3A%22b%22%2C%7D"},
      {"&=#?+/%", "%26%3D%23%3F%2B%2F%25"},
      {"\xd6\xd0", "%D6%D0"},
      {std::string("\0", 1), "%00"},
  };
  for (const EscapeCase& c : cases) EXPECT_EQ(net::PercentEncode(c.raw), c.json) << c.raw;
}

TEST(StatsUrlTest, DropsAnEventWhoseUrlWouldNotFitTheLimit) {
  // Find the longest pos that still fits, then check the byte after it tips the URL over.
  net::StatsEvent event = SampleEvent();
  std::string pos;
  std::optional<std::string> last;
  // The letter p is not encoded, so each pass adds exactly one byte to the URL and the loop stops
  // at the first length that no longer fits.
  for (;;) {
    std::string longer = pos + "p";
    event.pos = longer;
    std::optional<std::string> url = net::BuildStatsUrl("stat.example.com", kKey, event);
    if (!url) break;
    pos = longer;
    last = url;
  }
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->size(), net::kStatsUrlLimit - 1);  // the terminating NUL takes the last byte

  // Escaping counts: a value that fits raw may not fit once encoded.
  const std::string tooManySpaces(pos.size() / 3 + 1, ' ');
  // A space takes three bytes as %20. If 100 letters fit, 33 spaces need 99 bytes and fit too,
  // while 34 need 102 and do not.
  event.pos = tooManySpaces;
  EXPECT_FALSE(net::BuildStatsUrl("stat.example.com", kKey, event).has_value());
  const std::string spaces(pos.size() / 3, ' ');
  event.pos = spaces;
  EXPECT_TRUE(net::BuildStatsUrl("stat.example.com", kKey, event).has_value());

  event.pos = "baidu";
  const std::string longMachineId(600, 'f');
  // The limit covers the whole URL, so another field can exceed it even when pos is short.
  event.machineId = longMachineId;
  EXPECT_FALSE(net::BuildStatsUrl("stat.example.com", kKey, event).has_value());
}

}  // namespace
