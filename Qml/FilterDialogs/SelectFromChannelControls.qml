import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The body of the Select From Channel dialog: the channel of the image whose
// values become the selection.
Item {
    id: body

    property var filter: null
    property string title: qsTr("Select From Channel")

    function setController(c) { filter = c }

    width: content.width + Theme.grid * 8
    height: content.height + Theme.grid * 6

    Row {
        id: content
        anchors.centerIn: parent
        spacing: Theme.grid * 2

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Channel")
            color: Theme.textDim
            font.pointSize: Theme.fontSize
        }
        ComboBox {
            width: 140
            target: body.filter
            propertyName: "channel"
            model: [qsTr("Red"), qsTr("Green"), qsTr("Blue"), qsTr("Alpha")]
        }
    }
}
