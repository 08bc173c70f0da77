/*
 * Writes a whole project to a device or a file as nested tagged elements: a header, the about
 * text, a thumbnail, then one element per layer with its mask and the content its type calls for.
 * Two kinds of failure travel separately: stream errors stay in the TaggedStream, while data that
 * cannot be stored comes back as false through the layer writers. writeProjectToDevice turns the
 * two into one result code. saveProjectFile wraps it in a file that replaces the old one only on
 * success, and only then marks the undo history clean.
 */
#include "ProjectFile.h"

#include "AdjustmentLayer.h"
#include "BitmapLayer.h"
#include "CameraRawLayer.h"
#include "Filter.h"
#include "FontWeight.h"
#include "ImageSurface.h"
#include "Project.h"
#include "ProjectFileChunks.h"
#include "ProjectFileFormat.h"
#include "TaggedStream.h"
#include "TextLayer.h"
#include "ToneEQLevels.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

namespace {

using namespace ProjectFileTags;

// Longest side of a camera raw tile. A full tile has 1024 x 1024 samples of 2 bytes, so each
// channel plane is 2,097,152 bytes before compression.
constexpr int RawTileSize = 1024;

// Stored in each project as the text of the Abt element, so an edit here changes the content of
// saved files.
const char AboutText[] =
    "Daubrick Binary File\n"
    "File format details:\n"
    "There are two kinds of structures: elements and attributes.\n"
    "Elements have both opening and closing tags and can contain both attributes and other nested elements\n"
    "Attributes have an opening tag, a data size in bytes (u32), and then some binary data of that length.\n"
    "Element start tags are 4 bytes long, one byte to mark it as an opening tag (0x00), followed by 3 id bytes, 0x00XXXXXX\n"
    "Element end tags are the same as their corresponding opening tag, except the high byte is 0x80, instead of 0x00\n"
    "Attribute tags are 4 bytes (usually all ascii).\n"
    "The file is stored in big endian format.\n"
    "Tags are not aligned to 4 bytes.\n"
    "All floating point values are stored as 4 byte floats.\n"
    "Strings are stored as utf8, and are not zero terminated (the length is stored explicitly).\n"
    "Image data is stored as 8bit sRgb, each channel separately (in BRGA order) and compressed with zlib.\n";

// qCompress puts the uncompressed length in four big-endian bytes before the zlib data, so a
// reader using plain zlib has to skip them.
QByteArray compressPlane(const QByteArray &plane)
{
    return qCompress(plane, ProjectFileChunks::CompressionLevel);
}

// Saving reads the whole project: queued brush strokes must be applied first
// and nothing may change it meanwhile.
void settleQueuedCommands(Project *project)
{
    // Runs the queued commands on the calling thread. It takes the project mutex again, which
    // works under the caller's lock because that mutex is recursive.
    project->commandThread.flush();
}

// ---------------------------------------------------------------------------
// Writing

bool writeText(TaggedStream &s, TextLayer *layer)
{
    s.openElement("Txt");
    const QPointF position = layer->position();
    s.writePoint("Posn", float(position.x()), float(position.y()));
    s.writeInt("Algn", int(layer->align()));
    s.writeTransform("Trfm", layer->transform());
    const QTextDocument *document = layer->document();
    const QFont defaultFont = document->defaultFont();
    // Each paragraph becomes a Blk and each run of equal formatting a Frg. An empty paragraph
    // still writes its Blk, so the paragraph count survives.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        s.openElement("Blk");
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            s.openElement("Frg");
            // A fragment that sets no family of its own takes the document's default one, so the
            // file names a family without needing that default.
            s.writeString("Font", format.font().resolve(defaultFont).family());
            s.writeFloat("PtSz", float(format.fontPointSize()));
            // intProperty gives 0 for a property that is not set, so an unset weight is written as
            // 50 instead of being converted from 0.
            const int weight = format.hasProperty(QTextFormat::FontWeight)
                ? fontWeightToLegacy(format.intProperty(QTextFormat::FontWeight))
                : 50;
            s.writeInt("Wght", weight);
            s.writeBool("Itlc", format.fontItalic());
            s.writeBool("UndL", format.fontUnderline());
            s.writeBool("StkT", format.fontStrikeOut());
            s.writeFloat("LtSp", float(format.fontLetterSpacing()));
            s.writeFloat("WdSp", float(format.fontWordSpacing()));
            s.writeColour("ClrF", format.foreground().color());
            s.writeString("Text", fragment.text());
            s.closeElement("Frg");
        }
        s.closeElement("Blk");
    }
    s.closeElement("Txt");
    return true;
}

bool writeAdjustment(TaggedStream &s, AdjustmentLayer *layer)
{
    PointFilter *filter = layer->filter();
    // Returns before the element is opened, so the layer is left without an Adj element and the
    // save is reported as unstorable.
    if (!filter)
        return false;
    s.openElement("Adj");
    // The class name identifies the filter in the file, so renaming a filter class changes what
    // new files contain.
    s.writeString("Fltr", QString::fromLatin1(filter->metaObject()->className()));
    const bool stored = s.writeVariant("Par", filter->parameters());
    s.closeElement("Adj");
    return stored;
}

