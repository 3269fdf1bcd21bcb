#include "record/png_writer.hpp"

#include <png.h>

#include <cerrno>
#include <cstdio>

#include "vkit/error.hpp"
#include "record/output_file.hpp"

namespace vkit {

namespace {

// Where libpng writes, and the system's reason when a write fails.
struct Sink {
  FILE* file;
  int error = 0;
};

void write_bytes(png_structp png, png_bytep data, png_size_t n) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  errno = 0;
  if (std::fwrite(data, 1, n, sink->file) != n) {
    sink->error = errno ? errno : EIO;
    png_error(png, "write failed");
  }
}
void flush_bytes(png_structp png) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  if (std::fflush(sink->file) != 0) {
    sink->error = errno ? errno : EIO;
    png_error(png, "write failed");
  }
}
// The caller reports failures in its own words: libpng prints nothing.
void quiet_error(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void quiet_warning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp: keep the jump target free of locals that change after it.
// Returns 0, or the errno of the failed write (EIO when libpng failed on its own).
int encode(Sink& sink, const Image& image) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
  if (!png) return ENOMEM;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return ENOMEM;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return sink.error ? sink.error : EIO;
  }
  png_set_write_fn(png, &sink, write_bytes, flush_bytes);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y)
    png_write_row(png, const_cast<png_bytep>(&image.rgb[static_cast<size_t>(y) * image.width * 3]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return 0;
}

}  // namespace

void write_png(const Image& image, const std::string& path) {
  OutputFile out(path);
  Sink sink{out.stream()};
  if (const int error = encode(sink, image); error != 0) out.fail_with(error);
  out.commit();
}

}  // namespace vkit
