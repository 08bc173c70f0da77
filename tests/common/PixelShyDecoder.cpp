// A stand-in for the image decoder program that decodes as the real one
// does, but dies the moment it is asked for room to decode a picture's
// pixels into where they are handed back, which a colour JPEG asks for: it
// shows that a JPEG's pixels are decoded in the decoder, where whatever they
// do is contained, and not in the program. Dies by SIGKILL, which no
// sanitizer reports.
#include "DecodedImageTransfer.h"
#include "DecoderProtocol.h"
#include "DescriptorDevice.h"
#include "ImageDecode.h"

#include <FreeImage.h>

#include <csignal>
#include <cstdlib>

namespace {

class Shy : public DecodeMonitor
{
public:
    explicit Shy(int reportFd)
        : m_reportFd(reportFd)
    {
    }
    void sizeDeclared(const DeclaredSize &size) override { reportSize(m_reportFd, size); }
    std::shared_ptr<void> pixelRoom(qint64) override
    {
        std::raise(SIGKILL);
        return nullptr;
    }

private:
    int m_reportFd;
};

int decode(const DecodeRequest &request)
{
    DescriptorDevice input(request.imageFd);
    if (!input.isOpen() || !input.seek(request.start))
        return 3;
    Shy monitor(request.reportFd);
    DecodedImage image = decodeImage(&input, request.fileName, request.maxBytes, &monitor);
    if (!writeDecodedImage(request.resultFd, image))
        return 4;
    image.pixelStore.reset();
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
