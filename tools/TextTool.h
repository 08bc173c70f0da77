#ifndef DAUBRICK_TEXTTOOL_H
#define DAUBRICK_TEXTTOOL_H

#include "TextCommands.h"
#include "Tool.h"

#include <QColor>
#include <QPointer>
#include <QString>

class QTextCharFormat;
class QTextCursor;
class TextLayer;

// Makes text layers and edits their text in place. Typing, cursor moves,
// selections, the clipboard and the option bar's character formats all work
// on the layer's own document through one cursor; every step the document
// records for its undo becomes an EditTextCommand on the project's history.
// A drag on the band around the text moves the layer (one MoveTextCommand);
// a click where there is no text layer makes a new one.
//
// Attached (a text layer selected, not editing): the option bar formats the
// whole text. Editing (after a click on the text): the caret shows, keys go
// to the text and formats apply to the selection.
class TextTool : public Tool, public TextCursorOwner {
    Q_OBJECT
    Q_PROPERTY(int align READ align WRITE setAlign NOTIFY alignChanged)
    Q_PROPERTY(QColor textColour READ textColour WRITE setTextColour NOTIFY textColourChanged)
    Q_PROPERTY(float pointSize READ pointSize WRITE setPointSize NOTIFY pointSizeChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily NOTIFY fontFamilyChanged)
    Q_PROPERTY(bool bold READ bold WRITE setBold NOTIFY boldChanged)
    Q_PROPERTY(bool italic READ italic WRITE setItalic NOTIFY italicChanged)
    Q_PROPERTY(bool underline READ underline WRITE setUnderline NOTIFY underlineChanged)
    Q_PROPERTY(bool strikeThrough READ strikeThrough WRITE setStrikeThrough NOTIFY strikeThroughChanged)
public:
    // Weights as project files store them (see FontWeight.h).
    static constexpr int boldWeight = 75;
    static constexpr int normalWeight = 50;
    // Pixels either side of the text frame that make the band a drag moves
    // the layer by.
    static constexpr int frameBand = 10;

    enum DragMode { NoDrag = 0, SelectingText = 1, MovingLayer = 2 };

    TextTool();
    ~TextTool() override;

    int align() const { return m_align; }
    void setAlign(int align);
    QColor textColour() const { return m_textColour; }
    void setTextColour(const QColor &colour);
    float pointSize() const { return m_pointSize; }
    void setPointSize(float size);
    QString fontFamily() const { return m_fontFamily; }
    void setFontFamily(const QString &family);
    bool bold() const { return m_bold; }
    void setBold(bool on);
    bool italic() const { return m_italic; }
    void setItalic(bool on);
    bool underline() const { return m_underline; }
    void setUnderline(bool on);
    bool strikeThrough() const { return m_strikeThrough; }
    void setStrikeThrough(bool on);

    // The option bar's font list and text fields keep the keys while they
    // have focus.
    Q_INVOKABLE void blockKeyboardInput(bool block);

    bool isEditing() const { return m_editing; }
    bool isKeyboardBlocked() const { return m_keyboardBlocked; }
    TextLayer *textLayer() const;
    int dragMode() const { return m_dragMode; }
    bool isOverFrame() const { return m_overFrame; }
    int resolution() const { return m_dpi; }

    // The document position under a canvas point, -1 for none. Lenient (a
    // selection being dragged) hits the first line from anywhere above it,
    // the last from anywhere below, and ignores the sides.
    int hitTest(const float pos[2], bool lenient);

    // The screen's physical vertical resolution, which relates the option
    // bar's points to the document's.
    static qreal physicalDpiY();

    // TextCursorOwner
    QTextCursor *textCursor() override { return m_cursor; }

    // Tool
    void paintOverlay(QPainter *painter, ImageCanvas *canvas) override;
    QString toolName() override;
    bool keyPress(ImageCanvas *canvas, Project *project, QKeyEvent *event) override;
    void mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    void mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure) override;
    QString basicControls() override;
    QString icon() override;
    void onActivate(Project *project) override;
    void onDeactivate(Project *project) override;

signals:
    void textColourChanged();
    void alignChanged();
    void pointSizeChanged();
    void fontFamilyChanged();
    void boldChanged();
    void italicChanged();
    void underlineChanged();
    void strikeThroughChanged();

public slots:
    void onDocumentEdited();

private:
    class EditScope;

    // Merges the format into the selection (the whole text when not
    // editing).
    void applyCharFormat(const QTextCharFormat &format);
    // Every option as one character format.
    QTextCharFormat currentFormat() const;
    void updateFromCursor();
    void attach(TextLayer *layer, int position);
    void detach();
    void stopEditing();
    // A command may give the layer a document of its own (a crop, a resized
    // image); the cursor then edits text that is no longer shown, beyond the
    // history. Editing stops, as when the tool is taken off and put back,
    // and the tool attaches to the layer's document again.
    void followLayerDocument();
    void moveByLines(int lines, bool keepAnchor);
    void copy();
    void paste();
    // The point in the layer's text coordinates.
    QPoint toTextCoordinates(const float pos[2]) const;
    void runEditCommands();
    // Called before every change to the text, under the project mutex.
    void keepStepsApart();
    void repaint(ImageCanvas *canvas);
    void setCursorShape(int index);

    bool m_editing = false;
    bool m_keyboardBlocked = false;
    QTextCursor *m_cursor = nullptr;
    QPointer<TextLayer> m_layer;
    int m_dragMode = NoDrag;
    int m_desiredX = -1;
    int m_dpi = 96;
    QColor m_textColour;
    float m_pointSize = 24.0f;
    QString m_fontFamily;
    bool m_bold = false;
    bool m_italic = false;
    bool m_underline = false;
    bool m_strikeThrough = false;
    int m_align = 0;
    float m_moveStart[2] = {0.0f, 0.0f};
    float m_moveOffset[2] = {0.0f, 0.0f};
    bool m_overFrame = false;
    // Document steps recorded while an edit holds the project mutex; their
    // commands go to the window once it is released.
    int m_editDepth = 0;
    int m_pendingEdits = 0;
    // The entry of the document's newest step, while this editing session
    // made it.
    QPointer<EditTextCommand> m_lastEdit;
};

#endif
