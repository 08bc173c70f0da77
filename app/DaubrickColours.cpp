#include "Daubrick.h"

#include "ColourDialog.h"
#include "DialogView.h"
#include "FontWeight.h"
#include "ImageCanvas.h"
#include "MainView.h"
#include "Project.h"

#include <QApplication>
#include <QCursor>
#include <QFontDatabase>

void Daubrick::enableColourDropping()
{
    // Only the control that starts the dropper hears the colours: it
    // connects its own handler right after this call.
    disconnect(this, &Daubrick::colourPicked, nullptr, nullptr);
    // The window takes no input under a modal dialog (the colour dialog):
    // the dialog's own view picks then.
    QWidget *modal = QApplication::activeModalWidget();
    if (auto *dialogView = modal ? modal->findChild<DialogView *>() : nullptr) {
        connect(dialogView, &DialogView::colourPicked, this, &Daubrick::onViewColourPicked, Qt::UniqueConnection);
        dialogView->setColourDropping(true);
        return;
    }
    if (MainView *view = mainView())
        view->setColourDropping(true);
}

QColor Daubrick::pickColourFromScreen(const QPoint &pos)
{
    MainView *view = mainView();
    const QColor colour = view ? view->pixelColour(pos) : QColor();
    return colour.isValid() ? colour : pickColourFromCanvas(pos);
}

QColor Daubrick::pickColourFromCanvas(const QPoint &globalPos)
{
    // Where the screen cannot be read (no X11 server to grab from), the
    // image under the canvas is the one thing there is to pick from.
    showStatusTip(tr("The screen cannot be read here: colours are picked from the image only"), false);
    ImageCanvas *canvas = imageCanvas();
    Project *project = canvas ? canvas->project() : nullptr;
    if (!project)
        return QColor();
    const QPointF local = canvas->mapFromGlobal(QPointF(globalPos));
    if (!canvas->contains(local))
        return QColor();
    float image[2];
    canvas->mapToCanvas(int(local.x()), int(local.y()), image);
    if (image[0] < 0 || image[1] < 0 || image[0] >= float(project->width) || image[1] >= float(project->height))
        return QColor();
    return project->compositeColourAt(image);
}

void Daubrick::onViewColourPicked(const QVariant &colour)
{
    if (colour.value<QColor>().isValid()) {
        emit colourPicked(colour);
        return;
    }
    const QColor fromImage = pickColourFromCanvas(QCursor::pos());
    if (fromImage.isValid())
        emit colourPicked(QVariant(fromImage));
}

void Daubrick::pickColourFromDialog(QObject *obj, const QString &propname)
{
    if (!obj)
        return;
    const QByteArray name = propname.toLatin1();
    const QVariant current = obj->property(name.constData());
    QColor before;
    if (current.metaType() == QMetaType::fromType<QColor>())
        before = current.value<QColor>();
    else if (current.canConvert<QColor>())
        before = current.value<QColor>();
    if (!before.isValid())
        return;
    ColourController controller(before, obj, name.constData());
    const int result = DialogView::runController(this, &controller);
    // Cancelling puts back the colour the live changes replaced.
    obj->setProperty(name.constData(), QVariant(result == DialogView::Accept ? controller.colour() : before));
}

QStringList Daubrick::fontFamilies()
{
    return QFontDatabase::families(QFontDatabase::Any);
}

QStringList Daubrick::fontStyles(const QString &family)
{
    return QFontDatabase::styles(family);
}

QStringList Daubrick::fontSizes(const QString &family, const QString &style)
{
    QList<int> sizes = QFontDatabase::smoothSizes(family, style);
    if (sizes.isEmpty())
        sizes = QFontDatabase::standardSizes();
    QStringList texts;
    texts.reserve(sizes.size());
    for (int size : sizes)
        texts << QString::number(size);
    return texts;
}

bool Daubrick::fontIsBold(const QString &family, const QString &style)
{
    return QFontDatabase::bold(family, style);
}

bool Daubrick::fontIsItalic(const QString &family, const QString &style)
{
    return QFontDatabase::italic(family, style);
}

int Daubrick::fontStyleWeight(const QString &family, const QString &style)
{
    // On the scale the text tool and project files use.
    const int weight = QFontDatabase::weight(family, style);
    return weight < 0 ? weight : fontWeightToLegacy(weight);
}

int Daubrick::fontFamilyIndex(const QString &family)
{
    return int(fontFamilies().indexOf(family));
}
