#include "ProjectFile.h"

#include "AdjustmentLayer.h"
#include "BitmapLayer.h"
#include "CameraRawLayer.h"
#include "Filter.h"
#include "FilterRegistry.h"
#include "FontWeight.h"
#include "GroupLayer.h"
#include "ImageSurface.h"
#include "Project.h"
#include "ProjectFileChunks.h"
#include "ProjectFileFormat.h"
#include "RegularFile.h"
#include "TaggedStream.h"
#include "TextLayer.h"
#include "ToneEQLevels.h"
#include "VectorLayer.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QVarLengthArray>

#include <FreeImage.h>
#include <zlib.h>

#include <climits>
#include <memory>
#include <new>

namespace {

using namespace ProjectFileTags;

// Whether a picture of this size may be described by a file: non-negative
// sides (at least 1 where minimum says so) and width x height x 4 below the
// limit.
bool sizeAllowed(qint64 width, qint64 height, qint64 maxBytes, int minimum)
{
    return width >= minimum && height >= minimum && width * height * 4 < maxBytes;
}

// A rectangle whose edges stay inside int as QRect keeps them: the far edge
// is the last pixel, x + w - 1, which for an empty rectangle lies before x.
bool rectRepresentable(qint64 x, qint64 y, qint64 w, qint64 h)
{
    return x + w <= INT_MAX && y + h <= INT_MAX && x + w - 1 >= INT_MIN && y + h - 1 >= INT_MIN;
}

// Inflates a plane stored in the compressed form (u32 big-endian size, then a
// zlib stream) into exactly expected bytes. The stored size must agree, and
// the stream must end exactly there: nothing is allocated on the file's word
// alone, and a stream that would give more or less fails.
bool inflatePlane(const QByteArray &data, qint64 expected, QByteArray &out)
{
    if (data.size() < 4 || expected < 0 || expected > INT_MAX)
        return false;
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const quint32 claimed = quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3];
    if (claimed != quint64(expected))
        return false;
    if (expected == 0) {
        out = QByteArray();
        return true;
    }
    try {
        out = QByteArray(qsizetype(expected), Qt::Uninitialized);
    } catch (const std::bad_alloc &) {
        return false;
    }
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef *>(bytes + 4);
    z.avail_in = uInt(data.size() - 4);
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(expected);
    const int result = inflate(&z, Z_FINISH);
    const bool complete = result == Z_STREAM_END && z.total_out == uLong(expected);
    inflateEnd(&z);
    if (!complete)
        out = QByteArray();
    return complete;
}

// ---------------------------------------------------------------------------
// Reading

enum class Survey { Fits, TooLarge, Broken, Unrecognised };

// deflate packs at most 1032 bytes into one, so stored planes shorter than
// this share of what they inflate to cannot be real.
constexpr qint64 MaxInflateRatio = 1032;
// Pictures this small are made whatever the file holds for them (the reader
// leaves pixels no tile reaches clear).
constexpr qint64 FreePlaneBytes = 64 * 1024;

// A raw bitmap's 6 bytes a pixel and its reduced copies.
constexpr qint64 RawBytesPerPixel = 8;