bool writeRaw(TaggedStream &s, CameraRawLayer *layer)
{
    const QRect raw = layer->rawBounds();
    if (!layer->rawBitmap() || raw.isEmpty())
        return false;
    s.openElement("Raw");
    s.writeInt("XPos", raw.x());
    s.writeInt("YPos", raw.y());
    s.writeInt("XRes", raw.width());
    s.writeInt("YRes", raw.height());
    s.writeFloat("Aptr", layer->aperture());
    s.writeFloat("FLen", layer->focalLength());
    s.writeFloat("SSpd", layer->shutterSpeed());
    s.writeFloat("ISO ", layer->iso());
    s.writeFloat("Exps", layer->exposure());
    s.writeFloat("Blck", layer->blackLevel());
    s.writeFloat("Fill", layer->fillLight());
    s.writeFloat("Recv", layer->recovery());
    s.writeFloat("Temp", layer->temperatureAdjust());
    s.writeFloat("Vibr", layer->vibrance());
    s.writeFloat("Ctst", layer->contrast());
    s.writeFloat("Clar", layer->clarity());
    s.writeFloat("CrPr", layer->crossProcess());
    // In the lines below the write stands left of &&, so all four curves are written even after
    // one fails, and a single failure still makes the result false.
    bool stored = s.writeVariant("EQL", layer->rgbLevels()->toVariant());
    stored = s.writeVariant("EQR", layer->redLevels()->toVariant()) && stored;
    stored = s.writeVariant("EQG", layer->greenLevels()->toVariant()) && stored;
    stored = s.writeVariant("EQB", layer->blueLevels()->toVariant()) && stored;
    // Tile positions count from the corner of the raw bitmap, not from the XPos and YPos written
    // above. Edge tiles are cut to fit: a width of 2500 gives tiles 1024, 1024 and 452 wide.
    for (int y = 0; y < raw.height() && !s.error(); y += RawTileSize) {
        for (int x = 0; x < raw.width() && !s.error(); x += RawTileSize) {
            const int w = qMin(RawTileSize, raw.width() - x);
            const int h = qMin(RawTileSize, raw.height() - y);
            s.openElement("Til");
            s.writeInt("XPos", x);
            s.writeInt("YPos", y);
            s.writeInt("XRes", w);
            s.writeInt("YRes", h);
            for (int channel = 0; channel < 3; ++channel) {
                const QByteArray plane = layer->tileChannelData(x, y, w, h, channel);
                // A plane of the wrong size makes the layer unstorable, but writing goes on so
                // that the elements stay properly nested. The width is widened before multiplying,
                // so the product is not computed in int.
                if (plane.size() != qsizetype(w) * h * 2)
                    stored = false;
                s.writeBytes("Data", compressPlane(plane));
            }
            s.closeElement("Til");
        }
    }
    s.closeElement("Raw");
    return stored;
}

bool writeLayer(TaggedStream &s, Layer *layer)
{
    s.openElement("Lyr");
    // The type and the blend mode are stored as enum numbers, so renumbering either enum changes
    // the meaning of existing files.
    s.writeInt("Type", int(layer->layerType()));
    s.writeString("Name", layer->name());
    s.writeFloat("Opac", layer->opacity());
    s.writeBool("Slct", layer->isSelected());
    s.writeBool("Vsbl", layer->isVisible());
    s.writeBool("MLnk", layer->isMaskLinked());
    s.writeBool("MEnb", layer->isMaskEnabled());
    s.writeInt("BMod", int(layer->blendMode()));
    if (layer->mask())
        writeSurfaceElement(s, "Msk", layer->mask());
    bool stored = true;
    // The casts below rely on layerType() matching the object's real class. A type without a case
    // writes only the common attributes and counts as stored.
    switch (layer->layerType()) {
    case Layer::LayerType_Paint:
        if (ImageSurfaceBase *surface = layer->bitmapSurface())
            writeSurfaceElement(s, "Bmp", surface);
        else
            stored = false;
        break;
    case Layer::LayerType_Text:
        stored = writeText(s, static_cast<TextLayer *>(layer));
        break;
    case Layer::LayerType_Adjustment:
        stored = writeAdjustment(s, static_cast<AdjustmentLayer *>(layer));
        break;
    case Layer::LayerType_CameraRaw:
        stored = writeRaw(s, static_cast<CameraRawLayer *>(layer));
        break;
    default:
        break;
    }
    s.closeElement("Lyr");
    return stored;
}

