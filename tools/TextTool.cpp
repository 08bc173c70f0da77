/*
 * Edits, formats and moves a text layer on the canvas through a QTextCursor on the layer's own
 * document. Key presses and format setters change the document inside an EditScope, which holds
 * the project mutex and counts the undo steps the document reports; when the outermost scope ends,
 * each counted step is run as an EditTextCommand. Input handlers call followLayerDocument() before
 * using the cursor, because a command may have given the layer another document. hitTest(),
 * moveByLines() and paintOverlay() share one list of laid-out lines, so clicks, caret and
 * selection agree.
 */
#include "TextTool.h"

#include "AppServices.h"
#include "CanvasView.h"
#include "FontWeight.h"
#include "LayerCommands.h"
#include "Project.h"
#include "TextLayer.h"

#include <QClipboard>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMutexLocker>
#include <QPainter>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// One line of the document with the block it belongs to.
struct DocumentLine {
    // A QTextLine counts characters from the start of its block, so the block is needed to reach a
    // position in the document.
    QTextBlock block;
    QTextLine line;
};

QList<DocumentLine> documentLines(QTextDocument *document)
{
    QList<DocumentLine> lines;
    // Asking for the size brings the layout up to date.
    document->size();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (!layout)
            continue;
        for (int i = 0; i < layout->lineCount(); ++i)
            lines.append({block, layout->lineAt(i)});
    }
    return lines;
}

// The index in documentLines of the line holding the cursor, -1 for none.
qsizetype cursorLineIndex(const QList<DocumentLine> &lines, const QTextCursor &cursor)
{
    const int position = cursor.position();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const DocumentLine &l = lines.at(i);
        if (l.block != cursor.block())
            continue;
        const int inBlock = position - l.block.position();
        // A position at a wrap belongs to the following line, except at the end of a block. In a
        // block at 10 with lines of 5 and 4 characters, position 15 is on the second line, and so
        // is 19, just past its last character.
        const bool lastOfBlock = i + 1 == lines.size() || lines.at(i + 1).block != l.block;
        if (inBlock < l.line.textStart() + l.line.textLength() || lastOfBlock)
            return i;
    }
    return -1;
}

int lineOffsetOf(const QTextLine &line, int align)
{
    return TextLayer::lineOffset(line, TextLayer::TextAlignment(align));
}

} // namespace

// Holds the project mutex while the text changes (the compositor reads the
// layer), and hands the steps the document recorded meanwhile to the window
// once it is released.
class TextTool::EditScope
{
public:
    // The mutex is picked once and remembered, so the destructor unlocks the one that was locked
    // even if the tool's layer changes in between. Without a layer or project there is nothing to
    // lock.
    explicit EditScope(TextTool *tool)
        : m_tool(tool)
        , m_mutex(tool->m_layer && tool->m_layer->project() ? &tool->m_layer->project()->projectMutex : nullptr)
    {
        if (m_mutex)
            m_mutex->lock();
        // Only the outermost scope decides whether the next change may join the last step; a
        // nested one belongs to the same edit.
        if (m_tool->m_editDepth++ == 0)
            m_tool->keepStepsApart();
    }
    ~EditScope()
    {
        // The depth must drop before the commands run: above zero, onDocumentEdited() would only
        // count the steps again. They run after the unlock, so that they do not start with this
        // scope's lock held.
        --m_tool->m_editDepth;
        if (m_mutex)
            m_mutex->unlock();
        if (m_tool->m_editDepth == 0)
            m_tool->runEditCommands();
    }
    // A copy would unlock the mutex and lower the depth a second time.
    EditScope(const EditScope &) = delete;
    EditScope &operator=(const EditScope &) = delete;

private:
    TextTool *m_tool;
    Tsan::RecursiveMutex *m_mutex;
};

