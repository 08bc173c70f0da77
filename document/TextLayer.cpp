#include "TextLayer.h"

#include "ImageProvider.h"
#include "ImageSurface.h"
#include "Project.h"

#include <QFont>
#include <QImage>
#include <QMutexLocker>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using ProjectLock = std::optional<QMutexLocker<Tsan::RecursiveMutex>>;

// Text placed or sized beyond this many pixels from the origin (a hostile
// project file, a runaway transform) is treated as no text: no surface could
// hold it, and the integer geometry would overflow.
constexpr qint64 maxExtent = qint64(1) << 24;

bool withinExtent(qreal v)
{
    return std::isfinite(v) && std::abs(v) < qreal(maxExtent);
}

void lockProject(ProjectLock &lock, Project *project)
{
    if (project)
        lock.emplace(&project->projectMutex);
}

int scaledPixels(int pixels, float factor)
{
    return std::max(1, int(std::floor(double(pixels) * double(factor) + 0.5)));
}

// Only sizes a format sets itself are scaled; the rest come from the
// document's default font, which is scaled on its own.
void scaleFontSize(QTextCharFormat &format, float factor)
{
    if (format.hasProperty(QTextFormat::FontPointSize)) {
        const qreal points = format.fontPointSize();
        if (points > 0)
            format.setFontPointSize(points * factor);
    } else if (format.hasProperty(QTextFormat::FontPixelSize)) {
        const int pixels = format.intProperty(QTextFormat::FontPixelSize);
        if (pixels > 0)
            format.setProperty(QTextFormat::FontPixelSize, scaledPixels(pixels, factor));
    }
}

// The same blocks and fragments with every font size multiplied by factor.
// Built outside the undo history: the copy starts with a clean one.
QTextDocument *scaledCopy(const QTextDocument *source, float factor)
{
    auto *copy = new QTextDocument;
    QFont font = source->defaultFont();
    if (font.pixelSize() > 0)
        font.setPixelSize(scaledPixels(font.pixelSize(), factor));
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    copy->setDefaultFont(font);
    copy->setUndoRedoEnabled(false);

    QTextCursor cursor(copy);
    bool first = true;
    for (QTextBlock block = source->begin(); block.isValid(); block = block.next()) {
        QTextCharFormat blockChars = block.charFormat();
        scaleFontSize(blockChars, factor);
        if (first) {
            cursor.setBlockFormat(block.blockFormat());
            cursor.setBlockCharFormat(blockChars);
            first = false;
        } else {
            cursor.insertBlock(block.blockFormat(), blockChars);
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            QTextCharFormat format = fragment.charFormat();
            scaleFontSize(format, factor);
            cursor.insertText(fragment.text(), format);
        }
    }
    copy->setUndoRedoEnabled(true);
    return copy;
}

// Calls visit(line, top) for every line of the document in order, tops
// stacked from 0 with each height truncated.
template<typename Visit>
void forEachLine(QTextDocument *document, Visit visit)
{
    // Asking for the size brings the layout up to date.
    document->size();
    qint64 top = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (!layout)
            continue;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            visit(line, top);
            top += qint64(line.height());
        }
    }
}

} // namespace

TextLayer::TextLayer(Project *project, QObject *parent)
    : Layer(LayerType_Text, project, parent),
      m_icon(new IconProvider(QStringLiteral(":/UI/Qml/Images/Icons/TextLayer.png"), this))
{
    // A text layer takes its name from its first line until it is renamed.
    setName(QString());
    setDocument(createDocument());
}

TextLayer::~TextLayer()
{
    if (m_document) {
        disconnect(m_document, nullptr, this, nullptr);
        delete m_document;
    }
    delete m_rendered;
}

QTextDocument *TextLayer::createDocument()
{
    auto *document = new QTextDocument;
    QFont font;
    font.setFamily(QStringLiteral("arial"));
    font.setPixelSize(20);
    font.setKerning(true);
    document->setDefaultFont(font);
    return document;
}

QTextDocument *TextLayer::copyDocument(const QTextDocument *source)
{
    QTextDocument *copy = source->clone();
    copy->clearUndoRedoStacks();
    return copy;
}

void TextLayer::setPosition(const QPointF &p)
{
    if (!withinExtent(p.x()) || !withinExtent(p.y()))
        return;
    translate(QPoint(int(p.x() - double(m_x)), int(p.y() - double(m_y))));
}

void TextLayer::setTransform(const QTransform &transform)
{
    m_transform = transform;
}

