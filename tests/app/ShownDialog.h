#ifndef DAUBRICK_TESTS_SHOWNDIALOG_H
#define DAUBRICK_TESTS_SHOWNDIALOG_H

// A dialog controller's body shown in the dialog view, for tests that drive
// its controls.

#include "DialogView.h"
#include "QmlTypes.h"

#include <QDialog>
#include <QQuickItem>
#include <QTest>

#include <memory>

// A dialog for the controller, shown (not run) so that its body can be
// driven; its body is loaded once `objectName` can be found in it.
struct ShownDialog {
    ShownDialog(QObject *controller, const char *objectName)
        : dialog(DialogView::createDialog(nullptr, qmlUrl(QStringLiteral("Qml/DialogView.qml")), controller, false))
    {
        dialog->show();
        view = dialog->findChild<DialogView *>();
        ready = QTest::qWaitForWindowExposed(dialog.get())
            && QTest::qWaitFor([&]() { return item(objectName) != nullptr; });
    }
    // Looked up through the visual tree: a repeater's items are not the
    // QObject children of anything.
    QQuickItem *item(const char *objectName) const
    {
        return view ? find(view->rootObject(), QString::fromLatin1(objectName)) : nullptr;
    }
    static QQuickItem *find(QQuickItem *root, const QString &name)
    {
        if (!root || root->objectName() == name)
            return root;
        const QList<QQuickItem *> children = root->childItems();
        for (QQuickItem *child : children) {
            if (QQuickItem *found = find(child, name))
                return found;
        }
        return nullptr;
    }
    // A click in the middle of the item.
    void click(const char *objectName) const
    {
        QQuickItem *it = item(objectName);
        const QPointF centre = it->mapToScene(QPointF(it->width() / 2, it->height() / 2));
        QTest::mouseClick(view, Qt::LeftButton, {}, centre.toPoint());
    }
    // The text a number entry shows.
    QString entryText(const char *objectName) const
    {
        QQuickItem *entry = item(objectName);
        QQuickItem *input = entry ? entry->findChild<QQuickItem *>(QStringLiteral("input")) : nullptr;
        return input ? input->property("text").toString() : QString();
    }
    // A value entered as the user enters it (typed and committed).
    void enter(const char *objectName, double value) const
    {
        QMetaObject::invokeMethod(item(objectName), "setValue", Q_ARG(QVariant, value));
    }
    // The body's root item, which holds the unit.
    QQuickItem *body(const char *objectName) const
    {
        QQuickItem *it = item(objectName);
        while (it && !it->property("unit").isValid())
            it = it->parentItem();
        return it;
    }

    std::unique_ptr<QDialog> dialog;
    DialogView *view = nullptr;
    bool ready = false;
};

#endif
