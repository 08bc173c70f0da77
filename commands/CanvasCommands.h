#ifndef DAUBRICK_CANVASCOMMANDS_H
#define DAUBRICK_CANVASCOMMANDS_H

#include "Command.h"

#include <QList>
#include <QPointF>
#include <QRect>
#include <QTransform>
#include <QVariant>

#include <FreeImage.h>

class ImageSurfaceBase;
class Layer;
class QTextDocument;

// Gives the canvas a new rectangle in the old image coordinates; with clip the
// pixels outside it are cut off. Undo returns to the old canvas without
// cutting anything and puts back whatever the cut took.
class ResizeCanvasCommand : public HistoryCommand
{
    Q_OBJECT
    Q_PROPERTY(QRect bound MEMBER bound)
    Q_PROPERTY(bool clip MEMBER clip)
public:
    ResizeCanvasCommand();
    ResizeCanvasCommand(const QRect &bound, bool clip);
    ~ResizeCanvasCommand() override;

    void prepare(Project *project) override;
    void apply(Project *project) override;
    void undo() override;
    void redo() override;

    // A copy of what a resize could lose of the surface, or null.
    virtual ImageSurfaceBase *backupSurface(const ImageSurfaceBase *surface);
    virtual FIBITMAP *backupRawSource(Layer *layer);
    virtual void resizeProject();

    QRect bound;
    bool clip = false;

    // What undo puts back into one layer; owned by the command.
    struct Backup
    {
        Layer *layer = nullptr;
        ImageSurfaceBase *mask = nullptr;
        ImageSurfaceBase *pixels = nullptr;
        FIBITMAP *raw = nullptr;
        QRect rawPlacement;
        // A text layer's documents: its own, held here while the resize is
        // applied (the layer works on a copy), and the one the resize left
        // it, held while the resize is undone. Each goes back as the very
        // object it was, so that the layer's text history still finds it.
        QTextDocument *document = nullptr;
        QTextDocument *appliedDocument = nullptr;
        QPointF textPosition;
        QTransform textTransform;
        // An adjustment layer's filter, whose handles a resize may move or
        // scale without a way back.
        bool hasParameters = false;
        QVariant parameters;
    };

    Project *project = nullptr;
    QRect undoRect;
    int newDpi = -1;
    int oldDpi = 72;
    QList<Backup> backups;
    ImageSurfaceBase *selectionBackup = nullptr;

protected:
    // A copy of all of s, or null for none; sets m_copyFailed when there is
    // no memory for it.
    ImageSurfaceBase *wholeCopy(const ImageSurfaceBase *s);
    // Set when a backup that was wanted could not be made.
    bool m_copyFailed = false;

private:
    // Takes the backups; false, with nothing kept, when memory runs out.
    bool takeBackups();
    void freeBackups();
    void keepTextDocuments();
    void restoreAppliedTextDocuments();
};

// Scales the image and every layer to a new size and resolution. Every layer
// is copied whole first, so that undo gives back the exact pixels.
class ResizeImageCommand : public ResizeCanvasCommand
{
    Q_OBJECT
public:
    ResizeImageCommand(const QRect &bound, int dpi);

    ImageSurfaceBase *backupSurface(const ImageSurfaceBase *surface) override;
    FIBITMAP *backupRawSource(Layer *layer) override;
    void resizeProject() override;
};

#endif
