#ifndef DAUBRICK_MESSAGEDIALOG_H
#define DAUBRICK_MESSAGEDIALOG_H

#include <QObject>
#include <QString>
#include <functional>

// The program's modal message box.
//
// Until the dialog views exist, showMessage shows a plain modal box. Anything
// that must not block (tests, headless runs) installs a presenter, which then
// receives every message instead of a dialog.
class MessageDialog : public QObject
{
    Q_OBJECT
public:
    using Presenter = std::function<void(const QString &title, const QString &text)>;

    static void showMessage(const QString &title, const QString &text);

    // Returns the presenter that was installed before.
    static Presenter setPresenter(Presenter presenter);
};

#endif