TextTool::TextTool()
{
    setCursorIndex(1);
    setShortcut(QKeySequence(QStringLiteral("T")));
    // Arial, as the face the system actually draws for it (a metric twin
    // where Arial itself is not installed), so that the option bar's font
    // list can show it.
    const QFont arial(QFont::substitute(QStringLiteral("Arial")));
    // Font lookup needs a running GUI application, so without one the plain family name is used.
    // No layer is attached yet, so this sets only the option.
    setFontFamily(qGuiApp ? QFontInfo(arial).family() : arial.family());
}

TextTool::~TextTool()
{
    // The tool owns the cursor but not the layer or its document.
    delete m_cursor;
}

TextLayer *TextTool::textLayer() const
{
    return m_layer;
}

qreal TextTool::physicalDpiY()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->physicalDotsPerInchY() : 0.0;
    // The result is used as a divisor, so a missing screen or a useless reading falls back to 96.
    return std::isfinite(dpi) && dpi > 1.0 ? dpi : 96.0;
}

// Merges only the properties set in format and leaves the others as they are. While editing it
// applies to the selection or to what is typed next; otherwise to the whole text. Without a layer
// the caller's option is still kept for the next new text.
void TextTool::applyCharFormat(const QTextCharFormat &format)
{
    followLayerDocument();
    if (!m_layer || !m_cursor)
        return;
    EditScope scope(this);
    if (!m_editing)
        m_cursor->select(QTextCursor::Document);
    m_cursor->mergeCharFormat(format);
}

void TextTool::setAlign(int align)
{
    if (align == m_align)
        return;
    m_align = align;
    if (m_layer) {
        EditScope scope(this);
        m_layer->setAlign(align);
    }
    emit alignChanged();
}

void TextTool::setTextColour(const QColor &colour)
{
    if (colour == m_textColour)
        return;
    m_textColour = colour;
    QTextCharFormat format;
    format.setForeground(QBrush(colour));
    applyCharFormat(format);
    emit textColourChanged();
}

void TextTool::setPointSize(float size)
{
    if (size == m_pointSize)
        return;
    m_pointSize = size;
    QTextCharFormat format;
    // Scales the size so that the text fits the project's resolution: 12 points in a 300 dpi
    // project on a 96 dpi screen become 12 * 300 / 96 = 37.5. updateFromCursor() undoes this.
    format.setFontPointSize(qreal(size) * m_dpi / physicalDpiY());
    applyCharFormat(format);
    emit pointSizeChanged();
}

void TextTool::setFontFamily(const QString &family)
{
    if (family == m_fontFamily)
        return;
    m_fontFamily = family;
    QTextCharFormat format;
    format.setFontFamilies({family});
    applyCharFormat(format);
    emit fontFamilyChanged();
}

void TextTool::setBold(bool on)
{
    if (on == m_bold)
        return;
    m_bold = on;
    QTextCharFormat format;
    // Not bold is the normal weight: weight 0 would be the thinnest face.
    format.setFontWeight(fontWeightFromLegacy(on ? boldWeight : normalWeight));
    applyCharFormat(format);
    emit boldChanged();
}

void TextTool::setItalic(bool on)
{
    if (on == m_italic)
        return;
    m_italic = on;
    QTextCharFormat format;
    format.setFontItalic(on);
    applyCharFormat(format);
    emit italicChanged();
}

void TextTool::setUnderline(bool on)
{
    if (on == m_underline)
        return;
    m_underline = on;
    QTextCharFormat format;
    format.setUnderlineStyle(on ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline);
    applyCharFormat(format);
    emit underlineChanged();
}

void TextTool::setStrikeThrough(bool on)
{
    if (on == m_strikeThrough)
        return;
    m_strikeThrough = on;
    QTextCharFormat format;
    format.setFontStrikeOut(on);
    applyCharFormat(format);
    emit strikeThroughChanged();
}

void TextTool::blockKeyboardInput(bool block)
{
    m_keyboardBlocked = block;
}

