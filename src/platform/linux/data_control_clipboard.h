#pragma once

#include "platform/clipboard.h"

#include <QHash>

#include <memory>

namespace zelk {

class WaylandConnection;

// The Wayland clipboard through the wlroots data-control protocol, which a
// program may use without a focused window of its own: what it writes is what
// native Wayland applications paste. Wayland holds one item with several
// types. While we own the clipboard we serve it from the main thread.
class DataControlClipboard final : public Clipboard {
public:
    explicit DataControlClipboard(WaylandConnection& wayland);
    ~DataControlClipboard() override;

    bool isAvailable() const;
    quint64 changeCount() override { return m_changes; }
    QList<QStringList> itemTypes() override;
    std::optional<QByteArray> data(int index, const QString& type) override;
    std::optional<QString> text() override;
    void clear() override;
    void setText(const QString& text) override;
    // Items after the first are merged into it (first type wins): Wayland has one item.
    void writeItems(const QList<Item>& items) override;

    // Whether the clipboard, read back as another client reads it, holds the
    // text we wrote last.
    bool holdsLastWrite();

    struct Device; // the protocol objects, kept out of this header

private:
    void offer(const QList<QPair<QString, QByteArray>>& data);

    WaylandConnection& m_wayland;
    std::unique_ptr<Device> m_device;
    quint64 m_changes = 0;
    std::optional<QString> m_lastWrite;
};

} // namespace zelk