bool writeProject(TaggedStream &s, Project *project)
{
    bool stored = true;
    s.openElement("Dkw");
    s.openElement("Hdr");
    s.writeString("Vers", QStringLiteral("1.6.0"));
    s.writeInt("XRes", project->width);
    s.writeInt("YRes", project->height);
    s.writeInt("PDpi", project->dpi);
    s.writeColour("UCol", project->userColour());
    s.closeElement("Hdr");
    s.openElement("Abt");
    s.writeString("Text", QString::fromUtf8(AboutText));
    s.closeElement("Abt");
    s.openElement("Thm");
    s.writeBytes("Data", project->thumbnailSurface ? project->thumbnailSurface->toPng() : QByteArray());
    s.closeElement("Thm");
    // Layers are written in list order. compositeFlat draws from the end of the list to its start,
    // so the first layer written is the last one drawn.
    for (Layer *layer : std::as_const(project->layers)) {
        if (s.error())
            break;
        // writeLayer stands first so that later layers are still written after one proves
        // unstorable.
        stored = writeLayer(s, layer) && stored;
    }
    s.closeElement("Dkw");
    return stored;
}

} // namespace

// Writes a surface under the given tag, here a layer's bitmap or its mask. Its tiles are strips of
// the full width, so XPos is 0 in each and only YPos and the row count vary.
void writeSurfaceElement(TaggedStream &s, const char *id, const ImageSurfaceBase *surface)
{
    s.openElement(id);
    s.writeInt("XPos", surface->origin().x());
    s.writeInt("YPos", surface->origin().y());
    s.writeInt("XRes", surface->width());
    s.writeInt("YRes", surface->height());
    s.writeColour("BCol", QColor::fromRgba(surface->defaultPixel()));
    s.writeBool("Mono", surface->isMonochrome());
    const int width = surface->width();
    // Chunks are compressed on the workers a few ahead and written in order.
    ChunkCompressor chunks(surface);
    ChunkCompressor::Chunk chunk;
    while (!s.error() && chunks.next(&chunk)) {
        s.openElement("Til");
        s.writeInt("XPos", 0);
        s.writeInt("YPos", chunk.y);
        s.writeInt("XRes", width);
        s.writeInt("YRes", chunk.rows);
        // An incomplete chunk raises the stream's error flag. The tile is still closed, then the
        // loop condition ends the writing.
        if (!chunk.complete)
            s.setError();
        for (const QByteArray &plane : std::as_const(chunk.planes))
            s.writeBytes("Data", plane);
        s.closeElement("Til");
    }
    s.closeElement(id);
}

int writeProjectToDevice(QIODevice *device, Project *project)
{
    if (!project)
        return ProjectFileUnstorable;
    // Locked before the flush and held until the last byte is written. Were it taken after the
    // flush, another command could change the project between the two.
    QMutexLocker<Tsan::RecursiveMutex> lock(&project->projectMutex);
    settleQueuedCommands(project);
    QDataStream stream(device);
    TaggedStream s;
    s.attach(&stream);
    const bool stored = writeProject(s, project);
    // Unstorable data takes precedence over a stream error: a paint layer without a surface on a
    // full disk gives ProjectFileUnstorable, because freeing space would not help.
    if (s.error() || stream.status() != QDataStream::Ok)
        return stored ? ProjectFileWriteFailed : ProjectFileUnstorable;
    return stored ? ProjectFileOk : ProjectFileUnstorable;
}

int saveProjectFile(const QString &path, Project *project)
{
    QSaveFile file(path);
    // Never write over the old file in place: a failed save must leave it whole.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return ProjectFileNoAccess;
    const int result = writeProjectToDevice(&file, project);
    if (result != ProjectFileOk) {
        // Discards the temporary file, so the file already at the path stays as it was.
        file.cancelWriting();
        return result;
    }
    // The target is replaced only here. A failed rename means the finished file could not take its
    // place, so it is reported as an access problem; other failures count as write failures.
    if (!file.commit())
        return file.error() == QFileDevice::RenameError ? ProjectFileNoAccess : ProjectFileWriteFailed;
    // Reached only after the commit, so a failed save leaves the clean mark where it was.
    project->undoStack.setClean();
    return ProjectFileOk;
}

// The English text is also the lookup key within the ProjectFile context, so rewording a literal
// detaches its existing translations. An unknown code gives a null string.
QString projectFileErrorText(int code)
{
    switch (code) {
    case ProjectFileOk:
        return QCoreApplication::translate("ProjectFile", "");
    case ProjectFileNoAccess:
        return QCoreApplication::translate("ProjectFile", "Permission denied");
    case ProjectFileMissing:
        return QCoreApplication::translate("ProjectFile", "File does not exist");
    case ProjectFileUnrecognised:
        return QCoreApplication::translate("ProjectFile", "Unrecognised format");
    case ProjectFileWriteFailed:
        return QCoreApplication::translate("ProjectFile", "Not enough space");
    case ProjectFileUnstorable:
        return QCoreApplication::translate("ProjectFile", "The project holds data that cannot be saved");
    default:
        return QString();
    }
}
