/*
 * Shows notices and questions as modal dialogs run by DialogView on the main window. The notice
 * helpers all pass through inform, which hands the message to a process-wide presenter if one is
 * set; questions go straight to a dialog and return its result.
 */
#include "MessageDialog.h"

#include "DialogView.h"
#include "MainWindow.h"

#include <QApplication>
#include <QDialog>

namespace {
// Created on first use and returned by reference, so setPresenter can assign through it. It starts
// empty, which makes inform show a dialog.
MessageDialog::Presenter &presenter()
{
    static MessageDialog::Presenter instance;
    return instance;
}
} // namespace

MessageDialog::MessageDialog(const QString &title, const QString &text, const QString &buttonBarControls,
                             const QString &okText, const QString &cancelText, const QString &icon)
    : m_title(title)
    , m_text(text)
    , m_buttonBar(buttonBarControls)
    , m_okText(okText)
    , m_cancelText(cancelText)
    , m_icon(icon)
{
}

// The cast also fails for a plain QCoreApplication, so a console program gets Reject, even from a
// question.
int MessageDialog::exec()
{
    // A modal box needs widgets and a window to belong to; library code
    // running without them (tools, tests) reports into the void.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || !appWindow)
        return DialogView::Reject;
    return DialogView::runController(appWindow, this);
}

QString MessageDialog::toRichText(const QString &text)
{
    QString rich = text;
    // Must run before the bare newline step; otherwise "a\r\nb" would become "a\r<br>b", with a
    // stray carriage return.
    rich.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    rich.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return rich;
}

void MessageDialog::inform(const QString &title, const QString &text, const QString &okText, bool warning)
{
    // The presenter receives only title and text; the button label and warning flag are dropped.
    if (presenter()) {
        presenter()(title, text);
        return;
    }
    MessageDialog dialog(title, text, QLatin1String(oneButton), okText, tr("Cancel"),
                         QLatin1String(warning ? warningIcon : infoIcon));
    dialog.exec();
}

void MessageDialog::showMessage(const QString &title, const QString &text)
{
    inform(title, text, tr("Ok"), false);
}

void MessageDialog::showMessageIcon(const QString &title, const QString &text, bool warning)
{
    inform(title, text, tr("Ok"), warning);
}

void MessageDialog::showMessageOk(const QString &title, const QString &text, const QString &okText)
{
    inform(title, text, okText, false);
}

int MessageDialog::question(const QString &title, const QString &text, const QString &okText,
                            const QString &cancelText)
{
    return questionIcon(title, text, okText, cancelText, false);
}

int MessageDialog::questionIcon(const QString &title, const QString &text, const QString &okText,
                                const QString &cancelText, bool warning)
{
    MessageDialog dialog(title, text, QLatin1String(twoButtons), okText, cancelText,
                         QLatin1String(warning ? warningIcon : infoIcon));
    return dialog.exec();
}

MessageDialog::Presenter MessageDialog::setPresenter(Presenter p)
{
    // Copied before the slot is overwritten, so the caller can put the old presenter back later.
    Presenter previous = presenter();
    presenter() = std::move(p);
    return previous;
}
