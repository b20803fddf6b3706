// Fuzzes the decoding of gzip and deflate bodies: any coded bytes, cut into chunks
// of any size, with a sink that may refuse a block. Blocks must stay within the
// decoder's block size, a refusal must stop the decoding with the sink's text, and
// an identity body must come out unchanged.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/web_download_decoder.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

constexpr std::size_t kMostOutput = 8 << 20;  // a small bomb is enough

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto kind = in.PickValueInArray(
      {net::BodyDecoder::Kind::Identity, net::BodyDecoder::Kind::Gzip, net::BodyDecoder::Kind::Zlib});
  const std::size_t refuseAfter = in.ConsumeIntegralInRange<std::size_t>(0, kMostOutput);
  net::BodyDecoder decoder(kind);
  std::string fed, out;
  bool refused = false;
  auto sink = [&](const std::uint8_t* block, std::size_t n) {
    Check(n > 0);
    if (kind != net::BodyDecoder::Kind::Identity) Check(n <= net::BodyDecoder::kBlockSize);
    if (out.size() + n > refuseAfter) {
      refused = true;
      return engine::Status::Failure("refused");
    }
    out.append(reinterpret_cast<const char*>(block), n);
    return engine::Status::Ok();
  };
  while (in.remaining_bytes() > 0) {
    const std::string chunk = in.ConsumeRandomLengthString(4096);
    fed += chunk;
    const engine::Status status = decoder.Feed(chunk.data(), chunk.size(), sink);
    if (refused) Check(!status.ok() && status.message() == "refused");
    if (!status.ok()) return 0;
  }
  (void)decoder.Finish();
  if (kind == net::BodyDecoder::Kind::Identity) Check(out == fed);
  return 0;
}