// Looks at the pictures a file describes before the reader makes any of
// them: what the project makes for the canvas of the header
// (Project::openingBytes), mask and bitmap elements (4 bytes a pixel in
// memory, one plane byte a pixel and channel in the file) and raw bitmaps as
// their first tile makes them (RawBytesPerPixel in memory, 6 bytes a pixel in
// the file). All of them together must stay below maxBytes (their sum goes to
// totalOut), and each picture must come with stored planes that can fill it,
// so that a few bytes of file cannot claim gigabytes. The whole tree is
// walked the way TaggedStream::skip() walks it and such elements are counted
// wherever they stand, so the sums are never less than what the reader
// allocates.
Survey surveyPictures(TaggedStream &s, qint64 maxBytes, qint64 *totalOut)
{
    const quint32 root = s.readElementTag();
    if (s.error() || (root != opening("Dkw") && root != opening("Dmr")))
        return Survey::Unrecognised;
    struct Frame
    {
        quint32 id = 0;
        qint64 width = 0;
        qint64 height = 0;
        int channels = 4;
        qint64 pixels = 0;      // every size declared, added up
        qint64 planeBytes = 0;  // what its stored planes must inflate to
        qint64 stored = 0;      // the stored planes' bytes
        bool rawCounted = false;
    };
    QVarLengthArray<Frame, 16> open;
    open.append(Frame{root});
    qint64 total = 0;
    // bytesPerPixel 0 stands for the canvas.
    const auto add = [&](qint64 width, qint64 height, qint64 bytesPerPixel) {
        if (width <= 0 || height <= 0)
            return true;
        // Sides come from 32-bit fields, so the product cannot overflow,
        // and below what is left it can be multiplied.
        const qint64 pixels = width * height;
        if (pixels >= maxBytes - total)
            return false;
        total += bytesPerPixel ? pixels * bytesPerPixel : Project::openingBytes(int(width), int(height));
        return total < maxBytes;
    };
    const auto isSurface = [](quint32 id) { return id == opening("Msk") || id == opening("Bmp"); };
    // A variant element's nesting is bounded separately, below the elements
    // that hold it.
    constexpr int MaxOpen = 2 * TaggedStream::MaxDepth;
    while (!open.isEmpty()) {
        const quint32 t = s.readTag();
        if (s.error())
            return Survey::Broken;
        Frame &top = open.last();
        if (t == (top.id | TaggedStream::ClosingBit)) {
            if (top.id == opening("Hdr") && !add(top.width, top.height, 0))
                return Survey::TooLarge;
            const qint64 planeBytes = isSurface(top.id) ? top.pixels * top.channels : top.planeBytes;
            if (planeBytes > FreePlaneBytes && (planeBytes - FreePlaneBytes) / MaxInflateRatio > top.stored)
                return Survey::TooLarge;
            const Frame closed = top;
            open.removeLast();
            // A tile's planes belong to its picture.
            if (closed.id == opening("Til") && !open.isEmpty())
                open.last().stored += closed.stored;
            continue;
        }
        if (TaggedStream::isOpeningTag(t)) {
            if (t == opening("Til") && top.id == opening("Raw") && !top.rawCounted) {
                top.rawCounted = true;
                if (!add(top.width, top.height, RawBytesPerPixel))
                    return Survey::TooLarge;
                if (top.width > 0 && top.height > 0)
                    top.planeBytes = top.width * top.height * 6;
            }
            if (open.size() >= MaxOpen)
                return Survey::Broken;
            open.append(Frame{t});
            continue;
        }
        const bool sized = isSurface(top.id) || top.id == opening("Raw") || top.id == opening("Hdr");
        if (sized && t == tag("XRes")) {
            top.width = s.readInt();
        } else if (sized && t == tag("YRes")) {
            top.height = s.readInt();
            if (isSurface(top.id)) {
                if (!add(top.width, top.height, 4))
                    return Survey::TooLarge;
                if (top.width > 0 && top.height > 0)
                    top.pixels += top.width * top.height;
            }
        } else if (isSurface(top.id) && t == tag("Mono")) {
            top.channels = s.readBool() ? 1 : 4;
        } else if (top.id == opening("Til") && t == tag("Data")) {
            top.stored += s.skipAttribute();
        } else {
            s.skipAttribute();
        }
    }
    *totalOut = total;
    return s.error() ? Survey::Broken : Survey::Fits;
}

class ProjectReader
{
public:
    // bytesLeft: what the limit leaves beyond the pictures the file stores.
    ProjectReader(TaggedStream &stream, qint64 maxBytes, qint64 bytesLeft)
        : s(stream), maxBytes(maxBytes), bytesLeft(bytesLeft)
    {
    }

    int read(Project **out);

private:
    // Each returns false on malformed content, with the error flag set.
    bool fail()
    {
        s.setError();
        return false;
    }
    bool readHeader();
    bool readLayer();
    bool readLayerItems(Layer *layer, ImageSurfaceBase **mask, bool *maskEnabledOut);
    bool readText(TextLayer *layer);
    bool readFragment(QTextCursor &cursor);
    bool readAdjustment(AdjustmentLayer *layer);
    bool readRaw(CameraRawLayer *layer);
    bool readRawTile(CameraRawLayer *layer);

    TaggedStream &s;
    qint64 maxBytes;
    qint64 bytesLeft;
    std::unique_ptr<Project> project;
};

