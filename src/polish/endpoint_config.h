#pragma once

#include "core/ui_text.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace zelk {

// The user's own OpenAI-compatible polish endpoint: where it is and which model
// it runs. Kept in the preferences; its API key is kept in the secret store
// (EndpointPolishService), never here.
struct PolishEndpoint {
    static inline const QString urlKey = QStringLiteral("polishEndpointURL");
    static inline const QString modelKey = QStringLiteral("polishEndpointModel");
    static inline const QString allowHttpKey = QStringLiteral("polishEndpointAllowHttp");

    QUrl baseUrl; // "http://127.0.0.1:11434/v1": the API paths are appended to it
    QString model;
    bool allowHttp = false; // plain http to a host that is not this machine

    // The stored endpoint, or nothing when none is set up.
    static std::optional<PolishEndpoint> load();
    void save() const;
    static void forget();

    enum class UrlProblem { notWebAddress, noHost, credentials, queryOrFragment, plainHttp };
    // Why `url` may not carry the key: only http(s) with a host and a plain path;
    // plain http only to this machine unless `allowHttp`.
    static std::optional<UrlProblem> urlProblem(const QUrl& url, bool allowHttp);
    static QString describe(UrlProblem problem, UiLanguage language = currentUiLanguage());
    // The URL as typed, without surrounding spaces and trailing slashes.
    static QUrl parse(const QString& text);
    static bool isLoopbackHost(const QString& host);

    // "scheme://host:port": a key stays with the origin it was given for.
    static QString origin(const QUrl& url);
    // `path` ("/chat/completions") appended to the base URL's path.
    QUrl url(const QString& path) const;

    bool operator==(const PolishEndpoint&) const = default;
};

} // namespace zelk
