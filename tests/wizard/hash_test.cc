// SHA-512 crypt against the published SHA-crypt test vectors, its limits,
// and the random salts of hashPassphrase.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include "passphrase.h"

namespace {

// The constructor runs during static initialisation, before any test. LC_ALL outranks the other
// locale variables, and setlocale with an empty name reads it from the environment.
struct LcAll {
  LcAll() {
    setenv("LC_ALL", "C", 1);
    setlocale(LC_ALL, "");
  }
} lcAll;

// Wraps the C interface: a null result becomes an empty string, and ok tells that apart from
// success. The key goes through c_str(), so it ends at its first NUL.
std::string crypt(const std::string &key, const std::string &setting,
                  bool *ok = nullptr) {
  // The longest result has 3 characters for the scheme, 15 for "rounds=9999999$", 16 of salt, a
  // "$" and 86 of hash: 121, or 122 with the NUL.
  char out[128];
  const char *r = sha512_crypt(key.c_str(), setting.c_str(), out);
  if (ok) *ok = r != nullptr;
  return r ? std::string(r) : std::string();
}

struct Vector {
  const char *setting;
  const char *key;
  const char *expected;
};

// The SHA-512 vectors of the SHA-crypt description.
const Vector kVectors[] = {
    {"$6$saltstring", "Hello world!",
     "$6$saltstring$svn8UoSVapNtMuq1ukKS4tPQd8iKwSMHWjl/O817G3uBnIFNjnQJuesI68u4"
     "OTLiBFdcbYEdFCoEOfaS35inz1"},
    {"$6$rounds=10000$saltstringsaltstring", "Hello world!",
     "$6$rounds=10000$saltstringsaltst$OW1/O6BYHV6BcXZu8QVeXbDWra3Oeqh0sbHbbMCV"
     "NSnCM/UrjmM0Dp8vOuZeHBy/YTBmSK6H9qs/y3RnOaw5v."},
    {"$6$rounds=5000$toolongsaltstring", "This is just a test",
     "$6$rounds=5000$toolongsaltstrin$lQ8jolhgVRVhY4b5pZKaysCLi0QBxGoNeKQzQ3glM"
     "hwllF7oGDZxUhx1yxdYcz/e1JSbq3y6JMxxl8audkUEm0"},
    {"$6$rounds=1400$anotherlongsaltstring",
     "a very much longer text to encrypt.  This one even stretches over more"
     "than one line.",
     "$6$rounds=1400$anotherlongsalts$POfYwTEok97VWcjxIiSOjiykti.o/pQs.wPvMxQ6F"
     "m7I6IoYN3CmLs66x9t0oSwbtEW7o7UmJEiDwGqd8p4ur1"},
    {"$6$rounds=77777$short",
     "we have a short salt string but not a short password",
     "$6$rounds=77777$short$WuQyW2YR.hBNpjjRhpYD/ifIw05xdfeEyQoMxIXbkvr0gge1a1x"
     "3yRULJ5CCaUeOxFmtlcGZelFl5CxtgfiAc0"},
    {"$6$rounds=123456$asaltof16chars..", "a short string",
     "$6$rounds=123456$asaltof16chars..$BtCwjqMJGx5hrJhZywWvt0RLE8uZ4oPwcelCjmw"
     "2kSYu.Ec6ycULevoBK25fs2xXgMNrCzIMVcgEJAstJeonj1"},
    {"$6$rounds=10$roundstoolow", "the minimum number is still observed",
     "$6$rounds=1000$roundstoolow$kUMsbe306n21p9R.FRkW3IGn.S9NPN0x50YhH1xhLsPuW"
     "GsUSklZt58jaTfF4ZEQpyUNGc0dqbpBYYBaHHrsX."},
};

TEST(Sha512Crypt, PublishedVectors) {
  // Some settings come back changed in the result: a salt longer than 16 characters is cut, and
  // rounds=10 is written as rounds=1000.
  for (const Vector &v : kVectors) {
    SCOPED_TRACE(v.setting);
    bool ok = false;
    EXPECT_EQ(crypt(v.key, v.setting, &ok), v.expected);
    EXPECT_TRUE(ok);
  }
}

TEST(Sha512Crypt, TheResultIsItsOwnSetting) {
  // A stored hash, given back as the setting, reproduces itself: that is how
  // a passphrase is checked against it.
  for (const Vector &v : kVectors) {
    SCOPED_TRACE(v.setting);
    EXPECT_EQ(crypt(v.key, v.expected), v.expected);
  }
}

// The key is a std::string so that a case can give its exact length. The prefix is not read when
// ok is false.
struct Limit {
  const char *what;
  std::string key;
  std::string setting;
  bool ok;
  const char *prefix;  // expected start of the result when ok
};

TEST(Sha512Crypt, Limits) {
  // Limits are tested from both sides: 256 and 257 bytes, 999 and 1000 rounds, 9999999 and
  // 10000000. A colon or line feed in the salt would break the fields and lines of a password
  // file, so it is refused; after the sixteenth character it is no longer part of the salt.
  const Limit cases[] = {
      {"empty key", "", "$6$abc$", true, "$6$abc$"},
      {"key of 256 bytes", std::string(256, 'k'), "$6$abc$", true, "$6$abc$"},
      {"key of 257 bytes", std::string(257, 'k'), "$6$abc$", false, ""},
      {"other scheme", "k", "$5$abc$", false, ""},
      {"no scheme", "k", "abc", false, ""},
      {"rounds 999 raised", "k", "$6$rounds=999$abc$", true,
       "$6$rounds=1000$abc$"},
      {"rounds 1000", "k", "$6$rounds=1000$abc$", true, "$6$rounds=1000$abc$"},
      {"rounds 9999999", "k", "$6$rounds=9999999$abc$", true,
       "$6$rounds=9999999$abc$"},
      {"rounds 10000000", "k", "$6$rounds=10000000$abc$", false, ""},
      {"rounds overflowing", "k", "$6$rounds=99999999999999999999999$abc$",
       false, ""},
      {"rounds not a number", "k", "$6$rounds=x1000$abc$", false, ""},
      {"rounds without terminator", "k", "$6$rounds=1000", false, ""},
      {"rounds with junk", "k", "$6$rounds=10a0$abc$", false, ""},
      {"salt cut at 16", "k", "$6$0123456789abcdefXYZ$", true,
       "$6$0123456789abcdef$"},
      {"salt without terminator", "k", "$6$abc", true, "$6$abc$"},
      {"empty salt", "k", "$6$$", true, "$6$$"},
      {"salt with colon", "k", "$6$ab:c$", false, ""},
      {"salt with line feed", "k", "$6$ab\nc$", false, ""},
      {"colon after the 16 salt characters", "k", "$6$0123456789abcdef:$",
       true, "$6$0123456789abcdef$"},
      {"salt with plus and slash", "k", "$6$a+b/c$", true, "$6$a+b/c$"},
  };
  for (const Limit &c : cases) {
    SCOPED_TRACE(c.what);
    bool ok = false;
    const std::string result = crypt(c.key, c.setting, &ok);
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(result.rfind(c.prefix, 0), 0u) << result;
      // The 64-byte digest is 512 bits, which take 86 characters at 6 bits each. For the prefix
      // "$6$abc$" the whole result has 7 + 86 = 93.
      EXPECT_EQ(result.size(), std::string(c.prefix).size() + 86) << result;
    }
  }
}

