#include "HeaderCheckReaders.h"

namespace HeaderCheck {

// JPEG-XR: Debian 12's FreeImage reads such a file's header but decodes none
// of its pixels, and jxrlib's reading of the container stops the program on
// files it cannot read (an assertion, a directory pointing to itself). No
// decoder is given one.

void readJxr(HeaderSource &, Verdict &v)
{
    v.refuse(importText("JPEG-XR images cannot be opened."));
}

} // namespace HeaderCheck
