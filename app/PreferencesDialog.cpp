/*
 * Runs the preferences dialog in a loop, because a scale change needs the dialog built anew.
 * setUiScale and showDialog work together through the two file-level variables, so they serve one
 * open dialog at a time.
 */
#include "PreferencesDialog.h"

#include "Daubrick.h"
#include "DialogView.h"

#include <QDialog>

namespace {
// The preferences dialog open now, and whether it was closed to be built
// again.
QPointer<QDialog> shownPreferences;
bool rebuildRequested = false;
} // namespace

PreferencesController::PreferencesController(Daubrick *window)
    : m_window(window)
{
    if (window)
        connect(window, &Daubrick::uiScaleChanged, this, &PreferencesController::uiScaleChanged);
}

float PreferencesController::uiScale() const
{
    return m_window ? m_window->uiScale() : 1.0f;
}

void PreferencesController::setUiScale(float scale)
{
    if (!m_window || scale == m_window->uiScale())
        return;
    m_window->setUiScale(scale);
    if (shownPreferences) {
        rebuildRequested = true;
        // Accepting only ends the modal run; the flag set before it makes showDialog loop, and the
        // next run overwrites this result.
        shownPreferences->accept();
    }
}

void PreferencesController::showDialog(Daubrick *window)
{
    if (!window)
        return;
    const float before = window->uiScale();
    PreferencesController controller(window);
    int result = DialogView::Reject;
    do {
        rebuildRequested = false;
        QDialog *dialog = DialogView::createDialog(appWindow, qmlUrl(QStringLiteral("Qml/DialogView.qml")),
                                                   &controller, false);
        shownPreferences = dialog;
        result = DialogView::execDialog(dialog);
        delete dialog;
    } while (rebuildRequested);
    shownPreferences = nullptr;
    // The scale goes back to the one from before the first run, however many rebuilds came
    // between.
    if (result != DialogView::Accept)
        window->setUiScale(before);
}