TEST(Sha512Crypt, LowRoundsGiveTheSameHashAsTheMinimum) {
  // The whole strings can be equal because the result carries the raised count, not the requested
  // one.
  EXPECT_EQ(crypt("pass", "$6$rounds=1$salt$"),
            crypt("pass", "$6$rounds=1000$salt$"));
}

TEST(HashPassphrase, FreshSaltAndVerifiableHash) {
  const std::regex form("\\$6\\$[A-Za-z0-9+/]{11}\\$[./0-9A-Za-z]{86}");
  std::set<std::string> seen;
  // The same passphrase comes twice on purpose: its two hashes can differ only through their
  // salts.
  for (const char *pass : {"correct horse", "correct horse", "", "pässwörd"}) {
    SCOPED_TRACE(pass);
    // The caller owns the returned array, which is released with delete[].
    std::unique_ptr<char[]> hash(hashPassphrase(pass));
    ASSERT_TRUE(hash);
    const std::string text = hash.get();
    // 3 for the scheme, 11 of salt, a "$" and 86 of hash make 101.
    EXPECT_EQ(text.size(), 101u);
    EXPECT_TRUE(std::regex_match(text, form)) << text;
    EXPECT_EQ(crypt(pass, text), text);
    EXPECT_NE(crypt(std::string(pass) + "x", text), text);
    EXPECT_TRUE(seen.insert(text).second) << "salt repeated";
  }
}

TEST(HashPassphrase, OverlongPassphraseGivesNoHash) {
  // Null is the expected result here, so there is nothing to free; the hash of the 256-byte
  // passphrase is owned by the pointer below.
  EXPECT_EQ(hashPassphrase(std::string(257, 'p').c_str()), nullptr);
  std::unique_ptr<char[]> hash(hashPassphrase(std::string(256, 'p').c_str()));
  EXPECT_TRUE(hash);
}

}  // namespace
