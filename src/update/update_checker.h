#pragma once

#include "core/clock.h"
#include "core/lifetime.h"
#include "core/task.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace zelk {

// Finds newer releases in the maker's version manifest. The program never
// updates itself: it remembers the newest release and offers its download page.
// Main thread only.
class UpdateChecker : public QObject {
    Q_OBJECT
public:
    struct Release {
        QString version;
        QString displayVersion;
        QUrl url; // always https
        bool hasDisplayVersion = false;
        bool operator==(const Release&) const = default;
    };

    struct CheckResult {
        enum class Kind { update, upToDate, failed };
        Kind kind = Kind::failed;
        std::optional<Release> release; // set for `update`

        static CheckResult update(Release r) { return {Kind::update, std::move(r)}; }
        static CheckResult upToDate() { return {Kind::upToDate, {}}; }
        static CheckResult failed() { return {Kind::failed, {}}; }
    };

    static UpdateChecker& shared();

    explicit UpdateChecker(Clock& clock = Clock::shared(), QObject* parent = nullptr);

    // The newest release any check found since launch; never cleared.
    const std::optional<Release>& available() const { return m_available; }
    // Called when a check finds a release that differs from `available`.
    std::function<void()> onFound;

    Task<CheckResult> checkNow();
    // At most one successful check per 24 hours; the result arrives through
    // `available` and `onFound`.
    void checkOnLaunch();

    static std::optional<Release> parseManifest(const QByteArray& data);
    static bool isNewer(const QString& a, const QString& b);
    static bool isUpdate(const Release& release, const QString& current);
    static QString currentVersion();
    static QString currentBuild();
    // The "updateEndpoint" preference when it holds text, else the build's
    // default; nothing unless it is an http or https address with a host.
    static std::optional<QUrl> endpoint();

    static constexpr Duration launchThrottle = std::chrono::hours(24);
    static constexpr Duration requestTimeout = std::chrono::seconds(10);

private:
    Clock& m_clock;
    QNetworkAccessManager* m_network;
    std::optional<Release> m_available;
    Lifetime m_lifetime;
};

} // namespace zelk
