/*
 * Serves one fixed body over HTTPS from a background thread. The constructor makes the key and
 * certificate, binds the port, starts the thread and returns only when the server runs, so a
 * client can connect at once. The thread and the request handler refer to State, which therefore
 * has to outlive them.
 */
#include "support/tls_test_server.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "support/wait.h"

namespace testsupport {
namespace {

// A self-signed certificate for 127.0.0.1, valid for a day.
X509* SelfSigned(EVP_PKEY* key) {
  X509* cert = X509_new();
  // The field counts from zero, so 2 means X.509 version 3.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Using the subject as issuer makes the certificate self-signed; it is set before signing
  // because the signature covers it.
  X509_set_issuer_name(cert, name);
  if (X509_sign(cert, key, EVP_sha256()) == 0) {
    X509_free(cert);
    return nullptr;
  }
  return cert;
}

}  // namespace

struct TlsTestServer::State {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread listener;
  int port = 0;
  std::atomic<int> requests{0};
};

TlsTestServer::TlsTestServer(std::string body) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.key = EVP_RSA_gen(2048);
  s.cert = s.key != nullptr ? SelfSigned(s.key) : nullptr;
  // A failed key generation also arrives here, with a null key that EVP_PKEY_free accepts.
  if (s.cert == nullptr) {
    EVP_PKEY_free(s.key);
    throw std::runtime_error("failed to start the TLS test server: cannot make a certificate");
  }
  s.server = std::make_unique<httplib::SSLServer>(s.cert, s.key);
  // One request per connection, so each further request needs a new connection.
  s.server->set_keep_alive_max_count(1);
  s.server->Get("/.*", [&s, body](const httplib::Request&, httplib::Response& res) {
    // Atomic because server threads count while the test thread reads.
    ++s.requests;
    res.set_content(body, "application/octet-stream");
  });
  // Binding before the thread starts makes the port known without any hand-over between threads.
  s.port = s.server->bind_to_any_port("127.0.0.1");
  if (!s.server->is_valid() || s.port <= 0) {
    X509_free(s.cert);
    EVP_PKEY_free(s.key);
    throw std::runtime_error("failed to start the TLS test server: no free port");
  }
  s.listener = std::thread([&s] { s.server->listen_after_bind(); });
  if (!WaitFor([&s] { return s.server->is_running(); })) {
    s.server->stop();
    s.listener.join();
    throw std::runtime_error("failed to start the TLS test server: it does not listen");
  }
}

// The order matters: stop ends the listening loop, join waits for the thread to leave the server,
// and only then are the server, certificate and key released.
TlsTestServer::~TlsTestServer() {
  state_->server->stop();
  state_->listener.join();
  state_->server.reset();
  X509_free(state_->cert);
  EVP_PKEY_free(state_->key);
}

int TlsTestServer::port() const { return state_->port; }

std::string TlsTestServer::Url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(state_->port) + std::string(path);
}

int TlsTestServer::requests() const { return state_->requests.load(); }

}  // namespace testsupport
