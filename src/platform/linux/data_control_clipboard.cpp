#include "platform/linux/data_control_clipboard.h"

#include "core/log.h"
#include "platform/linux/wayland_connection.h"

#include <QElapsedTimer>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <wayland-client.h>
#include <wlr-data-control-unstable-v1-client-protocol.h>

namespace zelk {

namespace {

const QStringList textTypes{QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain"),
                            QStringLiteral("UTF8_STRING"), QStringLiteral("STRING"), QStringLiteral("TEXT")};

// A read that no answer ends within this time gives up (an owner that hangs).
constexpr int readTimeoutMs = 2000;

void writeAll(int fd, const QByteArray& bytes) {
    // The reader may be slow: write everything, waiting as the pipe drains.
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
}

} // namespace

struct DataControlClipboard::Device {
    DataControlClipboard* owner = nullptr;
    wl_seat* seat = nullptr;
    zwlr_data_control_manager_v1* manager = nullptr;
    zwlr_data_control_device_v1* device = nullptr;
    // The offer being announced and the one that is the clipboard now, with their types.
    QHash<zwlr_data_control_offer_v1*, QStringList> offers;
    zwlr_data_control_offer_v1* selection = nullptr;
    // Our own source while we own the clipboard, and what it serves.
    zwlr_data_control_source_v1* source = nullptr;
    QList<QPair<QString, QByteArray>> served;

    ~Device() {
        for (auto it = offers.begin(); it != offers.end(); ++it)
            zwlr_data_control_offer_v1_destroy(it.key());
        if (source)
            zwlr_data_control_source_v1_destroy(source);
        if (device)
            zwlr_data_control_device_v1_destroy(device);
        if (manager)
            zwlr_data_control_manager_v1_destroy(manager);
        if (seat)
            wl_seat_destroy(seat);
    }

    void dropOffer(zwlr_data_control_offer_v1* offer) {
        if (offer && offers.remove(offer))
            zwlr_data_control_offer_v1_destroy(offer);
    }

    static void onOfferType(void* data, zwlr_data_control_offer_v1* offer, const char* type) {
        auto* d = static_cast<Device*>(data);
        if (auto it = d->offers.find(offer); it != d->offers.end())
            it->append(QString::fromUtf8(type));
    }
    static void onDataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
        static const zwlr_data_control_offer_v1_listener listener{onOfferType};
        auto* d = static_cast<Device*>(data);
        d->offers.insert(offer, {});
        zwlr_data_control_offer_v1_add_listener(offer, &listener, d);
    }
    static void onSelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
        auto* d = static_cast<Device*>(data);
        if (d->selection != offer)
            d->dropOffer(d->selection);
        d->selection = offer;
        ++d->owner->m_changes;
    }
    static void onFinished(void* data, zwlr_data_control_device_v1*) {
        // The seat went away; the device is dead.
        auto* d = static_cast<Device*>(data);
        d->selection = nullptr;
    }
    static void onPrimarySelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
        auto* d = static_cast<Device*>(data);
        if (offer != d->selection)
            d->dropOffer(offer);
    }
    static void onSend(void* data, zwlr_data_control_source_v1* source, const char* type, int32_t fd) {
        auto* d = static_cast<Device*>(data);
        if (source == d->source) {
            const QString wanted = QString::fromUtf8(type);
            for (const auto& [t, bytes] : d->served) {
                if (t == wanted) {
                    writeAll(fd, bytes);
                    break;
                }
            }
        }
        close(fd);
    }
    static void onCancelled(void* data, zwlr_data_control_source_v1* source) {
        auto* d = static_cast<Device*>(data);
        if (source == d->source) {
            d->source = nullptr;
            d->served.clear();
        }
        zwlr_data_control_source_v1_destroy(source);
    }
};

DataControlClipboard::DataControlClipboard(WaylandConnection& wayland) : m_wayland(wayland) {
    auto d = std::make_unique<Device>();
    d->owner = this;
    d->seat = static_cast<wl_seat*>(wayland.bind(&wl_seat_interface, 1));
    d->manager = static_cast<zwlr_data_control_manager_v1*>(wayland.bind(&zwlr_data_control_manager_v1_interface, 1));
    if (!d->seat || !d->manager)
        return;
    static const zwlr_data_control_device_v1_listener listener{Device::onDataOffer, Device::onSelection, Device::onFinished,
                                                               Device::onPrimarySelection};
    d->device = zwlr_data_control_manager_v1_get_data_device(d->manager, d->seat);
    zwlr_data_control_device_v1_add_listener(d->device, &listener, d.get());
    m_device = std::move(d);
    // The current clipboard arrives as the first selection event.
    if (!wayland.roundtrip())
        m_device.reset();
}

