// A main window with two table views side by side, nothing else.
#include <QApplication>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QStandardItemModel>
#include <QTableView>

// Puts views of two models with empty cells into one window, then runs the event loop until that
// window is closed.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("minimal window"));
    auto *central = new QWidget(&window);
    auto *layout = new QHBoxLayout(central);
    QStandardItemModel left(3, 2), right(8, 2);
    for (QStandardItemModel *m : {&left, &right}) {
        auto *view = new QTableView(central);
        // The view does not take ownership of its model, so both models must outlive exec().
        view->setModel(m);
        layout->addWidget(view);
    }
    window.setCentralWidget(central);
    window.resize(721, 498);
    window.show();
    return app.exec();
}