int ProjectReader::read(Project **out)
{
    const quint32 root = s.readElementTag();
    if (s.error() || (root != opening("Dkw") && root != opening("Dmr")))
        return ProjectFileUnrecognised;
    const quint32 rootEnd = root | TaggedStream::ClosingBit;
    for (;;) {
        const quint32 t = s.readElementTag();
        if (s.error())
            return ProjectFileMalformed;
        if (t == rootEnd)
            break;
        if (t == opening("Hdr")) {
            if (!readHeader())
                return ProjectFileMalformed;
        } else if (t == opening("Lyr")) {
            if (!readLayer())
                return ProjectFileMalformed;
        } else {
            s.skip(t);
        }
    }
    if (s.error() || !project)
        return ProjectFileMalformed;
    project->makeCanvasBuffers();
    *out = project.release();
    return ProjectFileOk;
}

bool ProjectReader::readHeader()
{
    if (project)
        return fail();
    qint64 width = 0;
    qint64 height = 0;
    int dpi = 72;
    QColor userColour;
    for (;;) {
        const quint32 t = s.readTag();
        if (s.error())
            return false;
        if (t == closing("Hdr"))
            break;
        switch (t) {
        case tag("XRes"):
            width = s.readInt();
            break;
        case tag("YRes"):
            height = s.readInt();
            break;
        case tag("PDpi"):
            dpi = s.readInt();
            break;
        case tag("UCol"):
            userColour = s.readColour();
            break;
        default:
            s.skip(t);
            break;
        }
    }
    if (s.error() || !sizeAllowed(width, height, maxBytes, 1))
        return fail();
    // The canvas's own buffers wait until every layer has been read: a
    // file broken further on is refused without them.
    project = std::make_unique<Project>(int(width), int(height), Project::CanvasBuffers::Later);
    if (!project->isValid())
        return fail();
    if (userColour.isValid())
        project->setUserColour(userColour);
    // An absurd resolution keeps the default rather than reach the resize dialogs.
    if (dpi >= 1 && dpi <= 1000000)
        project->dpi = dpi;
    return true;
}

bool ProjectReader::readLayer()
{
    if (!project)
        return fail();
    if (s.readTag() != tag("Type") || s.error())
        return fail();
    const int type = s.readInt();
    if (s.error())
        return false;
    Project *p = project.get();
    std::unique_ptr<Layer> layer;
    switch (type) {
    case Layer::LayerType_Paint:
        layer = std::make_unique<BitmapLayer>(p, 0, 0);
        break;
    case Layer::LayerType_Vector:
        layer = std::make_unique<VectorLayer>(p);
        break;
    case Layer::LayerType_Text:
        layer = std::make_unique<TextLayer>(p);
        break;
    case Layer::LayerType_Adjustment:
        layer = std::make_unique<AdjustmentLayer>(p, nullptr);
        break;
    case Layer::LayerType_CameraRaw:
        layer = std::make_unique<CameraRawLayer>(p, nullptr);
        break;
    case Layer::LayerType_Group:
        layer = std::make_unique<GroupLayer>(p);
        break;
    default:
        return fail();
    }
    ImageSurfaceBase *maskRead = nullptr;
    bool maskEnabled = true;
    const bool ok = readLayerItems(layer.get(), &maskRead, &maskEnabled);
    std::unique_ptr<ImageSurfaceBase> mask(maskRead);
    if (!ok || s.error())
        return fail();
    Layer *l = layer.release();
    // The mask joins last, so that placing the text or the raw image, which
    // moves a layer, does not move it.
    if (mask)
        l->setMask(mask.release());
    // Attaching a mask enables it; a mask stored disabled stays disabled.
    l->setIsMaskEnabled(maskEnabled);
    p->insertLayer(l, l);
    if (l->isSelected())
        p->setSelectedLayer(l);
    return true;
}

