#include "installer/content_signature.h"

#include <memory>
#include <vector>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "engine/core/status.h"
#include "installer/version_text.h"

namespace installer {

namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

bool DecodeBase64(std::string_view text, std::vector<unsigned char>& out) {
  // A line end after the text would spoil the length test below, so it is trimmed first.
  std::string t = Trim(text);
  if (t.empty() || t.size() % 4 != 0) return false;
  out.assign(t.size() / 4 * 3, 0);
  int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(t.data()), static_cast<int>(t.size()));
  if (n < 0) return false;
  // EVP_DecodeBlock counts padding as zero bytes. A 64-byte signature is 88 characters, decodes to
  // 66 and loses 2 for "=="; a 32-byte key is 44 characters, decodes to 33 and loses 1.
  std::size_t pad = (t.back() == '=') + (t.size() > 1 && t[t.size() - 2] == '=');
  out.resize(static_cast<std::size_t>(n) - pad);
  return true;
}

std::string EncodeBase64(const unsigned char* data, std::size_t size) {
  // Each started group of three bytes takes four characters, so 64 bytes need 88. EVP_EncodeBlock
  // also writes a closing zero, which lands on the string's own terminator.
  std::string out(4 * ((size + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// The key, or null with the reason in `*error`.
Pkey ReadPublicKey(const std::string& text, engine::Status* error) {
  if (text.find("-----BEGIN") != std::string::npos) {
    // The BIO reads `text` in place without copying, so the string must outlive it.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    Pkey key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // A PEM block can hold other kinds of key, such as RSA, so the type is checked after parsing.
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
      *error = engine::Status::Failure("the public key is no Ed25519 PEM key");
      return nullptr;
    }
    return key;
  }
  std::vector<unsigned char> raw;
  if (!DecodeBase64(text, raw) || raw.size() != 32) {
    *error = engine::Status::Failure("the public key is not the Base64 text of 32 bytes");
    return nullptr;
  }
  Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw.data(), raw.size()));
  if (!key) *error = engine::Status::Failure("the public key is not accepted");
  return key;
}

Pkey ReadPrivateKey(const std::string& pem, const std::string& what) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Pkey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
    engine::Fail("sign", what, "the key is no Ed25519 PEM private key");
  return key;
}

}  // namespace

engine::Status VerifyContentSignature(const std::string& publicKey, std::string_view message,
                                      std::string_view signatureText) {
  engine::Status status;
  Pkey key = ReadPublicKey(publicKey, &status);
  if (!key) return status;
  std::vector<unsigned char> sig;
  if (!DecodeBase64(signatureText, sig) || sig.size() != 64) {
    return engine::Status::Failure("the signature is not the Base64 text of 64 bytes");
  }
  std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
  // The digest argument is null because Ed25519 does its own hashing; EVP refuses a digest for it.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return engine::Status::Failure("the verifier cannot start");
  }
  int ok = EVP_DigestVerify(ctx.get(), sig.data(), sig.size(), reinterpret_cast<const unsigned char*>(message.data()),
                            message.size());
  // EVP returns 0 for a mismatch and may return a negative number for an error, so only exactly 1
  // counts as a match.
  return ok == 1 ? engine::Status::Ok() : engine::Status::Failure("the signature does not match");
}

std::string SignContent(const std::string& privateKeyPem, std::string_view message, const std::string& what) {
  Pkey key = ReadPrivateKey(privateKeyPem, what);
  std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
  unsigned char sig[64];
  std::size_t len = sizeof sig;
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), sig, &len, reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
    engine::Fail("sign", what, "the signer failed");
  return EncodeBase64(sig, len);
}

std::string PublicKeyOf(const std::string& privateKeyPem) {
  Pkey key = ReadPrivateKey(privateKeyPem, "public key");
  unsigned char raw[32];
  std::size_t len = sizeof raw;
  if (EVP_PKEY_get_raw_public_key(key.get(), raw, &len) != 1)
    engine::Fail("sign", "public key", "the raw public key cannot be read");
  return EncodeBase64(raw, len);
}

}  // namespace installer
