// Content signatures and keys on arbitrary input. The first byte chooses:
//   0: "KEY\0SIGNATURE\0MESSAGE" checked as given: no crash, and a refusal says why;
//   1: MESSAGE signed with a key made at start-up: the signature verifies under the
//      raw and the PEM public key, also with white space around it, and no longer
//      verifies once one of its bits changes or a byte is added to the message;
//   2: that key's PEM text with bytes of the input spliced in: signing either throws
//      std::runtime_error or gives a signature that verifies under PublicKeyOf.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "installer/content_signature.h"

namespace {

struct Keys {
  std::string privatePem, publicPem;
};

// A fresh Ed25519 key pair for this process; nothing outside the fuzzer trusts it.
const Keys& MadeKeys() {
  static const Keys keys = [] {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!key) std::abort();
    auto pem = [key](bool priv) {
      BIO* bio = BIO_new(BIO_s_mem());
      int ok = priv ? PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr)
                    : PEM_write_bio_PUBKEY(bio, key);
      if (ok != 1) std::abort();
      char* data = nullptr;
      long n = BIO_get_mem_data(bio, &data);
      std::string text(data, static_cast<std::size_t>(n));
      BIO_free(bio);
      return text;
    };
    Keys k{pem(true), pem(false)};
    EVP_PKEY_free(key);
    return k;
  }();
  return keys;
}

bool Verifies(const std::string& key, std::string_view message, std::string_view signature) {
  const engine::Status status = installer::VerifyContentSignature(key, message, signature);
  if (status.ok() != status.message().empty()) std::abort();  // a refusal always says why, an acceptance never
  return status.ok();
}

void CheckAsGiven(std::string_view input) {
  std::size_t a = input.find('\0');
  std::string_view key = input.substr(0, a);
  std::string_view rest = a == std::string_view::npos ? std::string_view() : input.substr(a + 1);
  std::size_t b = rest.find('\0');
  std::string_view signature = rest.substr(0, b);
  std::string_view message = b == std::string_view::npos ? std::string_view() : rest.substr(b + 1);
  Verifies(std::string(key), message, signature);
}

// The signature text with bit `bit` (0 to 511) of its 64 bytes flipped.
std::string FlipBit(const std::string& signature, std::size_t bit) {
  unsigned char bytes[66];
  if (signature.size() != 88 ||
      EVP_DecodeBlock(bytes, reinterpret_cast<const unsigned char*>(signature.data()), 88) != 66)
    std::abort();
  bytes[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
  std::string text(89, '\0');
  text.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes, 64)));
  return text;
}

void CheckSigned(std::string_view message) {
  const Keys& keys = MadeKeys();
  std::string signature = installer::SignContent(keys.privatePem, message, "fuzz");
  std::string raw = installer::PublicKeyOf(keys.privatePem);
  if (!Verifies(raw, message, signature) || !Verifies(keys.publicPem, message, signature)) std::abort();
  if (!Verifies(" \n" + raw + "\r\n", message, "\t" + signature + "\n")) std::abort();
  if (Verifies(raw, message, FlipBit(signature, message.size() * 7 % 512))) std::abort();
  std::string other(message);
  other.push_back('\x01');
  if (Verifies(raw, other, signature)) std::abort();
}

void CheckSplicedKey(std::string_view input) {
  std::string pem = MadeKeys().privatePem;
  if (input.empty()) return;
  std::size_t at = static_cast<unsigned char>(input[0]) * pem.size() / 256;
  pem.replace(at, std::min<std::size_t>(input.size() - 1, pem.size() - at), input.substr(1));
  std::string signature, raw;
  try {
    signature = installer::SignContent(pem, "message", "fuzz");
    raw = installer::PublicKeyOf(pem);
  } catch (const std::runtime_error&) {
    return;
  }
  if (!Verifies(raw, "message", signature)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: CheckAsGiven(input); break;
    case 1: CheckSigned(input); break;
    default: CheckSplicedKey(input); break;
  }
  return 0;
}