bool ProjectReader::readLayerItems(Layer *layer, ImageSurfaceBase **mask, bool *maskEnabledOut)
{
    const Layer::LayerType type = layer->layerType();
    bool maskLinked = layer->isMaskLinked();
    bool maskEnabled = true;
    bool haveContent = false;
    for (;;) {
        const quint32 t = s.readTag();
        if (s.error())
            return false;
        if (t == closing("Lyr"))
            break;
        switch (t) {
        case tag("Name"):
            layer->setName(s.readString());
            break;
        case tag("Opac"):
            layer->setOpacity(s.readFloat());
            break;
        case tag("Slct"):
            layer->setIsSelected(s.readBool());
            break;
        case tag("Vsbl"):
            layer->setIsVisible(s.readBool());
            break;
        case tag("MLnk"):
            maskLinked = s.readBool();
            break;
        case tag("MEnb"):
            maskEnabled = s.readBool();
            break;
        case tag("BMod"): {
            const int mode = s.readInt();
            layer->setBlendMode(mode >= 0 && mode <= Layer::BlendMode_Exclusion ? mode : 0);
            break;
        }
        case opening("Msk"): {
            if (*mask)
                return fail();
            *mask = new ImageSurfaceBase(0, 0);
            (*mask)->setResizable(true);
            if (!readSurfaceElement(s, "Msk", *mask, maxBytes))
                return false;
            break;
        }
        case opening("Bmp"):
            if (type != Layer::LayerType_Paint || haveContent || !layer->bitmapSurface())
                return fail();
            haveContent = true;
            if (!readSurfaceElement(s, "Bmp", layer->bitmapSurface(), maxBytes))
                return false;
            break;
        case opening("Txt"):
            if (type != Layer::LayerType_Text || haveContent)
                return fail();
            haveContent = true;
            if (!readText(static_cast<TextLayer *>(layer)))
                return false;
            break;
        case opening("Adj"):
            if (type != Layer::LayerType_Adjustment || haveContent)
                return fail();
            haveContent = true;
            if (!readAdjustment(static_cast<AdjustmentLayer *>(layer)))
                return false;
            break;
        case opening("Raw"):
            if (type != Layer::LayerType_CameraRaw || haveContent)
                return fail();
            haveContent = true;
            if (!readRaw(static_cast<CameraRawLayer *>(layer)))
                return false;
            break;
        default:
            s.skip(t);
            break;
        }
    }
    // Adjustment and camera-raw layers are nothing without their content.
    if (!haveContent && (type == Layer::LayerType_Adjustment || type == Layer::LayerType_CameraRaw))
        return fail();
    layer->setIsMaskLinked(maskLinked);
    *maskEnabledOut = maskEnabled;
    return true;
}

bool ProjectReader::readText(TextLayer *layer)
{
    // The text is built in a document of its own with undo off, so that a
    // file of many fragments costs no undo history and no re-rendering per
    // fragment; the layer receives it once, complete.
    std::unique_ptr<QTextDocument> document(TextLayer::createDocument());
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document.get());
    bool firstBlock = true;
    QPointF position = layer->position();
    int align = int(layer->align());
    QTransform transform = layer->transform();
    for (;;) {
        const quint32 t = s.readTag();
        if (s.error())
            return false;
        if (t == closing("Txt"))
            break;
        switch (t) {
        case tag("Posn"):
            position = s.readPoint();
            break;
        case tag("Algn"):
            align = s.readInt();
            if (align < TextLayer::LeftJustify || align > TextLayer::RightJustify)
                return fail();
            break;
        case tag("Trfm"):
            transform = s.readTransform();
            break;
        case opening("Blk"):
            if (!firstBlock)
                cursor.insertBlock();
            firstBlock = false;
            for (;;) {
                const quint32 b = s.readTag();
                if (s.error())
                    return false;
                if (b == closing("Blk"))
                    break;
                if (b == opening("Frg")) {
                    if (!readFragment(cursor))
                        return false;
                } else {
                    s.skip(b);
                }
            }
            break;
        default:
            s.skip(t);
            break;
        }
    }
    if (s.error())
        return false;
    document->setUndoRedoEnabled(true);
    layer->setTransform(transform);
    // Aligning renders what the layer holds, so it comes before the text.
    layer->setAlign(align);
    layer->setDocument(document.release());
    layer->setPosition(position);
    // The rendering is a picture the file does not store: it takes what the
    // stored ones leave of the limit, and is weighed before it is made.
    const QRect rendered = layer->placedBounds();
    const qint64 bytes = rendered.isEmpty() ? 0 : qint64(rendered.width()) * rendered.height() * 4;
    if (bytes >= bytesLeft)
        return fail();
    bytesLeft -= bytes;
    layer->update();
    return true;
}

