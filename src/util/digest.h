// MD5 and SHA-1 digests as lower-case hex text, of bytes in memory or of a file's
// contents read in large blocks (a file never sits in memory whole).
//
// Thread safety: every function is safe from any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/status.h"

namespace util {

enum class DigestKind { Md5, Sha1 };

// The digest of `bytes` as lower-case hex: 32 characters for MD5, 40 for SHA-1.
std::string HexDigest(DigestKind kind, std::string_view bytes);

// Appends the digest of `bytes` as lower-case hex to `out`, which it does not clear.
void AppendHexDigest(DigestKind kind, std::string_view bytes, std::string& out);

// The digest of the contents of the file at `path` as lower-case hex. Throws
// engine::Error "failed to digest '<path>': <reason>" if the file is missing, is a
// directory or cannot be read; the file is closed in every case.
std::string HexDigestOfFile(DigestKind kind, const std::string& path);

// A digest of bytes that arrive in pieces.
class Digester {
 public:
  // Throws engine::Error "failed to digest ..." when the crypto library refuses.
  explicit Digester(DigestKind kind);
  ~Digester();
  Digester(const Digester&) = delete;
  Digester& operator=(const Digester&) = delete;
  // Adds `bytes` to what is digested.
  void Update(std::string_view bytes);
  // The digest of every byte added, as lower-case hex; call once, last.
  std::string HexFinal();

 private:
  struct Context;
  std::unique_ptr<Context> ctx_;
};

// True when the hex digests `a` and `b` are the same, whatever the case of their letters.
bool SameHexDigest(std::string_view a, std::string_view b);

}  // namespace util
