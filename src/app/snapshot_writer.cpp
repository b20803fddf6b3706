/*
 * Saves the renderer's pixel buffer as PNG through a temporary SDL surface, and paces a numbered
 * series of such files against the caller's clock.
 */
#include "app/snapshot_writer.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include <SDL.h>
#include <SDL_image.h>
#include <fmt/format.h>

#include "engine/ui/ui_renderer.h"

namespace app {

void WriteSnapshot(const engine::UiRenderer& renderer, const std::string& path) {
  // The surface borrows the renderer's pixels without copying them, at 4 bytes a pixel and width *
  // 4 bytes a row. SDL_FreeSurface leaves that buffer to its owner.
  std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface(
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(renderer.pixels()), renderer.width(),
                                         renderer.height(), 32, renderer.width() * 4, SDL_PIXELFORMAT_RGBA32),
      SDL_FreeSurface);
  if (!surface || IMG_SavePNG(surface.get(), path.c_str()) != 0)
    throw std::runtime_error("failed to write snapshot '" + path + "': " + IMG_GetError());
}

SnapshotSeries::SnapshotSeries(double seconds, std::string folder)
    : interval_(seconds), next_(seconds), folder_(std::move(folder)) {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec || !std::filesystem::is_directory(folder_))
    throw std::runtime_error("failed to make snapshot folder '" + folder_ +
                             "': " + (ec ? ec.message() : "not a folder"));
}

void SnapshotSeries::Offer(const engine::UiRenderer& renderer, double now) {
  if (now < next_) return;
  WriteSnapshot(renderer, fmt::format("{}/frame-{:05}.png", folder_, ++count_));
  // With an interval of 2, a picture at 5.3 sets the next to (2 + 1) * 2 = 6. Multiples skipped by
  // a slow frame yield one picture, not several.
  next_ = (std::floor(now / interval_) + 1) * interval_;
}

}  // namespace app