bool ProjectReader::readFragment(QTextCursor &cursor)
{
    QTextCharFormat format;
    QString text;
    for (;;) {
        const quint32 t = s.readTag();
        if (s.error())
            return false;
        if (t == closing("Frg"))
            break;
        switch (t) {
        case tag("ClrF"): {
            const QColor colour = s.readColour();
            if (colour.isValid())
                format.setForeground(QBrush(colour));
            break;
        }
        case tag("Font"):
            format.setFontFamilies(QStringList{s.readString()});
            break;
        case tag("Itlc"):
            format.setFontItalic(s.readBool());
            break;
        case tag("LtSp"): {
            // 0 is what a format without letter spacing is written as.
            const float spacing = s.readFloat();
            if (spacing != 0.0f)
                format.setFontLetterSpacing(spacing);
            break;
        }
        case tag("PtSz"): {
            // 0 is what a format without a point size is written as; a font
            // cannot take it.
            const float size = s.readFloat();
            if (size > 0.0f && size < 100000.0f)
                format.setFontPointSize(size);
            break;
        }
        case tag("WdSp"): {
            const float spacing = s.readFloat();
            if (spacing != 0.0f)
                format.setFontWordSpacing(spacing);
            break;
        }
        case tag("StkT"):
            format.setFontStrikeOut(s.readBool());
            break;
        case tag("UndL"):
            format.setUnderlineStyle(s.readBool() ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline);
            break;
        case tag("Wght"): {
            // Normal weight is left implicit, as a format carries it.
            const int weight = s.readInt();
            if (weight == 50)
                format.clearProperty(QTextFormat::FontWeight);
            else
                format.setFontWeight(fontWeightFromLegacy(weight));
            break;
        }
        case tag("Text"):
            text = s.readString();
            break;
        default:
            s.skip(t);
            break;
        }
    }
    if (s.error())
        return false;
    cursor.insertText(text, format);
    return true;
}

bool ProjectReader::readAdjustment(AdjustmentLayer *layer)
{
    QString className;
    QVariant parameters;
    bool haveParameters = false;
    for (;;) {
        const quint32 t = s.readTag();
        if (s.error())
            return false;
        if (t == closing("Adj"))
            break;
        if (t == tag("Fltr")) {
            className = s.readString();
        } else if (t == opening("Par")) {
            parameters = s.readVariant("Par", nullptr);
            haveParameters = true;
        } else {
            s.skip(t);
        }
    }
    if (s.error() || className.isEmpty())
        return fail();
    Filter *created = createFilter(className);
    auto *filter = qobject_cast<PointFilter *>(created);
    if (!filter) {
        destroyFilter(created);
        return fail();
    }
    layer->setFilter(filter);
    if (haveParameters)
        filter->setParameters(parameters);
    filter->setIsAdjustmentLayer(true);
    return true;
}

