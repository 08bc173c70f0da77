import QtQuick

// The body of a message box: its icon beside the wrapped text. Links in the
// text open in the desktop's browser.
Item {
    id: body

    property var controller: null
    property string title: controller ? controller.title : ""

    function setController(c) { controller = c }

    width: row.width + 24
    height: row.height + 24

    Row {
        id: row
        x: 12
        y: 12
        spacing: 14

        Image {
            id: icon
            width: 40
            height: 40
            smooth: true
            source: body.controller && body.controller.icon ? body.controller.icon
                                                            : "../Images/Icons/DialogInfo.png"
        }

        Text {
            id: message
            objectName: "messageText"
            anchors.verticalCenter: icon.verticalCenter
            width: Math.min(implicitWidth, 420)
            wrapMode: Text.Wrap
            textFormat: Text.RichText
            text: body.controller ? body.controller.richText : ""
            color: "#e6e6e6"
            linkColor: "#7fb8f0"
            font.pointSize: 9
            onLinkActivated: function(link) { Qt.openUrlExternally(link) }

            // Lets the pointer show a link can be clicked.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.NoButton
                cursorShape: message.hoveredLink ? Qt.PointingHandCursor : Qt.ArrowCursor
            }
        }
    }
}
