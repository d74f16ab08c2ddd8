#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Жеребьевка"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Жеребьевка участников"));
    window.resize(721, 498);
    window.show();
    return app.exec();
}
