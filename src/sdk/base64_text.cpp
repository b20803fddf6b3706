/*
 * Converts between bytes and Base64 text through OpenSSL's EVP block functions. Size, alphabet and
 * padding are checked here before decoding, so bad text gives nothing and the padding is cut from
 * the result.
 */
#include "sdk/base64_text.h"

#include <stdexcept>

#include <openssl/evp.h>

namespace sdk {
namespace {

// Keeps lengths within the int that the EVP calls take: 1 GiB encodes to 1431655768 characters,
// below 2147483647.
constexpr std::size_t kLimit = std::size_t{1} << 30;

bool InAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  if (bytes.size() > kLimit) throw std::length_error("failed to encode Base64: more than 1 GiB");
  // Four characters for each started group of three bytes: 4 bytes give 8.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  if (bytes.empty()) return out;
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  if (text.size() > kLimit) return std::nullopt;
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') clean += c;
  if (clean.size() % 4 != 0) return std::nullopt;
  std::size_t pad = 0;
  if (!clean.empty() && clean.back() == '=') ++pad;
  if (clean.size() >= 2 && clean[clean.size() - 2] == '=') ++pad;
  // "A===" counts two pads, so its second character is tested here and refused.
  for (std::size_t i = 0; i < clean.size() - pad; ++i)
    if (!InAlphabet(clean[i])) return std::nullopt;
  if (clean.empty()) return std::string();
  std::string out(clean.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes: "TQ==" gives 3, and taking off 2 leaves 1.
  out.resize(static_cast<std::size_t>(n) - pad);
  return out;
}

}  // namespace sdk
