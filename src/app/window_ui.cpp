#include "app/window_ui.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QTreeView>

namespace lotdraw::app {

namespace {
const QString kTitle = QStringLiteral("Жеребьевка");

// Message boxes break lines at line feeds; the tables' messages use carriage returns.
QString withLineBreaks(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}
} // namespace

QString errorBoxText(const QString &message)
{
    QString text = message;
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        text += QLatin1Char('.');
    return withLineBreaks(text);
}

namespace {

// The about notice is kept on one line while it fits on the screen: the box would break any line
// wider than half the screen.
void keepOnOneLine(QMessageBox &box, const QString &text, const QWidget *parent)
{
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        return;
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QFontMetrics metrics(QApplication::font("QMessageBox"));
    if (!screen || metrics.horizontalAdvance(text) > screen->availableGeometry().width() * 3 / 4)
        return;
    box.setTextFormat(Qt::RichText);
    box.setText(
        QStringLiteral("<div style=\"white-space:pre\">%1</div>").arg(text.toHtmlEscaped()));
}

// A box's whole text, line by line, as it is written (a name or a path that looks like markup is
// not taken for it); the box breaks a line wider than the screen allows.
void showPlainText(QMessageBox &box, const QString &text)
{
    box.setTextFormat(Qt::PlainText);
    box.setText(withLineBreaks(text));
}

} // namespace

void keepCaptionReadable(QMessageBox &box)
{
    // A box as small as a one-digit message would leave the window manager room for nothing of
    // its caption but an ellipsis; room for the caption and the title bar's buttons.
    auto *layout = qobject_cast<QGridLayout *>(box.layout());
    if (!layout)
        return;
    const int width = QFontMetrics(QApplication::font()).horizontalAdvance(box.windowTitle()) +
                      8 * QFontMetrics(QApplication::font()).height();
    layout->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                    layout->rowCount(), 0, 1, layout->columnCount());
}

void WidgetUi::showMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, kTitle, QString(), QMessageBox::Ok, m_parent);
    showPlainText(box, text);
    keepCaptionReadable(box);
    box.exec();
}

void WidgetUi::showAbout(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, kTitle, QString(), QMessageBox::Ok, m_parent);
    showPlainText(box, text);
    keepOnOneLine(box, text, m_parent);
    keepCaptionReadable(box);
    box.exec();
}

bool WidgetUi::askQuestion(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, kTitle, QString(), QMessageBox::Yes | QMessageBox::No,
                    m_parent);
    showPlainText(box, text);
    // Nothing is replaced or dropped by a key pressed in passing.
    box.setDefaultButton(QMessageBox::No);
    keepCaptionReadable(box);
    return box.exec() == QMessageBox::Yes;
}

std::optional<store::Ui::FileAnswer> WidgetUi::askFile(const FileRequest &request)
{
    QFileDialog dialog(m_parent, request.title);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // As the system always did, the open dialog takes a name that does not exist; the load says so.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(request.filters);
    if (!request.filters.isEmpty())
        dialog.selectNameFilter(request.filters.front());
    dialog.setDefaultSuffix(request.defaultSuffix);
    // A name typed without an extension gets the one of the file type chosen.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString &filter) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(filter);
        dialog.setDefaultSuffix(m.hasMatch() ? m.captured(1) : request.defaultSuffix);
    });
    dialog.selectFile(request.fileName);
    // Wide enough, and the size, type and date columns as wide as what they show, so that none is
    // cut to an ellipsis; the folder is read after the dialog opens.
    const QFontMetrics metrics(dialog.font());
    dialog.resize(dialog.sizeHint().expandedTo(
        QSize(metrics.averageCharWidth() * 120, metrics.height() * 30)));
    auto *view = dialog.findChild<QTreeView *>();
    if (auto *model = dialog.findChild<QFileSystemModel *>(); view && model) {
        QObject::connect(model, &QFileSystemModel::directoryLoaded, view, [view] {
            for (int column = 1; column < view->header()->count(); ++column)
                view->resizeColumnToContents(column);
        });
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return FileAnswer{dialog.selectedFiles().front(), dialog.selectedNameFilter()};
}

void WidgetUi::showError(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, kTitle, QString(), QMessageBox::Ok, m_parent);
    showPlainText(box, errorBoxText(message));
    keepCaptionReadable(box);
    box.exec();
}

bool WidgetUi::confirm(const QString &question)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), QString(),
                    QMessageBox::Ok | QMessageBox::Cancel, m_parent);
    showPlainText(box, question);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

} // namespace lotdraw::app
