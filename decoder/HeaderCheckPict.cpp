#include "HeaderCheckReaders.h"

namespace HeaderCheck {

// Macintosh PICT: the size comes from the drawing opcodes, and the decoder
// unpacks rows and colour tables without bounds on buffers of its own.

void readPict(HeaderSource &, Verdict &v)
{
    v.refuse(importText("Macintosh PICT images cannot be opened."));
}

} // namespace HeaderCheck
