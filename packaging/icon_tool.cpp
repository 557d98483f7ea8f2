// quill_icon_tool FOLDER NAME: writes the program's icon as PNG files
// FOLDER/hicolor/<n>x<n>/apps/NAME.png in the hicolor sizes 16 to 256. The
// icon is the download rows' cat on a light rounded tile, so that it stays
// visible on dark panels; each picture pixel is a square of a path, so every
// size is drawn, not scaled from another size.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <map>

#include "presentation/row_icon.h"

namespace {

constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The picture's opaque pixels, one path per colour, in picture units.
std::map<unsigned, QPainterPath> picture_paths() {
  using quill::presentation::kRowIconSize;
  std::map<unsigned, QPainterPath> paths;
  for (int y = 0; y < kRowIconSize; ++y) {
    for (int x = 0; x < kRowIconSize; ++x) {
      const unsigned argb = quill::presentation::row_icon_pixel(x, y);
      if (argb >> 24 == 0) continue;
      QPainterPath& path = paths[argb];
      path.setFillRule(Qt::WindingFill);
      path.addRect(x, y, 1, 1);
    }
  }
  return paths;
}

QImage draw_icon(int size, const std::map<unsigned, QPainterPath>& paths) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // The tile: a warm paper colour with a darker edge.
  const qreal margin = size / 32.0;
  const QRectF tile(margin, margin, size - 2 * margin, size - 2 * margin);
  const qreal edge = qMax(1.0, size / 64.0);
  painter.setPen(QPen(QColor(0x8a, 0x7a, 0x5c), edge));
  painter.setBrush(QColor(0xf4, 0xec, 0xd8));
  painter.drawRoundedRect(tile.adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2), size / 6.0, size / 6.0);
  // The cat fills most of the tile.
  const qreal scale = tile.width() * 0.84 / quill::presentation::kRowIconSize;
  const qreal offset = (size - scale * quill::presentation::kRowIconSize) / 2;
  painter.translate(offset, offset);
  painter.scale(scale, scale);
  painter.setPen(Qt::NoPen);
  for (const auto& [argb, path] : paths) painter.fillPath(path, QColor::fromRgba(argb));
  painter.end();
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quill_icon_tool FOLDER NAME\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const QString name = QString::fromLocal8Bit(argv[2]);
  const auto paths = picture_paths();
  for (int size : kSizes) {
    const QString dir = QStringLiteral("%1/hicolor/%2x%2/apps").arg(folder).arg(size);
    const QString file = QStringLiteral("%1/%2.png").arg(dir, name);
    if (!QDir().mkpath(dir) || !draw_icon(size, paths).save(file, "PNG")) {
      std::fprintf(stderr, "quill_icon_tool: cannot write %s\n", file.toLocal8Bit().constData());
      return 1;
    }
  }
  return 0;
}
