/*
 * Asks the installed runner to set up the printer, or shows the real print dialog when the runner
 * is empty.
 */
#include "PrintDialogs.h"

#include <QPrintDialog>
#include <QPrinter>

namespace {
PrintDialogs::Runner &printRunner()
{
    // A function-local static is constructed on first use, whatever the start-up order.
    static PrintDialogs::Runner instance;
    return instance;
}
} // namespace

bool PrintDialogs::setUpPrinter(QPrinter *printer, QWidget *parent)
{
    if (printRunner())
        return printRunner()(printer, parent);
    QPrintDialog dialog(printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

PrintDialogs::Runner PrintDialogs::setRunner(Runner runner)
{
    Runner previous = printRunner();
    printRunner() = std::move(runner);
    return previous;
}
