/*
 * Turns a passphrase into a SHA-512 crypt string ("$6$", salt, hash), using libcrypto for digests
 * and random bytes. hashPassphrase makes a random salt and calls sha512_crypt, which runs
 * computeCrypt on the input and again on a known vector, and hands out the result only if the
 * vector comes out right. Failures are reported as null, with no partial result.
 */
#include "passphrase.h"

#include <openssl/rand.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kMaxKey = 256;
constexpr size_t kMaxSalt = 16;
constexpr unsigned long kMinRounds = 1000;
constexpr unsigned long kMaxRounds = 9999999;
constexpr unsigned long kDefaultRounds = 5000;
// Room for the longest result: 3 for the prefix, 15 for "rounds=9999999$", 16 of salt, a dollar
// sign, 86 of hash and the final null make 122.
constexpr size_t kOutputSize = 128;

const char kCryptAlphabet[] =
    "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// One SHA-512 computation through libcrypto's digest interface.
class Sha512 {
 public:
  Sha512() : ctx(EVP_MD_CTX_new()) {}
  ~Sha512() { EVP_MD_CTX_free(ctx); }
  Sha512(const Sha512 &) = delete;
  Sha512 &operator=(const Sha512 &) = delete;

  bool ok() const { return ctx && good; }
  // A failure sticks: later calls are skipped, so one look at ok() after the whole computation is
  // enough.
  void init() { good = good && EVP_DigestInit_ex(ctx, EVP_sha512(), nullptr) == 1; }
  void update(const unsigned char *data, size_t len) {
    good = good && EVP_DigestUpdate(ctx, data, len) == 1;
  }
  void final(unsigned char *digest) {
    good = good && EVP_DigestFinal_ex(ctx, digest, nullptr) == 1;
  }

 private:
  // Must stay declared before good, whose initializer reads it.
  EVP_MD_CTX *ctx;
  bool good = ctx != nullptr;
};

// Adds len bytes to ctx, then the same block repeatedly as long as whole
// copies fit into count, then the head of one more copy.
void addRepeated(Sha512 &ctx, const unsigned char *block, size_t len,
                 size_t count) {
  // A count of 150 with a 64-byte block adds two whole blocks and then 22 bytes. len must not be
  // 0, or the loop would never end.
  for (; count >= len; count -= len) ctx.update(block, len);
  ctx.update(block, count);
}

// Writes n characters, lowest six bits first. A last byte of 0xff with n = 2 gives index 63 and
// then 3, which is "z1".
void encode24(std::string &out, unsigned b2, unsigned b1, unsigned b0, int n) {
  unsigned w = (b2 << 16) | (b1 << 8) | b0;
  while (n-- > 0) {
    out += kCryptAlphabet[w & 0x3f];
    w >>= 6;
  }
}

