// Draws the program's icons at the sizes a screen of ordinary scale shows them, into a C++ source
// of their pixels, so that the start draws none of them from SVG:
//   draw_icons <out.cpp> --sizes <sizes, comma-separated> <icon.svg>... [--sizes ... <icon.svg>...]
// Each picture is drawn as the program draws an SVG icon: on a transparent square of the size,
// premultiplied ARGB, the whole picture scaled to the square.
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 5 || args[2] != QLatin1String("--sizes")) {
        std::fprintf(stderr, "usage: draw_icons <out.cpp> --sizes <sizes> <icon.svg>...\n");
        return 2;
    }
    QList<int> sizes;

    QByteArray out = "// Written by tools/draw_icons from data/icons: do not edit.\n"
                     "#include \"app/drawn_icons.h\"\n\n"
                     "namespace lotdraw::app {\n\nnamespace {\n\n";
    QByteArray table;
    int n = 0;
    for (int i = 2; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--sizes") && i + 1 < args.size()) {
            sizes.clear();
            for (const QString &s : args[++i].split(QLatin1Char(',')))
                sizes << s.toInt();
            continue;
        }
        QSvgRenderer renderer(args[i]);
        if (!renderer.isValid()) {
            std::fprintf(stderr, "draw_icons: cannot read %s\n", qPrintable(args[i]));
            return 1;
        }
        const QString name = QFileInfo(args[i]).fileName();
        for (int size : sizes) {
            QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            {
                QPainter p(&image);
                renderer.render(&p, QRectF(0, 0, size, size));
            }
            out += "const unsigned int picture" + QByteArray::number(n) + "[] = {";
            for (int y = 0; y < size; ++y) {
                const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
                for (int x = 0; x < size; ++x) {
                    out += (x + y * size) % 8 ? " " : "\n   ";
                    out += "0x" + QByteArray::number(line[x], 16) + ",";
                }
            }
            out += "\n};\n";
            table += "    {\":/icons/" + name.toUtf8() + "\", " + QByteArray::number(size) +
                     ", picture" + QByteArray::number(n) + "},\n";
            ++n;
        }
    }
    out += "\n} // namespace\n\nconst DrawnIcon kDrawnIcons[] = {\n" + table +
           "};\nconst int kDrawnIconCount = " + QByteArray::number(n) +
           ";\n\n} // namespace lotdraw::app\n";
    QFile file(args[1]);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size()) {
        std::fprintf(stderr, "draw_icons: cannot write %s\n", qPrintable(args[1]));
        return 1;
    }
    return 0;
}
