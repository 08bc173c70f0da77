import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The text tool's option bar: font, size, colour, styles and alignment.
// Each change formats the selection while text is edited, else the whole
// text of the selected text layer; the text's own history records it.
Row {
    id: bar

    property var tool: null
    readonly property var families: app && app.fontFamilies ? app.fontFamilies() : []
    // While the font list is open or a field of the bar has focus, keys
    // belong to the bar, not to the text.
    readonly property Item focusItem: Window.activeFocusItem
    readonly property bool keysHeld: fontBox.opened || holds(focusItem)

    function holds(item) {
        for (var i = item; i; i = i.parent)
            if (i === bar)
                return true
        return false
    }

    onKeysHeldChanged: if (tool) tool.blockKeyboardInput(keysHeld)
    Component.onDestruction: if (tool) tool.blockKeyboardInput(false)

    spacing: 12
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined

    ComboBox {
        id: fontBox
        objectName: "fontFamilyBox"
        width: 170
        anchors.verticalCenter: parent.verticalCenter
        target: bar.tool
        propertyName: "fontFamily"
        undoEnabled: false
        tooltip: qsTr("Font")
        model: bar.families
        values: bar.families
    }
    NumericUpDownEntry {
        objectName: "pointSizeEntry"
        width: 80
        anchors.verticalCenter: parent.verticalCenter
        target: bar.tool
        propertyName: "pointSize"
        undoEnabled: false
        minimum: 1
        maximum: 1000
        decimals: 1
        suffix: " pt"
        tooltip: qsTr("Font size in points")
    }
    Rectangle {
        objectName: "textColourSwatch"
        width: 34
        height: Theme.controlHeight
        anchors.verticalCenter: parent.verticalCenter
        radius: Theme.radius
        color: bar.tool && bar.tool.textColour.valid ? bar.tool.textColour : "#000000"
        border.color: swatchMouse.containsMouse ? Theme.accentLight : Theme.fieldBorder

        property string tooltip: qsTr("Text colour")

        MouseArea {
            id: swatchMouse
            anchors.fill: parent
            hoverEnabled: true
            onClicked: if (app && app.pickColourFromDialog && bar.tool) app.pickColourFromDialog(bar.tool, "textColour")
        }
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.grid
        Repeater {
            model: [
                { property: "bold", label: "B", tip: qsTr("Bold") },
                { property: "italic", label: "I", tip: qsTr("Italic") },
                { property: "underline", label: "U", tip: qsTr("Underline") },
                { property: "strikeThrough", label: "S", tip: qsTr("Strike through") }
            ]
            delegate: ToolButton {
                text: modelData.label
                tooltip: modelData.tip
                checked: bar.tool !== null && bar.tool[modelData.property] === true
                onClicked: if (bar.tool) bar.tool[modelData.property] = !bar.tool[modelData.property]
            }
        }
    }
    Row {
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.grid
        Repeater {
            model: [
                { align: 0, label: qsTr("Left"), tip: qsTr("Align left") },
                { align: 1, label: qsTr("Centre"), tip: qsTr("Centre") },
                { align: 2, label: qsTr("Right"), tip: qsTr("Align right") }
            ]
            delegate: ToolButton {
                text: modelData.label
                tooltip: modelData.tip
                checked: bar.tool !== null && bar.tool.align === modelData.align
                onClicked: if (bar.tool) bar.tool.align = modelData.align
            }
        }
    }
}
