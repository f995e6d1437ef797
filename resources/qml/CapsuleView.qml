import QtQuick
import QtQuick.Layouts

// The capsule window's content: the pill, 12 below the window's top and
// centred; the window's other pixels stay transparent.
Item {
    id: root
    readonly property string phase: appState.phase
    readonly property bool recording: phase === "recording"
    readonly property bool refining: phase === "refining"

    Theme { id: theme }

    Item {
        id: pill
        objectName: "pill"
        y: 12
        anchors.horizontalCenter: parent.horizontalCenter
        width: geometry.width
        height: geometry.height
        Behavior on width { NumberAnimation { duration: 420; easing.type: Easing.OutBack; easing.overshoot: 0.6 } }
        Behavior on height { NumberAnimation { duration: 350; easing.type: Easing.OutCubic } }

        CapsuleBackground {
            id: background
            anchors.fill: parent
            radius: Math.min(height / 2, 22)
        }

        HoverHandler {
            onHoveredChanged: view.hoverChanged(hovered)
        }
        RightClickCatcher {
            objectName: "dragArea"
            anchors.fill: parent
            onRightClick: function () { view.openSettingsPanel() }
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 8

            WaveformView {
                visible: root.recording || root.refining
                level: appState.audioLevel
                active: root.recording
                Layout.alignment: Qt.AlignVCenter
            }

            Image {
                objectName: "toneIcon"
                visible: view.toneIcon !== ""
                source: visible ? view.iconUrl(view.toneIcon) : ""
                sourceSize: Qt.size(36, 36)
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
                Layout.alignment: Qt.AlignVCenter
                opacity: 0.85
            }

            // The caption area, by session state.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                Text {
                    objectName: "readyLine"
                    visible: root.phase === "idle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: view.texts.ready
                    color: theme.dim
                    font.family: theme.family
                    font.pixelSize: 13
                }

                Text {
                    objectName: "micNotice"
                    visible: root.recording && appState.hasMicNotice
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    elide: Text.ElideRight
                    text: appState.micNoticeText
                    color: theme.amber
                    font.family: theme.family
                    font.pixelSize: 13
                    font.weight: Font.Medium
                }

                CaptionTicker {
                    objectName: "ticker"
                    visible: (root.recording && !appState.hasMicNotice) || root.refining
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    committed: appState.captionCommitted
                    pending: appState.captionPending
                    dimmed: root.refining
                    micWarning: appState.micWarning
                }

                Text {
                    objectName: "errorText"
                    visible: root.phase === "error"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    text: appState.sessionText
                    color: theme.lightRed
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    font.family: theme.family
                    font.pixelSize: 13
                    font.weight: Font.Medium
                }

                RowLayout {
                    objectName: "receipt"
                    visible: root.phase === "done"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    spacing: 6
                    Image {
                        source: view.iconUrl("checkmark.circle.fill")
                        sourceSize: Qt.size(32, 32)
                        Layout.preferredWidth: 16
                        Layout.preferredHeight: 16
                        Layout.alignment: Qt.AlignVCenter
                    }
                    Text {
                        text: appState.sessionText
                        color: "white"
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        font.family: theme.family
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                    }
                    Rectangle {
                        objectName: "undoButton"
                        visible: appState.hasUndoAction
                        Layout.alignment: Qt.AlignVCenter
                        implicitWidth: undoText.implicitWidth + 12
                        implicitHeight: 22
                        radius: 11
                        color: undoMouse.containsMouse ? Qt.rgba(1, 1, 1, 0.22) : Qt.rgba(1, 1, 1, 0.12)
                        Text {
                            id: undoText
                            anchors.centerIn: parent
                            text: view.undoLabel
                            color: "white"
                            font.family: theme.family
                            font.pixelSize: 12
                            font.weight: Font.Medium
                        }
                        MouseArea {
                            id: undoMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: appState.undo()
                        }
                    }
                }
            }

            // Mode badge.
            Rectangle {
                objectName: "badge"
                Layout.alignment: Qt.AlignVCenter
                implicitWidth: badgeText.implicitWidth + 14
                implicitHeight: badgeText.implicitHeight + 5
                radius: height / 2
                color: Qt.rgba(1, 1, 1, 0.12)
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: view.badgeText
                    color: theme.badgeBlue
                    font.family: theme.family
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                }
            }

            // Elapsed time while recording, the stage while refining.
            Text {
                objectName: "elapsed"
                visible: root.recording
                text: view.elapsedText
                color: Qt.rgba(1, 1, 1, 0.55)
                font.family: theme.family
                font.pixelSize: 11
                Layout.alignment: Qt.AlignVCenter
            }
            Row {
                visible: root.refining
                spacing: 5
                Layout.alignment: Qt.AlignVCenter
                Spinner { anchors.verticalCenter: parent.verticalCenter }
                Text {
                    objectName: "stage"
                    text: appState.refineStageText
                    color: Qt.rgba(1, 1, 1, 0.75)
                    font.family: theme.family
                    font.pixelSize: 11
                }
            }
        }
    }
}
