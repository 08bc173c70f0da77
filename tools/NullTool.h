#ifndef DAUBRICK_NULLTOOL_H
#define DAUBRICK_NULLTOOL_H

#include "Tool.h"

// A tool that does nothing: every operation keeps the default of Tool. One
// instance lives for the whole run, for canvases that need a tool before the
// real tool set exists.
class NullTool : public Tool {
    Q_OBJECT
public:
    QString toolName() override;

    // The process-wide instance, built before main runs.
    static NullTool *instance();
};

#endif