bool ProjectReader::readRaw(CameraRawLayer *layer)
{
    qint64 x = 0;
    qint64 y = 0;
    qint64 width = -1;
    qint64 height = -1;
    float shot[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool haveBitmap = false;
    for (;;) {
        const quint32 t = s.readTag();
        if (s.error())
            return false;
        if (t == closing("Raw"))
            break;
        switch (t) {
        case tag("XPos"): x = s.readInt(); break;
        case tag("YPos"): y = s.readInt(); break;
        case tag("XRes"): width = s.readInt(); break;
        case tag("YRes"): height = s.readInt(); break;
        case tag("Aptr"): shot[0] = s.readFloat(); break;
        case tag("FLen"): shot[1] = s.readFloat(); break;
        case tag("SSpd"): shot[2] = s.readFloat(); break;
        case tag("ISO "): shot[3] = s.readFloat(); break;
        case tag("Exps"): layer->setExposure(s.readFloat()); break;
        case tag("Blck"): layer->setBlackLevel(s.readFloat()); break;
        case tag("Fill"): layer->setFillLight(s.readFloat()); break;
        case tag("Recv"): layer->setRecovery(s.readFloat()); break;
        case tag("Temp"): layer->setTemperatureAdjust(s.readFloat()); break;
        case tag("Vibr"): layer->setVibrance(s.readFloat()); break;
        case tag("Ctst"): layer->setContrast(s.readFloat()); break;
        case tag("Clar"): layer->setClarity(s.readFloat()); break;
        case tag("CrPr"): layer->setCrossProcess(s.readFloat()); break;
        case opening("EQL"): layer->rgbLevels()->fromVariant(s.readVariant("EQL", nullptr)); break;
        case opening("EQR"): layer->redLevels()->fromVariant(s.readVariant("EQR", nullptr)); break;
        case opening("EQG"): layer->greenLevels()->fromVariant(s.readVariant("EQG", nullptr)); break;
        case opening("EQB"): layer->blueLevels()->fromVariant(s.readVariant("EQB", nullptr)); break;
        case opening("Til"):
            if (!haveBitmap) {
                if (!sizeAllowed(width, height, maxBytes, 1) || !rectRepresentable(x, y, width, height))
                    return fail();
                FIBITMAP *bitmap = FreeImage_AllocateT(FIT_RGB16, int(width), int(height));
                if (!bitmap)
                    return fail();
                layer->setSourceBitmap(bitmap);
                if (!layer->rawBitmap() || layer->rawSize() != QSize(int(width), int(height)))
                    return fail();
                haveBitmap = true;
            }
            if (!readRawTile(layer))
                return false;
            break;
        default:
            s.skip(t);
            break;
        }
    }
    if (s.error() || !haveBitmap)
        return fail();
    layer->setShotInformation(shot[0], shot[1], shot[2], shot[3]);
    // The bitmap was adopted at the origin; the mask is not attached yet, so
    // moving the layer places the raw image alone.
    layer->translate(QPoint(int(x), int(y)));
    layer->buildMipLevels();
    layer->updateThumbnail();
    emit layer->levelsChanged();
    return true;
}

bool ProjectReader::readRawTile(CameraRawLayer *layer)
{
    int tx = 0;
    int ty = 0;
    int tw = 0;
    int th = 0;
    int channel = 0;
    for (;;) {
        const quint32 t = s.readTag();
        if (s.error())
            return false;
        if (t == closing("Til"))
            return true;
        switch (t) {
        case tag("XPos"): tx = s.readInt(); break;
        case tag("YPos"): ty = s.readInt(); break;
        case tag("XRes"): tw = s.readInt(); break;
        case tag("YRes"): th = s.readInt(); break;
        case tag("Data"): {
            const QByteArray data = s.readBytes();
            if (s.error())
                return false;
            if (channel > 2 || tw < 0 || th < 0)
                return fail();
            const QRect raw(QPoint(0, 0), layer->rawSize());
            if (tx < 0 || ty < 0 || qint64(tx) + tw > raw.width() || qint64(ty) + th > raw.height())
                return fail();
            QByteArray plane;
            if (!inflatePlane(data, qint64(tw) * th * 2, plane))
                return fail();
            if (tw > 0 && th > 0 && !layer->setTileChannelData(tx, ty, tw, th, channel, plane))
                return fail();
            ++channel;
            break;
        }
        default:
            s.skip(t);
            break;
        }
    }
}

// Whether a stored plane claims the size of its tile (and has room for the
// claim); the stream itself is inflated by the workers.
bool planeSizeClaimed(const QByteArray &data, qint64 expected)
{
    if (data.size() < 4 || expected < 0 || expected > INT_MAX)
        return false;
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const quint32 claimed = quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3];
    return claimed == quint64(expected);
}

// Reads one tile of a surface element and hands its planes to the inflater.
bool readSurfaceTile(TaggedStream &s, ImageSurfaceBase *surface, ChunkInflater &inflater)
{
    int tx = 0;
    int ty = 0;
    int tw = 0;
    int th = 0;
    int channel = 0;
    // Planes of the same rectangle go out together, so that a worker weaves
    // a tile's channels into its pixels in one pass.
    QRect groupRect;
    int groupFirst = 0;
    QList<QByteArray> group;
    const auto sendGroup = [&] {
        const bool ok = inflater.add(groupRect, groupFirst, group);
        group.clear();
        if (!ok)
            s.setError();
        return ok;
    };
    for (;;) {
        const quint32 t = s.readTag();
        if (s.error())
            return false;
        if (t == TaggedStream::closingTag("Til"))
            return sendGroup();
        switch (t) {
        case tag("XPos"): tx = s.readInt(); break;
        case tag("YPos"): ty = s.readInt(); break;
        case tag("XRes"): tw = s.readInt(); break;
        case tag("YRes"): th = s.readInt(); break;
        case tag("Data"): {
            const QByteArray data = s.readBytes();
            if (s.error())
                return false;
            const int channels = surface->isMonochrome() ? 1 : 4;
            if (channel >= channels || tx < 0 || ty < 0 || tw < 0 || th < 0
                || qint64(tx) + tw > surface->width() || qint64(ty) + th > surface->height()
                || !planeSizeClaimed(data, qint64(tw) * th)) {
                s.setError();
                return false;
            }
            if (tw > 0 && th > 0) {
                const QRect rect(tx, ty, tw, th);
                if (!group.isEmpty() && (rect != groupRect || channel != groupFirst + group.size()) && !sendGroup())
                    return false;
                if (group.isEmpty()) {
                    groupRect = rect;
                    groupFirst = channel;
                }
                group.append(data);
            }
            ++channel;
            break;
        }
        default:
            s.skip(t);
            break;
        }
    }
}

} // namespace

