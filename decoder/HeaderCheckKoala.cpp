#include "HeaderCheckReaders.h"

namespace HeaderCheck {

// Koala: always 320 x 200 from 10,001 bytes, after a two-byte load address
// when the file starts with one.

void readKoala(HeaderSource &source, Verdict &v)
{
    const uchar *start = source.at(0, 2);
    const qint64 needed = start && start[0] == 0x00 && start[1] == 0x60 ? 10003 : 10001;
    if (source.size() < needed)
        return v.damaged();
    v.claim(320, 200);
}

} // namespace HeaderCheck
