/*
 * Computes hex digests through OpenSSL's EVP interface. Bytes in memory are hashed with one call,
 * while a file is fed block by block to a Digester and read out at the end. Both ways take the
 * algorithm from one cached lookup and share one hex writer. A refusal by the library is thrown as
 * engine::Error, so callers never receive a partial digest.
 */
#include "util/digest.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "engine/core/status.h"
#include "util/file_io.h"

namespace util {
namespace {

// Upper limit of the read buffer: 1 << 20 is 1048576 bytes.
constexpr std::size_t kFileBlock = 1 << 20;

// Fetched once: implicit fetches on every init cost more than hashing a short name.
const EVP_MD* Algorithm(DigestKind kind) {
  // Both algorithms are fetched on the first call, whichever is asked for, and kept for the life
  // of the process. C++ runs these initialisers once even when threads race. A null result is kept
  // too, so the check below throws on each request for that kind while the other kind still works.
  static const EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  static const EVP_MD* sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
  const EVP_MD* md = kind == DigestKind::Md5 ? md5 : sha1;
  if (!md)
    throw engine::Error("failed to load digest '" + std::string(kind == DigestKind::Md5 ? "MD5" : "SHA1") +
                        "': not offered by the crypto library");
  return md;
}

struct ContextFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

// Writes the high half of each byte first, so 0xA7 becomes "a7".
void AppendHex(const unsigned char* digest, unsigned int size, std::string& out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (unsigned int i = 0; i < size; ++i) {
    out.push_back(kDigits[digest[i] >> 4]);
    out.push_back(kDigits[digest[i] & 0x0F]);
  }
}

}  // namespace

void AppendHexDigest(DigestKind kind, std::string_view bytes, std::string& out) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // The text is appended only after hashing has succeeded, so `out` is unchanged when this throws.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, Algorithm(kind), nullptr) != 1)
    throw engine::Error("failed to digest text: the crypto library refused");
  AppendHex(digest, size, out);
}

std::string HexDigest(DigestKind kind, std::string_view bytes) {
  std::string out;
  // 40 characters fit the longer result, SHA-1 with 20 bytes at two digits each; MD5 needs 32.
  out.reserve(40);
  AppendHexDigest(kind, bytes, out);
  return out;
}

// Keeps OpenSSL types out of the header. Inside Digester the plain name Context means this struct,
// hence the util:: prefix to reach the owning pointer.
struct Digester::Context {
  util::Context md;
};

Digester::Digester(DigestKind kind) : ctx_(new Context{util::Context(EVP_MD_CTX_new())}) {
  // The null test must come first, as EVP_MD_CTX_new returns null when it cannot allocate. On a
  // throw the member ctx_ still frees the context.
  if (!ctx_->md || EVP_DigestInit_ex(ctx_->md.get(), Algorithm(kind), nullptr) != 1)
    throw engine::Error("failed to digest bytes: the crypto library refused");
}

// Defined here because the unique_ptr can delete Context only where that type is complete.
Digester::~Digester() = default;

void Digester::Update(std::string_view bytes) {
  // An empty piece adds nothing to the digest and may carry a null pointer, so it skips the
  // library call.
  if (!bytes.empty() && EVP_DigestUpdate(ctx_->md.get(), bytes.data(), bytes.size()) != 1)
    throw engine::Error("failed to digest bytes: the crypto library refused");
}

std::string Digester::HexFinal() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(ctx_->md.get(), digest, &size) != 1)
    throw engine::Error("failed to digest bytes: the crypto library refused");
  std::string out;
  out.reserve(2 * size);
  AppendHex(digest, size, out);
  return out;
}

std::string HexDigestOfFile(DigestKind kind, const std::string& path) {
  static constexpr std::string_view kOperation = "digest";
  FileDescriptor file = OpenForReading(path, kOperation);
  struct stat st {};
  std::size_t block = kFileBlock;
  // One byte more than the file size lets a single read both fetch the contents and prove the end:
  // a 10000-byte file gets a 10001-byte block, and the read comes back short. Small files get 4096
  // bytes, large ones the full limit, which also applies when fstat fails.
  if (::fstat(file.get(), &st) == 0 && st.st_size >= 0)
    block = std::clamp<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, 4096, kFileBlock);
  std::unique_ptr<char[]> buffer(new char[block]);
  Digester digester(kind);
  for (;;) {
    std::size_t n = ReadUpTo(file.get(), buffer.get(), block, kOperation, path);
    digester.Update({buffer.get(), n});
    // ReadUpTo returns less than a full block only at the end of the file. If the contents end
    // exactly on a block boundary, one more read returns 0 and Update ignores it.
    if (n < block) break;
  }
  return digester.HexFinal();
}

bool SameHexDigest(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from `b` as `a` has.
  // The casts matter since tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace util
