#include "HeaderCheckReaders.h"

namespace HeaderCheck {

// Kodak PhotoCD, which only its name makes: the decoder reads the base
// picture, 768 x 512 pixels as pairs of rows of luma (768 bytes each) and
// their two chroma rows (384 bytes each), from byte 0x30000 on, and takes a
// file that ends before them for a whole picture, the missing part blank.
// The file has to hold them: 0x30000 + 256 x 2304 bytes.

void readPcd(HeaderSource &source, Verdict &v)
{
    v.result.checked = false;
    if (source.size() < 0x30000 + 256 * 2304)
        v.damaged();
}

} // namespace HeaderCheck