// Gathers all the options into one format for a new text layer. The setters pass on one property
// at a time, so that the others may stay mixed within a selection.
QTextCharFormat TextTool::currentFormat() const
{
    QTextCharFormat format;
    format.setFontFamilies({m_fontFamily});
    format.setFontPointSize(qreal(m_pointSize) * m_dpi / physicalDpiY());
    // An invalid colour is left out, so the document's own default applies.
    if (m_textColour.isValid())
        format.setForeground(QBrush(m_textColour));
    format.setFontWeight(fontWeightFromLegacy(m_bold ? boldWeight : normalWeight));
    format.setFontItalic(m_italic);
    format.setUnderlineStyle(m_underline ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline);
    format.setFontStrikeOut(m_strikeThrough);
    return format;
}

// Shows the format at the cursor in the option bar. The fields are written directly, because the
// setters would apply each value to the text again and so create edits from a mere cursor move.
void TextTool::updateFromCursor()
{
    if (!m_cursor || !m_layer)
        return;
    const QTextCharFormat format = m_cursor->charFormat();
    // Attributes the characters do not set themselves are filled in from the document's default
    // font.
    const QFont font = format.font().resolve(m_layer->document()->defaultFont());

    // A text sized in pixels has no point size to show; the option keeps its
    // value.
    if (format.fontPointSize() > 0) {
        const auto size = float(format.fontPointSize() * physicalDpiY() / m_dpi);
        // The size has been scaled there and back, so an exact comparison could report a change
        // that is only rounding.
        if (!qFuzzyCompare(size, m_pointSize)) {
            m_pointSize = size;
            emit pointSizeChanged();
        }
    }
    const QColor colour = format.foreground().color();
    if (colour != m_textColour) {
        m_textColour = colour;
        emit textColourChanged();
    }
    if (font.family() != m_fontFamily) {
        m_fontFamily = font.family();
        emit fontFamilyChanged();
    }
    // Any weight above normal counts as bold here, not just the one setBold() applies.
    const bool isBold = fontWeightToLegacy(font.weight()) > normalWeight;
    if (isBold != m_bold) {
        m_bold = isBold;
        emit boldChanged();
    }
    if (font.italic() != m_italic) {
        m_italic = font.italic();
        emit italicChanged();
    }
    if (font.underline() != m_underline) {
        m_underline = font.underline();
        emit underlineChanged();
    }
    if (font.strikeOut() != m_strikeThrough) {
        m_strikeThrough = font.strikeOut();
        emit strikeThroughChanged();
    }
}

void TextTool::onDocumentEdited()
{
    if (!m_layer)
        return;
    // The mutex is held now, so the step is only counted; runEditCommands() handles it when the
    // scope has closed.
    if (m_editDepth > 0) {
        ++m_pendingEdits;
        return;
    }
    auto *command = new EditTextCommand(this, m_layer);
    // Remembered before it runs, since keepStepsApart() compares it with the newest entry of the
    // history.
    m_lastEdit = command;
    if (AppServices *services = AppServices::instance())
        services->executeCommand(command, this);
    else
        delete command;
}

void TextTool::keepStepsApart()
{
    QTextDocument *document = m_layer ? m_layer->document() : nullptr;
    if (!document)
        return;
    // The document folds typing into its newest step, without a word, for
    // as long as it counts itself modified. The fold is right only while
    // that step's entry is the newest of the project's history and was made
    // in this editing session; after an undo, another command or a new
    // session, the change must become a step, and an entry, of its own.
    // An undone command above it would stay redoable beside the fold, and
    // its redo would then run on a history that never held the typing.
    const Project *project = m_layer->project();
    // The last condition rules out redoable commands: with five entries and one undone, index is 4
    // and count is 5, so the typing gets a step of its own.
    const bool continuing = m_lastEdit && m_lastEdit->document == document && project
                            && project->undoStack.commandToUndo() == m_lastEdit.data()
                            && project->undoStack.index() == project->undoStack.count();
    if (!continuing)
        document->setModified(false);
}

void TextTool::runEditCommands()
{
    // Reset before the loop, so that steps counted while a command runs are not mixed with these.
    const int pending = std::exchange(m_pendingEdits, 0);
    for (int i = 0; i < pending; ++i)
        onDocumentEdited();
}

