#ifndef DAUBRICK_MESSAGEDIALOG_H
#define DAUBRICK_MESSAGEDIALOG_H

#include <QObject>
#include <QString>
#include <functional>

// The program's modal message box: a dialog controller shown through the
// dialog view over the main window. The static helpers build one, run it and
// return the dialog result (DialogView::DialogResult).
//
// Texts are rich text: a caller that puts a file name or other outside text
// into a message escapes it (QString::toHtmlEscaped). Newlines break lines.
//
// Modal dialogs run through DialogView::execDialog, which tests replace. The
// helpers that only inform can also be routed to a presenter, which then
// receives every such message instead of a dialog.
class MessageDialog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString controls READ controls CONSTANT)
    Q_PROPERTY(QString buttonBarControls READ buttonBarControls CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString okText READ okText CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(QString icon READ icon CONSTANT)
    // The text as the body shows it: newlines become line breaks.
    Q_PROPERTY(QString richText READ richText CONSTANT)
public:
    static constexpr const char *oneButton = "Dialogs/OkButtons.qml";
    static constexpr const char *twoButtons = "Dialogs/OkCancelButtons.qml";
    static constexpr const char *infoIcon = "../Images/Icons/DialogInfo.png";
    static constexpr const char *warningIcon = "../Images/Icons/DialogWarn.png";

    MessageDialog(const QString &title, const QString &text, const QString &buttonBarControls,
                  const QString &okText, const QString &cancelText, const QString &icon);

    QString controls() const { return QStringLiteral("Dialogs/MessageDialog.qml"); }
    QString buttonBarControls() const { return m_buttonBar; }
    QString title() const { return m_title; }
    QString text() const { return m_text; }
    QString okText() const { return m_okText; }
    QString cancelText() const { return m_cancelText; }
    QString icon() const { return m_icon; }
    QString richText() const { return toRichText(m_text); }

    // Shows the dialog modally over the main window; the dialog result.
    int exec();

    static void showMessage(const QString &title, const QString &text);
    static void showMessageIcon(const QString &title, const QString &text, bool warning);
    static void showMessageOk(const QString &title, const QString &text, const QString &okText);
    static int question(const QString &title, const QString &text, const QString &okText,
                        const QString &cancelText);
    static int questionIcon(const QString &title, const QString &text, const QString &okText,
                            const QString &cancelText, bool warning);

    static QString toRichText(const QString &text);

    using Presenter = std::function<void(const QString &title, const QString &text)>;
    // Returns the presenter that was installed before.
    static Presenter setPresenter(Presenter presenter);

private:
    static void inform(const QString &title, const QString &text, const QString &okText, bool warning);

    QString m_title;
    QString m_text;
    QString m_buttonBar;
    QString m_okText;
    QString m_cancelText;
    QString m_icon;
};

#endif
