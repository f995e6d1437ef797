#pragma once

#include "core/task.h"
#include "core/vocabulary.h"
#include "polish/cloud_polish_contract.h"
#include "polish/cloud_request_builder.h"
#include "polish/endpoint_contract.h"
#include "polish/polish_vocabulary.h"

#include <QString>

#include <functional>
#include <optional>

namespace zelk {

class CloudPolishService;
class EndpointPolishService;
class LocalPolishEngine;
class PersonalDictionary;

// Turns the corrected transcript of a dictation into the text to deliver:
// chooses the routes for the mode, runs them with their fallbacks and says in
// one notice why the user got something other than a polished text. Never
// fails. Also runs the rounds of a voice rewrite through the chosen route
// (CloudRequestBuilder builds the requests). Main thread only.
class PolishStep {
public:
    struct Result {
        QString text;
        QString source; // PolishSource::original / local / cloud / endpoint
        std::optional<QString> notice;
        bool operator==(const Result&) const = default;
    };
    struct LocalResult {
        QString text;
        bool toneFellBack = false;
        bool operator==(const LocalResult&) const = default;
    };
    // One rewrite round: the text, or the words the panel shows instead.
    struct RewriteAnswer {
        std::optional<QString> text;
        QString source;
        QString failure;
        bool operator==(const RewriteAnswer&) const = default;
    };

    // What the user sees while a route runs: the session turns to "polishing",
    // and the answer streams into the caption as it is written.
    struct Display {
        std::function<void()> polishing;
        std::function<void(const QString& caption)> caption;
    };

    // How long the first dictation after launch waits for the cloud status.
    static constexpr auto firstStatusWait = std::chrono::seconds(3);

    // `dictionary` may be null (no preferred spellings); without `endpoint` the
    // shared one serves the endpoint route.
    PolishStep(Display display, CloudPolishService& cloud, LocalPolishEngine& engine, const PersonalDictionary* dictionary,
               EndpointPolishService* endpoint = nullptr);

    // `targetApp` is the name of the application that receives the text.
    Task<Result> polishIfNeeded(QString text, PolishMode mode, std::optional<QString> targetApp);
    Task<std::optional<LocalResult>> localPolish(QString text);
    Task<std::optional<QString>> localPolishOnce(QString text, QString tone, std::optional<QString> toneText);
    std::optional<CloudPolishRequest> cloudPolishRequest(PolishMode mode, const QString& text,
                                                         const std::optional<QString>& instruction,
                                                         const std::optional<QString>& targetApp);
    // The translation a rewrite instruction asked for (`target` as recognised).
    std::optional<CloudPolishRequest> translationRequest(const QString& selection, const QString& target);
    Task<std::optional<QString>> cloudPolish(std::optional<CloudPolishRequest> request);

    // Why a voice rewrite cannot start now, or nothing.
    Task<std::optional<QString>> rewritePrecheck();
    // One round of a voice rewrite of `base`; `lang` set when the instruction
    // asked for a translation.
    // `onText` gets the answer as far as it came, on routes that stream it.
    Task<RewriteAnswer> rewrite(QString base, QString instruction, std::optional<QString> lang, CancellationToken cancel = {},
                                std::function<void(const QString&)> onText = {});

    // The rewrite flow's words when the selection or the instruction is beyond the
    // cloud's limits.
    static bool exceedsRewriteLimits(const QString& selection, const QString& instruction);
    static QString rewriteTooLongNotice();

    static QString notice(CloudFailure failure);
    static QString localModeUnsupportedNotice();
    static QString cloudFailedLocalUsedNotice();
    static QString toneFellBackNotice();
    static QString localFailedNotice();
    static QString endpointFailedNotice(const EndpointContract::Failure& failure);

private:
    bool hasServingPlan();
    EndpointPolishService& endpoint();
    Task<bool> cloudSignedIn();
    Task<Result> endpointPolish(QString text, PolishMode mode, std::optional<QString> targetApp);
    Task<RewriteAnswer> endpointRewrite(QString base, QString instruction, std::optional<QString> lang, CancellationToken cancel,
                                        std::function<void(const QString&)> onText);
    Task<RewriteAnswer> cloudRewrite(QString base, QString instruction, std::optional<QString> lang);

    void showPolishing() const;

    Display m_display;
    CloudPolishService& m_cloud;
    LocalPolishEngine& m_engine;
    EndpointPolishService* m_endpoint;
    CloudRequestBuilder m_requests;
};

} // namespace zelk