void TextTool::detach()
{
    if (m_layer && m_layer->document())
        disconnect(m_layer->document(), nullptr, this, nullptr);
    // The document the cursor was made on, when the layer has another now.
    if (m_cursor && m_cursor->document())
        disconnect(m_cursor->document(), nullptr, this, nullptr);
    delete m_cursor;
    m_cursor = nullptr;
    m_layer = nullptr;
    m_lastEdit = nullptr;
}

void TextTool::attach(TextLayer *layer, int position)
{
    // Drops the old cursor and connection first; otherwise a document no longer edited could still
    // report steps to this tool.
    detach();
    m_layer = layer;
    QTextDocument *document = layer->document();
    m_cursor = new QTextCursor(document);
    // characterCount() includes the closing paragraph mark, so the last valid position is one
    // less: "abc" counts 4 and allows 0 to 3.
    m_cursor->setPosition(std::clamp(position, 0, std::max(0, document->characterCount() - 1)));
    connect(document, &QTextDocument::undoCommandAdded, this, &TextTool::onDocumentEdited, Qt::UniqueConnection);
}

void TextTool::followLayerDocument()
{
    if (!m_layer || !m_cursor)
        return;
    // Commands that replace a document run on this thread, so it is read
    // without the project mutex, which a compositing pass may hold a while.
    QTextDocument *document = m_layer->document();
    if (m_cursor->document() == document)
        return;
    // detach() clears m_layer, so the layer is kept here for the new attachment.
    TextLayer *layer = m_layer;
    stopEditing();
    detach();
    if (document) {
        // The old position may not exist in the new document, so the cursor starts at 0, and
        // editing resumes only after a new click.
        attach(layer, 0);
        updateFromCursor();
    }
}

// Layer and cursor stay attached, so option changes still reach the text, now as a whole.
void TextTool::stopEditing()
{
    m_editing = false;
    m_dragMode = NoDrag;
}

void TextTool::repaint(ImageCanvas *canvas)
{
    if (CanvasView *view = CanvasView::of(canvas))
        view->redrawAll();
}

void TextTool::setCursorShape(int index)
{
    if (cursorIndex != index)
        setCursorIndex(index);
}

// Takes a canvas point into the layer's untransformed text space; m_layer must not be null.
// Rounding with floor(v + 0.5) treats both signs alike: -1.6 becomes -2 and 1.6 becomes 2.
QPoint TextTool::toTextCoordinates(const float pos[2]) const
{
    const QPointF offset = QPointF(pos[0], pos[1]) - m_layer->position();
    const QPointF q = m_layer->transform().inverted().map(offset);
    return QPoint(int(std::floor(q.x() + 0.5)), int(std::floor(q.y() + 0.5)));
}

// Returns the document position under a canvas point, or -1. The strict form needs the point
// inside the text frame. The lenient form ignores the sides and lets the first and last lines
// reach up and down without end, so that a drag that leaves the text still finds a position.
int TextTool::hitTest(const float pos[2], bool lenient)
{
    if (!m_layer)
        return -1;
    QTextDocument *document = m_layer->document();
    if (!document || document->isEmpty())
        return -1;
    const QPointF at = m_layer->position();
    const QPointF whole(std::trunc(at.x()), std::trunc(at.y()));
    // The point is turned back about the layer's position, after which lines can be compared as
    // upright rows.
    const QPointF p = whole + m_layer->transform().inverted().map(QPointF(pos[0], pos[1]) - whole);

    const QRect frame = m_layer->textBounds();
    const double left = std::trunc(frame.left() + at.x());
    const double right = frame.right() + 1 + at.x();
    const double top = std::trunc(frame.top() + at.y());
    const double bottom = std::trunc(frame.bottom() + 1 + at.y());

    const QList<DocumentLine> lines = documentLines(document);
    double y = whole.y();
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const DocumentLine &l = lines.at(k);
        const bool first = k == 0;
        const bool last = k + 1 == lines.size();
        // Heights are cut to whole pixels as in paintOverlay(), so 18.7 advances by 18 in both and
        // a click lands on the line that is drawn there.
        const double height = std::trunc(l.line.height());
        // The first and last lines take in the frame's margins above and below the text.
        const double start = first ? top : y;
        const double end = last ? bottom : y + height;
        y += height;
        bool hit;
        if (lenient)
            hit = (first || p.y() >= start) && (last || p.y() < end);
        else
            hit = p.y() >= start && p.y() < end && left <= p.x() && p.x() <= right;
        if (hit) {
            // The alignment offset is removed because xToCursor() measures from the line's own
            // start; its result counts from the block.
            const double x = p.x() - (whole.x() + lineOffsetOf(l.line, m_align));
            return l.block.position() + l.line.xToCursor(x);
        }
    }
    return -1;
}

