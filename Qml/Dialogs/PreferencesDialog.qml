import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The body of the Preferences dialog: the interface scale. A choice applies
// at once; the dialog then opens again at the new size.
Item {
    id: body

    property var controller: null
    property string title: qsTr("Preferences")

    function setController(c) { controller = c }

    readonly property real scale_: controller ? controller.uiScale : 1
    // The scale shown for the current one, which need not be one on offer.
    readonly property int shownIndex: scale_ < 1.1 ? 0 : (scale_ < 1.6 ? 1 : 2)
    readonly property var scales: [1.0, 1.5, 2.0]

    width: content.width + 2 * Theme.grid * 4
    height: content.height + Theme.grid * 7

    Row {
        id: content
        x: Theme.grid * 4
        y: Theme.grid * 4
        spacing: Theme.grid * 2

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Interface Scale")
            color: Theme.textDim
            font.pointSize: Theme.fontSize
        }
        ComboBox {
            id: scaleChoice
            objectName: "scaleChoice"
            width: 90
            model: ["100%", "150%", "200%"]
            currentIndex: body.shownIndex
            onActivated: function(index) {
                if (body.controller)
                    body.controller.uiScale = body.scales[index]
                scaleChoice.currentIndex = Qt.binding(function() { return body.shownIndex })
            }
        }
    }
}
