#include "installer/patch_maker.h"

#include <algorithm>
#include <bit>
#include <memory>

#include <zstd.h>

#include "engine/core/status.h"
#include "installer/patch_applier.h"

namespace installer {

namespace {

constexpr int kWindowLogMin = 10;  // zstd's smallest window
// One worker: zstd's multi-threaded mode, as its command-line tool runs by default.
// Its long-distance matcher reaches across the whole prefix; the single-threaded
// path at high levels finds far fewer matches past 32 MiB.
constexpr int kWorkers = 1;

void Check(size_t code) {
  if (ZSTD_isError(code)) throw engine::Error(std::string("failed to make a patch: ") + ZSTD_getErrorName(code));
}

}  // namespace

std::string MakePatch(std::string_view base, std::string_view target, int level) {
  std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> cctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
  if (!cctx) throw engine::Error("failed to make a patch: out of memory");
  std::size_t span = std::max<std::size_t>({base.size(), target.size(), 1});
  // The window follows the larger file, as the zstd tool's patch-from mode sets it.
  int windowLog = std::clamp(static_cast<int>(std::bit_width(span)), kWindowLogMin, kPatchWindowLogMax);
  Check(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, level));
  Check(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_enableLongDistanceMatching, 1));
  Check(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_windowLog, windowLog));
  Check(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_contentSizeFlag, 1));
  Check(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_nbWorkers, kWorkers));
  Check(ZSTD_CCtx_setPledgedSrcSize(cctx.get(), target.size()));
  if (!base.empty()) Check(ZSTD_CCtx_refPrefix(cctx.get(), base.data(), base.size()));
  std::string out(ZSTD_compressBound(target.size()), '\0');
  size_t n = ZSTD_compress2(cctx.get(), out.data(), out.size(), target.data(), target.size());
  Check(n);
  out.resize(n);
  return out;
}

}  // namespace installer
