import QtQuick
import "Theme.js" as Theme

// A line of text that opens for editing on a double click (or edit()).
// Return or leaving the field commits, Escape gives up. Bound to an object's
// property (target and propertyName) a committed change is one history entry
// through the window's undo operations; unbound it keeps `text` itself.
// edited(text) follows every committed change.
Item {
    id: editable

    property alias target: link.target
    property alias propertyName: link.propertyName
    property alias undoName: link.undoName
    property alias undoEnabled: link.undoEnabled
    property string text
    property color color: Theme.text
    property alias font: shown.font
    property bool editOnDoubleClick: true
    readonly property bool editing: input.visible
    // Single clicks go to whoever holds this item (a list row selects).
    signal clicked(var mouse)
    signal edited(string text)

    implicitWidth: shown.implicitWidth
    implicitHeight: Math.max(shown.implicitHeight, 18)

    function edit() {
        input.text = text
        input.visible = true
        input.forceActiveFocus()
        input.selectAll()
    }
    function commit() {
        if (!input.visible)
            return
        input.visible = false
        var t = input.text
        if (t === text || t.length === 0)
            return
        if (link.bound)
            link.set(t)
        else
            text = t
        edited(t)
    }
    function cancel() { input.visible = false }

    Binding {
        target: editable
        property: "text"
        value: link.current === undefined ? "" : String(link.current)
        when: link.bound
    }

    PropertyLink { id: link }

    Text {
        id: shown
        visible: !input.visible
        width: parent.width
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        text: editable.text
        color: editable.color
        font.pointSize: Theme.fontSize
    }

    MouseArea {
        anchors.fill: parent
        enabled: !input.visible
        onClicked: function(mouse) { editable.clicked(mouse) }
        onDoubleClicked: if (editable.editOnDoubleClick) editable.edit()
    }

    Rectangle {
        visible: input.visible
        anchors.fill: parent
        anchors.leftMargin: -3
        anchors.rightMargin: -3
        color: Theme.field
        border.color: Theme.accentLight
        radius: 2
    }

    TextInput {
        id: input
        objectName: "input"
        visible: false
        width: parent.width
        anchors.verticalCenter: parent.verticalCenter
        clip: true
        color: Theme.text
        selectionColor: Theme.accent
        selectByMouse: true
        font: shown.font
        onAccepted: editable.commit()
        onActiveFocusChanged: if (!activeFocus) editable.commit()
        Keys.onEscapePressed: editable.cancel()
    }
}
