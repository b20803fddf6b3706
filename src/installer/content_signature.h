// Ed25519 signatures of the content server's "version.txt" and "files.txt"
// (through OpenSSL EVP). A signature file holds the Base64 text of the 64-byte
// signature of the signed file's exact bytes; a public key is given as the Base64
// text of its 32 raw bytes or as a PEM "PUBLIC KEY" block.
//
// Thread safety: pure functions, safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/status.h"

namespace installer {

// Whether `signatureText` (Base64, surrounding white space allowed) is a valid
// signature of `message` under `publicKey`: ok, or a failure with the reason for a
// bad key, a bad signature text or a signature that does not verify.
engine::Status VerifyContentSignature(const std::string& publicKey, std::string_view message,
                                      std::string_view signatureText);

// The Base64 signature text of `message` under the PEM private key in
// `privateKeyPem`. Throws engine::Error ("failed to sign '<what>': <reason>").
std::string SignContent(const std::string& privateKeyPem, std::string_view message, const std::string& what);

// The Base64 text of the raw public key that belongs to a PEM private key.
// Throws engine::Error for a key that is not Ed25519.
std::string PublicKeyOf(const std::string& privateKeyPem);

}  // namespace installer
