/*
 * Turns a buffer in the pixel-file layout into a QImage, rejecting any buffer whose magic, format,
 * size or exact payload length does not match. When the pixels sit on a 32-bit boundary the image
 * wraps the bytes in place; otherwise it copies them row by row.
 */
#include "ui/PixelFile.h"

#include <cstring>

QImage::Format drawingFormat(const QImage& image) {
    return image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

QImage imageOverPixelFile(const uchar* data, qsizetype size) {
    PixelFileHeader header;
    if (!data || size < qsizetype(sizeof header))
        return {};
    std::memcpy(&header, data, sizeof header);
    // Only formats of whole 32-bit pixels, whose rows need no padding; the
    // stored number, as a damaged file's may name no format at all.
    const bool whole =
        header.format == QImage::Format_ARGB32_Premultiplied || header.format == QImage::Format_RGB32;
    if (std::memcmp(header.magic, PixelFileMagic, sizeof PixelFileMagic) != 0 || !whole ||
        header.width == 0 || header.height == 0 || header.width > 32767 || header.height > 32767)
        return {};
    const auto format = QImage::Format(header.format);
    const qsizetype row = qsizetype(header.width) * 4;
    // The payload must be exactly width * 4 * height bytes: 100 x 50 needs 20000 bytes after the
    // 16-byte header.
    if (size - qsizetype(sizeof header) != row * qsizetype(header.height))
        return {};
    const uchar* pixels = data + sizeof header;
    // Wrapping shares the caller's bytes, so they must outlive the image.
    if (reinterpret_cast<quintptr>(pixels) % alignof(quint32) == 0)
        return QImage(pixels, int(header.width), int(header.height), row, format);
    QImage copy(int(header.width), int(header.height), format);
    // A failed allocation gives a null image.
    if (copy.isNull())
        return {};
    for (int y = 0; y < copy.height(); ++y)
        std::memcpy(copy.scanLine(y), pixels + y * row, size_t(row));
    return copy;
}
