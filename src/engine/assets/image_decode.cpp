/*
 * Turns PNG or JPEG bytes into RGBA pixels, or just reports their format and size. The signature
 * picks a reader class, whose constructor parses the header; the claimed size is then checked, and
 * pixels are decoded only when a texture was passed. Both readers offer width, height and Decode,
 * which the shared Read template relies on. They refer to the caller's bytes and label without
 * copying, so both must outlive the reader.
 */
#include "engine/assets/image_decode.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "engine/core/status.h"

namespace engine {
namespace {

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr unsigned char kJpegSignature[3] = {0xFF, 0xD8, 0xFF};

// The length test comes first, so a file shorter than the signature is simply no match.
bool StartsWith(std::string_view bytes, const unsigned char* signature, std::size_t size) {
  return bytes.size() >= size &&
         bytes.compare(0, size, std::string_view(reinterpret_cast<const char*>(signature), size)) == 0;
}

// The operation that every failure here names, with the image's `what`.
constexpr std::string_view kDecode = "decode image";

// A side of 8192 passes and 8193 fails. Read calls this before Decode allocates, which keeps the
// pixel buffer within 8192 * 8192 * 4 bytes, or 256 MiB.
void CheckSize(const std::string& what, long long width, long long height) {
  if (width <= 0 || height <= 0) Fail(kDecode, what, "the header claims no pixels");
  if (width > kMaxImageSide || height > kMaxImageSide)
    Fail(kDecode, what,
         "the header claims " + std::to_string(width) + "x" + std::to_string(height) + ", larger than " +
             std::to_string(kMaxImageSide) + " pixels a side");
}

// libpng's simplified reader; the image is freed on every path.
class PngReader {
 public:
  PngReader(std::string_view bytes, const std::string& what) : what_(what) {
    image_.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image_, bytes.data(), bytes.size())) Fail(kDecode, what_, image_.message);
  }
  ~PngReader() { png_image_free(&image_); }
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  int width() const { return static_cast<int>(image_.width); }
  int height() const { return static_cast<int>(image_.height); }

  std::vector<std::uint8_t> Decode() {
    // PNG_IMAGE_SIZE depends on the format, so the format is set first. A 64x32 image then takes
    // 64 * 4 * 32 = 8192 bytes.
    image_.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image_));
    // The row stride of 0 means rows packed without gaps; no background colour is passed because
    // alpha is kept.
    if (!png_image_finish_read(&image_, nullptr, pixels.data(), 0, nullptr)) Fail(kDecode, what_, image_.message);
    return pixels;
  }

 private:
  const std::string& what_;
  png_image image_{};
};

// libjpeg with its errors turned into a jump back to the step that called it: the
// steps hold nothing that needs unwinding.
class JpegReader {
 public:
  JpegReader(std::string_view bytes, const std::string& what) : what_(what) {
    info_.err = jpeg_std_error(&error_.manager);
    // libjpeg's default handler ends the process. A replacement must not return either, so this
    // one saves the message and jumps to the setjmp of the running step.
    error_.manager.error_exit = [](j_common_ptr info) {
      auto* e = reinterpret_cast<ErrorManager*>(info->err);
      (*info->err->format_message)(info, e->message);
      std::longjmp(e->jump, 1);
    };
    error_.manager.output_message = [](j_common_ptr) {};  // warnings about damaged data are not errors
    jpeg_create_decompress(&info_);
    if (!ReadHeader(bytes)) Fail(kDecode, what_, error_.message);
  }
  ~JpegReader() { jpeg_destroy_decompress(&info_); }
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;

  int width() const { return static_cast<int>(info_.image_width); }
  int height() const { return static_cast<int>(info_.image_height); }

  // The buffer is allocated here and not in ReadPixels, so a jump out of libjpeg never skips the
  // vector's destructor.
  std::vector<std::uint8_t> Decode() {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width()) * height() * 4);
    if (!ReadPixels(pixels.data())) Fail(kDecode, what_, error_.message);
    return pixels;
  }

 private:
  struct ErrorManager {
    // Has to stay the first member: error_exit gets a pointer to it and casts that to the whole
    // ErrorManager.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
  };

  bool ReadHeader(std::string_view bytes) {
    // A jump target is valid only while the function that set it is running, so ReadHeader and
    // ReadPixels each set their own.
    if (setjmp(error_.jump)) return false;
    jpeg_mem_src(&info_, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info_, TRUE);
    return true;
  }

  bool ReadPixels(std::uint8_t* out) {
    if (setjmp(error_.jump)) return false;
    // jpeg_read_header fills in a default colour space and jpeg_start_decompress acts on the
    // choice, so it is set between the two.
    info_.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info_);
    const std::size_t stride = static_cast<std::size_t>(info_.output_width) * 4;
    // jpeg_read_scanlines advances output_scanline itself. At a width of 64 the stride is 256
    // bytes, so row 3 starts at byte 768. No scaling is requested, so the rows fit the buffer
    // sized from the header.
    while (info_.output_scanline < info_.output_height) {
      JSAMPROW row = out + static_cast<std::size_t>(info_.output_scanline) * stride;
      jpeg_read_scanlines(&info_, &row, 1);
    }
    jpeg_finish_decompress(&info_);
    return true;
  }

  const std::string& what_;
  jpeg_decompress_struct info_{};
  ErrorManager error_;
};

ImageFormat FormatOf(std::string_view bytes, const std::string& what) {
  if (StartsWith(bytes, kPngSignature, sizeof kPngSignature)) return ImageFormat::Png;
  if (StartsWith(bytes, kJpegSignature, sizeof kJpegSignature)) return ImageFormat::Jpeg;
  Fail(kDecode, what, "not a PNG or JPEG image");
}

// Reads the header and, when `texture` is given, decodes the pixels into it.
template <class Reader>
ImageHeader Read(std::string_view bytes, ImageFormat format, const std::string& what, Texture2D* texture) {
  Reader reader(bytes, what);
  CheckSize(what, reader.width(), reader.height());
  // Decode finishes before SetPixels is called, so a failed decode throws without reaching the
  // texture.
  if (texture) texture->SetPixels(reader.width(), reader.height(), reader.Decode());
  return {format, reader.width(), reader.height()};
}

ImageHeader Read(std::string_view bytes, const std::string& what, Texture2D* texture) {
  ImageFormat format = FormatOf(bytes, what);
  return format == ImageFormat::Png ? Read<PngReader>(bytes, format, what, texture)
                                    : Read<JpegReader>(bytes, format, what, texture);
}

}  // namespace

ImageHeader ReadImageHeader(std::string_view bytes, const std::string& what) { return Read(bytes, what, nullptr); }

void DecodeImageInto(std::string_view bytes, const std::string& what, Texture2D& texture) {
  Read(bytes, what, &texture);
}

}  // namespace engine
