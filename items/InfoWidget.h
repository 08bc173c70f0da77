#ifndef DAUBRICK_INFOWIDGET_H
#define DAUBRICK_INFOWIDGET_H

#include <QColor>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QQuickItem>
#include <QSize>
#include <QString>
#include <QWidget>

class ImageCanvas;
class InfoItem;
Q_MOC_INCLUDE("ImageCanvas.h")

// The pixel information of the navigator panel: image size, zoom, the
// pointer's image position and the colour under it. An ordinary widget of the
// main window floating over the QML, so that its text stays crisp at any
// scale; the QML places it through an InfoItem and fades it through the
// item's opacity.
class InfoWidget : public QWidget
{
    Q_OBJECT
public:
    // What the overlay shows, read from the canvas when it paints.
    struct State
    {
        QSize imageSize;
        float zoom = 1.0f;
        QPoint mousePos;
        QColor mouseColour;
        float opacity = 1.0f;
        float scale = 1.0f;
    };
    // One text of the overlay: its pen and its baseline origin in widget
    // pixels.
    struct Text
    {
        QString text;
        QPoint at;
        QColor colour;
    };
    // Everything painted for that state, in drawing order; the swatch (empty
    // outside the image) and its outline pen.
    static QList<Text> texts(const State &state);
    static QRect swatchRect(const State &state);
    static bool isInside(const State &state);
    static int fontPixelSize(float scale) { return int(10.0f * scale); }

    explicit InfoWidget(QWidget *parent = nullptr);

    void setCanvas(ImageCanvas *canvas);
    void setScale(float scale);
    float scale() const { return m_scale; }
    void setOpacity(float opacity) { m_opacity = opacity; }
    float opacity() const { return m_opacity; }
    bool containsMouse() const { return m_containsMouse; }
    void setItem(InfoItem *item);
    InfoItem *item() const;

public slots:
    void reposition();

signals:
    void containsMouseChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    float m_opacity = 0.0f;
    float m_scale = 1.0f;
    bool m_containsMouse = false;
    QPointer<InfoItem> m_item;
    QPointer<ImageCanvas> m_canvas;
};

// The place the pixel information takes in the QML layout. It draws nothing
// itself: it moves, shows and fades the InfoWidget it is given.
class InfoItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(InfoWidget *infoWidget READ infoWidget WRITE setInfoWidget NOTIFY dummySignal)
    Q_PROPERTY(bool containsMouse READ containsMouse NOTIFY containsMouseChanged)
public:
    explicit InfoItem(QQuickItem *parent = nullptr);
    ~InfoItem() override;

    InfoWidget *infoWidget() const { return m_widget; }
    void setInfoWidget(InfoWidget *widget);
    bool containsMouse() const { return m_widget && m_widget->containsMouse(); }

    // Shows the widget while the item is not fully faded, at the item's
    // opacity. The QML calls it whenever the opacity changes.
    Q_INVOKABLE void updateWidget();

signals:
    void dummySignal();
    void containsMouseChanged();

private:
    QPointer<InfoWidget> m_widget;
};

#endif
