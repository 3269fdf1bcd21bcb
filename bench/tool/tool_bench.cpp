// Encode cores of the picture scan and the glyph lines, on pictures and runs of growing size,
// to show the cost per pixel (or character) and that it stays flat.
#include <cmath>
#include <cstring>
#include <random>

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "fontcore/controls.hpp"
#include "fontcore/glyph_scan.hpp"
#include "fontcore/picture_encoders.hpp"
#include "fontcore/rushpic.hpp"

using namespace fontcore;

namespace {

/// Smooth shading, edges and sensor-like noise: tens of thousands of distinct colours, as in a
/// photograph.
QImage photo_like(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  std::mt19937 rng(42);
  std::normal_distribution<double> noise(0.0, 6.0);
  for (int y = 0; y < h; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const double u = double(x) / w, v = double(y) / h;
      const double sky = v < 0.45 + 0.05 * std::sin(u * 9.0) ? 1.0 : 0.0;
      const double r = 90 + 110 * u * sky + 60 * std::sin(v * 7 + u * 3) * (1 - sky);
      const double g = 120 + 60 * std::cos(u * 5 - v * 4) + 40 * sky;
      const double b = 80 + 150 * sky * (1 - v) + 30 * std::sin(x * 0.07) * (1 - sky);
      const auto c = [&](double value) { return std::clamp(int(value + noise(rng)), 0, 255); };
      row[x] = qRgb(c(r), c(g), c(b));
    }
  }
  return image;
}

const std::pair<int, int> sizes[] = {{240, 320}, {480, 640}, {1024, 1024}, {2048, 2048}};

void picture_sizes(benchmark::internal::Benchmark* b) {
  for (auto [w, h] : sizes) b->Args({w, h});
  b->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

void BM_EncodePlain(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  PreviewImage preview;
  preview.set_picture(photo_like(w, h));
  Host host;
  qint64 bytes = 0;
  for (auto _ : state) {
    QByteArray out;
    encode_plain(preview, w, h, "pic001", host, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * w * h);
  state.SetComplexityN(qint64(w) * h);
  state.counters["text_bytes"] = double(bytes);
}
BENCHMARK(BM_EncodePlain)->Apply(picture_sizes);

void BM_EncodeCompressed(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  const QImage photo = photo_like(w, h);
  PreviewImage preview;
  Palette palette;
  Host host;
  CompressedStats stats;
  qint64 bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();  // the first pass repaints: start from the picture every time
    preview.set_picture(photo);
    palette.reset(3);
    QByteArray out;
    state.ResumeTiming();
    encode_compressed(preview, palette, w, h, "pic001", host, out, stats);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * w * h);
  state.SetComplexityN(qint64(w) * h);
  state.counters["text_bytes"] = double(bytes);
  state.counters["palette"] = stats.palette_size;
  state.counters["overflowed"] = stats.overflowed;
}
BENCHMARK(BM_EncodeCompressed)->Apply(picture_sizes);

/// The floor: reading the picture and writing a text of the plain array's size, with memcpy.
void BM_CopyFloor(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  const QImage photo = photo_like(w, h);
  const qsizetype text_size = qsizetype(w) * h * 7;  // as long as the plain text at most
  QByteArray source(text_size, 'x');
  for (auto _ : state) {
    QByteArray out;
    out.resize(text_size);
    std::memcpy(out.data(), source.constData(), std::size_t(text_size));
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(photo.constBits());
  }
  state.SetItemsProcessed(state.iterations() * w * h);
  state.SetComplexityN(qint64(w) * h);
}
BENCHMARK(BM_CopyFloor)->Apply(picture_sizes);

/// Glyph lines of a run already drawn: the line text must grow in one pass.
class Lines : public Host {
 public:
  void append_output(const QString& line) override { text += line; }
  QString text;
};

void BM_GlyphLines(benchmark::State& state) {
  FixedControls controls;
  controls.font_.family = QStringLiteral("Unifont");
  controls.run_.clear();
  for (int i = 0; controls.run_.size() < state.range(0); ++i) controls.run_ += QChar(char16_t(0x4E00 + i % 6000));
  PreviewImage preview;
  rushpic_batch(preview, controls);
  for (auto _ : state) {
    Lines host;
    scan_glyphs(preview, controls, host, 16, 16);
    benchmark::DoNotOptimize(host.text.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GlyphLines)->Arg(1000)->Arg(6858)->Arg(30000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qt_argc = 1;
  QGuiApplication app(qt_argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