// The computation proper; false for a key or setting outside the limits.
bool computeCrypt(const char *key, const char *setting, std::string &out) {
  const size_t keyLen = std::strlen(key);
  if (keyLen > kMaxKey) return false;
  if (std::strncmp(setting, "$6$", 3) != 0) return false;
  const char *p = setting + 3;

  unsigned long rounds = kDefaultRounds;
  bool roundsGiven = false;
  if (std::strncmp(p, "rounds=", 7) == 0) {
    const char *number = p + 7;
    // strtoul would also take leading blanks or a sign, so a digit is demanded first.
    if (*number < '0' || *number > '9') return false;
    char *end = nullptr;
    unsigned long value = std::strtoul(number, &end, 10);
    if (*end != '$') return false;
    // Covers overflow too, since strtoul then returns the largest unsigned long. Too small a count
    // is raised instead of refused: 10 becomes 1000, and the output names the raised count.
    if (value > kMaxRounds) return false;
    rounds = value < kMinRounds ? kMinRounds : value;
    roundsGiven = true;
    p = end + 1;
  }

  size_t saltLen = std::strcspn(p, "$");
  // A longer salt is cut, not refused, and the output carries the cut form.
  if (saltLen > kMaxSalt) saltLen = kMaxSalt;
  const std::string salt(p, saltLen);
  // Either character would break up an entry in a colon-separated, line-based password file.
  if (salt.find_first_of(":\n") != std::string::npos) return false;

  const auto *k = reinterpret_cast<const unsigned char *>(key);
  const auto *s = reinterpret_cast<const unsigned char *>(salt.data());
  unsigned char a[64], b[64], dp[64], ds[64];
  Sha512 ctx;

  // Digest B: key, salt, key.
  ctx.init();
  ctx.update(k, keyLen);
  ctx.update(s, saltLen);
  ctx.update(k, keyLen);
  ctx.final(b);

  // Digest A: key, salt, B repeated over the key's length, then B or the
  // key by the bits of the key's length.
  ctx.init();
  ctx.update(k, keyLen);
  ctx.update(s, saltLen);
  addRepeated(ctx, b, sizeof b, keyLen);
  // Goes through the bits from the lowest up: a key of 5 bytes (binary 101) adds B, the key, B.
  for (size_t i = keyLen; i > 0; i >>= 1) {
    if (i & 1)
      ctx.update(b, sizeof b);
    else
      ctx.update(k, keyLen);
  }
  ctx.final(a);

  // P sequence: the key hashed once per key byte.
  ctx.init();
  for (size_t i = 0; i < keyLen; ++i) ctx.update(k, keyLen);
  ctx.final(dp);
  unsigned char pseq[kMaxKey];
  for (size_t i = 0; i < keyLen; ++i) pseq[i] = dp[i % 64];

  // S sequence: the salt hashed 16 + A[0] times.
  ctx.init();
  for (unsigned i = 0; i < 16u + a[0]; ++i) ctx.update(s, saltLen);
  ctx.final(ds);
  unsigned char sseq[kMaxSalt];
  // No wrap-around as for the key: the salt has at most 16 bytes, the digest 64.
  for (size_t i = 0; i < saltLen; ++i) sseq[i] = ds[i];

  unsigned char c[64];
  std::memcpy(c, a, sizeof c);
  // Round 0 hashes C and P; round 1 hashes P, S, P and C. Each digest is the next round's C, so
  // the rounds cannot be reordered.
  for (unsigned long r = 0; r < rounds; ++r) {
    ctx.init();
    if (r & 1)
      ctx.update(pseq, keyLen);
    else
      ctx.update(c, sizeof c);
    if (r % 3) ctx.update(sseq, saltLen);
    if (r % 7) ctx.update(pseq, keyLen);
    if (r & 1)
      ctx.update(c, sizeof c);
    else
      ctx.update(pseq, keyLen);
    ctx.final(c);
  }

  if (!ctx.ok()) return false;
  out = "$6$";
  if (roundsGiven) out += "rounds=" + std::to_string(rounds) + "$";
  out += salt;
  out += '$';
  // The scheme's fixed byte order: 21 groups of three bytes, then one.
  static const unsigned char order[21][3] = {
      {0, 21, 42},  {22, 43, 1},  {44, 2, 23},  {3, 24, 45},  {25, 46, 4},
      {47, 5, 26},  {6, 27, 48},  {28, 49, 7},  {50, 8, 29},  {9, 30, 51},
      {31, 52, 10}, {53, 11, 32}, {12, 33, 54}, {34, 55, 13}, {56, 14, 35},
      {15, 36, 57}, {37, 58, 16}, {59, 17, 38}, {18, 39, 60}, {40, 61, 19},
      {62, 20, 41}};
  // The group's first index supplies the top byte, so the first four characters begin with the low
  // bits of byte 42. In all 21 * 4 + 2 = 86 characters.
  for (const auto &g : order) encode24(out, c[g[0]], c[g[1]], c[g[2]], 4);
  encode24(out, 0, 0, c[63], 2);

  // A plain memset just before the return could be optimised away.
  OPENSSL_cleanse(a, sizeof a);
  OPENSSL_cleanse(b, sizeof b);
  OPENSSL_cleanse(dp, sizeof dp);
  OPENSSL_cleanse(pseq, sizeof pseq);
  OPENSSL_cleanse(c, sizeof c);
  return true;
}

// A published SHA-512 crypt vector; its round count below the minimum also
// exercises the raise to 1000 rounds.
const char kTestKey[] = "the minimum number is still observed";
const char kTestSetting[] = "$6$rounds=10$roundstoolow";
const char kTestResult[] =
    "$6$rounds=1000$roundstoolow$kUMsbe306n21p9R.FRkW3IGn.S9NPN0x50YhH1xhLsPuWG"
    "sUSklZt58jaTfF4ZEQpyUNGc0dqbpBYYBaHHrsX.";

}  // namespace

// output needs room for kOutputSize bytes and is left untouched when null is returned. The vector
// is computed anew on each call.
char *sha512_crypt(const char *key, const char *setting, char *output) {
  std::string result;
  if (!computeCrypt(key, setting, result) || result.size() >= kOutputSize)
    return nullptr;
  std::string check;
  if (!computeCrypt(kTestKey, kTestSetting, check) || check != kTestResult)
    return nullptr;
  std::memcpy(output, result.c_str(), result.size() + 1);
  return output;
}

// The caller owns the returned array and frees it with delete[]. A passphrase above 256 bytes
// gives null, as does a failure of the random source.
char *hashPassphrase(const char *passphrase) {
  unsigned char raw[8];
  if (RAND_bytes(raw, sizeof raw) != 1) return nullptr;
  static const char base64[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string setting = "$6$";
  unsigned bits = 0;
  int nbits = 0;
  for (unsigned char byte : raw) {
    // At most 4 bits are left over from the previous byte, so 12 are pending at most and 16 are
    // enough.
    bits = ((bits << 8) | byte) & 0xffffu;
    nbits += 8;
    while (nbits >= 6) {
      nbits -= 6;
      setting += base64[(bits >> nbits) & 0x3f];
    }
  }
  // Eight bytes are 64 bits: ten full characters and 4 bits, padded with two zeros for an
  // eleventh. That stays below the salt limit of 16.
  if (nbits > 0) setting += base64[(bits << (6 - nbits)) & 0x3f];
  setting += '$';

  char *buffer = new char[kOutputSize];
  if (!sha512_crypt(passphrase, setting.c_str(), buffer)) {
    delete[] buffer;
    return nullptr;
  }
  return buffer;
}