void TextTool::moveByLines(int n, bool keepAnchor)
{
    const QList<DocumentLine> lines = documentLines(m_layer->document());
    const qsizetype current = cursorLineIndex(lines, *m_cursor);
    if (current < 0)
        return;
    // -1 means that no column is remembered. Keeping the column over several moves lets the cursor
    // pass through a short line and return to where it was on a longer one.
    if (m_desiredX == -1) {
        const DocumentLine &l = lines.at(current);
        const int inBlock = m_cursor->position() - l.block.position();
        m_desiredX = int(l.line.cursorToX(inBlock)) + lineOffsetOf(l.line, m_align);
    }
    const qsizetype target = std::clamp<qsizetype>(current + n, 0, lines.size() - 1);
    const DocumentLine &t = lines.at(target);
    const int position = t.block.position() + t.line.xToCursor(m_desiredX - lineOffsetOf(t.line, m_align));
    m_cursor->setPosition(position, keepAnchor ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    updateFromCursor();
}

void TextTool::copy()
{
    // Without a selection the clipboard keeps what it has.
    if (!m_cursor || !m_cursor->hasSelection())
        return;
    const QTextDocumentFragment fragment = m_cursor->selection();
    auto *data = new QMimeData;
    data->setHtml(fragment.toHtml());
    data->setText(fragment.toPlainText());
    QGuiApplication::clipboard()->setMimeData(data);
}

void TextTool::paste()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !m_cursor)
        return;
    // HTML is preferred because it carries the formatting; plain text is the fallback.
    if (data->hasHtml())
        m_cursor->insertFragment(QTextDocumentFragment::fromHtml(data->html()));
    else if (data->hasText())
        m_cursor->insertFragment(QTextDocumentFragment::fromPlainText(data->text()));
}

