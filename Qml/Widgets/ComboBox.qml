import QtQuick
import "Theme.js" as Theme

// A choice among texts. Bound to an object's property (target and
// propertyName) it shows the property and writes a choice through the
// window's undo operations, one history entry each; `values` maps each entry
// to the value written (the entry's index without it). Unbound it keeps
// currentIndex itself. activated(index) follows every choice the user makes.
Rectangle {
    id: box

    property alias target: link.target
    property alias propertyName: link.propertyName
    property alias undoName: link.undoName
    property alias undoEnabled: link.undoEnabled
    property var model: []
    property var values: null
    property int currentIndex: 0
    property string tooltip
    // The entry the pointer is on while the list is open; -1 otherwise.
    readonly property alias hoveredIdx: menu.hoveredIdx
    readonly property bool opened: menu.opened
    signal activated(int index)

    implicitWidth: 120
    implicitHeight: Theme.controlHeight
    radius: Theme.radius
    color: mouse.containsMouse || menu.opened ? Theme.controlHover : Theme.control
    border.color: activeFocus ? Theme.accentLight : Theme.fieldBorder
    opacity: enabled ? 1 : 0.5
    activeFocusOnTab: true

    function indexOfValue(v) {
        if (values) {
            for (var i = 0; i < values.length; ++i)
                if (values[i] == v)
                    return i
            return -1
        }
        return Number(v)
    }

    function choose(index) {
        if (index < 0 || index >= model.length)
            return
        if (link.bound)
            link.set(values ? values[index] : index)
        else
            currentIndex = index
        activated(index)
    }

    function open() { menu.popup(box, 0, 0, currentIndex) }

    Binding {
        target: box
        property: "currentIndex"
        value: box.indexOfValue(link.current)
        when: link.bound
    }

    PropertyLink { id: link }

    Text {
        anchors.left: parent.left
        anchors.leftMargin: 7
        anchors.right: arrow.left
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        text: box.currentIndex >= 0 && box.currentIndex < box.model.length ? menu.entryText(box.currentIndex) : ""
        color: Theme.text
        font.pointSize: Theme.fontSize
    }

    Icon {
        id: arrow
        name: "down"
        width: 12
        height: 12
        anchors.right: parent.right
        anchors.rightMargin: 5
        anchors.verticalCenter: parent.verticalCenter
        color: Theme.textDim
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        // The press is left to the menu, which takes the pointer until it
        // closes.
        onPressed: function(mouse) {
            mouse.accepted = false
            box.forceActiveFocus()
            box.open()
        }
    }

    Keys.onSpacePressed: open()
    Keys.onReturnPressed: open()

    ContextMenu {
        id: menu
        model: box.model
        checkedIdx: box.currentIndex
        minimumWidth: box.width
        onTriggered: function(index) { box.choose(index) }
    }
}
