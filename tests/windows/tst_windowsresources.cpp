// What the built programs carry for Windows, read back with the system's
// own resource and version functions: the icon group of ten images made
// from the artwork, the application manifest and the version record.
// Run under Wine.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTest>

#include <windows.h>

using namespace Qt::StringLiterals;

namespace {

// A program's file opened for its resources only.
class Resources {
public:
    explicit Resources(const QString& path)
        : m_module(::LoadLibraryExW(reinterpret_cast<const wchar_t*>(path.utf16()), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~Resources() {
        if (m_module)
            ::FreeLibrary(m_module);
    }
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;

    bool loaded() const { return m_module != nullptr; }

    // The bytes of one resource, empty when there is none.
    QByteArray bytes(LPCWSTR type, LPCWSTR name) const {
        HRSRC found = ::FindResourceW(m_module, name, type);
        if (!found)
            return {};
        HGLOBAL data = ::LoadResource(m_module, found);
        const void* start = data ? ::LockResource(data) : nullptr;
        return start ? QByteArray(static_cast<const char*>(start), int(::SizeofResource(m_module, found)))
                     : QByteArray();
    }

    // The names (as numbers) of every resource of a type.
    QList<quint16> names(LPCWSTR type) const {
        QList<quint16> found;
        ::EnumResourceNamesW(
            m_module, type,
            [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR list) -> BOOL {
                if (IS_INTRESOURCE(name))
                    reinterpret_cast<QList<quint16>*>(list)->append(
                        quint16(reinterpret_cast<quintptr>(name)));
                return TRUE;
            },
            reinterpret_cast<LONG_PTR>(&found));
        return found;
    }

private:
    HMODULE m_module;
};

#pragma pack(push, 2)
struct GroupEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

struct IconImage {
    int size;     // pixels a side
    int bitCount; // bits per pixel of the image itself
    bool png;
    QByteArray data;
};

// The images of icon group 1, in its order, as the images themselves say.
QList<IconImage> iconGroup(const Resources& file) {
    const QByteArray group = file.bytes(RT_GROUP_ICON, MAKEINTRESOURCEW(1));
    QList<IconImage> images;
    if (group.size() < 6)
        return images;
    const int count = reinterpret_cast<const WORD*>(group.constData())[2];
    const auto* entries = reinterpret_cast<const GroupEntry*>(group.constData() + 6);
    for (int i = 0; i < count && 6 + (i + 1) * int(sizeof(GroupEntry)) <= group.size(); ++i) {
        IconImage image;
        image.data = file.bytes(RT_ICON, MAKEINTRESOURCEW(entries[i].id));
        image.png = image.data.startsWith("\x89PNG\r\n\x1a\n");
        if (image.png) {
            image.size = QImage::fromData(image.data, "PNG").width();
            image.bitCount = 32;
        } else if (image.data.size() >= int(sizeof(BITMAPINFOHEADER))) {
            const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(image.data.constData());
            image.size = header->biWidth;
            image.bitCount = header->biBitCount;
        }
        images << image;
    }
    return images;
}

// A 32-bit icon image as a picture: bottom-up BGRA rows after the header.
QImage pictureOf(const IconImage& image) {
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(image.data.constData());
    const int side = image.size;
    if (image.data.size() < int(header->biSize) + side * side * 4)
        return {};
    QImage picture(side, side, QImage::Format_ARGB32);
    const auto* pixels = reinterpret_cast<const quint32*>(image.data.constData() + header->biSize);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            picture.setPixel(x, side - 1 - y, pixels[y * side + x]);
    return picture;
}

// The version record's string entries, by the system's own lookup of the
// translation it lists; and the fixed part's versions.
struct VersionRecord {
    QString fileVersion, productVersion; // of the fixed part, as a.b.c.d
    QStringList keys;                    // every string entry, "key=value"
};

QString dotted(DWORD high, DWORD low) {
    return u"%1.%2.%3.%4"_s.arg(HIWORD(high)).arg(LOWORD(high)).arg(HIWORD(low)).arg(LOWORD(low));
}

// Walks the string tables of the record: every entry of every table.
QStringList stringEntries(const QByteArray& record) {
    // Each node: length, value length, type, key (UTF-16, zero-ended), padding
    // to 4 bytes, value, padding, children.
    struct Node {
        int start, length, valueLength, type, childStart;
        QString key;
    };
    const auto node = [&](int at) {
        Node n{};
        n.start = at;
        const auto* words = reinterpret_cast<const WORD*>(record.constData() + at);
        n.length = words[0];
        n.valueLength = words[1];
        n.type = words[2];
        n.key = QString::fromWCharArray(reinterpret_cast<const wchar_t*>(words + 3));
        int after = at + 6 + (int(n.key.size()) + 1) * 2;
        after = (after + 3) & ~3;
        n.childStart = after;
        return n;
    };
    const auto align = [](int at) { return (at + 3) & ~3; };
    QStringList entries;
    const Node root = node(0);
    int at = align(root.childStart + root.valueLength);
    while (at < root.length) {
        const Node child = node(at);
        if (child.length == 0)
            break;
        if (child.key == u"StringFileInfo") {
            for (int t = child.childStart; t < child.start + child.length;) {
                const Node table = node(t);
                if (table.length == 0)
                    break;
                for (int s = table.childStart; s < table.start + table.length;) {
                    const Node entry = node(s);
                    if (entry.length == 0)
                        break;
                    const auto* value =
                        reinterpret_cast<const wchar_t*>(record.constData() + entry.childStart);
                    entries << entry.key + u'=' + QString::fromWCharArray(value).left(entry.valueLength - 1);
                    s = align(s + entry.length);
                }
                t = align(t + table.length);
            }
        }
        at = align(at + child.length);
    }
    return entries;
}

VersionRecord versionRecord(const QString& path) {
    VersionRecord version;
    const auto* name = reinterpret_cast<const wchar_t*>(path.utf16());
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(name, &ignored);
    if (size == 0)
        return version;
    QByteArray record(int(size), '\0');
    if (!::GetFileVersionInfoW(name, 0, size, record.data()))
        return version;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (::VerQueryValueW(record.constData(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed) {
        version.fileVersion = dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
        version.productVersion = dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    }
    version.keys = stringEntries(record);
    return version;
}

QString builtProgram(const char* name) {
    return QDir::toNativeSeparators(QStringLiteral(ORVANTO_DEPLOY_DIR "/") + QLatin1String(name));
}

} // namespace

class TestWindowsResources : public QObject {
    Q_OBJECT

private slots:
    void programsCarryTheIconGroup_data() {
        QTest::addColumn<QString>("program");
        QTest::newRow("orvanto.exe") << builtProgram("orvanto.exe");
        QTest::newRow("orvanto-gadget.exe") << builtProgram("orvanto-gadget.exe");
    }
    // Ten images: 16, 32 and 48 pixels in 4, 8 and 32 bits, and the 256-pixel
    // PNG; the 32-bit ones and the PNG are the artwork's own pixels.
    void programsCarryTheIconGroup() {
        QFETCH(QString, program);
        const Resources file(program);
        QVERIFY2(file.loaded(), qPrintable(program));
        QCOMPARE(file.names(RT_GROUP_ICON), QList<quint16>{1});
        const QList<IconImage> images = iconGroup(file);
        QSet<QString> found;
        for (const IconImage& image : images)
            found << u"%1x%2%3"_s.arg(image.size).arg(image.bitCount).arg(image.png ? u" PNG" : u"");
        QCOMPARE(images.size(), 10);
        QCOMPARE(found, (QSet<QString>{u"16x4"_s, u"32x4"_s, u"48x4"_s, u"16x8"_s, u"32x8"_s, u"48x8"_s,
                                       u"16x32"_s, u"32x32"_s, u"48x32"_s, u"256x32 PNG"_s}));
        for (const IconImage& image : images) {
            const QString artwork = u"" ORVANTO_ICON_DIR "/orvanto-%1.png"_s.arg(image.size);
            if (image.png) {
                QFile source(artwork);
                QVERIFY(source.open(QIODevice::ReadOnly));
                QCOMPARE(image.data, source.readAll());
            } else if (image.bitCount == 32) {
                // Compared premultiplied: what a fully transparent pixel's colour is does not matter.
                const QImage expected = QImage(artwork).convertToFormat(QImage::Format_ARGB32_Premultiplied);
                QVERIFY2(pictureOf(image).convertToFormat(QImage::Format_ARGB32_Premultiplied) == expected,
                         qPrintable(u"%1 px differs from %2"_s.arg(image.size).arg(artwork)));
            }
        }
    }

    // Runs as the user who starts it, with version 6 of the common controls.
    void programsCarryTheManifest_data() { programsCarryTheIconGroup_data(); }
    void programsCarryTheManifest() {
        QFETCH(QString, program);
        const Resources file(program);
        QVERIFY(file.loaded());
        QCOMPARE(file.names(RT_MANIFEST), QList<quint16>{1});
        const QString manifest = QString::fromUtf8(file.bytes(RT_MANIFEST, MAKEINTRESOURCEW(1)));
        QVERIFY2(manifest.contains(u"<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"),
                 qPrintable(manifest));
        QVERIFY(manifest.contains(u"name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""));
    }

    // File and product version 1.0.0.0, and no other entry.
    void programCarriesItsVersionRecord() {
        const VersionRecord version = versionRecord(builtProgram("orvanto.exe"));
        QCOMPARE(version.fileVersion, u"1.0.0.0"_s);
        QCOMPARE(version.productVersion, u"1.0.0.0"_s);
        QCOMPARE(version.keys, (QStringList{u"FileVersion=1.0.0.0"_s, u"ProductVersion=1.0.0.0"_s}));
    }
};

QTEST_GUILESS_MAIN(TestWindowsResources)
#include "tst_windowsresources.moc"
