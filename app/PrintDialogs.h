#ifndef DAUBRICK_PRINTDIALOGS_H
#define DAUBRICK_PRINTDIALOGS_H

#include <functional>

class QPrinter;
class QWidget;

// The print dialog goes through here, so that tests can answer it (and pick
// where the page goes) without a modal dialog blocking them.
class PrintDialogs {
public:
    // Lets the user set up the printer; true when they chose to print.
    static bool setUpPrinter(QPrinter *printer, QWidget *parent);

    using Runner = std::function<bool(QPrinter *printer, QWidget *parent)>;
    // Returns the runner that was installed before; an empty one restores
    // the real dialog.
    static Runner setRunner(Runner runner);
};

#endif
