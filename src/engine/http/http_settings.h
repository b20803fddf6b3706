// The HTTP client settings shared by the engine's web request and the threaded
// downloader: the limit of simultaneous connections per host, the files one
// multiplexed connection carries at once, the certificate file TLS trusts, and the
// largest body the engine's in-memory download handler keeps.
//
// Thread safety: all functions may be called from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace engine::http {

// The default per-host limit, as a platform's HTTP client has it.
inline constexpr int kDefaultConnectionLimit = 2;

// The largest body a web request keeps in memory by default.
inline constexpr std::int64_t kDefaultMemoryBodyLimit = std::int64_t{256} << 20;

// Returns the largest body the in-memory download handler keeps, in bytes.
std::int64_t MemoryBodyLimit();

// Sets that limit for handlers made from now on; values below 1 restore the default.
void SetMemoryBodyLimit(std::int64_t bytes);

// Returns the current limit of simultaneous connections per host.
int DefaultConnectionLimit();

// Sets the limit; values below 1 are taken as 1. Waiting acquirers are woken.
void SetDefaultConnectionLimit(int limit);

// The most downloads one host serves at once over a multiplexing (HTTP/2)
// connection, as streams of it; 64 by default.
inline constexpr int kDefaultStreamLimit = 64;
int StreamLimit();
// Sets that limit; values below 1 are taken as 1.
void SetStreamLimit(int limit);

// The PEM file of the certificate authorities TLS trusts; empty (the default): the
// system's trust store.
std::string CaFile();
void SetCaFile(std::string path);

// Blocks until the host (as "scheme://host:port") has a free connection slot under
// the current limit, then takes it. Every acquire is matched by one Release.
void AcquireConnection(const std::string& hostKey);

// Gives back a slot taken by AcquireConnection for the same host.
void ReleaseConnection(const std::string& hostKey);

// Returns "scheme://host:port" of an address (port defaulted by scheme), the key the
// limit counts by; an address it cannot parse is its own key.
std::string HostKey(const std::string& url);

// RAII form of AcquireConnection/ReleaseConnection.
class ConnectionSlot {
 public:
  explicit ConnectionSlot(std::string hostKey) : key_(std::move(hostKey)) { AcquireConnection(key_); }
  ~ConnectionSlot() { ReleaseConnection(key_); }
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;

 private:
  std::string key_;
};

}  // namespace engine::http
