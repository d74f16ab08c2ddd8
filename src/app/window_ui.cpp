#include "app/window_ui.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>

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

void WidgetUi::showMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, kTitle, withLineBreaks(text), QMessageBox::Ok, m_parent);
    box.exec();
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
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return FileAnswer{dialog.selectedFiles().front(), dialog.selectedNameFilter()};
}

void WidgetUi::showError(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, kTitle, errorBoxText(message), QMessageBox::Ok,
                    m_parent);
    box.exec();
}

bool WidgetUi::confirm(const QString &question)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), question,
                    QMessageBox::Ok | QMessageBox::Cancel, m_parent);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

} // namespace lotdraw::app
