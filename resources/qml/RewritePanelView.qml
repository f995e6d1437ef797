import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The rewrite panel's content: a dark card with its own shadow, inset by the
// window's shadow margin. Header with the instructions and the translate
// menu, the selection, the result, the status row and the buttons.
Item {
    id: root
    readonly property string phase: panelModel.phaseName
    readonly property color accent: Qt.rgba(0.49, 0.49, 1.0, 1)
    readonly property color cyan: Qt.rgba(0.36, 0.85, 1.0, 1)
    readonly property int margin: 24
    // At least 460 wide; wider only when the buttons need it.
    implicitWidth: Math.max(460, footerWidth + 32) + 2 * margin
    // The buttons' row at its natural width (summed here: a layout sizes itself only on its next polish).
    readonly property real footerWidth: replaceButton.implicitWidth + copyButton.implicitWidth + appendButton.implicitWidth
                                        + discardButton.implicitWidth + micButton.implicitWidth + 4 * footer.spacing + 4 + footer.spacing
    implicitHeight: 468

    // Drawn only where a compositor blends it; otherwise the window is cut to the card.
    Repeater {
        model: panel.composited ? 6 : 0
        Rectangle {
            required property int index
            x: root.margin - index * 3
            y: root.margin + 8 - index * 3
            width: card.width + index * 6
            height: card.height + index * 6
            radius: 28 + index * 3
            color: Qt.rgba(0, 0, 0, 0.35 / 6 * (1 - index / 7))
        }
    }

    Item {
        id: card
        objectName: "card"
        x: root.margin
        y: root.margin
        width: root.width - 2 * root.margin
        height: root.height - 2 * root.margin

        CapsuleBackground {
            anchors.fill: parent
            radius: 28
            border.width: 0
        }
        Rectangle {
            anchors.fill: parent
            radius: 28
            color: Qt.rgba(28 / 255, 28 / 255, 30 / 255, 0.8)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.08)
            antialiasing: true
        }
        // Drag the panel by any part of its background.
        MouseArea {
            objectName: "dragArea"
            anchors.fill: parent
            onPressed: panel.beginDrag()
            onPositionChanged: function (mouse) {
                if (pressedButtons & Qt.LeftButton)
                    panel.dragMoved()
            }
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 16
            spacing: 12

            // ---- header ----
            RowLayout {
                objectName: "header"
                Layout.fillWidth: true
                Layout.preferredHeight: 26
                spacing: 6

                Image {
                    source: panelModel.headerIconUrl
                    sourceSize: Qt.size(36, 36)
                    Layout.preferredWidth: 18
                    Layout.preferredHeight: 18
                    Layout.alignment: Qt.AlignVCenter
                }
                Repeater {
                    model: panelModel.visibleTrail
                    Rectangle {
                        id: chip
                        required property string modelData
                        required property int index
                        readonly property bool current: index === panelModel.visibleTrail.length - 1
                        objectName: current ? "currentChip" : "chip"
                        Layout.alignment: Qt.AlignVCenter
                        Layout.maximumWidth: current ? 220 : 90
                        Layout.preferredWidth: chipText.implicitWidth + 16
                        Layout.minimumWidth: Math.min(chipText.implicitWidth + 16, 36)
                        implicitHeight: 22
                        radius: 11
                        color: current ? Qt.rgba(0.36, 0.85, 1.0, 0.16) : Qt.rgba(1, 1, 1, 0.06)
                        Text {
                            id: chipText
                            anchors.fill: parent
                            anchors.leftMargin: 8
                            anchors.rightMargin: 8
                            verticalAlignment: Text.AlignVCenter
                            text: chip.modelData
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: chip.current ? "white" : Qt.rgba(1, 1, 1, 0.45)
                            font.family: panel.fontFamily
                            font.pixelSize: 12
                            font.weight: chip.current ? Font.Medium : Font.Normal
                        }
                    }
                }
                Item { Layout.fillWidth: true }

                // The translate menu.
                Item {
                    id: translateButton
                    objectName: "translateButton"
                    enabled: panelModel.translateEnabled
                    opacity: enabled ? 1 : 0.4
                    Layout.alignment: Qt.AlignVCenter
                    implicitWidth: translateRow.implicitWidth + 12
                    implicitHeight: 24
                    Rectangle {
                        anchors.fill: parent
                        radius: 12
                        color: translateMouse.containsMouse || translateMenu.visible ? Qt.rgba(1, 1, 1, 0.1) : "transparent"
                    }
                    Row {
                        id: translateRow
                        anchors.centerIn: parent
                        spacing: 4
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: panelModel.translateLabel
                            color: Qt.rgba(1, 1, 1, 0.75)
                            font.family: panel.fontFamily
                            font.pixelSize: 12
                            font.weight: Font.Medium
                        }
                        Image {
                            anchors.verticalCenter: parent.verticalCenter
                            source: panelModel.iconUrl("chevron.up.chevron.down")
                            sourceSize: Qt.size(20, 20)
                            width: 10
                            height: 10
                            opacity: 0.6
                        }
                    }
                    MouseArea {
                        id: translateMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: translateMenu.open()
                    }
                    Menu {
                        id: translateMenu
                        objectName: "translateMenu"
                        y: translateButton.height + 4
                        x: translateButton.width - width
                        width: 150
                        onOpened: panelModel.menuOpen = true
                        onClosed: panelModel.menuOpen = false
                        topPadding: 5
                        bottomPadding: 5
                        palette.text: "white"
                        palette.windowText: "white"
                        palette.buttonText: "white"
                        palette.highlight: Qt.rgba(0.49, 0.49, 1.0, 1)
                        palette.highlightedText: "white"
                        background: Rectangle {
                            implicitWidth: 150
                            radius: 10
                            color: "#2c2c30"
                            border.width: 1
                            border.color: Qt.rgba(1, 1, 1, 0.12)
                        }
                        Repeater {
                            model: panelModel.translateMenu
                            MenuItem {
                                required property var modelData
                                text: modelData.title
                                font.family: panel.fontFamily
                                font.pixelSize: 13
                                onTriggered: panelModel.retarget(modelData.value)
                            }
                        }
                    }
                }
            }

            // ---- the selection ----
            Rectangle {
                objectName: "originalBox"
                Layout.fillWidth: true
                implicitHeight: originalText.implicitHeight + 18
                radius: 12
                color: Qt.rgba(0, 0, 0, 0.28)
                Text {
                    id: originalText
                    anchors.fill: parent
                    anchors.margins: 9
                    anchors.leftMargin: 11
                    anchors.rightMargin: 11
                    text: panelModel.original
                    color: Qt.rgba(1, 1, 1, 0.55)
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    font.family: panel.fontFamily
                    font.pixelSize: 13
                }
            }

            // ---- the result ----
            RowLayout {
                objectName: "resultBox"
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 10

                Rectangle {
                    Layout.fillHeight: true
                    Layout.preferredWidth: 2
                    radius: 1
                    color: root.accent
                    opacity: 0.8
                }
                Flickable {
                    id: scroller
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    contentWidth: width
                    contentHeight: resultColumn.implicitHeight
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
                    // While the text streams in, its end stays in view.
                    onContentHeightChanged: {
                        if (root.phase === "streaming" && contentHeight > height)
                            contentY = contentHeight - height
                    }

                    Column {
                        id: resultColumn
                        width: scroller.width - 10
                        spacing: 8

                        TextEdit {
                            id: resultText
                            objectName: "resultText"
                            visible: panelModel.shownText !== "" || root.phase === "streaming"
                            width: parent.width
                            readOnly: true
                            selectByMouse: true
                            activeFocusOnPress: false
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.RichText
                            selectionColor: Qt.rgba(0.49, 0.49, 1.0, 0.55)
                            font.family: panel.fontFamily
                            font.pixelSize: 15
                            color: panelModel.showsOldResult ? Qt.rgba(1, 1, 1, 0.35) : "white"
                            text: root.resultHtml(panelModel.shownText, panelModel.showsCursor)
                        }
                        Text {
                            id: shimmer
                            objectName: "shimmer"
                            visible: panelModel.pulsingText !== ""
                            text: panelModel.pulsingText
                            color: "white"
                            font.family: panel.fontFamily
                            font.pixelSize: 14
                            font.weight: Font.Medium
                            opacity: 0.5
                            SequentialAnimation on opacity {
                                running: shimmer.visible
                                loops: Animation.Infinite
                                NumberAnimation { from: 0.35; to: 0.65; duration: 785; easing.type: Easing.InOutSine }
                                NumberAnimation { from: 0.65; to: 0.35; duration: 785; easing.type: Easing.InOutSine }
                            }
                        }
                        Text {
                            objectName: "failureText"
                            visible: panelModel.showsFailure
                            width: parent.width
                            text: panelModel.statusText
                            color: Qt.rgba(1.0, 0.56, 0.56, 1)
                            wrapMode: Text.Wrap
                            font.family: panel.fontFamily
                            font.pixelSize: 14
                            font.weight: Font.Medium
                        }
                    }
                }
            }

            // ---- status row ----
            RowLayout {
                objectName: "meta"
                Layout.fillWidth: true
                spacing: 7
                Rectangle {
                    id: dot
                    objectName: "dot"
                    readonly property bool pulsing: root.phase === "thinking" || root.phase === "streaming" || root.phase === "listening"
                    Layout.preferredWidth: 7
                    Layout.preferredHeight: 7
                    Layout.alignment: Qt.AlignVCenter
                    radius: 3.5
                    color: root.phase === "done" ? Qt.rgba(0.4, 0.86, 0.55, 1)
                         : root.phase === "listening" ? Qt.rgba(1.0, 0.42, 0.48, 1)
                         : root.phase === "failed" ? Qt.rgba(1.0, 0.45, 0.45, 1)
                         : root.cyan
                    opacity: 1
                    SequentialAnimation on opacity {
                        running: dot.pulsing
                        loops: Animation.Infinite
                        onRunningChanged: if (!running) dot.opacity = 1
                        NumberAnimation { from: 0.45; to: 1.0; duration: 628; easing.type: Easing.InOutSine }
                        NumberAnimation { from: 1.0; to: 0.45; duration: 628; easing.type: Easing.InOutSine }
                    }
                }
                Text {
                    objectName: "statusText"
                    Layout.fillWidth: true
                    text: panelModel.statusText
                    color: Qt.rgba(1, 1, 1, 0.55)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: panel.fontFamily
                    font.pixelSize: 12
                }
                Text {
                    objectName: "version"
                    visible: panelModel.versionText !== ""
                    text: panelModel.versionText
                    color: Qt.rgba(1, 1, 1, 0.35)
                    font.family: "monospace"
                    font.pixelSize: 11
                    font.weight: Font.Medium
                }
            }

            // ---- buttons ----
            RowLayout {
                id: footer
                objectName: "footer"
                Layout.fillWidth: true
                spacing: 8
                PanelButton {
                    id: replaceButton
                    objectName: "replaceButton"
                    primary: true
                    text: panelModel.replaceLabel
                    icon: "return"
                    enabled: panelModel.canAct
                    onClicked: panelModel.replace()
                }
                PanelButton {
                    id: copyButton
                    objectName: "copyButton"
                    text: panelModel.copyLabel
                    enabled: panelModel.canAct
                    onClicked: panelModel.copy()
                }
                PanelButton {
                    id: appendButton
                    objectName: "appendButton"
                    text: panelModel.appendLabel
                    enabled: panelModel.canAct
                    onClicked: panelModel.append()
                }
                PanelButton {
                    id: discardButton
                    objectName: "discardButton"
                    text: panelModel.discardLabel
                    onClicked: panelModel.discard()
                }
                Item { Layout.fillWidth: true; Layout.minimumWidth: 4; Layout.preferredWidth: 4 }
                MicButton {
                    id: micButton
                    objectName: "micButton"
                    text: panelModel.micLabel
                    icon: panelModel.micIcon
                    recording: root.phase === "listening"
                    enabled: panelModel.micEnabled
                    onClicked: panelModel.iterate()
                }
            }
        }
    }

    // The result as rich text: kept white space and line breaks, the cursor in cyan.
    function resultHtml(text, cursor) {
        var escaped = text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/\n/g, "<br>")
        if (cursor)
            escaped += "<span style=\"color:#5cd9ff\">▍</span>"
        return "<div style=\"white-space:pre-wrap; line-height:21px\">" + escaped + "</div>"
    }
}