void TextLayer::setPlacement(const QPointF &position, const QTransform &transform)
{
    {
        ProjectLock lock;
        lockProject(lock, m_project);
        m_x = position.x();
        m_y = position.y();
        m_transform = transform;
    }
    update();
}

void TextLayer::setAlign(TextAlignment align)
{
    if (align == m_align)
        return;
    m_align = align;
    update();
    emit alignChanged();
}

void TextLayer::setDocument(QTextDocument *document)
{
    delete exchangeDocument(document);
}

QTextDocument *TextLayer::exchangeDocument(QTextDocument *document)
{
    if (!document)
        document = createDocument();
    if (document == m_document)
        return nullptr;
    ProjectLock lock;
    lockProject(lock, m_project);
    QTextDocument *old = m_document;
    if (old)
        disconnect(old, nullptr, this, nullptr);
    m_document = document;
    connect(m_document, &QTextDocument::contentsChanged, this, &TextLayer::update);
    m_cachedText = m_document->firstBlock().text();
    return old;
}

int TextLayer::lineOffset(qreal width, TextAlignment align)
{
    if (!withinExtent(width))
        return 0;
    switch (align) {
    case CentreJustify:
        return int(-0.5 * width);
    case RightJustify:
        return int(-width);
    case LeftJustify:
        break;
    }
    return 0;
}

int TextLayer::lineOffset(const QTextLine &line, TextAlignment align)
{
    return lineOffset(line.naturalTextWidth(), align);
}

QRect TextLayer::boundsOfLines(const QList<QSizeF> &lineSizes, TextAlignment align)
{
    const QRect none(QPoint(0, 0), QPoint(-1, -1));
    qint64 left = 100000;
    qint64 top = 100000;
    qint64 right = -100000;
    qint64 bottom = -100000;
    qint64 hMax = 0;
    qint64 y = 0;
    for (const QSizeF &size : lineSizes) {
        if (!withinExtent(size.width()) || !withinExtent(size.height()) || y >= maxExtent)
            return none;
        const int offset = lineOffset(size.width(), align);
        left = std::min(left, qint64(offset));
        right = std::max(right, qint64(size.width() + offset));
        top = std::min(top, y);
        bottom = std::max(bottom, qint64(size.height() + qreal(y)));
        hMax = std::max(hMax, qint64(size.height()));
        y += qint64(size.height());
    }
    if (left >= right || top >= bottom || bottom >= maxExtent)
        return none;
    // Glyphs may reach past their line box (italics, descenders, accents).
    const qint64 m = hMax < 40 ? 10 : hMax / 4;
    return QRect(QPoint(int(left - m), int(top - m)), QPoint(int(right + m - 1), int(bottom + m - 1)));
}

QList<QSizeF> TextLayer::lineSizes()
{
    QList<QSizeF> sizes;
    forEachLine(m_document, [&sizes](const QTextLine &line, qint64) {
        sizes.append(QSizeF(line.naturalTextWidth(), line.height()));
    });
    return sizes;
}

QRect TextLayer::textBounds()
{
    return boundsOfLines(lineSizes(), m_align);
}

QRect TextLayer::placedBounds()
{
    const QRect text = textBounds();
    if (text.isEmpty())
        return QRect();
    const QRectF mapped = m_transform.mapRect(QRectF(text)).translated(qreal(int(m_x)), qreal(int(m_y)));
    if (!withinExtent(mapped.left()) || !withinExtent(mapped.right()) || !withinExtent(mapped.top())
        || !withinExtent(mapped.bottom()))
        return QRect();
    return m_transform.mapRect(text).translated(int(m_x), int(m_y));
}

