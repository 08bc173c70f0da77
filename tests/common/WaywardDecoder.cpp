// A stand-in for the image decoder program that decodes as the real one
// does, and strays from it as the file's name says:
//   shy...     dies the moment it is asked for room to decode a picture's
//              pixels into where they are handed back, which a colour JPEG
//              asks for: it shows that a JPEG's pixels are decoded in the
//              decoder, where whatever they do is contained, and not in the
//              program (dies by SIGKILL, which no sanitizer reports)
//   pieces...  writes each of its reports a few bytes at a time, with pauses
//              between them, as a pipe may deliver them
//   larger...  reports that it hands back a picture of 100 x 100, and hands
//              back the larger one it decoded
#include "DecodedImageTransfer.h"
#include "DecoderProtocol.h"
#include "DescriptorDevice.h"
#include "ImageDecode.h"

#include <FreeImage.h>
#include <QFileInfo>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

enum class Way { Shy, Pieces, Larger, None };

// Writes the report three bytes at a time.
void reportInPieces(int reportFd, const DeclaredSize &size)
{
    const DecoderReport report{size.pixels, size.bytes, size.format, size.width, size.height, size.type, size.bpp};
    const char *bytes = reinterpret_cast<const char *>(&report);
    for (size_t done = 0; done < sizeof report; done += 3) {
        if (write(reportFd, bytes + done, qMin<size_t>(3, sizeof report - done)) <= 0)
            return;
        usleep(200);
    }
}

class Wayward : public DecodeMonitor
{
public:
    Wayward(int reportFd, Way way)
        : m_reportFd(reportFd)
        , m_way(way)
    {
    }
    void sizeDeclared(const DeclaredSize &size) override
    {
        if (m_way == Way::Pieces)
            reportInPieces(m_reportFd, size);
        else
            reportSize(m_reportFd, size);
    }
    std::shared_ptr<void> pixelRoom(qint64) override
    {
        if (m_way == Way::Shy)
            std::raise(SIGKILL);
        return nullptr;
    }

private:
    int m_reportFd;
    Way m_way;
};

int decode(const DecodeRequest &request)
{
    const QString name = QFileInfo(request.fileName).fileName();
    const Way way = name.startsWith(QLatin1String("shy"))      ? Way::Shy
                    : name.startsWith(QLatin1String("pieces")) ? Way::Pieces
                    : name.startsWith(QLatin1String("larger")) ? Way::Larger
                                                               : Way::None;
    DescriptorDevice input(request.imageFd);
    if (!input.isOpen() || !input.seek(request.start))
        return 3;
    Wayward monitor(request.reportFd, way);
    DecodedImage image = decodeImage(&input, request.fileName, request.maxBytes, &monitor);
    if (image.bitmap) {
        DeclaredSize handedBack = handedBackSize(image.bitmap);
        if (way == Way::Larger) {
            handedBack.bytes = handedBack.bytes / handedBack.height * 100;
            handedBack.width = handedBack.height = 100;
            handedBack.pixels = 100 * 100;
        }
        monitor.sizeDeclared(handedBack);
    }
    if (!writeDecodedImage(request.resultFd, image))
        return 4;
    image.pixelStore.reset();
    if (way == Way::Pieces)
        reportInPieces(request.reportFd, {DecoderReport::DoneMark, 0, FIF_UNKNOWN, 0, 0});
    else
        reportDone(request.reportFd);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    FreeImage_Initialise(FALSE);
    return runDecoderLauncher(3, std::strtoll(argv[1], nullptr, 10), {nullptr, decode});
}
