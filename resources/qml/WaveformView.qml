import QtQuick

// Four bars that follow the microphone level while recording, flat otherwise.
Item {
    id: wave
    property real level: 0
    property bool active: false
    property real t: 0
    implicitWidth: 20
    implicitHeight: 18

    Timer {
        interval: 33
        repeat: true
        running: wave.active && wave.visible
        onTriggered: wave.t = Date.now() / 1000
    }

    Row {
        anchors.centerIn: parent
        spacing: 2.5
        Repeater {
            model: 4
            Rectangle {
                required property int index
                readonly property real gain: wave.level < 1 ? Math.max(wave.level, 0.12) : 1
                width: 3
                radius: 1.5
                anchors.verticalCenter: parent.verticalCenter
                // The formula's bars grow to 18; the frame is 18 high.
                height: wave.active ? Math.min(((Math.sin(7 * wave.t + 1.9 * index) + 1) * 0.5 * 10 + 4) * gain + 4, 18) : 4
                color: wave.active ? "white" : Qt.rgba(1, 1, 1, 0.45)
                Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutCubic } }
            }
        }
    }
}