void TextLayer::renderText(ImageSurfaceBase *surface)
{
    if (!surface || surface->isEmpty())
        return;
    surface->clear();
    QImage image(reinterpret_cast<uchar *>(surface->pixels()), surface->width(), surface->height(),
                 qsizetype(surface->width()) * 4, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.translate(int(m_x) - surface->origin().x(), int(m_y) - surface->origin().y());
    painter.setWorldTransform(m_transform, true);
    const TextAlignment align = m_align;
    forEachLine(m_document, [&painter, align](const QTextLine &line, qint64 top) {
        // draw() adds the line's place within its block's layout; the
        // layer places lines itself, so that is taken back out.
        const QPointF at(lineOffset(line, align) - line.x(), qreal(top) - line.y());
        line.draw(&painter, at);
    });
}

ImageSurfaceBase *TextLayer::renderToSurface()
{
    auto *surface = new ImageSurfaceBase(placedBounds());
    renderText(surface);
    surface->cropToContent();
    return surface;
}

void TextLayer::update()
{
    {
        // Placing the surface and drawing into it is one step for a
        // compositing pass: it sees the old text or the new, never a
        // surface that has moved but not yet been redrawn. The place is
        // read under the same hold, as a queued move applied by a pass
        // changes the position.
        ProjectLock lock;
        lockProject(lock, m_project);
        const QRect r = placedBounds();
        if (r.isEmpty()) {
            delete m_rendered;
            m_rendered = nullptr;
        } else {
            if (m_rendered && m_rendered->size() == r.size()) {
                m_rendered->setOrigin(r.topLeft());
            } else {
                delete m_rendered;
                m_rendered = new ImageSurfaceBase(r);
            }
            renderText(m_rendered);
        }
    }
    markChanged(m_rendered);

    const QString text = m_document->firstBlock().text();
    if (name() == m_cachedText)
        setName(text);
    m_cachedText = text;

    if (m_project)
        m_project->layerParamChanged();
}

ImageProvider *TextLayer::layerThumbnail()
{
    return m_icon;
}

QRect TextLayer::bounds()
{
    return m_rendered ? m_rendered->bounds() : textBounds();
}

void TextLayer::moveText(const QPoint &offset)
{
    const QPoint drawnBefore{int(m_x), int(m_y)};
    m_x += double(offset.x());
    m_y += double(offset.y());
    // The text is drawn at its truncated position, which moves by one pixel
    // less than the offset where a position with a fraction crosses zero; the
    // surface goes where drawing the text again would put it.
    if (m_rendered)
        m_rendered->setOrigin(m_rendered->origin() + QPoint(int(m_x), int(m_y)) - drawnBefore);
}

ImageSurfaceBase *TextLayer::translate(const QPoint &offset)
{
    Layer::translate(offset);
    moveText(offset);
    return m_rendered;
}

void TextLayer::resizeCanvas(const QRect &rect, bool clip)
{
    // The base has moved the mask already; only the text follows.
    Layer::resizeCanvas(rect, clip);
    moveText(-rect.topLeft());
}

void TextLayer::resizeImage(const QRect &oldRect, const QRect &newRect)
{
    Layer::resizeImage(oldRect, newRect);
    if (oldRect.width() <= 0 || oldRect.height() <= 0)
        return;
    const float fx = float(newRect.width()) / float(oldRect.width());
    const float fy = float(newRect.height()) / float(oldRect.height());
    m_x = float(m_x) * fx;
    m_y = float(m_y) * fy;
    setDocument(scaledCopy(m_document, fx));
    update();
}

void TextLayer::rotateFlip(int code)
{
    if (!m_project || code < 0 || code > 4)
        return;
    // Positions follow the canvas-centred convention of the surfaces'
    // rotate and flip, applied to the one point that is the text's origin.
    const int w = m_project->width;
    const int h = m_project->height;
    const int hw = w / 2;
    const int hh = h / 2;
    const int x = int(m_x);
    const int y = int(m_y);
    switch (code) {
    case 0:
        m_transform = m_transform * QTransform().rotate(90);
        m_x = hh + hw - y;
        m_y = x + hh - hw;
        break;
    case 1:
        m_transform = m_transform * QTransform().rotate(180);
        m_x = int(float(w) - float(m_x));
        m_y = int(float(h) - float(m_y));
        break;
    case 2:
        m_transform = m_transform * QTransform().rotate(270);
        m_x = y + hw - hh;
        m_y = hw + hh - x;
        break;
    case 3:
        m_transform = m_transform * QTransform().scale(-1, 1);
        m_x = int(float(w) - float(m_x));
        break;
    case 4:
        m_transform = m_transform * QTransform().scale(1, -1);
        m_y = int(float(h) - float(m_y));
        break;
    }
    Layer::rotateFlip(code);
    update();
}

Layer *TextLayer::duplicate()
{
    auto *copy = new TextLayer(m_project);
    copy->copyPropertiesFrom(this);
    copy->setDocument(copyDocument(m_document));
    copy->m_x = m_x;
    copy->m_y = m_y;
    copy->m_align = m_align;
    copy->m_transform = m_transform;
    copy->update();
    return copy;
}

ImageSurfaceBase *TextLayer::sourceSurface(ImageSurfaceBase *, const ImageSurfaceBase *, const StepRect &)
{
    // Without text there is nothing to blend; the scratch surface may still
    // hold another layer's pixels.
    return m_rendered;
}
