#ifndef DAUBRICK_HEADERCHECKREADERS_H
#define DAUBRICK_HEADERCHECKREADERS_H

#include "HeaderCheckSupport.h"

// The check of each format's header, one file each: each reads the file
// from source as that format's decoder would and reports to the verdict
// what it must not be given or what it will allocate.

namespace HeaderCheck {

void readTiff(HeaderSource &source, Verdict &v);
void readDds(HeaderSource &source, Verdict &v);
void readBmp(HeaderSource &source, Verdict &v);
void readPcx(HeaderSource &source, Verdict &v);
void readExr(HeaderSource &source, Verdict &v);
void readPcd(HeaderSource &source, Verdict &v);
void readRas(HeaderSource &source, Verdict &v);
void readGif(HeaderSource &source, Verdict &v);
void readSgi(HeaderSource &source, Verdict &v);
void readWbmp(HeaderSource &source, Verdict &v);
void readXbm(HeaderSource &source, Verdict &v);
void readKoala(HeaderSource &source, Verdict &v);
void readIff(HeaderSource &source, Verdict &v);
void readMng(HeaderSource &source, Verdict &v);
void readJ2k(HeaderSource &source, Verdict &v);
void readJp2(HeaderSource &source, Verdict &v);
void readIco(HeaderSource &source, Verdict &v);
void readTga(HeaderSource &source, Verdict &v);
void readPnm(HeaderSource &source, Verdict &v);
void readPfm(HeaderSource &source, Verdict &v);
void readHdr(HeaderSource &source, Verdict &v);
void readJpeg(HeaderSource &source, Verdict &v);
void readPsd(HeaderSource &source, Verdict &v);
void readWebp(HeaderSource &source, Verdict &v);
void readJxr(HeaderSource &source, Verdict &v);
void readPict(HeaderSource &source, Verdict &v);

} // namespace HeaderCheck

#endif // DAUBRICK_HEADERCHECKREADERS_H
