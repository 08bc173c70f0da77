#ifndef DAUBRICK_TEXTLAYER_H
#define DAUBRICK_TEXTLAYER_H

#include "Layer.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTransform>

class IconProvider;
class QTextDocument;
class QTextLine;

// Editable rich text placed at a position in the image, turned by its own
// transform and aligned about its origin. The text is kept rendered into a
// surface of the layer's own, which the compositor blends like a bitmap.
//
// Text geometry: the document's lines, in order, are stacked from y = 0
// down (each height truncated before it is added); every line's left edge is
// lineOffset(width, align), so the origin is the left end, the middle or the
// right end of each line.
//
// The document is edited and rendered on the GUI thread. The rendered
// surface is read by compositing passes under the project mutex, so it is
// replaced, moved and redrawn only under that mutex.
class TextLayer : public Layer
{
    Q_OBJECT
    Q_PROPERTY(TextAlignment align READ align WRITE setAlign NOTIFY alignChanged)
public:
    // Stored in project files: never renumber.
    enum TextAlignment {
        LeftJustify = 0,
        CentreJustify = 1,
        RightJustify = 2
    };
    Q_ENUM(TextAlignment)

    explicit TextLayer(Project *project, QObject *parent = nullptr);
    ~TextLayer() override;

    QPointF position() const { return QPointF(m_x, m_y); }
    // Moves the layer by the whole-pixel part of the difference (truncated
    // toward zero). Callers hold the project mutex.
    void setPosition(const QPointF &p);
    QTransform transform() const { return m_transform; }
    // Stores the transform without rendering; callers call update().
    void setTransform(const QTransform &transform);
    // Puts the text back exactly where a command found it, fractions of a
    // pixel included, and renders it there.
    void setPlacement(const QPointF &position, const QTransform &transform);
    TextAlignment align() const { return m_align; }
    void setAlign(TextAlignment align);
    void setAlign(int align) { setAlign(TextAlignment(align)); }
    QTextDocument *document() const { return m_document; }
    // Takes the document over (null gives an empty one) and deletes the old
    // one. Does not render: callers call update().
    void setDocument(QTextDocument *document);
    // As setDocument, but hands the old document to the caller (null when
    // the layer already held this one).
    QTextDocument *exchangeDocument(QTextDocument *document);
    // The text as last rendered, at its place in image space; null while
    // there is no text.
    ImageSurfaceBase *renderedSurface() const { return m_rendered; }

    // An empty document in the layer's default font.
    static QTextDocument *createDocument();
    // A copy of the text and its formats whose own undo history is empty:
    // building the copy records steps that no one typed, and taking one of
    // them back would empty the text.
    static QTextDocument *copyDocument(const QTextDocument *source);

    static int lineOffset(qreal width, TextAlignment align);
    static int lineOffset(const QTextLine &line, TextAlignment align);
    // The text bounds of lines of these sizes stacked as described above,
    // with a margin for glyphs that reach past their line box; the null
    // rectangle (0, 0)-(-1, -1) when there is no text.
    static QRect boundsOfLines(const QList<QSizeF> &lineSizes, TextAlignment align);
    // The bounds of the document's text about the origin, before the
    // transform and the position.
    QRect textBounds();
    // Where the transformed text lands in image space: the rectangle update()
    // renders into.
    QRect placedBounds();
    // Clears the surface and draws the text into it at its place.
    void renderText(ImageSurfaceBase *surface);
    // A new surface holding the rendered text, cropped to its content; the
    // caller owns it.
    ImageSurfaceBase *renderToSurface();

    ImageProvider *layerThumbnail() override;
    QRect bounds() override;
    ImageSurfaceBase *translate(const QPoint &offset) override;
    void resizeCanvas(const QRect &rect, bool clip) override;
    void resizeImage(const QRect &oldRect, const QRect &newRect) override;
    void rotateFlip(int code) override;
    Layer *duplicate() override;
    ImageSurfaceBase *sourceSurface(ImageSurfaceBase *scratch, const ImageSurfaceBase *below,
                                    const StepRect &r) override;

public slots:
    // Renders the text again, renames a layer still named after its text,
    // and recomposites the project.
    void update();

signals:
    void alignChanged();

private:
    QList<QSizeF> lineSizes();
    // Moves the text and its rendered surface, not the mask.
    void moveText(const QPoint &offset);

    // The position is scaled in single precision, as stored; it is held in
    // double so that whole-pixel moves of a scaled position add exactly and
    // a move and its undo meet again.
    double m_x = 0.0;
    double m_y = 0.0;
    QTransform m_transform;
    TextAlignment m_align = CentreJustify;
    QTextDocument *m_document = nullptr;
    ImageSurfaceBase *m_rendered = nullptr;
    IconProvider *m_icon;
    QString m_cachedText;
};

#endif
