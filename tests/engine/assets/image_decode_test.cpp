#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/assets/image_decode.h"
#include "support/png_image.h"

namespace {

using engine::DecodeImageInto;
using engine::ImageFormat;
using engine::ReadImageHeader;

testsupport::Picture Stripes() {
  testsupport::Picture p = testsupport::SolidPicture(16, 8, 200, 40, 10);
  for (int x = 0; x < 16; ++x) p.rgba[static_cast<std::size_t>(7 * 16 + x) * 4 + 3] = 77;  // last row's alpha
  return p;
}

std::string Bmp() {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_RGBA32);
  std::vector<char> buffer(4096);
  SDL_RWops* rw = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
  std::string out;
  if (SDL_SaveBMP_RW(s, rw, 0) == 0) out.assign(buffer.data(), static_cast<std::size_t>(SDL_RWtell(rw)));
  SDL_RWclose(rw);
  SDL_FreeSurface(s);
  return out;
}

std::string Error(std::string_view bytes) {
  engine::Texture2D texture(0, 0);
  try {
    DecodeImageInto(bytes, "pic", texture);
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(texture.width(), 0) << "a refused image changed the texture";
    return e.what();
  }
  return "";
}

// Guards against PNG or JPEG pixels coming out in another layout or colour, and
// against the header's size and format being misread.
TEST(ImageDecode, PngAndJpegDecodeToRgba) {
  std::string png = testsupport::EncodePng(Stripes()), jpeg = testsupport::EncodeJpeg(Stripes());
  engine::Texture2D texture(0, 0);
  DecodeImageInto(png, "png", texture);
  EXPECT_EQ(texture.pixels(), Stripes().rgba);
  ASSERT_FALSE(jpeg.empty());
  EXPECT_EQ(ReadImageHeader(jpeg, "jpeg").format, ImageFormat::Jpeg);
  DecodeImageInto(jpeg, "jpeg", texture);
  ASSERT_EQ(texture.width(), 16);
  ASSERT_EQ(texture.height(), 8);
  for (std::size_t i = 0; i < texture.pixels().size(); i += 4) {  // lossy, and opaque
    EXPECT_NEAR(texture.pixels()[i], 200, 6);
    EXPECT_NEAR(texture.pixels()[i + 2], 10, 6);
    EXPECT_EQ(texture.pixels()[i + 3], 255);
  }
  engine::ImageHeader header = ReadImageHeader(png, "png");
  EXPECT_EQ(header.format, ImageFormat::Png);
  EXPECT_EQ(header.width, 16);
  EXPECT_EQ(header.height, 8);
}

// Guards against formats other than PNG and JPEG being decoded (the README promises
// those two), told apart by signature rather than by whatever a decoder accepts.
TEST(ImageDecode, OtherFormatsAreRefusedBySignature) {
  const std::pair<const char*, std::string> cases[] = {
      {"GIF", std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
                          "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                          43)},
      {"BMP", Bmp()},
      {"SVG", R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4"/></svg>)"},
      {"empty", ""},
      {"PNG without its header", "\x89PNG\r\n\x1a\n"},
  };
  for (const auto& [what, bytes] : cases) {
    std::string error = Error(bytes);
    EXPECT_NE(error.find("failed to decode image 'pic'"), std::string::npos) << what << ": " << error;
    if (std::string_view(what) != "PNG without its header") {
      EXPECT_NE(error.find("not a PNG or JPEG image"), std::string::npos) << what << ": " << error;
    }
  }
}

// Guards against a header's claimed size being believed before the limit is
// checked: a tiny file claiming 30000 x 30000 once took 3.5 GB, and a real one
// crashed the PNG reader. Refusal must come from the header, before any pixels.
TEST(ImageDecode, SizesPastTheLimitAreRefusedFromTheHeader) {
  std::string png = testsupport::EncodePng(Stripes()), jpeg = testsupport::EncodeJpeg(Stripes());
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{30000, 30000}, {46000, 46000}, {8193, 1}, {1, 8193}};
  for (const auto& [w, h] : sizes)
    for (const std::string& file : {png, jpeg}) {
      std::string bomb = testsupport::ClaimImageSize(file, w, h);
      std::string error = Error(bomb);
      EXPECT_NE(error.find("larger than 8192 pixels a side"), std::string::npos) << w << "x" << h << ": " << error;
      EXPECT_THROW(ReadImageHeader(bomb, "pic"), std::runtime_error);
    }
  // The limit itself is legal: the header passes, and the missing pixel data is what fails.
  for (const std::string& file : {png, jpeg}) {
    std::string largest = testsupport::ClaimImageSize(file, 8192, 8192);
    EXPECT_EQ(ReadImageHeader(largest, "pic").width, 8192);
  }
  EXPECT_NE(Error(testsupport::ClaimImageSize(png, 8192, 8192)).find("failed to decode image"), std::string::npos);
}

}  // namespace
