#include "ui/WindowShape.h"

#include <QGuiApplication>
#include <QImage>
#include <QRegion>
#include <QStringList>

#include <algorithm>
#include <vector>

#ifdef ORVANTO_XCB
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#endif

namespace {

// Whether a compositing manager runs on the application's X display: one
// owns a _NET_WM_CM_S<screen> selection. False where the program is built
// without the X11 client library.
bool x11CompositorRunning() {
#if defined(ORVANTO_XCB) && QT_CONFIG(xcb)
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    using Atom = std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)>;
    using Owner = std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)>;
    const int screens = xcb_setup_roots_length(xcb_get_setup(connection));
    for (int screen = 0; screen < screens; ++screen) {
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
        // Only if the atom exists: a display that never had a compositor has none.
        const Atom atom(xcb_intern_atom_reply(connection,
                                              xcb_intern_atom(connection, 1, name.size(), name.constData()),
                                              nullptr),
                        &std::free);
        if (!atom || atom->atom == XCB_ATOM_NONE)
            continue;
        const Owner owner(xcb_get_selection_owner_reply(
                              connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
                          &std::free);
        if (owner && owner->owner != XCB_WINDOW_NONE)
            return true;
    }
#endif
    return false;
}

// The runs of a row whose alpha reaches threshold, as one-pixel-high rectangles.
template <class Alpha> void addRuns(std::vector<QRect>& runs, int y, int width, int threshold, Alpha alpha) {
    for (int x = 0; x < width;) {
        while (x < width && alpha(x) < threshold)
            ++x;
        const int start = x;
        while (x < width && alpha(x) >= threshold)
            ++x;
        if (x > start)
            runs.emplace_back(start, y, x - start, 1);
    }
}

} // namespace

bool windowSystemBlendsAlpha() {
    const QString platform = QGuiApplication::platformName();
    if (platform == u"xcb")
        return x11CompositorRunning();
    // Framebuffer and remote-screen platforms show no alpha; Wayland, Windows
    // and macOS always composite, and offscreen keeps the alpha in memory.
    static const QStringList plain = {QStringLiteral("minimal"), QStringLiteral("linuxfb"),
                                      QStringLiteral("vnc"), QStringLiteral("eglfs"),
                                      QStringLiteral("vkkhrdisplay")};
    return !plain.contains(platform);
}

QRegion opaqueRegion(const QImage& source, int threshold) {
    // Premultiplying keeps the alpha as it is: such pictures need no conversion.
    const QImage image = source.format() == QImage::Format_ARGB32_Premultiplied
                             ? source
                             : source.convertToFormat(QImage::Format_ARGB32);
    const int density = std::max(1, qRound(image.devicePixelRatio()));
    const int width = image.width() / density, height = image.height() / density;
    std::vector<QRect> runs;
    std::vector<int> sums(size_t(width), 0);
    for (int y = 0; y < height; ++y) {
        if (density == 1) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            addRuns(runs, y, width, threshold, [line](int x) { return qAlpha(line[x]); });
            continue;
        }
        std::fill(sums.begin(), sums.end(), 0);
        for (int row = y * density; row < (y + 1) * density; ++row) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(row));
            // Block by block, with no division per pixel. Twice the density
            // (four times the pixels, all read at the start) has its own
            // loop: pixel pairs of a fixed size, which the compiler
            // vectorises, take a fifth of the general loop's time.
            if (density == 2) {
                for (int x = 0; x < width; ++x)
                    sums[size_t(x)] += qAlpha(line[2 * x]) + qAlpha(line[2 * x + 1]);
                continue;
            }
            for (int x = 0, pixel = 0; x < width; ++x) {
                for (int k = 0; k < density; ++k, ++pixel)
                    sums[size_t(x)] += qAlpha(line[pixel]);
            }
        }
        // Average reaches threshold: sum >= threshold * n, with no rounding.
        const int pixels = density * density;
        addRuns(runs, y, width, threshold * pixels, [&sums](int x) { return sums[size_t(x)]; });
    }
    QRegion region;
    region.setRects(runs.data(), int(runs.size()));
    return region;
}
