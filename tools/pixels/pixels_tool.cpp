// Build step: turns a picture into a pixel file for the resources.
//   orvanto_pixels SOURCE.png TARGET.pixels

#include "ui/PixelFile.h"

#include <QFile>
#include <QImage>
#include <QSaveFile>

#include <cstdio>

namespace {

// Writes a header holding the magic, width, height and Qt format number, then every row top to
// bottom at 4 bytes a pixel.
QByteArray pixelFile(const QImage& image) {
    const QImage::Format wanted = drawingFormat(image);
    const QImage pixels = image.format() == wanted ? image : image.convertToFormat(wanted);
    const PixelFileHeader header{{PixelFileMagic[0], PixelFileMagic[1], PixelFileMagic[2], PixelFileMagic[3]},
                                 quint32(pixels.width()),
                                 quint32(pixels.height()),
                                 quint32(pixels.format())};
    // For example, a 48-pixel-wide picture gives 192 bytes a row; each row is copied on its own,
    // so nothing past those bytes in a scan line enters the file.
    const qsizetype row = qsizetype(pixels.width()) * 4;
    QByteArray file;
    // Reserving header plus all rows up front lets every append land without a reallocation.
    file.reserve(qsizetype(sizeof header) + row * pixels.height());
    file.append(reinterpret_cast<const char*>(&header), sizeof header);
    for (int y = 0; y < pixels.height(); ++y)
        file.append(reinterpret_cast<const char*>(pixels.constScanLine(y)), row);
    return file;
}

} // namespace

int main(int argc, char** argv) {
    // Exit code 2 means wrong arguments; 1 means the picture could not be read or written.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE TARGET\n", argv[0]);
        return 2;
    }
    const QImage image(QFile::decodeName(argv[1]));
    if (image.isNull()) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    // QSaveFile writes aside and replaces the target only on commit, so a failed write leaves no
    // partial pixel file behind.
    QSaveFile target(QFile::decodeName(argv[2]));
    if (!target.open(QIODevice::WriteOnly) || target.write(pixelFile(image)) < 0 || !target.commit()) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