void TextTool::paintOverlay(QPainter *painter, ImageCanvas *canvas)
{
    // A cursor left on a replaced document is not drawn, since its positions mean nothing in the
    // new one. The next input event moves it over.
    if (!m_editing || !m_layer || !m_cursor || !canvas || m_cursor->document() != m_layer->document())
        return;
    const QPointF at = m_layer->position();
    const float origin[2] = {float(at.x()), float(at.y())};
    painter->save();
    const CanvasView *view = CanvasView::of(canvas);
    // From here on drawing is in text coordinates: the layer's own transform applies first, then
    // the zoom, then the shift to its place in the view.
    painter->translate(view->mapToView(origin));
    painter->scale(view->zoom(), view->zoom());
    painter->setWorldTransform(m_layer->transform(), true);
    // White drawn as a difference inverts what lies beneath, so caret and selection show on both
    // dark and light pictures.
    painter->setCompositionMode(QPainter::CompositionMode_Difference);

    const QList<DocumentLine> lines = documentLines(m_layer->document());
    const qsizetype cursorLine = cursorLineIndex(lines, *m_cursor);
    const int selStart = m_cursor->selectionStart();
    const int selEnd = m_cursor->selectionEnd();
    qint64 top = 0;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const DocumentLine &l = lines.at(k);
        const int offset = lineOffsetOf(l.line, m_align);
        const int lineStart = l.block.position() + l.line.textStart();
        const int lineEnd = lineStart + l.line.textLength();
        const qreal height = l.line.height();
        // The part of the selection on this line. A selection from 3 to 12 over a line from 5 to 9
        // fills 5 to 9; with no selection, from is not below to and nothing is filled.
        const int from = std::max(selStart, lineStart);
        const int to = std::min(selEnd, lineEnd);
        if (from < to) {
            const qreal x0 = l.line.cursorToX(from - l.block.position()) + offset;
            const qreal x1 = l.line.cursorToX(to - l.block.position()) + offset;
            painter->fillRect(QRectF(x0, qreal(top), x1 - x0, height), Qt::white);
        }
        if (k == cursorLine) {
            const qreal x = l.line.cursorToX(m_cursor->position() - l.block.position()) + offset;
            // Width 0 makes a cosmetic pen, so the caret stays one pixel wide at any zoom.
            painter->setPen(QPen(Qt::white, 0));
            painter->drawLine(QPointF(x, qreal(top)), QPointF(x, qreal(top) + height));
        }
        top += qint64(height);
    }

    const QRect frame = m_layer->textBounds();
    if (!frame.isEmpty()) {
        // Under the pointer the outline is drawn as wide as the band, marking where the layer can
        // be grabbed.
        if (m_overFrame)
            painter->setPen(QPen(QColor(220, 220, 20, 150), frameBand));
        else
            painter->setPen(QPen(Qt::white, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(frame);
    }
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->restore();
}

QString TextTool::toolName()
{
    return tr("Text");
}

bool TextTool::keyPress(ImageCanvas *canvas, Project *project, QKeyEvent *event)
{
    // Comes before the editing check, because finding another document ends the editing.
    followLayerDocument();
    if (!m_editing || m_keyboardBlocked || !m_layer || !m_cursor || !project || project->selectedLayer() != m_layer
        || (event->modifiers() & Qt::AltModifier))
        return false;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const QTextCursor::MoveMode mode = shift ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    const int key = event->key();
    bool keepDesiredX = false;
    {
        // The inner block ends the scope early, so the mutex is free and the history entries are
        // made before the options and the canvas are updated. The early return below also passes
        // through the scope's destructor.
        EditScope scope(this);
        if (event->modifiers() & Qt::ControlModifier) {
            switch (key) {
            case Qt::Key_A:
                m_cursor->select(QTextCursor::Document);
                break;
            case Qt::Key_C:
            case Qt::Key_Insert:
                copy();
                break;
            case Qt::Key_V:
                paste();
                break;
            case Qt::Key_X:
                copy();
                m_cursor->deleteChar();
                break;
            case Qt::Key_Home:
                m_cursor->movePosition(QTextCursor::Start, mode);
                break;
            case Qt::Key_End:
                m_cursor->movePosition(QTextCursor::End, mode);
                break;
            case Qt::Key_Left:
                m_cursor->movePosition(QTextCursor::PreviousWord, mode);
                break;
            case Qt::Key_Right:
                m_cursor->movePosition(QTextCursor::NextWord, mode);
                break;
            default:
                return false;
            }
        } else {
            switch (key) {
            case Qt::Key_Escape:
                stopEditing();
                break;
            case Qt::Key_Backspace:
                m_cursor->deletePreviousChar();
                break;
            case Qt::Key_Insert:
                if (shift)
                    paste();
                break;
            case Qt::Key_Delete:
                if (shift)
                    copy();
                m_cursor->deleteChar();
                break;
            case Qt::Key_Home:
                m_cursor->movePosition(QTextCursor::StartOfLine, mode);
                break;
            case Qt::Key_End:
                m_cursor->movePosition(QTextCursor::EndOfLine, mode);
                break;
            case Qt::Key_Left:
                m_cursor->movePosition(QTextCursor::Left, mode);
                break;
            case Qt::Key_Right:
                m_cursor->movePosition(QTextCursor::Right, mode);
                break;
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown: {
                const int step = key == Qt::Key_PageUp || key == Qt::Key_PageDown ? 10 : 1;
                // Up and Page Up count backwards, so Page Up asks for -10 lines.
                const int sign = key == Qt::Key_Up || key == Qt::Key_PageUp ? -1 : 1;
                moveByLines(sign * step, shift);
                keepDesiredX = true;
                break;
            }
            default:
                // A key that yields no text, such as Shift alone, inserts nothing but still counts
                // as handled.
                if (!event->text().isEmpty())
                    m_cursor->insertText(event->text());
                break;
            }
        }
    }
    // Any key other than a move by lines forgets the remembered column, so the next one starts
    // from where the cursor then is.
    if (!keepDesiredX)
        m_desiredX = -1;
    updateFromCursor();
    repaint(canvas);
    return true;
}

void TextTool::mousePress(ImageCanvas *canvas, Project *project, const float pos[2], float)
{
    if (!project)
        return;
    followLayerDocument();
    // A click outside the edited text ends editing and does no more; the
    // next click may start a new text.
    bool leftText = false;
    if (m_editing && m_layer && m_cursor) {
        const QPoint q = toTextCoordinates(pos);
        const QRect frame = m_layer->textBounds();
        // Two rectangles, one frameBand wider and one frameBand narrower than the frame, split the
        // canvas: outside ends editing, inside places the cursor, and the band between them moves
        // the layer.
        if (!frame.adjusted(-frameBand, -frameBand, frameBand, frameBand).contains(q)) {
            stopEditing();
            leftText = true;
        } else if (frame.adjusted(frameBand, frameBand, -frameBand, -frameBand).contains(q)) {
            const int position = hitTest(pos, false);
            if (position >= 0) {
                const bool shift = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
                m_cursor->setPosition(position, shift ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
                updateFromCursor();
            }
            // Set even when no position was hit, as in an empty text, where hitTest() returns -1.
            m_dragMode = SelectingText;
        } else {
            m_dragMode = MovingLayer;
            const QPointF at = m_layer->position();
            m_moveStart[0] = float(at.x());
            m_moveStart[1] = float(at.y());
            // Keeps the grabbed point under the pointer: a layer at 100 pressed at 90 has offset
            // 10, and a pointer at 130 then puts it at 140. The start is kept for the Shift lock
            // and the history entry.
            m_moveOffset[0] = float(at.x()) - pos[0];
            m_moveOffset[1] = float(at.y()) - pos[1];
        }
    } else {
        m_editing = false;
        if (auto *selected = qobject_cast<TextLayer *>(project->selectedLayer())) {
            // hitTest() reads m_layer, so the layer is attached before it can be tested. A hit
            // attaches it again at the position found.
            if (m_layer != selected)
                attach(selected, 0);
            const int position = hitTest(pos, false);
            if (position >= 0) {
                attach(selected, position);
                m_editing = true;
                updateFromCursor();
            }
        }
    }

    if (!m_editing && !leftText) {
        auto *command = new NewLayerCommand(Layer::LayerType_Text);
        if (AppServices *services = AppServices::instance())
            services->executeCommand(command, this);
        else
            delete command;
        // The new layer is found through the project's selection, so the command must have
        // finished by now. The comparison with m_layer keeps the old text from being taken for a
        // new one.
        auto *created = qobject_cast<TextLayer *>(project->selectedLayer());
        if (created && created != m_layer) {
            detach();
            // Set before the scope opens, since the scope takes its mutex from m_layer.
            m_layer = created;
            {
                EditScope scope(this);
                created->setPosition(QPointF(pos[0], pos[1]));
                created->setAlign(m_align);
                QTextDocument *document = created->document();
                m_cursor = new QTextCursor(document);
                m_cursor->mergeBlockCharFormat(currentFormat());
                // Typing a letter and taking it back leaves the empty
                // document holding the format for the first letter typed.
                m_cursor->insertText(QStringLiteral("a"));
                m_cursor->deletePreviousChar();
                // The setup steps are dropped here and the signal is connected only afterwards, so
                // undo can neither bring back the letter nor strip the starting format.
                document->clearUndoRedoStacks();
            }
            connect(created->document(), &QTextDocument::undoCommandAdded, this, &TextTool::onDocumentEdited);
            m_editing = true;
        }
    }
    m_desiredX = -1;
    repaint(canvas);
}

// With pressure this extends the selection or moves the layer. Without it the button is up: a
// finished move is entered in the history, and the rest only picks the pointer's shape.
void TextTool::mouseMove(ImageCanvas *canvas, Project *project, const float pos[2], float pressure)
{
    followLayerDocument();
    if (pressure != 0.0f) {
        if (m_dragMode == SelectingText && m_cursor) {
            const int position = hitTest(pos, true);
            if (position >= 0)
                m_cursor->setPosition(position, QTextCursor::KeepAnchor);
            updateFromCursor();
            repaint(canvas);
        } else if (m_dragMode == MovingLayer && m_layer) {
            float x = pos[0] + m_moveOffset[0];
            float y = pos[1] + m_moveOffset[1];
            if (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) {
                // Shift locks the move to the axis with the longer way: 12 across and 5 down keeps
                // the starting y.
                if (std::abs(x - m_moveStart[0]) > std::abs(y - m_moveStart[1]))
                    y = m_moveStart[1];
                else
                    x = m_moveStart[0];
            }
            {
                // The layer follows the pointer under the mutex without a history entry for each
                // event; one entry from start to end is made after release.
                EditScope scope(this);
                m_layer->setPosition(QPointF(x, y));
            }
            if (project)
                project->recomposite();
            repaint(canvas);
        }
        return;
    }

    if (m_dragMode == MovingLayer && m_layer) {
        const QPointF start(m_moveStart[0], m_moveStart[1]);
        const QPointF end = m_layer->position();
        // A click on the band that moved nothing leaves no history entry.
        if (end != start) {
            auto *command = new MoveTextCommand(m_layer, start, end);
            if (AppServices *services = AppServices::instance())
                services->executeCommand(command, this);
            else
                delete command;
        }
    }
    m_dragMode = NoDrag;

    if (!m_layer) {
        setCursorShape(12);
        return;
    }
    const QPoint q = toTextCoordinates(pos);
    const QRect frame = m_layer->textBounds();
    if (m_editing) {
        // These are the bands mousePress() uses, so the pointer's shape tells in advance what a
        // press will do.
        const bool outside = !frame.adjusted(-frameBand, -frameBand, frameBand, frameBand).contains(q);
        const bool inside = frame.adjusted(frameBand, frameBand, -frameBand, -frameBand).contains(q);
        setCursorShape(outside ? 1 : inside ? 12 : 21);
        const bool over = !outside && !inside;
        // Hovering sends many moves, so the canvas is redrawn only when the pointer enters or
        // leaves the band.
        if (over != m_overFrame) {
            m_overFrame = over;
            repaint(canvas);
        }
    } else {
        setCursorShape(frame.contains(q) ? 12 : 1);
    }
}

QString TextTool::basicControls()
{
    return QStringLiteral("ToolControls/Text.qml");
}

QString TextTool::icon()
{
    return QStringLiteral("Images/Icons/Text");
}

void TextTool::onActivate(Project *project)
{
    m_dragMode = NoDrag;
    // Typing after a return to the tool starts a step of its own.
    m_lastEdit = nullptr;
    if (!project)
        return;
    m_dpi = project->dpi;
    QMutexLocker lock(&project->projectMutex);
    // Nothing changed while the tool was away, so the cursor and any open editing carry on.
    if (m_layer && m_cursor && project->selectedLayer() == m_layer && m_cursor->document() == m_layer->document())
        return;
    m_editing = false;
    detach();
    if (auto *selected = qobject_cast<TextLayer *>(project->selectedLayer())) {
        // detach() has cleared m_layer, so this only takes over the layer's alignment as the
        // option and does not write it back.
        setAlign(selected->align());
        attach(selected, 0);
        updateFromCursor();
    }
}

void TextTool::onDeactivate(Project *)
{
    // Editing goes on; only the caret and frame must leave the screen.
    if (m_editing)
        emit repaintRequired(QRectF());
}
