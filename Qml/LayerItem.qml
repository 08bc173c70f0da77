import QtQuick
import "Widgets"
import "Widgets/Theme.js" as Theme

// One row of the layers panel: the visibility eye, the layer's thumbnail,
// its mask's thumbnail with the link between them, and the name with the
// blend mode and opacity. A click selects the layer (Ctrl adds it), a click
// on a thumbnail also chooses whether painting goes to the pixels or the
// mask (Shift on the mask turns the mask off and on), a double click on the
// name renames it and elsewhere opens an adjustment layer's settings, the
// right button opens the layer's menu, and a drag moves the layer in the
// stack.
Item {
    id: item

    property var layerObject: null
    // The layer's row in the stack.
    property int rowIndex: -1
    // The panel that runs drags and the layer menu.
    property var layerPanel: null

    readonly property var window: (typeof app !== "undefined") ? app : null
    readonly property bool valid: layerObject !== null && layerObject !== undefined
    readonly property bool selected: valid && layerObject.isSelected
    readonly property bool hasMask: valid && layerObject.hasMask
    readonly property bool maskSelected: hasMask && layerObject.isMaskSelected
    readonly property bool isAdjustment: valid && layerObject.layerType === 3
    readonly property bool dragging: layerPanel !== null && layerPanel.dragFrom === rowIndex

    objectName: "layerRow" + rowIndex
    implicitHeight: 46
    opacity: dragging ? 0.45 : 1

    function select(addToSelected) {
        if (window && (!selected || addToSelected))
            window.onSelectLayer(rowIndex, addToSelected === true)
    }
    function setMaskSelected(on) {
        if (hasMask && layerObject.isMaskSelected !== on && window)
            window.setNoUndo(layerObject, "isMaskSelected", on)
    }
    function toggleVisible() {
        if (window)
            window.setWithUndo(layerObject.isVisible ? qsTr("Hide Layer") : qsTr("Show Layer"), layerObject, "isVisible",
                               !layerObject.isVisible)
    }
    function toggleMaskLink() {
        if (window)
            window.setWithUndo(layerObject.isMaskLinked ? qsTr("Unlink Mask") : qsTr("Link Mask"), layerObject, "isMaskLinked",
                               !layerObject.isMaskLinked)
    }
    function toggleMaskEnabled() {
        if (!window)
            return
        select(false)
        if (layerObject.isMaskEnabled)
            window.onDisableMask()
        else
            window.onEnableMask()
    }
    function rename() { name.edit() }

    function blendModeText() {
        if (!valid)
            return ""
        var parts = []
        if (isAdjustment)
            parts.push(qsTr("Adjustment"))
        if (layerObject.blendMode !== 0 && layerPanel)
            parts.push(layerPanel.blendModeName(layerObject.blendMode))
        if (layerObject.opacity < 0.995)
            parts.push(Math.round(layerObject.opacity * 100) + "%")
        return parts.join(" \u00b7 ")
    }

    Rectangle {
        anchors.fill: parent
        color: item.selected ? Theme.rowSelected : rowMouse.containsMouse ? Theme.rowHover : "transparent"
    }
    Rectangle {
        visible: item.selected
        width: 3
        height: parent.height
        color: Theme.accent
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: "#303030"
    }

    Item {
        id: eye
        objectName: "visibleToggle"
        x: 4
        width: 24
        height: parent.height

        Icon {
            anchors.centerIn: parent
            width: 16
            height: 16
            name: item.valid && item.layerObject.isVisible ? "eye" : "eyeOff"
            color: item.valid && item.layerObject.isVisible ? Theme.icon : Theme.textDim
        }
    }

    Thumbnail {
        id: thumb
        objectName: "layerThumbnail"
        x: 30
        width: 36
        height: 36
        anchors.verticalCenter: parent.verticalCenter
        visible: !item.isAdjustment
        imageProvider: item.valid && !item.isAdjustment ? item.layerObject.layerThumbnail : null
        selected: item.selected && item.hasMask && !item.maskSelected
    }
    Rectangle {
        // An adjustment layer shows what it is rather than a picture.
        x: 30
        width: 36
        height: 36
        anchors.verticalCenter: parent.verticalCenter
        visible: item.isAdjustment
        color: "#2c2c2c"
        border.color: "#202020"
        Icon {
            anchors.centerIn: parent
            width: 20
            height: 20
            name: "adjust"
        }
    }

    Item {
        id: link
        objectName: "maskLinkToggle"
        visible: item.hasMask
        x: 66
        width: 14
        height: parent.height

        Icon {
            anchors.centerIn: parent
            width: 12
            height: 12
            name: "link"
            opacity: item.valid && item.layerObject.isMaskLinked ? 1 : 0.3
        }
    }

    Thumbnail {
        id: mask
        objectName: "maskThumbnail"
        visible: item.hasMask
        x: 80
        width: 36
        height: 36
        anchors.verticalCenter: parent.verticalCenter
        imageProvider: item.hasMask ? item.layerObject.maskThumbnail : null
        selected: item.selected && item.maskSelected

        // A disabled mask is crossed out.
        Item {
            anchors.fill: parent
            visible: item.valid && !item.layerObject.isMaskEnabled
            Rectangle { anchors.centerIn: parent; width: 44; height: 2; rotation: 45; color: Theme.error; antialiasing: true }
            Rectangle { anchors.centerIn: parent; width: 44; height: 2; rotation: -45; color: Theme.error; antialiasing: true }
        }
    }

    Column {
        x: item.hasMask ? 124 : 74
        width: parent.width - x - 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1

        EditableText {
            id: name
            objectName: "layerName"
            width: parent.width
            target: item.valid ? item.layerObject : null
            propertyName: "name"
            undoName: qsTr("Rename Layer")
            editOnDoubleClick: false
            color: item.valid && item.layerObject.isVisible ? Theme.text : Theme.textDim
        }
        Text {
            width: parent.width
            visible: text.length > 0
            elide: Text.ElideRight
            text: item.blendModeText()
            color: Theme.textDim
            font.pointSize: Theme.smallFontSize
        }
    }

    // One area for the whole row, so that a drag can start anywhere on it;
    // what a click does depends on where it lands.
    MouseArea {
        id: rowMouse
        objectName: "rowMouseArea"
        anchors.fill: parent
        enabled: !name.editing
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        preventStealing: true
        property point pressPoint
        property bool dragged: false
        property bool doubleClick: false

        function over(part, mouse) {
            if (!part.visible)
                return false
            var p = mapToItem(part, mouse.x, mouse.y)
            return p.x >= 0 && p.y >= 0 && p.x < part.width && p.y < part.height
        }
        function click(mouse) {
            var add = (mouse.modifiers & Qt.ControlModifier) !== 0
            if (over(eye, mouse)) {
                item.toggleVisible()
            } else if (over(link, mouse)) {
                item.toggleMaskLink()
            } else if (over(mask, mouse)) {
                if (mouse.modifiers & Qt.ShiftModifier) {
                    item.toggleMaskEnabled()
                } else {
                    item.select(add)
                    item.setMaskSelected(true)
                }
            } else if (over(thumb, mouse)) {
                item.select(add)
                item.setMaskSelected(false)
            } else {
                item.select(add)
            }
        }

        onPressed: function(mouse) {
            pressPoint = Qt.point(mouse.x, mouse.y)
            dragged = false
            doubleClick = false
            if (mouse.button === Qt.RightButton) {
                item.select(false)
                if (item.layerPanel)
                    item.layerPanel.showLayerMenu(item.layerObject, rowMouse, mouse.x, mouse.y)
            }
        }
        onPositionChanged: function(mouse) {
            if (!pressed || !(mouse.buttons & Qt.LeftButton) || !item.layerPanel)
                return
            if (!dragged) {
                if (Math.abs(mouse.y - pressPoint.y) < 6 || over(eye, mouse))
                    return
                dragged = true
                item.layerPanel.beginDrag(item.rowIndex)
            }
            item.layerPanel.moveDrag(mapToItem(item.layerPanel.dragArea, mouse.x, mouse.y).y)
        }
        onReleased: function(mouse) {
            if (mouse.button !== Qt.LeftButton)
                return
            if (dragged) {
                dragged = false
                if (item.layerPanel)
                    item.layerPanel.endDrag()
            } else if (!doubleClick && containsMouse) {
                click(mouse)
            }
        }
        onCanceled: {
            if (dragged && item.layerPanel)
                item.layerPanel.cancelDrag()
            dragged = false
        }
        onDoubleClicked: function(mouse) {
            if (mouse.button !== Qt.LeftButton)
                return
            doubleClick = true
            if (over(eye, mouse) || over(link, mouse)) {
                click(mouse)
            } else if (over(name, mouse)) {
                item.select(false)
                name.edit()
            } else if (item.isAdjustment && item.window) {
                item.select(false)
                item.window.editAdjustmentLayer()
            }
        }
    }
}