DataControlClipboard::~DataControlClipboard() {
    m_device.reset();
    m_wayland.flush();
}

bool DataControlClipboard::isAvailable() const { return m_device != nullptr; }

QList<QStringList> DataControlClipboard::itemTypes() {
    if (!m_device || !m_device->selection)
        return {};
    return {m_device->offers.value(m_device->selection)};
}

std::optional<QByteArray> DataControlClipboard::data(int index, const QString& type) {
    if (!m_device || !m_device->selection || index != 0)
        return std::nullopt;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return std::nullopt;
    zwlr_data_control_offer_v1_receive(m_device->selection, type.toUtf8().constData(), fds[1]);
    close(fds[1]);
    m_wayland.flush();
    // We may be the owner: keep serving our own events while reading.
    wl_display* display = m_wayland.display();
    QByteArray bytes;
    QElapsedTimer waited;
    waited.start();
    bool ended = false;
    while (!ended && waited.elapsed() < readTimeoutMs) {
        wl_display_dispatch_pending(display);
        wl_display_flush(display);
        pollfd polls[2] = {{fds[0], POLLIN, 0}, {wl_display_get_fd(display), POLLIN, 0}};
        if (poll(polls, 2, int(readTimeoutMs - waited.elapsed())) <= 0)
            break;
        if (polls[1].revents & POLLIN) {
            if (wl_display_dispatch(display) < 0)
                break;
        }
        if (polls[0].revents & (POLLIN | POLLHUP)) {
            char buffer[65536];
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n > 0)
                bytes.append(buffer, n);
            else if (n == 0 || errno != EAGAIN)
                ended = true;
        }
    }
    close(fds[0]);
    if (!ended) {
        qCInfo(Log::app) << "剪贴板读取超时";
        return std::nullopt;
    }
    return bytes;
}

std::optional<QString> DataControlClipboard::text() {
    const QStringList types = itemTypes().value(0);
    for (const QString& type : textTypes) {
        if (types.contains(type)) {
            if (const auto bytes = data(0, type))
                return QString::fromUtf8(*bytes);
        }
    }
    return std::nullopt;
}

void DataControlClipboard::clear() {
    if (!m_device)
        return;
    m_lastWrite.reset();
    zwlr_data_control_device_v1_set_selection(m_device->device, nullptr);
    m_wayland.roundtrip();
}

void DataControlClipboard::setText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    QList<QPair<QString, QByteArray>> data;
    for (const QString& type : textTypes)
        data.append({type, utf8});
    offer(data);
    m_lastWrite = text;
}

void DataControlClipboard::writeItems(const QList<Item>& items) {
    QList<QPair<QString, QByteArray>> merged;
    QStringList seen;
    for (const Item& item : items) {
        for (const auto& [type, bytes] : item) {
            if (!seen.contains(type)) {
                seen.append(type);
                merged.append({type, bytes});
            }
        }
    }
    offer(merged);
    m_lastWrite.reset();
}

void DataControlClipboard::offer(const QList<QPair<QString, QByteArray>>& data) {
    if (!m_device)
        return;
    static const zwlr_data_control_source_v1_listener listener{Device::onSend, Device::onCancelled};
    zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(m_device->manager);
    zwlr_data_control_source_v1_add_listener(source, &listener, m_device.get());
    for (const auto& entry : data)
        zwlr_data_control_source_v1_offer(source, entry.first.toUtf8().constData());
    // The previous source is told it was replaced (cancelled) and goes then.
    m_device->source = source;
    m_device->served = data;
    zwlr_data_control_device_v1_set_selection(m_device->device, source);
    // The compositor answers with the new selection before the next read.
    m_wayland.roundtrip();
}

bool DataControlClipboard::holdsLastWrite() {
    if (!m_lastWrite)
        return false;
    const auto now = text();
    return now && *now == *m_lastWrite;
}

} // namespace zelk