bool readSurfaceElement(TaggedStream &s, const char *id, ImageSurfaceBase *surface, qint64 maxImageBytes)
{
    const quint32 end = TaggedStream::closingTag(id);
    qint64 x = 0;
    qint64 y = 0;
    qint64 w = 0;
    // Declared before the loop, so that whatever way the loop is left the
    // workers are done with the surface first.
    ChunkInflater inflater(surface);
    for (;;) {
        const quint32 t = s.readTag();
        if (s.error())
            return false;
        if (t == opening("Til")) {
            if (!readSurfaceTile(s, surface, inflater))
                return false;
            continue;
        }
        // Anything else may change the surface: the planes in flight land first.
        if (!inflater.finish()) {
            s.setError();
            return false;
        }
        if (t == end) {
            if (inflater.wrote())
                emit surface->dataChanged();
            return true;
        }
        switch (t) {
        case tag("XPos"): x = s.readInt(); break;
        case tag("YPos"): y = s.readInt(); break;
        case tag("XRes"): w = s.readInt(); break;
        case tag("YRes"): {
            const qint64 h = s.readInt();
            if (s.error())
                return false;
            if (!sizeAllowed(w, h, maxImageBytes, 0) || !rectRepresentable(x, y, w, h) || !surface->isResizable()) {
                s.setError();
                return false;
            }
            const QRect bounds{int(x), int(y), int(w), int(h)};
            surface->setBounds(bounds);
            if (surface->bounds() != bounds) {
                // No memory for it.
                s.setError();
                return false;
            }
            break;
        }
        case tag("BCol"): {
            const QColor colour = s.readColour();
            if (colour.isValid())
                surface->setDefaultPixel(colour.rgba());
            break;
        }
        case tag("Mono"):
            surface->setMonochrome(s.readBool());
            break;
        default:
            s.skip(t);
            break;
        }
    }
}

int loadProjectFromDevice(QIODevice *device, Project **out, qint64 maxImageBytes)
{
    if (out)
        *out = nullptr;
    if (!out || !device)
        return ProjectFileMalformed;
    // The file is read twice: once to add up its pictures, then for real.
    if (device->isSequential())
        return ProjectFileNoAccess;
    const qint64 start = device->pos();
    qint64 stored = 0;
    {
        QDataStream stream(device);
        TaggedStream s;
        s.attach(&stream);
        switch (surveyPictures(s, maxImageBytes, &stored)) {
        case Survey::Fits:
            break;
        case Survey::Unrecognised:
            return ProjectFileUnrecognised;
        case Survey::TooLarge:
        case Survey::Broken:
            return ProjectFileMalformed;
        }
    }
    if (!device->seek(start))
        return ProjectFileNoAccess;
    QDataStream stream(device);
    TaggedStream s;
    s.attach(&stream);
    ProjectReader reader(s, maxImageBytes, maxImageBytes - stored);
    return reader.read(out);
}

int loadProjectFile(const QString &path, Project **out)
{
    if (out)
        *out = nullptr;
    if (!QFileInfo::exists(path))
        return ProjectFileMissing;
    QFile file;
    if (!openRegularFile(file, path))
        return ProjectFileNoAccess;
    return loadProjectFromDevice(&file, out);
}

QImage readProjectThumbnail(const QString &path)
{
    QFile file;
    if (!openRegularFile(file, path))
        return QImage();
    QDataStream stream(&file);
    TaggedStream s;
    s.attach(&stream);
    const quint32 root = s.readElementTag();
    if (s.error() || (root != opening("Dkw") && root != opening("Dmr")))
        return QImage();
    const quint32 rootEnd = root | TaggedStream::ClosingBit;
    for (;;) {
        const quint32 t = s.readElementTag();
        if (s.error() || t == rootEnd)
            return QImage();
        if (t != opening("Thm")) {
            s.skip(t);
            continue;
        }
        QImage image;
        for (;;) {
            const quint32 item = s.readTag();
            if (s.error())
                return QImage();
            if (item == closing("Thm"))
                return image;
            if (item == tag("Data"))
                image = QImage::fromData(s.readBytes(), "PNG");
            else
                s.skip(item);
        }
    }
}
