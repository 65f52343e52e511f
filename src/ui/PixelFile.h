#pragma once

#include <QImage>

// A picture stored as the pixels the raster engine draws from: this header
// and then the rows without padding, in this machine's byte order. The
// artwork of the panel's first frame ships this way (the build's pixels tool
// writes it), so that showing it decodes nothing.
struct PixelFileHeader {
    char magic[4];
    quint32 width;
    quint32 height;
    quint32 format; // a QImage format
};
static_assert(sizeof(PixelFileHeader) == 16);
inline constexpr char PixelFileMagic[4] = {'O', 'P', 'X', '1'};

// The format the raster backing store draws image from without converting:
// premultiplied ARGB32 when it has alpha, RGB32 otherwise.
QImage::Format drawingFormat(const QImage& image);

// The picture held in data, or a null image when data is no whole pixel
// file. The image refers to data without copying where the rows are aligned
// for the pixel type, so data must outlive it (the mapped artwork does);
// otherwise it holds a copy.
QImage imageOverPixelFile(const uchar* data, qsizetype size);
