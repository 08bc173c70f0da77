import QtQuick
import "../Widgets"
import "../Widgets/Theme.js" as Theme

// The body of the question before a modified project is closed: its picture
// beside the question.
Item {
    id: body

    property var controller: null
    property string title: qsTr("Close Project")

    function setController(c) { controller = c }

    width: row.width + 28
    height: row.height + 28

    Row {
        id: row
        x: 14
        y: 14
        spacing: 14

        Thumbnail {
            objectName: "projectPreview"
            width: 120
            height: 90
            imageProvider: body.controller && body.controller.project ? body.controller.project.preview : null
        }

        Text {
            objectName: "questionText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 320)
            wrapMode: Text.Wrap
            text: qsTr("Save changes to %1 before closing?").arg(body.controller ? body.controller.projectName : "")
            color: Theme.text
            font.pointSize: Theme.fontSize
        }
    }
}
