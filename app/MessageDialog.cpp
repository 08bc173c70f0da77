#include "MessageDialog.h"

#include "MainWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {
MessageDialog::Presenter &presenter()
{
    static MessageDialog::Presenter instance;
    return instance;
}
} // namespace

void MessageDialog::showMessage(const QString &title, const QString &text)
{
    if (presenter()) {
        presenter()(title, text);
        return;
    }
    // A modal box needs widgets and a window to belong to.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || !appWindow)
        return;
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, appWindow);
    if (QAbstractButton *ok = box.button(QMessageBox::Ok))
        ok->setText(tr("Ok"));
    box.exec();
}

MessageDialog::Presenter MessageDialog::setPresenter(Presenter p)
{
    Presenter previous = presenter();
    presenter() = std::move(p);
    return previous;
}
