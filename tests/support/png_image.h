// PNG and JPEG images for tests: encoding pixels to PNG or JPEG bytes, and reading
// PNG files back.
// Pixels are 8-bit red, green, blue and alpha, rows from the top.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// The PNG file of a picture.
std::string EncodePng(const Picture& picture);
// The JPEG file of a picture (quality 90, alpha dropped).
std::string EncodeJpeg(const Picture& picture);
// The PNG or JPEG file `bytes` with its header rewritten to claim `width` x
// `height` pixels (a PNG's header checksum mended); the pixel data is left as it is.
std::string ClaimImageSize(std::string bytes, std::uint32_t width, std::uint32_t height);
// A picture of one colour.
Picture SolidPicture(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);
// Reads a PNG file; a picture of size 0 when it does not decode.
Picture ReadPng(const std::string& path);
// Writes a PNG file; false when it cannot be written.
bool WritePng(const std::string& path, const Picture& picture);

}  // namespace testsupport
