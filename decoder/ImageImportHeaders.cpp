/*
 * Picks the header reader for a format from a table and runs it over the device. The reader fills
 * a Verdict, whose result tells decodeImage whether to refuse the file, which bytes to patch and
 * whether the size still has to be learnt.
 */
#include "ImageImportHeaders.h"

#include "HeaderCheckReaders.h"

#include <QCoreApplication>
#include <QIODevice>

QString importText(const char *text)
{
    // The lookup uses the text as written, so placeholders such as %1 must still be in it; callers
    // fill them in afterwards.
    return QCoreApplication::translate("ImageImport", text);
}

namespace HeaderCheck {
namespace {

struct HeaderReader
{
    FREE_IMAGE_FORMAT format;
    const char *name;
    // Returns nothing: findings go into the Verdict. Formats may share a reader, as FIF_MNG and
    // FIF_JNG do.
    void (*read)(HeaderSource &, Verdict &);
};

// One reader per format whose decoder cannot be trusted with its own header.
const HeaderReader headerReaders[] = {
    {FIF_TIFF, "TIFF", readTiff},   {FIF_DDS, "DDS", readDds},     {FIF_GIF, "GIF", readGif},
    {FIF_SGI, "SGI", readSgi},      {FIF_WBMP, "WBMP", readWbmp},  {FIF_XBM, "XBM", readXbm},
    {FIF_KOALA, "Koala", readKoala}, {FIF_IFF, "IFF", readIff},     {FIF_MNG, "MNG", readMng},
    {FIF_JNG, "JNG", readMng},      {FIF_J2K, "JPEG 2000", readJ2k}, {FIF_JP2, "JPEG 2000", readJp2},
    {FIF_ICO, "ICO", readIco},      {FIF_PICT, "PICT", readPict},  {FIF_TARGA, "TGA", readTga},
    {FIF_PBM, "Netpbm", readPnm},   {FIF_PBMRAW, "Netpbm", readPnm}, {FIF_PGM, "Netpbm", readPnm},
    {FIF_PGMRAW, "Netpbm", readPnm}, {FIF_PPM, "Netpbm", readPnm},  {FIF_PPMRAW, "Netpbm", readPnm},
    {FIF_JPEG, "JPEG", readJpeg}, {FIF_PSD, "Photoshop", readPsd},
    {FIF_WEBP, "WebP", readWebp},
    {FIF_JXR, "JPEG-XR", readJxr},  {FIF_PFM, "PFM", readPfm},     {FIF_HDR, "HDR", readHdr},
    {FIF_BMP, "BMP", readBmp},      {FIF_RAS, "Sun raster", readRas}, {FIF_PCX, "PCX", readPcx},
    {FIF_EXR, "OpenEXR", readExr},  {FIF_PCD, "PhotoCD", readPcd},
};

} // namespace
} // namespace HeaderCheck

ImageHeaderCheck checkImageHeader(FREE_IMAGE_FORMAT format, QIODevice *device, qint64 maxBytes)
{
    for (const HeaderCheck::HeaderReader &reader : HeaderCheck::headerReaders) {
        if (reader.format != format)
            continue;
        HeaderCheck::Verdict verdict(reader.name, maxBytes);
        {
            // The source's life ends with this block, before the result is handed back.
            HeaderCheck::HeaderSource source(device);
            reader.read(source, verdict);
        }
        return verdict.result;
    }
    // With checked false and error empty, decodeImage turns to FreeImage's header pass, and
    // refuses formats without one.
    return ImageHeaderCheck();
}
