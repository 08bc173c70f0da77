import QtQuick
import "../Widgets/Theme.js" as Theme

// The body of the notice of a newer version: both versions and what is new.
Item {
    id: body

    property var controller: null
    property string title: qsTr("New Version Available")

    function setController(c) { controller = c }

    width: 380
    height: content.height + Theme.grid * 7

    Column {
        id: content
        x: Theme.grid * 4
        y: Theme.grid * 4
        width: body.width - 2 * x
        spacing: Theme.grid * 2

        Text {
            objectName: "yourVersion"
            text: qsTr("Your Version: ") + (body.controller ? body.controller.yourVersion : "")
            color: Theme.textDim
            font.pointSize: Theme.fontSize
        }
        Text {
            objectName: "latestVersion"
            text: qsTr("Latest Version: ") + (body.controller ? body.controller.latestVersion : "")
            color: Theme.text
            font.pointSize: Theme.fontSize
            font.bold: true
        }
        Text {
            objectName: "info"
            width: parent.width
            wrapMode: Text.WordWrap
            textFormat: Text.RichText
            text: body.controller ? body.controller.infoStr : ""
            color: Theme.text
            linkColor: Theme.accentLight
            font.pointSize: Theme.fontSize
            onLinkActivated: function(link) { Qt.openUrlExternally(link) }
        }
    }
}
