#pragma once

#include "mainwindow/web_page_sink.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace zelk::test {

// Records what the bridge sends to the page and asks of its window.
class FakeWebPage final : public WebPageSink {
public:
    QStringList scripts;
    QStringList windowCalls;

    void evaluate(const QString& script) override { scripts << script; }
    void closeWindow() override { windowCalls << QStringLiteral("close"); }
    void minimizeWindow() override { windowCalls << QStringLiteral("minimize"); }
    void zoomWindow() override { windowCalls << QStringLiteral("zoom"); }

    // The pushed messages ({"event", "data"}), decoded from the script texts.
    QList<QJsonObject> messages() const {
        static const QString head = QStringLiteral("window.zelkReceive && window.zelkReceive(");
        QList<QJsonObject> out;
        for (const QString& s : scripts) {
            if (!s.startsWith(head) || !s.endsWith(QLatin1Char(')')))
                continue;
            out << QJsonDocument::fromJson(s.mid(head.size(), s.size() - head.size() - 1).toUtf8()).object();
        }
        return out;
    }
    QStringList events() const {
        QStringList out;
        for (const QJsonObject& m : messages())
            out << m.value(QStringLiteral("event")).toString();
        return out;
    }
    int count(const QString& event) const { return int(events().count(event)); }
    // The payload of the latest push of `event`.
    QJsonObject last(const QString& event) const {
        const auto all = messages();
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (it->value(QStringLiteral("event")).toString() == event)
                return it->value(QStringLiteral("data")).toObject();
        }
        return {};
    }
    void clear() {
        scripts.clear();
        windowCalls.clear();
    }
};

} // namespace zelk::test
